#pragma once

#include "platform/HotKeys.h"

// A desktop without global hot keys: registering fails, so the key never fires.
class UnavailableHotKeys : public HotKeys
{
    Q_OBJECT
public:
    using HotKeys::HotKeys;
    bool registerKey(const QString &keyName) override;
    void unregisterKey() override {}
};
