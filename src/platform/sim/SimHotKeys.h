#pragma once

#include "platform/HotKeys.h"

// The simulated hot key records what is registered; press() stands for the user pressing a key.
class SimHotKeys : public HotKeys
{
    Q_OBJECT
public:
    using HotKeys::HotKeys;
    bool available() const override { return true; }
    bool registerKey(const QString &keyName) override
    {
        if (!keyNames().contains(keyName))
            return false;
        registered = keyName;
        history << QStringLiteral("register ") + keyName;
        return true;
    }
    void unregisterKey() override
    {
        if (registered.isEmpty())
            return;
        history << QStringLiteral("release ") + registered;
        registered.clear();
    }
    // A press of the named key: fires only when it is the registered one.
    void press(const QString &keyName)
    {
        if (!registered.isEmpty() && keyName == registered)
            Q_EMIT activated();
    }

    QString registered;
    QStringList history;
};
