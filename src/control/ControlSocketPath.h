#pragma once

#include "platform/Platform.h"

#include <QString>

// Where a running client listens for "kelvo-cli status | change-ip | disconnect": one socket per
// platform kind and state directory, so a simulated demo and a real client never meet.
//   --state-dir DIR given:  DIR/control/kelvo.sock (kelvo-sim.sock on the simulated platform)
//   otherwise:              $XDG_RUNTIME_DIR/kelvo/kelvo.sock, with /run/user/<uid> and then
//                           ~/.local/state/kelvo in place of a runtime directory that is
//                           missing or not ours alone (never the shared temporary directory,
//                           where another user could take the place first)
// options.stateDir must be the one the user gave, not the private directory the simulated
// platform makes for itself. Empty when this user has no private place at all.
QString controlSocketPath(const PlatformOptions &options);

// Makes the socket's directory ours alone: created with mode 0700, a real directory (no link)
// owned by this user, its mode narrowed to 0700 when it is wider. False with a message
// otherwise.
bool prepareControlDirectory(const QString &directory, QString *error);
