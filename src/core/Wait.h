#pragma once

#include <QObject>

#include <functional>

// Waiting while the window keeps handling its messages. The one way the program waits: a local
// event loop with a timer, ended early when the application quits.
namespace Wait {

// Waits ms milliseconds (unscaled) while handling events. False when the application began
// quitting (before or during the wait).
bool responsive(int ms);

// Whether the application has been asked to quit (QCoreApplication::exit or quit) while a wait
// ran, or is closing down. From then on every wait ends at once; a step that waited must not go
// on to change anything (dial, change the line).
bool quitRequested();
// For a program that runs its main loop again in the same process (a test's second run).
void forgetQuitRequest();

// Handles events until done() holds or timeoutMs passes. True when done() held.
bool until(const std::function<bool()> &done, int timeoutMs);

// Handles events until sender emits signal or timeoutMs passes. True when it was emitted.
template <typename Sender, typename Signal>
bool forSignal(const Sender *sender, Signal signal, int timeoutMs);

// Implementation detail of forSignal.
bool forConnection(const std::function<QMetaObject::Connection(std::function<void()>)> &connect, int timeoutMs);

template <typename Sender, typename Signal>
bool forSignal(const Sender *sender, Signal signal, int timeoutMs)
{
    QObject context;
    return forConnection(
        [&](std::function<void()> done) { return QObject::connect(sender, signal, &context, [done] { done(); }); },
        timeoutMs);
}

} // namespace Wait
