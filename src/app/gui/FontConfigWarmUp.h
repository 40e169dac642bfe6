#pragma once

#include <thread>

// Reads the system's font configuration (fontconfig's set-up: some fifty configuration files and
// the font caches, several milliseconds) on a second thread while the program starts, so that the
// first window with text does not wait for it. Start it before the application object; wait()
// before the first window is built. fontconfig's set-up is safe to run beside Qt's: whichever comes
// second finds it done.
class FontConfigWarmUp
{
public:
    FontConfigWarmUp();
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    void wait();

private:
    std::thread m_thread;
};
