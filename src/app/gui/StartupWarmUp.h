#pragma once

#include <future>
#include <thread>

// Work that the first window would otherwise wait for, done on a second thread while the program
// starts: fontconfig reads its configuration (some fifty files and the font caches, several
// milliseconds) from the start on, and once the application object exists the theme's images are
// read once, which makes Qt's image reader look up its format plugins. Both are safe to run beside
// the main thread; whatever the main thread reaches first it simply does itself.
// Start it before the application object, call applicationStarted() right after it, and wait()
// before the first window is built.
class StartupWarmUp
{
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    void applicationStarted();
    void wait();

private:
    std::promise<bool> m_application; // true: the application exists
    std::thread m_thread;
    bool m_told = false;
};
