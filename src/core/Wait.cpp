#include "core/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace Wait {

namespace {

std::atomic<bool> g_quitRequested = false;

bool onApplicationThread()
{
    const auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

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
    // Ended neither by the caller nor by the deadline: on the application's thread, the
    // application is quitting. QCoreApplication::exit() ends every running loop there (and every
    // later one returns at once) without telling aboutToQuit, which comes only when the main loop
    // has returned. On a worker thread it is that thread that ends (QThread::quit): only this
    // wait is over.
    if (!finished && !timedOut && onApplicationThread())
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
