/*
 * Decides whether this computer can dial L2TP and makes it ready by loading kernel modules through
 * modprobe. check() and prepare() both start from the modules missing under moduleRoot; a mark in
 * the machine hive, written by prepare() and read by check(), tells a first use from a reboot.
 * restartServices() stands apart from this and works on the program's own child processes.
 */
#include "platform/linux/LinuxL2tpSupport.h"

#include "platform/ServiceControl.h"
#include "platform/linux/FileRegistryStore.h"
#include "platform/linux/LinuxDialer.h"
#include "platform/linux/LinuxServiceControl.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

#include <csignal>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcL2tp, "kelvo.platform.l2tp", QtInfoMsg)

const QString LinuxL2tpSupport::preparedKey = QStringLiteral("SYSTEM\\L2tp");
const QString LinuxL2tpSupport::preparedValue = QStringLiteral("prepared");

LinuxL2tpSupport::LinuxL2tpSupport(const Paths &paths, LinuxDialer *dialer, ServiceControl *processes)
    : m_paths(paths)
    , m_dialer(dialer)
    , m_processes(processes)
{
    // Without a hive path m_machine stays null: preparedBefore() then says false and
    // rememberPrepared() does nothing, so check() asks for preparation each time loadable modules
    // are missing.
    if (!m_paths.machineHive.isEmpty())
        m_machine = std::make_unique<FileRegistryStore>(FileRegistryStore::Paths{{}, m_paths.machineHive});
}

LinuxL2tpSupport::~LinuxL2tpSupport() = default;

bool LinuxL2tpSupport::preparedBefore() const
{
    if (!m_machine)
        return false;
    const std::optional<RegistryValue> v = m_machine->value(Hive::LocalMachine, preparedKey, preparedValue);
    // Only the integer 1 counts as prepared; an absent value, another type or another number reads
    // as not prepared.
    return v && v->type == RegistryType::Integer && v->number == 1;
}

void LinuxL2tpSupport::rememberPrepared()
{
    if (!m_machine)
        return;
    // A failed write is only logged. The modules are loaded by then, so prepare() still succeeds,
    // and the cost is being asked again after a reboot.
    if (!m_machine->createKey(Hive::LocalMachine, preparedKey) ||
        !m_machine->setValue(Hive::LocalMachine, preparedKey, preparedValue, RegistryValue::fromInteger(1)))
        qCDebug(lcL2tp) << "cannot remember the preparation in" << m_paths.machineHive;
}

QStringList LinuxL2tpSupport::requiredModules()
{
    return {QStringLiteral("ppp_generic"), QStringLiteral("l2tp_ppp")};
}

QStringList LinuxL2tpSupport::missingModules() const
{
    QStringList missing;
    for (const QString &module : requiredModules()) {
        if (!QFileInfo::exists(m_paths.moduleRoot + QLatin1Char('/') + module))
            missing << module;
    }
    return missing;
}

bool LinuxL2tpSupport::modprobe(const QStringList &arguments) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_paths.modprobe, arguments);
    // False on a time-out after 30 seconds and also when the program could not be started. The
    // second wait lets the killed child be collected before p is destroyed.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    // The exit code means something only after a normal exit, so a crashed modprobe is a failure
    // whatever its code.
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qCDebug(lcL2tp) << "modprobe" << arguments << "failed:" << p.readAll().trimmed();
    return ok;
}

L2tpSupport::Readiness LinuxL2tpSupport::check()
{
    const QFileInfo xl2tpd(m_paths.xl2tpd);
    if (!xl2tpd.isFile() || !xl2tpd.isExecutable()) {
        qCDebug(lcL2tp) << "xl2tpd is not installed at" << m_paths.xl2tpd;
        return Readiness::Unsupported;
    }
    const QStringList missing = missingModules();
    if (missing.isEmpty())
        return Readiness::Ready;
    // -n: only whether the modules could be loaded.
    if (!modprobe(QStringList{QStringLiteral("-n"), QStringLiteral("-a")} + missing)) {
        qCDebug(lcL2tp) << "the kernel cannot load" << missing;
        return Readiness::Unsupported;
    }
    // Reached only when modules are missing but the dry run says they can be loaded. Without the
    // mark the real load is left to prepare().
    if (!preparedBefore())
        return Readiness::NeedsPreparation;
    // Prepared once: the modules only went with a reboot. A load that fails is left to the dial,
    // which reports its own error.
    if (!modprobe(QStringList{QStringLiteral("-a")} + missing))
        qCDebug(lcL2tp) << "loading" << missing << "again failed";
    return Readiness::Ready;
}

bool LinuxL2tpSupport::prepare()
{
    const QStringList missing = missingModules();
    // Success of modprobe is not enough: the modules must also show up under moduleRoot, or
    // nothing is remembered. When none was missing, modprobe is skipped and the mark is still
    // written.
    if (!missing.isEmpty() && !(modprobe(QStringList{QStringLiteral("-a")} + missing) && missingModules().isEmpty()))
        return false;
    rememberPrepared();
    return true;
}

bool LinuxL2tpSupport::restartServices()
{
    if (!m_processes)
        return false;
    // Ours: an xl2tpd this program started (its child) that no running dial uses. A process is
    // never taken for ours by its command line.
    const QList<qint64> inUse = m_dialer ? m_dialer->processIds() : QList<qint64>();
    // Becomes true once one signal succeeds. In the loop signalProcess() stands left of the ||, so
    // every match is signalled even after an earlier success. Without a dialer inUse is empty, and
    // each xl2tpd child counts as unused.
    bool restarted = false;
    for (const auto &[pid, mark] : LinuxServiceControl::children(::getpid())) {
        if (!inUse.contains(pid) && LinuxServiceControl().process(pid).executable == QLatin1String("xl2tpd"))
            restarted = LinuxServiceControl::signalProcess(pid, mark, SIGKILL) || restarted;
    }
    return restarted;
}
