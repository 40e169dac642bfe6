/*
 * Builds a small network around a root daemon and talks to it from processes with other uids.
 * prepare has to succeed first: it sets the binary directory, writes the fixture and records the
 * routing table that networkAsBefore compares with. startHelper then launches the daemon on a
 * socket that runAs hands to clients through the environment and connectAs connects to itself; ask
 * and closedByHelper work on a connected descriptor. The daemon's output gathers in one buffer, so
 * startHelper judges readiness from the same text a test reads later.
 */
#include "support/NetdTestbed.h"

#include "core/Wait.h"
#include "platform/helper/HelperProtocol.h"
#include "support/NetNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstring>
#include <grp.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString ipRoutes()
{
    QString out;
    NetNamespace::run(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show")},
                      &out);
    return out;
}

bool ip(const QString &args)
{
    // The split is on single spaces, so no argument may contain one, and a doubled space would
    // pass an empty argument.
    return NetNamespace::run(QStringLiteral("ip"), args.split(QLatin1Char(' ')));
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The placeholder differs from kResolvConf, so networkAsBefore reports a file it cannot open
    // as changed.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool becomeUser(uid_t uid, bool member)
{
    const gid_t groups[] = {NetdTestbed::kGroup};
    // The uid goes last because setgroups and setgid need the privilege that setuid gives up. For
    // a non-member the count is 0, which clears every supplementary group, including those
    // inherited from root.
    return ::setgroups(member ? 1 : 0, groups) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

} // namespace

QString NetdTestbed::prepare(bool *skip)
{
    *skip = true;
    // *skip stays true until both namespaces are entered; a reason returned after that point
    // counts as a failed set-up.
    QString why;
    m_bin = QDir(qEnvironmentVariable("KELVO_BUILD_DIR")).absoluteFilePath(QStringLiteral("bin"));
    if (!QFileInfo(m_bin + QStringLiteral("/kelvo-netd")).isExecutable() ||
        !QFileInfo(m_bin + QStringLiteral("/fake-pppd")).isExecutable())
        return QStringLiteral("kelvo-netd or fake-pppd is not built (run through ctest)");
    if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("no /dev/net/tun for the fake pppd's tunnel");
    if (!NetNamespace::enterPrivateNetwork(&why) || !NetNamespace::enterPrivateMounts(&why))
        return why;
    *skip = false;
    if (!writeAll(path(QStringLiteral("resolv.conf")), kResolvConf) ||
        !NetNamespace::bindMount(path(QStringLiteral("resolv.conf")), QStringLiteral("/etc/resolv.conf"), &why))
        return why;
    // The clients run as other users: they must reach their homes below the test's directory.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ExeGroup | QFile::ReadGroup);
    // The same fake binary also answers under this second name, which startHelper passes as
    // KELVO_XL2TPD.
    QFile::link(m_bin + QStringLiteral("/fake-pppd"), path(QStringLiteral("xl2tpd")));
    if (!writeAll(path(QStringLiteral("fixture")),
                  QStringLiteral("account alice %1\ninterface kelvoppp0\n").arg(kPassword).toUtf8()))
        return QStringLiteral("cannot write the fake pppd's fixture");
    for (const char *command : {"link add veth0 type veth peer name veth1", "link set veth0 up", "link set veth1 up",
                                "addr add 192.168.77.2/24 dev veth0",
                                "neigh replace 192.168.77.1 lladdr 02:00:00:00:00:01 dev veth0 nud permanent",
                                "route add default via 192.168.77.1 dev veth0 metric 10 proto dhcp"}) {
        if (!ip(QLatin1String(command)))
            return QStringLiteral("ip %1 failed").arg(QLatin1String(command));
    }
    // Taken once the LAN is up, so the baseline includes its default route.
    m_routesBefore = ipRoutes();
    return {};
}

bool NetdTestbed::startHelper(const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FAKE_PPPD_FIXTURE"), path(QStringLiteral("fixture")));
    env.insert(QStringLiteral("KELVO_PPPD"), m_bin + QStringLiteral("/fake-pppd"));
    env.insert(QStringLiteral("KELVO_PPTP"), QStringLiteral("/bin/true"));
    env.insert(QStringLiteral("KELVO_XL2TPD"), path(QStringLiteral("xl2tpd")));
    env.insert(QStringLiteral("KELVO_RUNTIME_DIR"), path(QStringLiteral("run")));
    env.insert(QStringLiteral("KELVO_DNS_WRITER"), QStringLiteral("file"));
    // Inserted last, so a test can override any of the values above.
    env.insert(extra);
    m_helper.setProcessEnvironment(env);
    m_helper.setProcessChannelMode(QProcess::MergedChannels);
    // Without this, "listening" from an earlier run would end the wait below at once.
    m_helperLog.clear();
    m_helper.start(m_bin + QStringLiteral("/kelvo-netd"),
                   {QStringLiteral("--socket"), socketPath(), QStringLiteral("--state-dir"),
                    path(QStringLiteral("netd-state")), QStringLiteral("--group"), QString::number(kGroup)});
    // The wait also ends when the process exits, so a daemon that dies early does not use up the
    // 10 s; the second look at the log tells the two apart.
    return Wait::until(
               [&] {
                   helperLog();
                   return m_helperLog.contains("listening") || m_helper.state() == QProcess::NotRunning;
               },
               10000) &&
           m_helperLog.contains("listening");
}

QByteArray NetdTestbed::helperLog()
{
    // readAll takes the bytes out of the process, so they are appended here to give each caller
    // the whole log since the last start.
    m_helperLog += m_helper.readAll();
    return m_helperLog;
}

void NetdTestbed::killHelper()
{
    m_helper.kill();
    m_helper.waitForFinished();
}

void NetdTestbed::stopHelper()
{
    if (m_helper.state() == QProcess::NotRunning)
        return;
    // Unlike killHelper's SIGKILL, SIGTERM can be handled, which gives the daemon up to 10 s to
    // undo its changes.
    m_helper.terminate();
    m_helper.waitForFinished(10000);
}

QString NetdTestbed::runAs(QProcess &process, uid_t uid, bool member, const QProcessEnvironment &extra)
{
    const QString home = path(QStringLiteral("home-%1").arg(uid));
    QDir().mkpath(home);
    if (::chown(QFile::encodeName(home).constData(), uid, uid) != 0)
        qWarning("cannot give %s to uid %u", qPrintable(home), uid);
    // Starts empty rather than from the system environment, so nothing set for the test process
    // reaches the client unless extra carries it.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("KELVO_NETD_SOCKET"), socketPath());
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    // Runs in the child between fork and exec, so this process keeps its own identity. The values
    // are captured by copy because the caller starts the process after runAs has returned.
    process.setChildProcessModifier([uid, member] {
        if (!becomeUser(uid, member))
            ::_exit(111);
    });
    return home;
}

int NetdTestbed::connectAs(uid_t uid, bool member) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath());
    // One byte must remain for the terminating zero, which the zeroed structure supplies: with a
    // 108-byte sun_path the longest name is 107 bytes.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // Changing identity cannot be undone, so a child does it and this process stays root.
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here: the child connects as the user and hands the socket over.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!becomeUser(uid, member) || fd < 0 ||
            ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(1);
        // On a stream socket the descriptor needs at least one byte of ordinary data to travel
        // with.
        char byte = 'x';
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr *header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(header), &fd, sizeof fd);
        ::_exit(::sendmsg(pair[1], &message, 0) == 1 ? 0 : 1);
    }
    ::close(pair[1]);
    int fd = -1;
    if (child > 0) {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // The parent's copy of pair[1] is closed by now, so a child that exits without sending
        // makes this return 0 instead of blocking, and fd stays -1.
        if (::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) == 1) {
            const cmsghdr *header = CMSG_FIRSTHDR(&message);
            if (header && header->cmsg_type == SCM_RIGHTS)
                memcpy(&fd, CMSG_DATA(header), sizeof fd);
        }
        ::waitpid(child, nullptr, 0);
    }
    ::close(pair[0]);
    return fd;
}

bool NetdTestbed::networkAsBefore() const
{
    // The tables are compared as text, so even a changed metric counts as a difference.
    return ipRoutes() == m_routesBefore && readAll(QStringLiteral("/etc/resolv.conf")) == kResolvConf &&
           !tunnelExists();
}

QString NetdTestbed::networkNow() const
{
    return ipRoutes() + QString::fromUtf8(readAll(QStringLiteral("/etc/resolv.conf")));
}

bool NetdTestbed::tunnelExists()
{
    // Looks in the caller's network namespace, where 0 means that no interface has this name.
    return if_nametoindex("kelvoppp0") != 0;
}

QJsonObject NetdTestbed::ask(int fd, const QByteArray &message, int timeoutMs)
{
    qsizetype sent = 0;
    while (sent < message.size()) {
        // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would end
        // the test. The answer is still read after a failed send, as the helper may have replied
        // before closing.
        const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray in;
    char chunk[4096];
    const bool complete = Wait::until(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n > 0)
                    in.append(chunk, n);
            }
            // A message is a four-byte length and then its body: a length of 10 needs 14 bytes in
            // all. The first test keeps lengthOf from reading bytes that have not arrived.
            return in.size() >= 4 && in.size() >= 4 + qsizetype(HelperProtocol::lengthOf(in.constData()));
        },
        timeoutMs);
    return complete ? QJsonDocument::fromJson(in.mid(4, HelperProtocol::lengthOf(in.constData()))).object()
                    : QJsonObject();
}

bool NetdTestbed::closedByHelper(int fd, int timeoutMs)
{
    char chunk[65536];
    return Wait::until(
        [&] {
            pollfd p{fd, POLLIN, 0};
            // Unread answers are drained first, since the end of the stream shows only behind
            // them.
            while (::poll(&p, 1, 0) > 0) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                // Errors such as a reset count as closed; EAGAIN and EINTR only mean trying again
                // in the next round.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return true;
                if (n < 0)
                    return false;
            }
            return false;
        },
        timeoutMs);
}
