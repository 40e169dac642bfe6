// The helper's socket server against clients that try to stall it, as real uids in private
// namespaces: a flood of pipelined requests and clients that take none of their answers leave
// every other client served at once and a killed holder's network put back in time; strangers
// are turned away at accept and cannot use up the places; a user gets a few connections, and one
// that holds nothing and asks nothing is closed.
#include "core/Wait.h"
#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"
#include "support/NetdTestBed.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace HelperProtocol;

namespace {

constexpr uid_t kUser = 4243;
constexpr uid_t kStranger = 4244;
constexpr uid_t kOtherMember = 4245;

// The helper's bounds scaled down so that idle connections end within the test's patience: a
// client that takes no answers for 0.6 s is dropped, one that asks nothing for 6 s closed.
const char *const kTimeScale = "0.2";

// Sends as much of bytes as the socket takes now; the rest is left to whoever reads them.
qsizetype sendWhatFits(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += n;
    }
    return sent;
}

QByteArray repeated(const QByteArray &message, int times)
{
    QByteArray all;
    all.reserve(message.size() * times);
    for (int i = 0; i < times; ++i)
        all += message;
    return all;
}

bool greeted(const QJsonObject &answer)
{
    return answer.value(QLatin1String("ok")).toBool();
}

} // namespace

class TestNetdServer : public QObject
{
    Q_OBJECT

    NetdTestBed m_bed;
    QString m_skip;
    QList<int> m_fds; // connections a case opened, closed after it

    int connectAs(uid_t uid, bool member)
    {
        const int fd = m_bed.connectAs(uid, member);
        if (fd >= 0)
            m_fds << fd;
        return fd;
    }

    // A member's greeting on a fresh connection: answered, and how long it took.
    qint64 greetingTime(uid_t uid)
    {
        QElapsedTimer clock;
        clock.start();
        const int fd = connectAs(uid, true);
        if (fd < 0 || !greeted(NetdTestBed::ask(fd, request(Op::Hello))))
            return -1;
        return clock.elapsed();
    }

    // The holder: a client as the user that blocked the local network, dialled and set DNS.
    void startHolder(QProcess &client)
    {
        const QString home = m_bed.runAs(client, kUser, true);
        client.start(m_bed.bin() + QStringLiteral("/kelvo-netd-client"),
                     {QStringLiteral("--state-dir"), home + QStringLiteral("/state"), QStringLiteral("--entry"),
                      QStringLiteral("1216023011"), QStringLiteral("--server"), NetdTestBed::kServer,
                      QStringLiteral("--user"), QStringLiteral("alice"), QStringLiteral("--direct"),
                      QStringLiteral("198.51.100.7"), QStringLiteral("--dns"), QStringLiteral("192.168.77.1"),
                      QStringLiteral("--set-dns"), QStringLiteral("9.9.9.9")});
        QVERIFY(client.waitForStarted());
        client.write((NetdTestBed::kPassword + QLatin1Char('\n')).toUtf8());
        QVERIFY(Wait::until([&] { return client.canReadLine() || client.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(QString::fromUtf8(client.readLine()).trimmed(), QStringLiteral("ready"));
        QVERIFY2(!m_bed.networkAsBefore(), qPrintable(NetdTestBed::networkNow()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_skip = m_bed.setUp({QStringLiteral("default via 192.168.77.1 dev veth0 metric 10 proto dhcp")});
    }

    void init()
    {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QProcessEnvironment scaled;
        scaled.insert(QStringLiteral("KELVO_TIME_SCALE"), QLatin1String(kTimeScale));
        if (m_bed.helper().state() == QProcess::NotRunning)
            QVERIFY2(m_bed.startHelper(scaled), m_bed.helperLog().constData());
        QVERIFY2(m_bed.networkAsBefore(), qPrintable(NetdTestBed::networkNow()));
    }

    void cleanup()
    {
        for (const int fd : std::as_const(m_fds))
            ::close(fd);
        m_fds.clear();
        if (m_skip.isEmpty())
            QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore(); }, 5000), qPrintable(NetdTestBed::networkNow()));
    }

    void cleanupTestCase() { m_bed.stopHelper(); }

    // 5,000 pipelined requests on one connection and a second that asks and never reads: another
    // member's greeting is answered within a second, the holder killed meanwhile has its network
    // back within 5 s, and the two that take no answers are dropped.
    void floodAndSilentReaderStallNobody()
    {
        QProcess holder;
        startHolder(holder);
        const int flood = connectAs(kOtherMember, true);
        const int silent = connectAs(kOtherMember, true);
        QVERIFY(flood >= 0 && silent >= 0);
        const QByteArray pipelined = repeated(request(Op::Routes), 5000);
        const qsizetype taken = sendWhatFits(flood, pipelined);
        QVERIFY(taken > 0);
        sendWhatFits(silent, repeated(request(Op::Adapters), 200));

        const qint64 greeting = greetingTime(kUser);
        QVERIFY2(greeting >= 0 && greeting < 1000, qPrintable(QStringLiteral("greeting took %1 ms").arg(greeting)));

        QElapsedTimer clock;
        ::kill(pid_t(holder.processId()), SIGKILL);
        clock.start();
        QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore(); }, 5000), qPrintable(NetdTestBed::networkNow()));
        QVERIFY(clock.elapsed() < 5000);
        holder.waitForFinished();

        // Whatever of the flood the socket took in the meantime, the helper ends both in the end.
        QVERIFY(NetdTestBed::closedByHelper(silent, 10000));
        QVERIFY(NetdTestBed::closedByHelper(flood, 10000));
        const qint64 after = greetingTime(kUser);
        QVERIFY2(after >= 0 && after < 1000, qPrintable(QStringLiteral("greeting took %1 ms").arg(after)));
    }

    // The holder itself stops taking its answers: it is dropped, and the network it changed (the
    // default route it deleted) is back within 5 s of its last read.
    void holderThatTakesNoAnswersIsPutBack()
    {
        const int fd = connectAs(kUser, true);
        QVERIFY(fd >= 0);
        QVERIFY(greeted(NetdTestBed::ask(fd, request(Op::Hello))));
        QJsonValue defaultRoute;
        for (const QJsonValue row : NetdTestBed::ask(fd, request(Op::Routes)).value(QLatin1String("result")).toArray()) {
            if (row.toObject().value(QLatin1String("destination")).toString() == QLatin1String("0.0.0.0"))
                defaultRoute = row;
        }
        QVERIFY(defaultRoute.isObject());
        const QJsonObject blocked = NetdTestBed::ask(fd, request(Op::DeleteRoute, {{QStringLiteral("row"), defaultRoute}}));
        QVERIFY2(greeted(blocked), QJsonDocument(blocked).toJson().constData());
        QVERIFY(!m_bed.networkAsBefore());

        QElapsedTimer clock;
        clock.start();
        sendWhatFits(fd, repeated(request(Op::Routes), 5000));
        QVERIFY2(Wait::until([&] { return m_bed.networkAsBefore(); }, 5000), qPrintable(NetdTestBed::networkNow()));
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(NetdTestBed::closedByHelper(fd, 5000));
    }

    // 40 strangers' connections left idle: each is refused at once with the reason and closed, and
    // a member is let in.
    void idleStrangersDoNotLockMembersOut()
    {
        QList<int> strangers;
        for (int i = 0; i < 40; ++i) {
            const int fd = connectAs(kStranger, false);
            QVERIFY(fd >= 0);
            strangers << fd;
        }
        const qint64 greeting = greetingTime(kUser);
        QVERIFY2(greeting >= 0 && greeting < 1000, qPrintable(QStringLiteral("greeting took %1 ms").arg(greeting)));
        const QJsonObject refusal = NetdTestBed::ask(strangers.constFirst(), QByteArray());
        QVERIFY2(refusal.value(QLatin1String("error"))
                     .toString()
                     .contains(QStringLiteral("uid %1 may not change the network").arg(kStranger)),
                 QJsonDocument(refusal).toJson().constData());
        for (const int fd : std::as_const(strangers))
            QVERIFY(NetdTestBed::closedByHelper(fd, 5000));
    }

    // A user gets a few connections at once; one more is refused. Connections that hold nothing
    // and ask nothing are closed after a while, and the user may connect again.
    void aUserHasFewConnectionsAndIdleOnesEnd()
    {
        QList<int> mine;
        for (int i = 0; i < 4; ++i) {
            const int fd = connectAs(kOtherMember, true);
            QVERIFY(fd >= 0);
            QVERIFY(greeted(NetdTestBed::ask(fd, request(Op::Hello))));
            mine << fd;
        }
        const int extra = connectAs(kOtherMember, true);
        const QJsonObject refused = NetdTestBed::ask(extra, request(Op::Hello));
        QVERIFY2(refused.value(QLatin1String("error")).toString().contains(QStringLiteral("connections")),
                 QJsonDocument(refused).toJson().constData());
        QVERIFY(NetdTestBed::closedByHelper(extra, 5000));

        // Idle for the helper's limit (scaled to 6 s here).
        for (const int fd : std::as_const(mine))
            QVERIFY(NetdTestBed::closedByHelper(fd, 20000));
        QVERIFY(greetingTime(kOtherMember) >= 0);
    }

    // A client's connection closed while idle is made again by its next call, which is answered.
    void clientAsksAgainAfterAnIdleClose()
    {
        HelperConnection client(m_bed.socketPath());
        QVERIFY(client.call(Op::Routes).ok);
        const quint64 first = client.link();
        const QByteArray closed =
            QStringLiteral("connection of root (process %1) closed: it holds nothing").arg(::getpid()).toUtf8();
        const qsizetype before = m_bed.helperLog().count(closed);
        QVERIFY(Wait::until([&] { return m_bed.helperLog().count(closed) > before; }, 20000));
        const HelperConnection::Answer answer = client.call(Op::Routes);
        QVERIFY2(answer.ok, qPrintable(answer.error));
        QVERIFY(client.link() != first);
    }
};

QTEST_GUILESS_MAIN(TestNetdServer)
#include "tst_netdserver.moc"
