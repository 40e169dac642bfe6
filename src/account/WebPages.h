#pragma once

#include <QString>

class AppContext;

// Opens a web page (shop, service chat, download page, a link of a pane) in the default browser;
// when that fails (no browser), says so in a message box with the address, so the user can open
// it by hand.
bool openWebPage(const AppContext &app, const QString &url);
