#pragma once

#include "platform/HotKeys.h"

// Where no global key can be grabbed (Wayland, a console, the offscreen platform, kelvo-cli):
// nothing is ever registered and the settings window says the hot key is not available here.
class UnavailableHotKeys : public HotKeys
{
    Q_OBJECT
public:
    using HotKeys::HotKeys;
    bool available() const override { return false; }
    bool registerKey(const QString &keyName) override;
    void unregisterKey() override {}
};
