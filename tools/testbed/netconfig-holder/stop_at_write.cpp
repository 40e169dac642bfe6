// LD_PRELOAD shim for crash tests: the first write() to a file named KELVO_STOP_AT_WRITE (a name
// ending in '*' is a prefix) writes "stopped" to stderr and blocks the process until it is
// killed, so the file is left exactly as a kill in the middle of that write leaves it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using WriteFn = ssize_t (*)(int, const void *, size_t);

bool matches(int fd, const char *wanted)
{
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const size_t len = std::strlen(wanted);
    if (len > 0 && wanted[len - 1] == '*')
        return std::strncmp(name, wanted, len - 1) == 0;
    return std::strcmp(name, wanted) == 0;
}

} // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t count)
{
    static WriteFn real = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    const char *wanted = std::getenv("KELVO_STOP_AT_WRITE");
    if (wanted && *wanted && fd > 2 && matches(fd, wanted)) {
        static const char message[] = "stopped\n";
        real(2, message, sizeof message - 1);
        for (;;)
            ::pause();
    }
    return real(fd, buf, count);
}
