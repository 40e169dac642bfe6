#include "service/CurlLibrary.h"

#include <QLoggingCategory>

#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <type_traits>

Q_DECLARE_LOGGING_CATEGORY(lcHttp) // HttpTransport.cpp

namespace {

std::atomic<bool> g_ready = false;

struct Loaded {
    CurlLibrary library;
    QString why; // empty when loaded
};

Loaded load()
{
    Loaded loaded;
    // Never unloaded. libcurl4 is the package's dependency; its other flavours share the soname.
    // Lazy binding: of the thirty-odd libraries it links, most functions are never called here,
    // and binding them all up front costs a command-line run a few milliseconds.
    void *handle = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        loaded.why = QStringLiteral("libcurl cannot be loaded: %1").arg(QString::fromLocal8Bit(::dlerror()));
        return loaded;
    }
    CurlLibrary &c = loaded.library;
    const auto bind = [&](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
        if (!function && loaded.why.isEmpty())
            loaded.why = QStringLiteral("libcurl lacks %1").arg(QLatin1String(name));
    };
    decltype(&::curl_global_init) globalInit = nullptr;
    bind(globalInit, "curl_global_init");
    bind(c.easyInit, "curl_easy_init");
    bind(c.easyCleanup, "curl_easy_cleanup");
    bind(c.easySetopt, "curl_easy_setopt");
    bind(c.easyGetinfo, "curl_easy_getinfo");
    bind(c.easyStrerror, "curl_easy_strerror");
    bind(c.easyPause, "curl_easy_pause");
    bind(c.multiInit, "curl_multi_init");
    bind(c.multiCleanup, "curl_multi_cleanup");
    bind(c.multiSetopt, "curl_multi_setopt");
    bind(c.multiAddHandle, "curl_multi_add_handle");
    bind(c.multiRemoveHandle, "curl_multi_remove_handle");
    bind(c.multiSocketAction, "curl_multi_socket_action");
    bind(c.multiInfoRead, "curl_multi_info_read");
    bind(c.slistAppend, "curl_slist_append");
    bind(c.slistFreeAll, "curl_slist_free_all");
    if (loaded.why.isEmpty() && globalInit(CURL_GLOBAL_NOTHING) != CURLE_OK)
        loaded.why = QStringLiteral("libcurl cannot start");
    return loaded;
}

} // namespace

const CurlLibrary *CurlLibrary::get(QString *why)
{
    // Loaded once, by whichever thread asks first.
    static const Loaded loaded = [] {
        Loaded l = load();
        if (!l.why.isEmpty())
            qCWarning(lcHttp).noquote() << l.why;
        g_ready = true;
        return l;
    }();
    if (!loaded.why.isEmpty()) {
        *why = loaded.why;
        return nullptr;
    }
    return &loaded.library;
}

namespace {
std::once_flag g_backgroundStarted;
// Never destroyed: a program that ends without waiting must not meet a joinable thread's end.
std::thread *g_background = nullptr;
} // namespace

void CurlLibrary::loadInBackground()
{
    std::call_once(g_backgroundStarted, [] {
        g_background = new std::thread([] {
            QString why;
            get(&why);
        });
    });
}

void CurlLibrary::waitForBackground()
{
    if (g_background && g_background->joinable())
        g_background->join();
}

bool CurlLibrary::ready()
{
    return g_ready;
}
