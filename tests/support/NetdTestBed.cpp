/*
 * Builds a private network for the helper daemon, runs the daemon in it and talks to it as
 * different users. The setup comes first, as it writes the fixture that the fake pppd is pointed
 * to and records the routes that later comparisons use. After that the helper can be started,
 * stopped or killed repeatedly on the same state directory, while clients reach it through a raw
 * socket or as whole processes. The test process itself stays root and gives up its rights only
 * for a connect or in a child.
 */
#include "NetdTestBed.h"

#include "core/Wait.h"
#include "platform/helper/HelperProtocol.h"
#include "support/NetNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <grp.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NetdTestBed::NetdTestBed()
{
    // Made absolute so that it still holds in a process with another working directory, such as
    // one prepared by runAs.
    m_bin = QDir(qEnvironmentVariable("KELVO_BUILD_DIR")).absoluteFilePath(QStringLiteral("bin"));
}

NetdTestBed::~NetdTestBed()
{
    stopHelper();
}

QString NetdTestBed::setUp(const QStringList &extraRoutes)
{
    QString why;
    // What is missing is looked for before any namespace is entered, so a test skipped here leaves
    // the process as it was.
    if (!QFileInfo(m_bin + QStringLiteral("/kelvo-netd")).isExecutable() ||
        !QFileInfo(m_bin + QStringLiteral("/fake-pppd")).isExecutable())
        return QStringLiteral("kelvo-netd or fake-pppd is not built (run through ctest)");
    if (!QFileInfo::exists(QStringLiteral("/dev/net/tun")))
        return QStringLiteral("no /dev/net/tun for the fake pppd's tunnel");
    if (!NetNamespace::enterPrivateNetwork(&why) || !NetNamespace::enterPrivateMounts(&why))
        return why;
    if (!writeAll(path(QStringLiteral("resolv.conf")), kResolvConf) ||
        !NetNamespace::bindMount(path(QStringLiteral("resolv.conf")), QStringLiteral("/etc/resolv.conf"), &why))
        return why;
    // Other users connect to the socket below the test's directory.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ExeGroup | QFile::ReadGroup);
    // The fake pppd also stands in for xl2tpd, through a link of that name which startHelper
    // passes on.
    QFile::link(m_bin + QStringLiteral("/fake-pppd"), path(QStringLiteral("xl2tpd")));
    const QByteArray fixture = QStringLiteral("account alice %1\ninterface kelvoppp0\nlog %2\n")
                                   .arg(kPassword, path(QStringLiteral("pppd.log")))
                                   .toUtf8();
    QStringList commands{QStringLiteral("link add veth0 type veth peer name veth1"),
                         QStringLiteral("link set veth0 up"), QStringLiteral("link set veth1 up"),
                         QStringLiteral("addr add 192.168.77.2/24 dev veth0"),
                         QStringLiteral("neigh replace 192.168.77.1 lladdr 02:00:00:00:00:01 dev veth0 nud permanent")};
    for (const QString &route : extraRoutes)
        commands << QStringLiteral("route add ") + route;
    if (!writeAll(path(QStringLiteral("fixture")), fixture))
        return QStringLiteral("cannot write the fake pppd's fixture");
    for (const QString &command : std::as_const(commands)) {
        if (!ip(command))
            return QStringLiteral("ip %1 failed").arg(command);
    }
    // Taken after all the commands, so the extra routes belong to the expected state.
    m_routesBefore = ipRoutes();
    return {};
}

bool NetdTestBed::networkAsBefore() const
{
    // The routes are compared as text, so a changed metric or order counts as a difference too.
    return ipRoutes() == m_routesBefore && readAll(QStringLiteral("/etc/resolv.conf")) == kResolvConf &&
           !tunnelExists();
}

QString NetdTestBed::networkNow()
{
    return ipRoutes() + QString::fromUtf8(readAll(QStringLiteral("/etc/resolv.conf")));
}

bool NetdTestBed::tunnelExists()
{
    // The index is 0 when this network namespace has no interface of that name.
    return if_nametoindex("kelvoppp0") != 0;
}

bool NetdTestBed::startHelper(const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FAKE_PPPD_FIXTURE"), path(QStringLiteral("fixture")));
    env.insert(QStringLiteral("KELVO_PPPD"), m_bin + QStringLiteral("/fake-pppd"));
    env.insert(QStringLiteral("KELVO_PPTP"), QStringLiteral("/bin/true"));
    env.insert(QStringLiteral("KELVO_XL2TPD"), path(QStringLiteral("xl2tpd")));
    env.insert(QStringLiteral("KELVO_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("KELVO_DNS_WRITER"), QStringLiteral("file"));
    // Inserted last, so a test can override the values above as well as add its own.
    env.insert(extra);
    // An earlier helper's "listening" would otherwise satisfy the wait at once.
    m_helperLog.clear();
    return startListening(m_helper, m_bin,
                          {QStringLiteral("--socket"), socketPath(), QStringLiteral("--state-dir"),
                           path(QStringLiteral("netd-state")), QStringLiteral("--group"), QString::number(kGroup)},
                          env, &m_helperLog);
}

bool NetdTestBed::startListening(QProcess &helper, const QString &bin, const QStringList &arguments,
                                 const QProcessEnvironment &environment, QByteArray *log)
{
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::MergedChannels);
    helper.start(bin + QStringLiteral("/kelvo-netd"), arguments);
    return Wait::until(
               [&] {
                   *log += helper.readAll();
                   // An early exit ends the wait too, so the text is checked once more afterwards
                   // to tell the two apart.
                   return log->contains("listening") || helper.state() == QProcess::NotRunning;
               },
               10000) &&
           log->contains("listening");
}

void NetdTestBed::stopHelper()
{
    if (m_helper.state() == QProcess::NotRunning)
        return;
    m_helper.terminate();
    m_helper.waitForFinished(10000);
}

void NetdTestBed::killHelper()
{
    // Gives the helper no chance to clean up; the wait makes sure that it is gone before the test
    // looks at what it left.
    m_helper.kill();
    m_helper.waitForFinished();
}

QString NetdTestBed::runAs(QProcess &process, uid_t uid, bool member, const QProcessEnvironment &extra)
{
    const QString home = path(QStringLiteral("home-%1").arg(uid));
    QDir().mkpath(home);
    // Root has just created the directory, so the user could not write to it without this.
    if (::chown(QFile::encodeName(home).constData(), uid, uid) != 0)
        qWarning("cannot give %s to uid %u", qPrintable(home), uid);
    // Starts empty rather than from the system environment, so the process sees only what is set
    // here and in extra.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
    env.insert(QStringLiteral("KELVO_NETD_SOCKET"), socketPath());
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home);
    process.setChildProcessModifier([uid, member] {
        const gid_t groups[] = {kGroup};
        // A count of 0 drops every supplementary group, which makes the user a non-member. The uid
        // changes last because the other two calls need root.
        if (::setgroups(member ? 1 : 0, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(111);
    });
    return home;
}

// Reads and discards whatever is pending, so take any answer that matters with ask() first.
bool NetdTestBed::closedByHelper(int fd, int timeoutMs)
{
    char chunk[65536];
    return Wait::until(
        [&] {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 0) > 0) {
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                // Zero bytes mean the end of the stream. An error such as a reset also counts as
                // closed, while EAGAIN and EINTR only mean that nothing could be read now.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    return true;
                if (n < 0)
                    return false;
            }
            return false;
        },
        timeoutMs);
}

QByteArray NetdTestBed::helperLog()
{
    // readAll() hands out each byte once, so the output is gathered here for repeated calls.
    m_helperLog += m_helper.readAll();
    return m_helperLog;
}

QByteArray NetdTestBed::pppdLog() const
{
    return readAll(path(QStringLiteral("pppd.log")));
}

// The caller owns the returned descriptor and must close it.
int NetdTestBed::connectAs(uid_t uid, bool member) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(socketPath());
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // The kernel records the effective ids and groups at connect(): those are the peer's.
    const gid_t groups[] = {kGroup};
    bool connected = false;
    // Only the effective ids change; the real uid stays root's, which is what allows the way back
    // below.
    if (::setgroups(member ? 1 : 0, groups) == 0 && ::setegid(uid) == 0 && ::seteuid(uid) == 0)
        connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    // The uid comes first this time, as restoring the groups needs root again. Going on as the
    // wrong user would spoil every later step, so failure ends the test program.
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(0, nullptr) != 0)
        qFatal("cannot become root again");
    if (!connected) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes the bytes as they are, so a test can also send a malformed message; the other overload
// builds a proper request.
QJsonObject NetdTestBed::ask(int fd, const QByteArray &message)
{
    qsizetype sent = 0;
    while (sent < message.size()) {
        // A send may take only part of the message, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error instead of a signal that would end the test.
        const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
        // Goes on to read all the same, since the helper may have answered before it stopped
        // reading.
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
            // An answer is a 4-byte header with the length, then the JSON: a length of 20 is
            // complete at 24 bytes. The size is tested first because lengthOf needs the whole
            // header.
            return in.size() >= 4 && in.size() >= 4 + qsizetype(HelperProtocol::lengthOf(in.constData()));
        },
        10000);
    return complete ? QJsonDocument::fromJson(in.mid(4)).object() : QJsonObject();
}

QJsonObject NetdTestBed::ask(int fd, const QString &op, const QJsonObject &args)
{
    return ask(fd, HelperProtocol::request(op, args));
}

QString NetdTestBed::ipRoutes()
{
    QString out;
    // Covers IPv4 routes only; a change to IPv6 routes does not show in the comparisons.
    NetNamespace::run(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show")},
                      &out);
    return out;
}

bool NetdTestBed::ip(const QString &args)
{
    // Split at each space without any quoting, so arguments must be separated by exactly one space
    // and contain none.
    return NetNamespace::run(QStringLiteral("ip"), args.split(QLatin1Char(' ')));
}

QByteArray NetdTestBed::readAll(const QString &path)
{
    QFile f(path);
    // The marker differs from any content the tests expect, so a missing resolv.conf fails
    // networkAsBefore() instead of passing as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

bool NetdTestBed::writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
