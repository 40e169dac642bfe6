#pragma once

#include <QString>

// Where the dialer finds pppd, pptp and xl2tpd and keeps its private files. Each path has an
// environment override (KELVO_PPPD, KELVO_PPTP, KELVO_XL2TPD, KELVO_RUNTIME_DIR), which the tests
// use to put a fake pppd in place.
struct LinuxDialerOptions {
    QString pppd = QStringLiteral("/usr/sbin/pppd");
    QString pptp = QStringLiteral("/usr/sbin/pptp");
    QString xl2tpd = QStringLiteral("/usr/sbin/xl2tpd");
    // Root-owned and 0700: the entries, and one directory per dial.
    QString runtimeDir;
    quint16 l2tpPort = 1701;

    static LinuxDialerOptions fromEnvironment();
};
