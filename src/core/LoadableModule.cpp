/*
 * Finds a function by name in a shared library, opening the library at the first request and
 * keeping its handle in a table for the life of the process. One mutex covers the table, the
 * loading and the symbol lookup, so threads that ask at the same time load a module once.
 */
#include "core/LoadableModule.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcModules, "kelvo.core.modules", QtWarningMsg)

namespace LoadableModule {
namespace {

void *open(const char *module)
{
    const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString file = QStringLiteral("libkelvo-%1.so").arg(QLatin1String(module));
    QString reasons;
    for (const QString &dir : {programDir, programDir + QStringLiteral("/../lib/kelvo")}) {
        const QString path = dir + QLatin1Char('/') + file;
        if (!QFileInfo::exists(path))
            continue;
        // RTLD_NOW makes unresolved functions fail here, while the next directory can still be
        // tried.
        if (void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        reasons += QString::fromLocal8Bit(::dlerror()) + QLatin1Char(' ');
    }
    qCDebug(lcModules) << "the module" << file << "cannot be loaded from" << programDir << reasons;
    return nullptr;
}

} // namespace

void *function(const char *module, const char *name)
{
    static QMutex mutex;
    static QHash<QByteArray, void *> handles;
    const QMutexLocker lock(&mutex);
    auto found = handles.constFind(module);
    if (found == handles.constEnd())
        found = handles.insert(module, open(module));
    // A null handle stays in the table too, so a module that failed to load is not tried again.
    if (!*found)
        return nullptr;
    void *function = ::dlsym(*found, name);
    if (!function)
        qCDebug(lcModules) << "the module" << module << "lacks" << name;
    return function;
}

} // namespace LoadableModule
