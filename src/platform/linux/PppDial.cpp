/*
 * Dials a PPTP or L2TP tunnel by running pppd, directly or beneath an xl2tpd of its own, and turns
 * what these programs do into a state, a text and a cause. start() fills a private directory and
 * launches the program; news then comes from its output, its exit and the state file of the ip-up
 * and ip-down scripts. tunnelUp() makes the dial connected, and finish() ends a running one,
 * guarded by m_finished so that the first reason stands. The files and the journal's record stay
 * until the process is gone.
 */
#include "platform/linux/PppDial.h"

#include "platform/ServiceControl.h"
#include "platform/linux/LinuxServiceControl.h"
#include "platform/linux/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDial, "kelvo.platform.dialer", QtInfoMsg)

namespace {

// The longest a process gets to end after SIGTERM before it is killed, in milliseconds;
// stopChildren() cuts longer waits down to it.
constexpr int kTermWaitMs = 3000;

bool executable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Whether nobody holds the UDP port that our xl2tpd must listen on (a system-wide xl2tpd does).
bool udpPortFree(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true; // let xl2tpd report it
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Binding to the wildcard address also fails when the port is held on just one local address.
    // The trial socket must be closed before xl2tpd starts, or it would hold the port itself.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

// Who holds a local UDP port, from the kernel's socket tables: the user whose program it is
// ("alice", or "uid 1001"; empty when the tables do not say).
QString udpPortHolder(quint16 port)
{
    // Port 1701 gives ":06A5", which ends a local address such as "00000000:06A5". The colon and
    // the padding to four digits make the whole port match, not just its tail.
    const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            if (fields.size() < 8 || !QString::fromLatin1(fields.at(1)).toUpper().endsWith(wanted))
                continue;
            bool numeric = false;
            // Split at blanks, a row is slot, local, remote, state, queues, timer, retransmits,
            // uid. Queues and timer are pairs joined by a colon, so the uid is at 7 although the
            // heading names more columns.
            const uint uid = fields.at(7).toUInt(&numeric);
            if (!numeric)
                continue;
            const passwd *pw = ::getpwuid(uid);
            const QString user = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("uid %1").arg(uid);
            return user;
        }
    }
    return {};
}

// The device's byte counters from /proc/net/dev, which (unlike sysfs) shows the network
// namespace we run in. False when the device is not there.
bool readCounters(const QString &interfaceName, DialCounters *counters)
{
    QFile file(QStringLiteral("/proc/net/dev"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The colon keeps ppp1 from matching ppp10. The first number may follow it without a blank, so
    // the line is cut after the colon before it is split.
    const QByteArray wanted = interfaceName.toLocal8Bit() + ':';
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith(wanted))
            continue;
        const QList<QByteArray> fields = line.mid(wanted.size()).simplified().split(' ');
        if (fields.size() < 9)
            return false;
        // Eight receive columns come first, bytes leading, so the sent bytes are at index 8.
        counters->bytesReceived = fields[0].toULongLong();
        counters->bytesSent = fields[8].toULongLong();
        return true;
    }
    return false;
}

// Whether a line of pppd's or xl2tpd's output tells of a failure ("Couldn't open the /dev/ppp
// device: …", "CHAP authentication failed", "unrecognized option …"), rather than progress or
// advice ("executing the following command as root:").
bool readsAsError(const QString &line)
{
    // Built once, as it runs on each line of output. The word bounds let "terminated" match but
    // not "terminating"; only fail may have an ending, as in "failure".
    static const QRegularExpression error(
        QStringLiteral("\\b(error|fail\\w*|couldn't|can't|cannot|unable|denied|refused|unrecognized|invalid|no such|"
                       "not found|timed out|timeout|lacks|hangup|terminated|exceeded)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return error.match(line).hasMatch();
}

DialCause programMissing(const QString &program, const QString &path)
{
    DialCause cause;
    cause.kind = DialCause::Kind::ProgramMissing;
    cause.program = program;
    cause.path = DialCause::safeLine(path);
    return cause;
}

} // namespace

PppDial::PppDial(RouteTable &routes, ServiceControl *processes, RecoveryJournal *journal)
    : m_processes(processes)
    , m_routes(routes, journal)
{
    // Both channels come as one stream, so readOutput() has a single buffer to split into lines.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, &PppDial::readOutput);
    connect(&m_process, &QProcess::finished, this, &PppDial::processEnded);
    // The directory is watched and not the state file, which does not exist until a script writes
    // it.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PppDial::poll);
}

PppDial::~PppDial()
{
    // Hanging up here tells the pppd beneath xl2tpd as well and gives the routes back while the
    // members still exist.
    if (running())
        hangUp(kTermWaitMs);
    if (m_passwordFd >= 0)
        ::close(m_passwordFd);
}

int PppDial::start(const Setup &setup, QString *errorText, DialCause *cause)
{
    m_setup = setup;
    m_files.directory = setup.directory;
    const LinuxDialerOptions &programs = setup.programs;
    const bool pptp = setup.protocol == DialProtocol::Pptp;
    // A failed start leaves the dial finished with its files removed: status() goes on giving this
    // code, and poll() looks no further.
    auto failFor = [&](int code, const QString &why, const DialCause &seen) {
        *errorText = why;
        *cause = seen;
        m_finished = true;
        m_state = code;
        m_text = why;
        m_cause = seen;
        QDir(m_files.directory).removeRecursively();
        return code;
    };
    // Anything else that keeps the dial from starting is this computer's too, in our words.
    auto fail = [&](int code, const QString &why) {
        DialCause other;
        other.kind = DialCause::Kind::Other;
        other.line = DialCause::safeLine(why);
        return failFor(code, why, other);
    };

    if (!executable(programs.pppd))
        return failFor(633, QStringLiteral("pppd is not installed (%1)").arg(programs.pppd),
                       programMissing(QStringLiteral("pppd"), programs.pppd));
    if (pptp && (!executable(programs.pptp) || !PppdConfig::isSafeProgramPath(programs.pptp)))
        return failFor(633, QStringLiteral("pptp is not installed (%1)").arg(programs.pptp),
                       programMissing(QStringLiteral("pptp"), programs.pptp));
    if (!pptp && !executable(programs.xl2tpd))
        return failFor(633, QStringLiteral("xl2tpd is not installed (%1)").arg(programs.xl2tpd),
                       programMissing(QStringLiteral("xl2tpd"), programs.xl2tpd));
    if (!pptp && !udpPortFree(programs.l2tpPort)) {
        // Said with whoever holds it, so that the person knows what to end.
        DialCause portInUse;
        portInUse.kind = DialCause::Kind::PortInUse;
        portInUse.port = programs.l2tpPort;
        portInUse.line = DialCause::safeLine(udpPortHolder(programs.l2tpPort));
        return failFor(633,
                       portInUse.line.isEmpty()
                           ? QStringLiteral("UDP port %1 is in use by another L2TP service").arg(programs.l2tpPort)
                           : QStringLiteral("UDP port %1 is in use by another L2TP service (a program of %2)")
                                 .arg(programs.l2tpPort)
                                 .arg(portInUse.line),
                       portInUse);
    }

    QString why;
    // Leftovers of an earlier dial go first, since an old state file would be read as news of this
    // one.
    QDir(m_files.directory).removeRecursively();
    if (!PrivateDirectory::ensure(m_files.directory, &why))
        return fail(633, why);

    // The password travels through a pipe on an inherited descriptor: never a command line or a file.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(633, QStringLiteral("cannot make the password pipe"));
    const QByteArray &secret = setup.credentials.password; // the bytes as they are
    // An ordinary password fits the pipe's buffer, so the write returns although nobody reads yet.
    // Closing the write end then lets the reader see the end after the last byte.
    const bool written = ::write(fds[1], secret.constData(), size_t(secret.size())) == secret.size();
    ::close(fds[1]);
    // Kept in the member before the check, so that the destructor closes it when start() gives up
    // below.
    m_passwordFd = fds[0];
    if (!written)
        return fail(633, QStringLiteral("cannot hand over the password"));

    // The descriptor's number goes into the options, so the pipe must exist by now and have the
    // same number in the child.
    const QString options = PppdConfig::dialOptions(setup.entryOptions, setup.entryName, setup.credentials.userName,
                                                    m_files, setup.protocol, m_passwordFd);
    // The chain stops at the first failure, so why speaks of that one. The scripts need the
    // execute bit, the options only reading by their owner.
    bool ok = PrivateDirectory::writeFile(m_files.options(), options.toUtf8(), 0600, &why) &&
              PrivateDirectory::writeFile(m_files.ipUp(),
                                          PppdConfig::stateScript(QStringLiteral("up"), m_files.state()).toUtf8(),
                                          0700, &why) &&
              PrivateDirectory::writeFile(m_files.ipDown(),
                                          PppdConfig::stateScript(QStringLiteral("down"), m_files.state()).toUtf8(),
                                          0700, &why);
    if (ok && !pptp) {
        ok = PrivateDirectory::writeFile(
            m_files.xl2tpdConfig(),
            PppdConfig::xl2tpdConfig(m_files, setup.serverAddress, programs.l2tpPort).toUtf8(), 0600, &why);
    }
    if (!ok)
        return fail(633, why);

    if (pptp) {
        m_process.setProgram(programs.pppd);
        m_process.setArguments(PppdConfig::pptpArguments(m_files, programs.pptp, setup.serverAddress, m_passwordFd));
    } else {
        m_process.setProgram(programs.xl2tpd);
        m_process.setArguments(PppdConfig::xl2tpdArguments(m_files));
    }
    const int passwordFd = m_passwordFd;
    const pid_t parent = ::getpid();
    // This runs in the child between fork and exec, where only plain system calls are allowed, no
    // locks and no memory allocation. The death signal goes by the thread that forked, so start()
    // belongs on one that outlives the dial.
    m_process.setChildProcessModifier([passwordFd, parent] {
        // A killed client must not leave a tunnel behind.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the client died between the fork and the call above, no signal will come. The changed
        // parent shows it, and the child leaves without running the program.
        if (::getppid() != parent)
            ::_exit(127);
        ::fcntl(passwordFd, F_SETFD, 0); // this one descriptor is inherited
    });
    m_process.start(QIODevice::ReadOnly);
    if (!m_process.waitForStarted(5000))
        return fail(633, QStringLiteral("cannot start %1: %2").arg(m_process.program(), m_process.errorString()));
    ::close(m_passwordFd);
    // The child has its own copy by now. The -1 keeps the destructor from closing a number that
    // may belong to another file by then.
    m_passwordFd = -1;

    JournalDialEntry record;
    record.pid = m_process.processId();
    // The mark tells this process from a later one with the same pid. For L2TP it is xl2tpd that
    // is recorded, not the pppd it starts.
    record.startMark = m_processes ? m_processes->startMark(record.pid) : QString();
    record.linkName = PppdConfig::linkName(setup.entryName);
    record.directory = m_files.directory;
    if (!m_routes.recordDial(record))
        qCDebug(lcDial) << "the dial could not be recorded in the journal";
    m_watcher.addPath(m_files.directory);
    m_state = DialState::Pending;
    m_text = QStringLiteral("Connecting");
    qCDebug(lcDial) << "dial" << setup.entryName << "started, pid" << record.pid;
    return 0;
}

bool PppDial::running() const
{
    return m_process.state() != QProcess::NotRunning;
}

DialStatus PppDial::status()
{
    // The watcher and the process report only through a running event loop, so the state is
    // brought up to date here for callers without one.
    poll();
    return {m_state, m_text, m_cause};
}

void PppDial::poll()
{
    if (m_finished)
        return;
    m_process.waitForFinished(0); // delivers an exit that has happened
    // Such an exit runs processEnded() inside the wait and may finish the dial, so the flag is
    // asked again.
    if (m_finished)
        return;
    QFile file(m_files.state());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QStringList fields = QString::fromUtf8(file.read(512)).simplified().split(QLatin1Char(' '));
    if (fields.size() != 6)
        return;
    // m_up makes each report count once: the file stays as it is after an up, and later polls read
    // the same words again.
    if (fields[0] == QLatin1String("up") && !m_up) {
        tunnelUp(fields[1], fields[2], fields[3], fields.mid(4));
    } else if (fields[0] == QLatin1String("down") && m_up) {
        finish(DialState::Disconnected, QStringLiteral("Disconnected"));
    }
}

void PppDial::tunnelUp(const QString &interfaceName, const QString &local, const QString &remote,
                       const QStringList &nameServers)
{
    // The kernel allows interface names of at most 15 bytes. The index is 0 when no such device
    // exists, as when the tunnel has already gone again.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]{1,15}$"));
    const int index = int(if_nametoindex(interfaceName.toLocal8Bit().constData()));
    if (!plain.match(interfaceName).hasMatch() || !PppdConfig::isIpv4Literal(local) ||
        !PppdConfig::isIpv4Literal(remote) || index <= 0) {
        qCDebug(lcDial) << "ip-up reported an unusable tunnel:" << interfaceName << local << remote;
        // m_up stays false, so the dial remains pending and the report is tried again at the next
        // poll.
        return;
    }
    m_up = true;
    m_interfaceIndex = index;
    m_projection = {interfaceName, local, remote, {}};
    for (const QString &server : nameServers) {
        // pppd writes them dotted; "-" is one the server did not give, 0.0.0.0 one it refused.
        if (PppdConfig::isIpv4Literal(server) && server != QLatin1String("0.0.0.0") &&
            !m_projection.dnsServers.contains(server))
            m_projection.dnsServers << server;
    }
    if (!m_routes.tunnelUp(m_setup.serverAddress, index))
        qCDebug(lcDial) << "the tunnel's routes were not all made";
    // rawCounters() goes by the interface name set above. What the device has counted so far
    // becomes the zero point: with a base of 500, a reading of 1700 is told as 1200.
    m_base = rawCounters();
    m_last = m_base;
    m_state = DialState::Connected;
    m_text = QStringLiteral("Connected/Online");
}

void PppDial::readOutput()
{
    m_output += m_process.readAll();
    qsizetype end;
    // Only whole lines are taken; a part without its line end waits in m_output for the rest.
    while ((end = m_output.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_output.left(end)).trimmed();
        m_output.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        qCDebug(lcDial) << line;
        if (PppdConfig::saysCredentialsRefused(line))
            m_credentialsRefused = true;
        // xl2tpd prefixes its own lines; everything else is pppd's (or pptp's through it).
        const bool fromXl2tpd = m_setup.protocol == DialProtocol::L2tp && line.startsWith(QLatin1String("xl2tpd["));
        if (fromXl2tpd && readsAsError(line))
            m_xl2tpdErrorLine = line;
        if (!fromXl2tpd) {
            m_pppdLastLine = line;
            if (readsAsError(line))
                m_pppdErrorLine = line;
        }
        // With PPTP the process is pppd itself and its exit tells the end. An xl2tpd outlives its
        // pppd, so there the end has to be read from its words.
        if (m_setup.protocol != DialProtocol::L2tp || m_finished)
            continue;
        // Our xl2tpd tells how its pppd ended and when the LNS does not answer.
        static const QRegularExpression pppdExit(QStringLiteral("pppd exited for call \\d+ with code (\\d+)"));
        const QRegularExpressionMatch m = pppdExit.match(line);
        if (m.hasMatch()) {
            // An up written just before the exit must count first, because the meaning of the
            // status depends on m_up. If this finishes the dial, the finish() below does nothing.
            poll();
            const int status = m.captured(1).toInt();
            const int error = PppdConfig::errorForPppdExit(status, m_up, m_credentialsRefused);
            if (error)
                finish(error, line, pppdEnded(status));
            else
                finish(DialState::Disconnected, QStringLiteral("Disconnected"));
        } else if (line.contains(QLatin1String("Maximum retries exceeded for tunnel")) && !m_up) {
            finish(800, QStringLiteral("the L2TP server does not answer"));
        } else if (line.contains(QLatin1String("Host name lookup failed")) && !m_up) {
            finish(868, line);
        }
    }
    // What remains is one unfinished line; the limit keeps output without line ends from growing
    // the buffer forever.
    if (m_output.size() > 4096)
        m_output = m_output.right(4096);
}

void PppDial::releaseFiles()
{
    // Called once the process is gone, as pppd may need the ip-down script until then. After a
    // hang-up it can run twice for one dial, so both steps must bear repeating.
    m_routes.forgetDial(PppdConfig::linkName(m_setup.entryName));
    QDir(m_files.directory).removeRecursively();
}

void PppDial::processEnded()
{
    if (!m_finished) {
        readOutput(); // the last words may still wait in the pipe
        // A state written just before the exit decides between a tunnel that ended and one that
        // never came up.
        poll();
    }
    // finish() may have come earlier, while the process still ran; then only the files and the
    // record are left to release.
    if (m_finished) {
        releaseFiles();
        return;
    }
    // A hang-up counts as disconnected even before the tunnel was up, so giving up a dial is not
    // told as an error.
    if (m_up || m_hangingUp) {
        finish(DialState::Disconnected, QStringLiteral("Disconnected"));
        return;
    }
    const bool exited = m_process.exitStatus() == QProcess::NormalExit;
    if (m_setup.protocol == DialProtocol::L2tp) {
        DialCause ended;
        ended.kind = DialCause::Kind::ProgramEnded;
        ended.program = QStringLiteral("xl2tpd");
        // After a crash the exit code means nothing, so -1 is given for it.
        ended.status = exited ? m_process.exitCode() : -1;
        ended.line = DialCause::safeLine(m_xl2tpdErrorLine);
        finish(633, QStringLiteral("xl2tpd ended before the tunnel came up"), ended);
        return;
    }
    const int status = exited ? m_process.exitCode() : 5;
    finish(PppdConfig::errorForPppdExit(status, false, m_credentialsRefused),
           QStringLiteral("pppd ended with status %1").arg(status), pppdEnded(status));
}

DialCause PppDial::pppdEnded(int status) const
{
    DialCause cause;
    // Status 4 is pppd's own word for a kernel without PPP.
    cause.kind = status == 4 ? DialCause::Kind::NoKernelPpp : DialCause::Kind::ProgramEnded;
    cause.program = QStringLiteral("pppd");
    cause.status = status;
    // An error line wins over later lines that do not read as one: "CHAP authentication failed" is
    // told rather than a closing "Exit."
    cause.line = DialCause::safeLine(m_pppdErrorLine.isEmpty() ? m_pppdLastLine : m_pppdErrorLine);
    return cause;
}

void PppDial::finish(int state, const QString &text, const DialCause &cause)
{
    if (m_finished)
        return;
    m_finished = true;
    m_state = state;
    m_text = text;
    m_cause = cause;
    if (m_up) {
        // The final reading, if the device is still there; counters() stays at it once the dial is
        // finished.
        m_last = rawCounters();
        m_routes.tunnelDown();
    }
    m_watcher.removePath(m_files.directory);
    // Our xl2tpd would stay up for nothing once its call is over.
    if (m_setup.protocol == DialProtocol::L2tp && running())
        m_process.terminate();
    // If the process is still on its way out, the files wait for processEnded(), which its
    // finished signal calls.
    if (!running())
        releaseFiles();
    qCDebug(lcDial) << "dial" << m_setup.entryName << "ended:" << state << text;
}

void PppDial::stopChildren(int waitMs)
{
    // pppd is our xl2tpd's child: it is told first. Found as that child, never by its command
    // line (anyone can start a process whose arguments look like ours).
    const QList<QPair<qint64, QString>> pppds = m_setup.protocol == DialProtocol::L2tp && running()
                                                   ? LinuxServiceControl::children(m_process.processId())
                                                   : QList<QPair<qint64, QString>>();
    // The children were listed while xl2tpd still ran; after its end they get another parent and
    // could not be found this way.
    for (const auto &[pid, mark] : pppds)
        LinuxServiceControl::signalProcess(pid, mark, SIGTERM);
    if (running()) {
        m_process.terminate();
        // A wait of 10000 becomes 3000, and -1, which Qt takes as waiting without limit, becomes
        // 0.
        if (!m_process.waitForFinished(qBound(0, waitMs, kTermWaitMs))) {
            m_process.kill();
            // QProcess counts as running until the exit has been collected, and hangUp() asks for
            // that next.
            m_process.waitForFinished(1000);
        }
    }
    // A pppd that has ended no longer shows its mark, so this reaches only those that outlasted
    // SIGTERM.
    for (const auto &[pid, mark] : pppds)
        LinuxServiceControl::signalProcess(pid, mark, SIGKILL);
}

bool PppDial::kill()
{
    if (!running())
        return false;
    // There is no wait: the exit is dealt with when the finished signal or a later poll() brings
    // it.
    m_process.kill();
    return true;
}

bool PppDial::hangUp(int waitMs)
{
    // Set first, because processEnded() runs inside the wait of stopChildren() and asks this flag.
    m_hangingUp = true;
    stopChildren(waitMs);
    if (running())
        return false;
    processEnded(); // the process is gone: routes back, nothing of the dial left to record
    return true;
}

DialCounters PppDial::rawCounters() const
{
    DialCounters now;
    if (m_projection.interfaceName.isEmpty())
        return now;
    // Once the device is gone the last reading stands, so the totals do not drop to 0 at the end.
    return readCounters(m_projection.interfaceName, &now) ? now : m_last;
}

DialCounters PppDial::counters()
{
    if (m_up && !m_finished)
        m_last = rawCounters();
    const DialCounters now = m_last;
    // A reading below the base gives 0 and not a difference below zero: base 900 and reading 400
    // are told as 0.
    return {now.bytesSent >= m_base.bytesSent ? now.bytesSent - m_base.bytesSent : 0,
            now.bytesReceived >= m_base.bytesReceived ? now.bytesReceived - m_base.bytesReceived : 0};
}

void PppDial::resetCounters()
{
    if (m_up && !m_finished)
        m_last = rawCounters();
    // The device's own counts are left alone and the base moves instead: reset at 1700, a later
    // 1900 is told as 200.
    m_base = m_last;
}
