/*
 * Runs the whole desktop program inside the test process against one simulated server shared by
 * all tests, and plays the user from a timer. Each test hands runProgram() a step function, which
 * the event loop calls repeatedly while runGuiProgram() blocks, even while a modal window is open.
 * A step looks for the window it needs, returns false if it is not there yet, and otherwise clicks
 * or types and moves on. What the steps saw is kept in locals of the test and checked once the
 * program has returned its exit status.
 */
#include "app/ProgramOptions.h"
#include "app/gui/GuiProgram.h"
#include "mainwindow/ui/MainWindow.h"
#include "platform/Platform.h"
#include "support/SimServer.h"
#include "views/MessageBoxPresenter.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The desktop program's entry, driven the way a user would: through the modal login window.
class TestProgram : public QObject
{
    Q_OBJECT

    SimServer m_sim;

    // Runs the program; step() is called again and again on the event loop until it returns true.
    int runProgram(const std::function<bool()> &step)
    {
        // A fresh directory for each run, so nothing stored there by one test reaches the next; it
        // is removed only after the program has returned.
        QTemporaryDir dir;
        ProgramOptions options;
        options.profile = m_sim.clientProfile();
        options.platform = {PlatformKind::Sim, dir.path()};
        QTimer driver;
        connect(&driver, &QTimer::timeout, this, [&] {
            if (step())
                driver.stop();
        });
        // Started before the blocking call below, since the timer is the only thing that drives
        // the windows. It dies with this function, so no step runs later on a test's expired
        // locals.
        driver.start(20);
        return runGuiProgram(*qApp, options);
    }

    // The modal dialog now in front, whichever it is, or null if there is none; callers that care
    // check its objectName.
    static QDialog *login()
    {
        return qobject_cast<QDialog *>(QApplication::activeModalWidget());
    }

    // Watches every window of a run: the order they are shown in, and the login window's first
    // paint.
    struct WindowWatch : QObject {
        QStringList shown;
        bool loginPainted = false;

        static bool mainWindowBuilt()
        {
            // Hidden windows are listed too, so a main window that is built but not yet shown
            // counts.
            for (QWidget *top : QApplication::topLevelWidgets())
                if (qobject_cast<MainWindow *>(top))
                    return true;
            return false;
        }

        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *w = qobject_cast<QWidget *>(watched);
            // Installed on the application, the filter sees the events of every object; child
            // widgets and non-widgets are passed over.
            if (!w || !w->isWindow())
                return false;
            if (event->type() == QEvent::Show)
                shown << w->objectName();
            if (event->type() == QEvent::Paint && w->objectName() == u"frmlogin"_qs)
                loginPainted = true;
            return false;
        }
    };

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("KELVO_TIME_SCALE", "0.01");
        QString error;
        // If the server does not start, the failure here keeps the test functions from running.
        QVERIFY2(m_sim.startWithFile(SimServer::demoConfigPath(), ServiceProfile::builtIn(), &error), qPrintable(error));
        MessageBoxPresenter::scriptAnswers();
    }

    void closingTheLoginWindowEndsWithStatusZero()
    {
        // Checked after the run because QVERIFY needs a plain return, which a lambda returning
        // bool cannot hold.
        bool sawLogin = false;
        const int status = runProgram([&] {
            QDialog *w = login();
            if (!w)
                return false;
            sawLogin = w->objectName() == u"frmlogin"_qs;
            w->findChild<QPushButton *>(u"btn_exit"_qs)->click();
            return true;
        });
        QCOMPARE(status, 0);
        QVERIFY(sawLogin);
    }

    // The login window comes up first and nothing of the main window is built while it waits for
    // the user (it would only hold memory there): the main window comes once the login has ended.
    void theMainWindowWaitsForTheLogin()
    {
        WindowWatch watch;
        qApp->installEventFilter(&watch);
        // Starts as true so that the test fails if the step never gets as far as looking.
        bool builtDuringLogin = true;
        int looks = 0;
        const int status = runProgram([&] {
            QDialog *w = login();
            if (!w || !watch.loginPainted)
                return false;
            // A few turns of the event loop after the first paint, where it used to be built.
            if (++looks < 5)
                return false;
            builtDuringLogin = WindowWatch::mainWindowBuilt();
            w->findChild<QPushButton *>(u"btn_exit"_qs)->click();
            return true;
        });
        qApp->removeEventFilter(&watch);
        QCOMPARE(status, 0);
        // value(0) yields an empty string if no window was shown, so the comparison fails instead
        // of reading out of range.
        QCOMPARE(watch.shown.value(0), u"frmlogin"_qs);
        QVERIFY(watch.loginPainted);
        QVERIFY(!builtDuringLogin);
    }

    void loginShowsTheMainWindowThenCloseEnds()
    {
        int stage = 0;
        const int status = runProgram([&] {
            if (stage == 0) {
                QDialog *w = login();
                if (!w)
                    return false;
                w->findChild<QLineEdit *>(u"edt_user"_qs)->setText(u"demo"_qs);
                // setText() does not emit textEdited, which real typing does, so it is emitted by
                // hand.
                Q_EMIT w->findChild<QLineEdit *>(u"edt_user"_qs)->textEdited(u"demo"_qs);
                w->findChild<QLineEdit *>(u"edt_pass"_qs)->setText(u"demo123"_qs);
                Q_EMIT w->findChild<QLineEdit *>(u"edt_pass"_qs)->textEdited(u"demo123"_qs);
                // Set before the click, so a step that runs while the click is handled does not
                // fill in the form again.
                stage = 1;
                w->findChild<QPushButton *>(u"btn_login"_qs)->click();
                return false;
            }
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *main = qobject_cast<MainWindow *>(top);
                if (main && main->isVisible() && main->findChild<QWidget *>(u"vt1"_qs)) {
                    stage = 2;
                    main->close();
                    return true;
                }
            }
            return false;
        });
        QCOMPARE(stage, 2);
        QCOMPARE(status, 0);
        QVERIFY(MessageBoxPresenter::recorded().isEmpty());
    }

    void settingsMenuOpensTheSettingsWindow()
    {
        // Stages: 0 login, 1 waiting for the main window, 2 settings requested, 3 settings
        // cancelled, 4 main window closed.
        int stage = 0;
        const int status = runProgram([&] {
            if (stage == 0) {
                QDialog *w = login();
                if (!w)
                    return false;
                w->findChild<QLineEdit *>(u"edt_user"_qs)->setText(u"demo"_qs);
                Q_EMIT w->findChild<QLineEdit *>(u"edt_user"_qs)->textEdited(u"demo"_qs);
                w->findChild<QLineEdit *>(u"edt_pass"_qs)->setText(u"demo123"_qs);
                Q_EMIT w->findChild<QLineEdit *>(u"edt_pass"_qs)->textEdited(u"demo123"_qs);
                stage = 1;
                w->findChild<QPushButton *>(u"btn_login"_qs)->click();
                return false;
            }
            if (stage == 2) {
                // The settings window runs modally; Cancel closes it and the main window goes on.
                QDialog *settings = login();
                if (!settings || settings->objectName() != u"Form7"_qs)
                    return false;
                stage = 3;
                settings->findChild<QPushButton *>(u"sButton2"_qs)->click();
                return false;
            }
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *main = qobject_cast<MainWindow *>(top);
                // The main window is left alone while any modal dialog is up, so stage 3 closes it
                // only after the settings window has gone.
                if (!main || !main->isVisible() || !main->findChild<QWidget *>(u"vt1"_qs) || login())
                    continue;
                if (stage == 1) {
                    stage = 2;
                    // Queued so that this step returns first; triggered directly, the modal window
                    // would hold up the very step that has to cancel it.
                    QTimer::singleShot(0, main->findChild<QAction *>(u"N15"_qs), &QAction::trigger);
                } else if (stage == 3) {
                    stage = 4;
                    main->close();
                    return true;
                }
            }
            return false;
        });
        QCOMPARE(stage, 4);
        QCOMPARE(status, 0);
    }
};

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
