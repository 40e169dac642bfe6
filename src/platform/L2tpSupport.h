#pragma once

// Whether this computer can dial L2TP without IPsec, and the one-time preparation that makes it
// so. On Linux: xl2tpd installed and the kernel's L2TP/PPP support loaded; the services restarted
// are only our own.
class L2tpSupport
{
public:
    enum class Readiness {
        Ready,            // dial at once
        NeedsPreparation, // first use: prepare, tell the user, restart, then dial
        Unsupported,      // this computer cannot dial L2TP at all
    };

    virtual ~L2tpSupport() = default;
    virtual Readiness check() = 0;
    // Makes what is missing available (loads kernel support, records that it is done). False when
    // that failed; the dial then reports its own error.
    virtual bool prepare() = 0;
    // Restarts the L2TP services of ours that run; returns whether anything was restarted (the
    // caller then waits for them to settle).
    virtual bool restartServices() = 0;
};
