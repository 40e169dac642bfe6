#include "platform/linux/SecretServiceKey.h"

#include <QLoggingCategory>

#include <functional>

#ifdef KELVO_HAVE_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lcSecrets, "kelvo.secrets", QtWarningMsg)
}

#ifdef KELVO_HAVE_LIBSECRET

namespace {

const char purposeAttribute[] = "purpose";
const char purposeValue[] = "remembered-password";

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
    call->password = secret_password_lookup_finish(result, &call->error);
    call->done = true;
}

void stored(GObject *, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<Call *>(data);
    call->stored = secret_password_store_finish(result, &call->error);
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
        g_cancellable_cancel(deadline->cancellable);
    return G_SOURCE_CONTINUE;
}

} // namespace

struct SecretServiceKey::Private {
    int timeoutMs;
    // Our own context, so the call's callbacks run only while we wait for them here.
    GMainContext *context = g_main_context_new();

    // Runs start(call, cancellable) and waits for its callback; cancels it at the time-out.
    Call *run(const std::function<void(Call *, GCancellable *)> &start)
    {
        auto *call = new Call;
        GCancellable *cancellable = g_cancellable_new();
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
        g_object_unref(cancellable);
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
    Call *call = d->run([](Call *call, GCancellable *cancellable) {
        secret_password_lookup(schema(), cancellable, lookedUp, call, purposeAttribute, purposeValue, nullptr);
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
        secret_password_free(call->password);
        status = Status::Found;
    }
    delete call;
    return status;
}

bool SecretServiceKey::store(const QByteArray &key)
{
    const QByteArray text = key.toBase64();
    Call *call = d->run([&](Call *call, GCancellable *cancellable) {
        secret_password_store(schema(), SECRET_COLLECTION_DEFAULT, "Kelvo remembered password key", text.constData(),
                              cancellable, stored, call, purposeAttribute, purposeValue, nullptr);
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
