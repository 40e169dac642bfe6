#pragma once

#include <QString>
#include <QStringList>

// Moves the whole test process into fresh namespaces, so tests touch only their own routes,
// devices and files. Needs root (or CAP_SYS_ADMIN); each returns false with a one-line reason
// otherwise, which the test passes to QSKIP.
namespace NetNamespace {

// A new network namespace with the loopback device up.
bool enterPrivateNetwork(QString *why);

// A new mount namespace whose mounts do not propagate back, so a test may bind-mount a file of
// its own over a system file (for example /etc/resolv.conf).
bool enterPrivateMounts(QString *why);

// Bind-mounts source over target inside the private mount namespace.
bool bindMount(const QString &source, const QString &target, QString *why);

// Runs a program with arguments (no shell) and waits; true on exit status 0.
bool run(const QString &program, const QStringList &args, QString *output = nullptr);

} // namespace NetNamespace
