#pragma once

#include <future>
#include <thread>

// Work that the first window would otherwise wait for, done on a second thread while the program
// starts: fontconfig reads its configuration (some fifty files and the font caches, several
// milliseconds) from the start on, kept off the main thread's processor; once the application
// object exists Qt's font database lists the fonts and the theme's images are read once, which
// makes Qt's image reader look up its format plugins. All of it is safe to run beside the main
// thread; whatever the main thread reaches first it simply does itself (or waits for, when the
// other thread holds it).
// Start it before the application object, call applicationStarted() right after it,
// waitForFonts() before the first window measures text (the window builds its other parts
// meanwhile), and wait() before the application goes.
class StartupWarmUp
{
public:
    StartupWarmUp();
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp &) = delete;
    StartupWarmUp &operator=(const StartupWarmUp &) = delete;

    void applicationStarted();
    void waitForFonts();
    void wait();

private:
    void tellApplication(bool started);

    std::promise<void> m_fonts;
    std::shared_future<void> m_fontsReady = m_fonts.get_future().share();
    std::promise<bool> m_application; // true: the application exists
    bool m_told = false;
    std::thread m_thread; // last: it starts once the members above exist
};
