#include "core/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace Wait {

namespace {

bool g_quitRequested = false;

// Runs a local loop until quit() is called, the deadline passes or the application quits.
// Returns true when quit came from the caller.
bool runLoop(const std::function<void(std::function<void()>)> &arm, int timeoutMs)
{
    if (quitRequested())
        return false;
    QEventLoop loop;
    bool finished = false;
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    arm([&] {
        finished = true;
        loop.quit();
    });
    if (finished)
        return true;
    deadline.start(std::max(0, timeoutMs));
    loop.exec();
    // Ended neither by the caller nor by the deadline: the application is quitting.
    // QCoreApplication::exit() ends every running loop (and every later one returns at once)
    // without telling aboutToQuit, which comes only when the main loop has returned.
    if (!finished && !timedOut)
        g_quitRequested = true;
    return finished;
}

} // namespace

bool quitRequested()
{
    return g_quitRequested || QCoreApplication::closingDown();
}

void forgetQuitRequest()
{
    g_quitRequested = false;
}

bool responsive(int ms)
{
    runLoop([](std::function<void()>) {}, ms);
    return !quitRequested();
}

bool until(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QTimer poll;
    return runLoop(
        [&](std::function<void()> finish) {
            QObject::connect(&poll, &QTimer::timeout, [&, finish] {
                if (done())
                    finish();
            });
            poll.start(5);
        },
        timeoutMs);
}

bool forConnection(const std::function<QMetaObject::Connection(std::function<void()>)> &connect, int timeoutMs)
{
    QMetaObject::Connection c;
    const bool ok = runLoop([&](std::function<void()> finish) { c = connect(finish); }, timeoutMs);
    QObject::disconnect(c);
    return ok;
}

} // namespace Wait
