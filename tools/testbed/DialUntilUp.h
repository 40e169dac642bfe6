#pragma once

// For the test tools that dial: writes the entry, hands over the credentials, dials and waits
// until the dial is no longer pending (at most 20 s). code is DialState::Connected when the tunnel
// is up, otherwise the failing step's code or the dial's final state.
#include "core/Wait.h"
#include "platform/Dialer.h"

#include <QByteArray>

struct DialOutcome {
    int code = 0;
    DialHandle handle = 0;
};

inline DialOutcome dialUntilUp(Dialer &dialer, const DialEntry &entry, const QByteArray &user,
                               const QByteArray &password)
{
    DialOutcome out;
    out.code = dialer.writeEntry(entry);
    if (out.code == 0)
        out.code = dialer.setCredentials(entry.name, {user, password});
    if (out.code == 0)
        out.code = dialer.dial(entry.name, &out.handle);
    if (out.code == 0) {
        Wait::until([&] { return dialer.status(out.handle).state != DialState::Pending; }, 20000);
        out.code = dialer.status(out.handle).state;
    }
    return out;
}
