// The X11 hot key on a private Xvfb display, pressed through XTest.
#include "platform/x11/DesktopHotKeys.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t xvfbPid = 0;
QString noDisplayReason;

// Starts Xvfb on a display it picks itself (-displayfd) and returns its number; empty and a
// reason when that fails.
QByteArray startXvfb()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        noDisplayReason = QStringLiteral("Xvfb is not installed");
        return {};
    }
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const QByteArray program = xvfb.toLocal8Bit();
    const QByteArray fd = QByteArray::number(fds[1]);
    xvfbPid = fork();
    if (xvfbPid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(program.constData(), "Xvfb", "-displayfd", fd.constData(), "-nolisten", "tcp", "-noreset", "-screen", "0",
              "640x480x24", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.isEmpty())
        noDisplayReason = QStringLiteral("Xvfb did not start");
    return number;
}

void stopXvfb()
{
    if (xvfbPid > 0) {
        kill(xvfbPid, SIGTERM);
        waitpid(xvfbPid, nullptr, 0);
    }
}

// Records the key presses that reach the application on the root window, in order.
class RootKeyLog : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override
    {
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS)
            keycodes << static_cast<const xcb_key_press_event_t *>(message)->detail;
        return false;
    }
    QList<int> keycodes;
};

// A second client of the display: it presses keys and competes for grabs.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    // Lets go of its grabs and waits until the server has: a disconnection alone frees them only
    // when the server gets round to it, which may come after the next case's own grab.
    ~OtherClient()
    {
        xcb_ungrab_key(m_connection, XCB_GRAB_ANY, m_root, XCB_MOD_MASK_ANY);
        xcb_aux_sync();
        xcb_disconnect(m_connection);
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto *mapping = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(mapping);
        for (int i = 0; i < count * mapping->keysyms_per_keycode && !found; ++i) {
            if (syms[i] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i / mapping->keysyms_per_keycode);
        }
        std::free(mapping);
        return found;
    }
    void tap(xcb_keysym_t keysym)
    {
        const xcb_keycode_t code = keycode(keysym);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, m_root, 0, 0, 0);
        xcb_aux_sync();
    }
    bool grab(xcb_keysym_t keysym)
    {
        const auto cookie =
            xcb_grab_key_checked(m_connection, 0, m_root, 0, keycode(keysym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        std::free(error);
        return !error;
    }

private:
    void xcb_aux_sync()
    {
        // A round trip: the server has handled the fake input before we go on.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

constexpr xcb_keysym_t F6 = 0xffc3, F7 = 0xffc4, F8 = 0xffc5, CapsLock = 0xffe5, NumLock = 0xff7f;

} // namespace

class TestX11HotKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (!noDisplayReason.isEmpty())
            QSKIP(qPrintable(noDisplayReason));
    }

    void keyFiresWithAndWithoutLocks_data()
    {
        QTest::addColumn<QList<xcb_keysym_t>>("locks");
        QTest::newRow("no lock") << QList<xcb_keysym_t>{};
        QTest::newRow("CapsLock") << QList<xcb_keysym_t>{CapsLock};
        QTest::newRow("NumLock") << QList<xcb_keysym_t>{NumLock};
        QTest::newRow("both") << QList<xcb_keysym_t>{CapsLock, NumLock};
    }
    void keyFiresWithAndWithoutLocks()
    {
        QFETCH(QList<xcb_keysym_t>, locks);
        const auto hotKeys = createDesktopHotKeys();
        QVERIFY(hotKeys->available());
        QVERIFY(hotKeys->registerKey(QStringLiteral("F6")));
        QSignalSpy activated(hotKeys.get(), &HotKeys::activated);
        OtherClient keyboard;
        for (xcb_keysym_t lock : locks)
            keyboard.tap(lock);
        // Unlocked again whatever happens, so no lock leaks into the next case.
        const auto unlock = qScopeGuard([&] {
            for (xcb_keysym_t lock : locks)
                keyboard.tap(lock);
        });
        keyboard.tap(F6);
        QVERIFY(activated.wait(10000));
    }

    void switchingKeysReleasesTheOldOne()
    {
        const auto hotKeys = createDesktopHotKeys();
        QVERIFY(hotKeys->registerKey(QStringLiteral("F6")));
        QVERIFY(hotKeys->registerKey(QStringLiteral("F7")));
        QSignalSpy activated(hotKeys.get(), &HotKeys::activated);
        RootKeyLog log;
        qApp->installNativeEventFilter(&log);
        OtherClient keyboard;
        keyboard.tap(F6);
        keyboard.tap(F7);
        // Presses arrive in order, so once F7 has arrived an F6 press would have arrived before it.
        QVERIFY(activated.wait(10000));
        qApp->removeNativeEventFilter(&log);
        QCOMPARE(log.keycodes, QList<int>{keyboard.keycode(F7)});
        QCOMPARE(activated.count(), 1);
        // F6 is free for other programs again.
        QVERIFY(keyboard.grab(F6));

        hotKeys->unregisterKey();
        QVERIFY(keyboard.grab(F7));
    }

    void keyHeldByAnotherProgramIsRefusedQuietly()
    {
        OtherClient other;
        QVERIFY(other.grab(F8));
        const auto hotKeys = createDesktopHotKeys();
        QVERIFY(!hotKeys->registerKey(QStringLiteral("F8")));
        // An unknown name keeps the key registered before.
        QVERIFY(hotKeys->registerKey(QStringLiteral("F6")));
        QVERIFY(!hotKeys->registerKey(QStringLiteral("F13")));
        QVERIFY(!other.grab(F6));
    }
};

int main(int argc, char *argv[])
{
    const QByteArray display = startXvfb();
    if (!display.isEmpty()) {
        qputenv("DISPLAY", ":" + display);
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("XDG_SESSION_TYPE");
    }
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        TestX11HotKeys test;
        status = QTest::qExec(&test, argc, argv);
    }
    stopXvfb();
    return status;
}

#include "tst_x11hotkeys.moc"
