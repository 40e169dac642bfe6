/*
 * Builds the helper's backends around one state directory and links them. The members are made in
 * the order the struct declares them, which matters because journal, dialer and l2tp are handed
 * earlier members.
 */
#include "netd/NetdBackends.h"

#include <QDir>
#include <QFile>

namespace {

LinuxL2tpSupport::Paths l2tpPaths(const QString &stateDir, const LinuxDialerOptions &dialer)
{
    LinuxL2tpSupport::Paths paths;
    paths.xl2tpd = dialer.xl2tpd;
    paths.runtimeDir = dialer.runtimeDir;
    // This computer's L2TP preparation is remembered beside the journal.
    paths.machineHive = stateDir + QStringLiteral("/machine.reg");
    return paths;
}

} // namespace

NetdBackends::NetdBackends(const QString &stateDir, const LinuxDialerOptions &dialerOptions)
    : dialerOptions(dialerOptions)
    , journal(stateDir, &processes, &liveness)
    , dialer(routes, &processes, dialerOptions)
    , l2tp(l2tpPaths(stateDir, dialerOptions), &dialer, &processes)
{
    QDir().mkpath(stateDir);
    QFile::setPermissions(stateDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dialer.setRecoveryJournal(&journal);
}

NetdBackends::~NetdBackends()
{
    // Unhooked first, so the dialer's own destruction no longer reaches the journal.
    dialer.setRecoveryJournal(nullptr);
}
