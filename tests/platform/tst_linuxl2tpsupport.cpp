// "Can this computer dial L2TP": xl2tpd installed, the kernel's PPP and L2TP modules loaded or
// loadable; the preparation loads them. modprobe and the module list are stand-ins here.
#include "platform/linux/LinuxL2tpSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestLinuxL2tpSupport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A modprobe that "loads" a module by making its /sys/module directory, or always fails.
    QString fakeModprobe(bool works)
    {
        const QString path = m_dir.filePath(works ? QStringLiteral("modprobe-ok") : QStringLiteral("modprobe-no"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (works)
            f.write(QStringLiteral("#!/bin/sh\ndry=0\nfor a; do case \"$a\" in -n) dry=1;; -*) ;; *) "
                                   "[ $dry = 1 ] || mkdir -p '%1/'\"$a\";; esac; done\n")
                        .arg(m_dir.filePath(QStringLiteral("modules")))
                        .toUtf8());
        else
            f.write("#!/bin/sh\nexit 1\n");
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void readinessAndPreparation()
    {
        const QString modules = m_dir.filePath(QStringLiteral("modules"));
        LinuxL2tpSupport::Paths paths;
        paths.xl2tpd = QStringLiteral("/bin/sh"); // any executable stands for an installed xl2tpd
        paths.moduleRoot = modules;

        paths.modprobe = fakeModprobe(false);
        QCOMPARE(LinuxL2tpSupport(paths, nullptr, nullptr).check(), L2tpSupport::Readiness::Unsupported);

        paths.modprobe = fakeModprobe(true);
        LinuxL2tpSupport loadable(paths, nullptr, nullptr);
        QCOMPARE(loadable.check(), L2tpSupport::Readiness::NeedsPreparation);
        QVERIFY(!QDir(modules).exists()); // the check itself loads nothing
        QVERIFY(loadable.prepare());
        QCOMPARE(loadable.check(), L2tpSupport::Readiness::Ready);

        paths.xl2tpd = m_dir.filePath(QStringLiteral("no-xl2tpd"));
        QCOMPARE(LinuxL2tpSupport(paths, nullptr, nullptr).check(), L2tpSupport::Readiness::Unsupported);
    }

    // The modules are gone after a reboot, the preparation is not: a computer prepared once is
    // ready again without the first use's message and restart, its modules loaded quietly. One
    // that never was still needs its first use.
    void preparedOnceStaysPreparedAfterAReboot()
    {
        QTemporaryDir dir;
        // The fake modprobe loads into this folder.
        const QString loaded = m_dir.filePath(QStringLiteral("modules"));
        QDir(loaded).removeRecursively();
        LinuxL2tpSupport::Paths paths;
        paths.xl2tpd = QStringLiteral("/bin/sh");
        paths.moduleRoot = loaded;
        paths.modprobe = fakeModprobe(true);
        paths.machineHive = dir.filePath(QStringLiteral("machine.reg"));

        QCOMPARE(LinuxL2tpSupport(paths, nullptr, nullptr).check(), L2tpSupport::Readiness::NeedsPreparation);
        QVERIFY(LinuxL2tpSupport(paths, nullptr, nullptr).prepare());

        QVERIFY(QDir(loaded).removeRecursively()); // the reboot
        QCOMPARE(LinuxL2tpSupport(paths, nullptr, nullptr).check(), L2tpSupport::Readiness::Ready);
        for (const QString &module : LinuxL2tpSupport::requiredModules())
            QVERIFY2(QDir(loaded).exists(module), qPrintable(module));

        // Another computer's (an empty) hive: the first use is still ahead.
        QVERIFY(QDir(loaded).removeRecursively());
        paths.machineHive = dir.filePath(QStringLiteral("other.reg"));
        QCOMPARE(LinuxL2tpSupport(paths, nullptr, nullptr).check(), L2tpSupport::Readiness::NeedsPreparation);
        QVERIFY(!QDir(loaded).exists());
    }
};

QTEST_GUILESS_MAIN(TestLinuxL2tpSupport)
#include "tst_linuxl2tpsupport.moc"
