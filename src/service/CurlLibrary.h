#pragma once

#include <curl/curl.h>

#include <QString>

// libcurl, loaded the first time a request needs it: a start that sends nothing (the window before
// its first request, the network helper) does not map it and the libraries it links (OpenSSL,
// Kerberos, LDAP, SSH…). The service speaks plain HTTP, so nothing of TLS is set up
// (CURL_GLOBAL_NOTHING). Safe to use from any thread.
struct CurlLibrary {
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_easy_pause) easyPause = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_setopt) multiSetopt = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_socket_action) multiSocketAction = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;

    // The library, or nullptr with the reason in *why when it cannot be loaded or started (then
    // every later call says the same).
    static const CurlLibrary *get(QString *why);

    // Starts loading it on a thread of its own, once, for a program that knows it will send a
    // request soon: the loading then overlaps the program's own start instead of delaying the
    // first request. A program that started it calls waitForBackground() before it ends.
    static void loadInBackground();
    // Waits for that thread, if any: a program that ends while it loads would tear down under it.
    static void waitForBackground();
    // Whether loading has ended, either way: get() then answers at once.
    static bool ready();
};
