/*
 * Converts text one character at a time through a function taken from a loadable module and
 * remembers each answer. A single map, built on the first call, serves all callers, and its mutex
 * is held for the whole text, so cache lookups, inserts and module calls made here do not overlap.
 */
#include "core/Traditional.h"

#include "core/LoadableModule.h"
#include "modules/opencc/TraditionalModule.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

Q_LOGGING_CATEGORY(lcTraditional, "kelvo.core.traditional", QtWarningMsg)

namespace {

class CharacterMap
{
public:
    CharacterMap()
        : m_convert(LoadableModule::function<TraditionalModule::Convert>(TraditionalModule::name,
                                                                         TraditionalModule::convert))
    {
    }

    QString convert(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_convert)
            return text;
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
            // A surrogate pair is taken whole: U+20000 gives width 2, while a high surrogate at
            // the very end of the text gives 1.
            const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString one = text.mid(i, width);
            i += width;
            if (one.front().unicode() < 0x80) {
                out += one;
                continue;
            }
            auto cached = m_cache.constFind(one);
            if (cached == m_cache.constEnd())
                cached = m_cache.insert(one, mapOne(one));
            out += *cached;
        }
        return out;
    }

private:
    // Falls back to the character itself when the module refuses it. convert caches that answer
    // too, so the same character is not asked for again.
    QString mapOne(const QString &one) const
    {
        QString mapped;
        QString why;
        if (!m_convert(one, &mapped, &why)) {
            qCDebug(lcTraditional) << why;
            return one;
        }
        return mapped.size() == one.size() ? mapped : one;
    }

    QMutex m_mutex;
    TraditionalModule::Convert *const m_convert;
    QHash<QString, QString> m_cache;
};

} // namespace

QString totraditional(const QString &text)
{
    static CharacterMap map;
    return map.convert(text);
}
