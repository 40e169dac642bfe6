#include "core/Traditional.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <opencc/Config.hpp>
#include <opencc/Converter.hpp>

#include <memory>

Q_LOGGING_CATEGORY(lcTraditional, "kelvo.core.traditional", QtWarningMsg)

namespace {

// Single characters only, no phrase step: each character maps on its own, to the standard
// Traditional form and then to the form used in Taiwan (启 → 啓 → 啟, 为 → 爲 → 為).
const char *const kCharacterConfig = R"({
  "name": "Simplified to Traditional (Taiwan standard), characters only",
  "segmentation": {"type": "mmseg", "dict": {"type": "ocd2", "file": "STCharacters.ocd2"}},
  "conversion_chain": [{"dict": {"type": "ocd2", "file": "STCharacters.ocd2"}},
                       {"dict": {"type": "ocd2", "file": "TWVariants.ocd2"}}]
})";

class CharacterMap
{
public:
    CharacterMap()
    {
        try {
            opencc::Config config;
            m_converter = config.NewFromString(kCharacterConfig, "/usr/share/opencc/");
        } catch (const std::exception &e) {
            qCDebug(lcTraditional) << "conversion tables unavailable:" << e.what();
        }
    }

    QString convert(const QString &text)
    {
        QMutexLocker lock(&m_mutex);
        if (!m_converter)
            return text;
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size();) {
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
    QString mapOne(const QString &one) const
    {
        try {
            const QString mapped = QString::fromStdString(m_converter->Convert(one.toStdString()));
            return mapped.size() == one.size() ? mapped : one;
        } catch (const std::exception &e) {
            qCDebug(lcTraditional) << "conversion failed:" << e.what();
            return one;
        }
    }

    QMutex m_mutex;
    opencc::ConverterPtr m_converter;
    QHash<QString, QString> m_cache;
};

} // namespace

QString totraditional(const QString &text)
{
    static CharacterMap map;
    return map.convert(text);
}
