#include "core/Wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <optional>

namespace Wait {

namespace {

// Runs a local loop until quit() is called, the deadline passes or the application quits.
// Returns true when quit came from the caller.
bool runLoop(const std::function<void(std::function<void()>)> &arm, int timeoutMs)
{
    if (QCoreApplication::closingDown())
        return false;
    QEventLoop loop;
    bool finished = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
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
    return finished;
}

} // namespace

bool responsive(int ms)
{
    bool quitting = false;
    std::optional<QMetaObject::Connection> c;
    if (auto *app = QCoreApplication::instance())
        c = QObject::connect(app, &QCoreApplication::aboutToQuit, [&] { quitting = true; });
    runLoop([](std::function<void()>) {}, ms);
    if (c)
        QObject::disconnect(*c);
    return !quitting && !QCoreApplication::closingDown();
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
