// Who the network helper lets in, from the peer credentials the kernel reports.
#include "netd/NetdAccess.h"

#include <QTest>

// Checks two decisions of the network helper: whether a peer may use it, judged by user and group
// ids, and whether a login session counts as the active local one. Both tests are table-driven and
// work on values built in memory, so they need neither a real socket nor a real login.
class TestNetdAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decidesByUserAndGroups_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<uint>("uid");
        QTest::addColumn<uint>("gid");
        QTest::addColumn<QList<gid_t>>("groups");
        QTest::addColumn<bool>("allowed");
        // Root is let in by its user id alone: neither its group nor its empty list contains 4242.
        QTest::newRow("root") << "4242" << 0u << 0u << QList<gid_t>{} << true;
        // The group is given as a number in a string and must be matched as a group id.
        QTest::newRow("member by its own group") << "4242" << 1000u << 4242u << QList<gid_t>{} << true;
        QTest::newRow("member by a further group") << "4242" << 1000u << 1000u << QList<gid_t>{27, 4242} << true;
        QTest::newRow("stranger") << "4242" << 1000u << 1000u << QList<gid_t>{27, 100} << false;
        // The peer's groups include 0 and 4242 on purpose: a name that cannot be resolved must not
        // end up as group 0 and match.
        QTest::newRow("no such group lets nobody in")
            << "no-such-group-here" << 1000u << 1000u << QList<gid_t>{0, 4242} << false;
    }

    void decidesByUserAndGroups()
    {
        QFETCH(QString, group);
        QFETCH(uint, uid);
        QFETCH(uint, gid);
        QFETCH(QList<gid_t>, groups);
        QFETCH(bool, allowed);
        PeerCredentials peer;
        peer.pid = 1;
        peer.uid = uid;
        peer.gid = gid;
        peer.groups = groups;
        const QString refusal = NetdAccess(group, false).refusal(peer);
        // An empty refusal means that the peer is let in.
        QCOMPARE(refusal.isEmpty(), allowed);
        if (!allowed)
            QVERIFY2(refusal.contains(QStringLiteral("may not change the network")), qPrintable(refusal));
    }

    // Only a session on a seat, in front and not remote, counts as the active local session.
    void activeLocalSessionNeedsASeat_data()
    {
        QTest::addColumn<QString>("seat");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("activeLocal");
        QTest::newRow("on a seat, in front") << "seat0" << true << false << true;
        QTest::newRow("no seat (ssh, cron)") << "" << true << false << false;
        QTest::newRow("in the background") << "seat0" << false << false << false;
        QTest::newRow("remote") << "seat0" << true << true << false;
    }

    void activeLocalSessionNeedsASeat()
    {
        QFETCH(QString, seat);
        QFETCH(bool, active);
        QFETCH(bool, remote);
        QFETCH(bool, activeLocal);
        const NetdAccess::LoginSession session{QStringLiteral("alice"), seat, active, remote};
        QCOMPARE(session.activeLocal(QStringLiteral("alice")), activeLocal);
        // The session belongs to alice, so it must not count for another user, even in the row
        // where it is active and local.
        QVERIFY(!session.activeLocal(QStringLiteral("bob")));
    }
};

QTEST_GUILESS_MAIN(TestNetdAccess)
#include "tst_netdaccess.moc"
