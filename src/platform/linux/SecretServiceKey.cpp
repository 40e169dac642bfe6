#include "platform/linux/SecretServiceKey.h"

#include <QLoggingCategory>

#include <functional>
#include <optional>
#include <type_traits>

#ifdef KELVO_HAVE_LIBSECRET
#include <libsecret/secret.h>

#include <dlfcn.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lcSecrets, "kelvo.secrets", QtWarningMsg)
}

#ifdef KELVO_HAVE_LIBSECRET

namespace {

const char purposeAttribute[] = "purpose";
const char purposeValue[] = "remembered-password";

// libsecret, with the GIO and GObject calls made here, loaded on first use: a client that never
// remembers a password (and the simulated platform) starts without those libraries.
struct LibSecret {
    decltype(&secret_password_lookupv) lookup = nullptr;
    decltype(&secret_password_lookup_finish) lookupFinish = nullptr;
    decltype(&secret_password_storev) store = nullptr;
    decltype(&secret_password_store_finish) storeFinish = nullptr;
    decltype(&secret_password_free) freePassword = nullptr;
    decltype(&g_cancellable_new) newCancellable = nullptr;
    decltype(&g_cancellable_cancel) cancel = nullptr;
    decltype(&g_object_unref) unref = nullptr;

    // Null when the library or one of its calls is missing.
    static const LibSecret *get()
    {
        static const std::optional<LibSecret> loaded = load();
        return loaded ? &*loaded : nullptr;
    }

private:
    static std::optional<LibSecret> load()
    {
        // Never unloaded: GLib's types cannot be unregistered.
        void *library = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            qCDebug(lcSecrets) << "libsecret is not installed:" << ::dlerror();
            return std::nullopt;
        }
        LibSecret l;
        bool complete = true;
        const auto bind = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(library, name));
            if (!function) {
                qCDebug(lcSecrets) << "libsecret lacks" << name;
                complete = false;
            }
        };
        bind(l.lookup, "secret_password_lookupv");
        bind(l.lookupFinish, "secret_password_lookup_finish");
        bind(l.store, "secret_password_storev");
        bind(l.storeFinish, "secret_password_store_finish");
        bind(l.freePassword, "secret_password_free");
        bind(l.newCancellable, "g_cancellable_new");
        bind(l.cancel, "g_cancellable_cancel");
        bind(l.unref, "g_object_unref");
        if (!complete)
            return std::nullopt;
        return l;
    }
};

// The attributes that find our key, as the v-calls take them.
struct Attributes {
    GHashTable *table = g_hash_table_new(g_str_hash, g_str_equal);
    Attributes()
    {
        g_hash_table_insert(table, const_cast<char *>(purposeAttribute), const_cast<char *>(purposeValue));
    }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;
};

const SecretSchema *schema()
{
    static const SecretSchema s = {"org.kelvo.Client.PasswordKey",
                                   SECRET_SCHEMA_NONE,
                                   {{purposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

// One asynchronous call. Heap-allocated: a call that outlives our patience is abandoned, never
// freed, so a late callback cannot write into freed memory.
struct Call {
    bool done = false;
    bool stored = false;
    gchar *password = nullptr;
    GError *error = nullptr;
};

void lookedUp(GObject *, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<Call *>(data);
    call->password = LibSecret::get()->lookupFinish(result, &call->error);
    call->done = true;
}

void stored(GObject *, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<Call *>(data);
    call->stored = LibSecret::get()->storeFinish(result, &call->error);
    call->done = true;
}

struct Deadline {
    GCancellable *cancellable;
    gint64 cancelAt;
};

// Ticks while we wait, so the wait loop wakes up even when the call never answers, and cancels
// the call once its time is up.
gboolean tick(gpointer data)
{
    auto *deadline = static_cast<Deadline *>(data);
    if (g_get_monotonic_time() >= deadline->cancelAt)
        LibSecret::get()->cancel(deadline->cancellable);
    return G_SOURCE_CONTINUE;
}

} // namespace

struct SecretServiceKey::Private {
    int timeoutMs;
    // Our own context, so the call's callbacks run only while we wait for them here.
    GMainContext *context = g_main_context_new();

    // Runs start(call, cancellable) and waits for its callback; cancels it at the time-out. The
    // caller has checked that libsecret is loaded.
    Call *run(const std::function<void(Call *, GCancellable *)> &start)
    {
        const LibSecret *lib = LibSecret::get();
        auto *call = new Call;
        GCancellable *cancellable = lib->newCancellable();
        g_main_context_push_thread_default(context);
        start(call, cancellable);
        const gint64 now = g_get_monotonic_time();
        Deadline deadline{cancellable, now + gint64(timeoutMs) * 1000};
        // A cancelled call normally ends at once; after one more second it is abandoned.
        const gint64 giveUp = deadline.cancelAt + 1000 * 1000;
        GSource *timer = g_timeout_source_new(50);
        g_source_set_callback(timer, tick, &deadline, nullptr);
        g_source_attach(timer, context);
        while (!call->done && g_get_monotonic_time() < giveUp)
            g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
        g_main_context_pop_thread_default(context);
        lib->unref(cancellable);
        if (!call->done) {
            qCWarning(lcSecrets) << "the Secret Service did not answer; using the key file";
            return nullptr; // abandoned, see Call
        }
        return call;
    }
};

SecretServiceKey::SecretServiceKey(int timeoutMs)
    : d(new Private{timeoutMs})
{
}

SecretServiceKey::~SecretServiceKey()
{
    g_main_context_unref(d->context);
    delete d;
}

SecretServiceKey::Status SecretServiceKey::lookup(QByteArray *key)
{
    const LibSecret *lib = LibSecret::get();
    if (!lib)
        return Status::Unavailable;
    const Attributes attributes;
    Call *call = d->run([&](Call *call, GCancellable *cancellable) {
        lib->lookup(schema(), attributes.table, cancellable, lookedUp, call);
    });
    if (!call)
        return Status::Unavailable;
    Status status = Status::Missing;
    if (call->error) {
        qCDebug(lcSecrets) << "Secret Service lookup failed:" << call->error->message;
        g_error_free(call->error);
        status = Status::Unavailable;
    } else if (call->password) {
        *key = QByteArray::fromBase64(QByteArray(call->password));
        lib->freePassword(call->password);
        status = Status::Found;
    }
    delete call;
    return status;
}

bool SecretServiceKey::store(const QByteArray &key)
{
    const LibSecret *lib = LibSecret::get();
    if (!lib)
        return false;
    const QByteArray text = key.toBase64();
    const Attributes attributes;
    Call *call = d->run([&](Call *call, GCancellable *cancellable) {
        lib->store(schema(), attributes.table, SECRET_COLLECTION_DEFAULT, "Kelvo remembered password key",
                   text.constData(), cancellable, stored, call);
    });
    if (!call)
        return false;
    if (call->error) {
        qCDebug(lcSecrets) << "Secret Service store failed:" << call->error->message;
        g_error_free(call->error);
    }
    const bool ok = call->stored;
    delete call;
    return ok;
}

#else

struct SecretServiceKey::Private {
};

SecretServiceKey::SecretServiceKey(int)
    : d(new Private)
{
}

SecretServiceKey::~SecretServiceKey()
{
    delete d;
}

SecretServiceKey::Status SecretServiceKey::lookup(QByteArray *)
{
    qCDebug(lcSecrets) << "built without libsecret";
    return Status::Unavailable;
}

bool SecretServiceKey::store(const QByteArray &)
{
    return false;
}

#endif
