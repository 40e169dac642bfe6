#pragma once

#include <QString>

// Whether this program may change the network now. The direct Linux backends need root; as the
// user, the network helper (kelvo-netd) must answer and let this user in.
struct NetworkAccess {
    enum class Kind {
        Granted,
        HelperMissing, // not root, and no helper answers
        HelperRefused, // the helper answers but refuses this user (reason: its words)
        HelperUnused,  // not root, and the helper would let this user in, but this run does not use it
    };
    Kind kind = Kind::Granted;
    QString reason;

    bool granted() const { return kind == Kind::Granted; }
};
