/*
 * Turns hive text into keys and values and back, and finds or edits them in between. parse hands
 * key lines to createKey and value lines to setValue, so a repeated key merges into the first and
 * a repeated value name takes the last value; serialize writes the lists in their stored order,
 * escaped so that decode gets the same text back. m_keyIndex and each key's valueIndex hold list
 * positions, so code that changes a list must update its index too.
 */
#include "platform/linux/HiveDocument.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

const QByteArray formatLine = "kelvo-hive 1";
const QByteArray endLine = "end";
const char nameSpecials[] = "=@;#[";
const char pathSpecials[] = "[]";

int hexDigit(uchar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QByteArray encode(const QString &text, const char *specials)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const uchar c = uchar(utf8[i]);
        const bool atEdge = i == 0 || i == utf8.size() - 1;
        // Works on UTF-8 bytes, and those from 0x80 up pass unchanged. A space at an edge is
        // escaped because parse trims around names and values: " a%" becomes "%20a%25", while "a
        // b" stays as it is.
        if (c == '%' || c < 0x20 || c == 0x7f || (c == ' ' && atEdge) || (c && std::strchr(specials, char(c))))
            out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
        else
            out += char(c);
    }
    return out;
}

std::optional<QString> decode(const QByteArray &text)
{
    QByteArray utf8;
    utf8.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            utf8 += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "%41" i + 2 is 2, below the size 3, but "%4"
        // fails and the whole text is refused.
        const int high = i + 2 < text.size() ? hexDigit(uchar(text[i + 1])) : -1;
        const int low = i + 2 < text.size() ? hexDigit(uchar(text[i + 2])) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        utf8 += char(high * 16 + low);
        i += 2;
    }
    // Checked only after unescaping, since escapes can form invalid UTF-8. Stateless makes a
    // sequence cut off at the end an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = decoder.decode(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

QByteArray encodeValue(const RegistryValue &value)
{
    switch (value.type) {
    case RegistryType::String:
        // No extra specials are needed: a value runs to the end of its line, so "=" or "[" in it
        // cannot be mistaken.
        return "string:" + encode(value.text, "");
    case RegistryType::Integer:
        return "dword:" + QByteArray::number(value.number);
    case RegistryType::Binary:
        return "hex:" + value.bytes.toHex();
    }
    return {};
}

std::optional<RegistryValue> decodeValue(const QByteArray &text)
{
    if (text.startsWith("string:")) {
        const auto decoded = decode(text.mid(7));
        if (decoded)
            return RegistryValue::fromString(*decoded);
    } else if (text.startsWith("dword:")) {
        bool ok = false;
        const QByteArray digits = text.mid(6);
        const quint32 number = digits.toUInt(&ok, 10);
        // toUInt refuses numbers above 4294967295 through ok; signs are refused here because the
        // store never writes them.
        if (ok && !digits.isEmpty() && digits.front() != '+' && digits.front() != '-')
            return RegistryValue::fromInteger(number);
    } else if (text.startsWith("hex:")) {
        const QByteArray digits = text.mid(4);
        // fromHex skips characters that are not hex digits, so bad input has to be caught before
        // it. No digits at all is valid and gives empty bytes.
        const bool valid = digits.size() % 2 == 0 &&
                           std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(uchar(c)) >= 0; });
        if (valid)
            return RegistryValue::fromBinary(QByteArray::fromHex(digits));
    }
    return std::nullopt;
}

} // namespace

QString HiveDocument::normalizedPath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts).join(QLatin1Char('\\'));
}

HiveDocument HiveDocument::parse(const QByteArray &text, Damage *damage)
{
    HiveDocument document;
    Key *current = nullptr;
    bool sawFormat = false;
    bool sawEnd = false;
    bool reportedAfterEnd = false;
    int lineNumber = 0;
    *damage = {};
    // Counts every problem but keeps the text of the first, with the line number reached at that
    // moment.
    auto skip = [&](const char *what) {
        if (!damage->lines)
            damage->first = QStringLiteral("line %1: %2").arg(lineNumber).arg(QLatin1String(what));
        ++damage->lines;
    };
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        ++lineNumber;
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        // Every line the store writes ends with a line break; one without it was cut short.
        if (i == lines.size() - 1 && line != endLine) {
            // A cut line can still look valid: "dword:1234" cut to "dword:12" would read as 12.
            // The end line is exempt, as nothing can be missing from it.
            skip("incomplete last line");
            continue;
        }
        // Counted once however many lines follow, and those lines are still read.
        if (sawEnd && !reportedAfterEnd) {
            skip("text after the end line");
            reportedAfterEnd = true;
        }
        if (line == formatLine) {
            sawFormat = true;
            continue;
        }
        if (!sawFormat) {
            skip("not a kelvo hive (missing format line)");
            sawFormat = true; // reported once; what follows is still read
        }
        if (line == endLine) {
            sawEnd = true;
        } else if (line.startsWith('[')) {
            const auto path = line.endsWith(']') ? decode(line.mid(1, line.size() - 2)) : std::nullopt;
            if (!path) {
                // The values below belong to a key we cannot name: skip them with it.
                skip("bad key line");
                current = nullptr;
                continue;
            }
            // createKey may move the keys in memory, so the pointer from the previous key line is
            // dropped here. "[]" gives the root key.
            current = document.createKey(*path);
        } else {
            // The first "=" ends the name, because encode writes one inside a name as %3D; later
            // ones belong to the value.
            const qsizetype equals = line.indexOf('=');
            if (!current || equals < 0) {
                skip("value outside a readable key or without \"=\"");
                continue;
            }
            const QByteArray name = line.left(equals).trimmed();
            // A bare "@" means the unnamed value; a value really named "@" is written as "%40", so
            // the two stay apart.
            const auto decodedName = name == "@" ? std::optional<QString>(QString()) : decode(name);
            const auto value = decodeValue(line.mid(equals + 1).trimmed());
            if (name.isEmpty() || !decodedName || !value) {
                skip("bad value line");
                continue;
            }
            setValue(*current, *decodedName, *value);
        }
    }
    // At most one of these two is added: a text without any content line is not also reported for
    // its missing end line.
    if (!sawFormat)
        skip("empty file");
    else if (!sawEnd)
        skip("missing end line (truncated file)");
    return document;
}

QByteArray HiveDocument::serialize(const QString &title) const
{
    QByteArray out = "; Kelvo settings: " + title.toUtf8() +
                     ". Values are string:TEXT, dword:NUMBER or hex:BYTES; %XX is one escaped byte.\n" + formatLine +
                     '\n';
    for (const Key &key : m_keys) {
        // The root is in every document, so it is written only when it has values. Other keys are
        // written even when empty, or a newly created key would be lost.
        if (key.path.isEmpty() && key.values.isEmpty())
            continue;
        out += "\n[" + encode(key.path, pathSpecials) + "]\n";
        for (const auto &[name, value] : key.values)
            out += (name.isEmpty() ? QByteArray("@") : encode(name, nameSpecials)) + " = " + encodeValue(value) + '\n';
    }
    out += '\n' + endLine + '\n';
    return out;
}

bool HiveDocument::hasKey(const QString &path) const
{
    return key(path) != nullptr;
}

HiveDocument::Key *HiveDocument::createKey(const QString &path)
{
    // For "A\B\C" the loop finds or adds "A", "A\B" and "A\B\C" in turn, so parents come before
    // children. An empty path skips the loop and returns the root at position 0.
    const QStringList parts = normalizedPath(path).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString prefix;
    qsizetype position = 0;
    for (const QString &part : parts) {
        prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('\\') + part;
        const QString wanted = folded(prefix);
        const auto found = m_keyIndex.constFind(wanted);
        if (found != m_keyIndex.cend()) {
            position = *found;
        } else {
            position = m_keys.size();
            // The new key takes the caller's spelling for its whole path, even if a parent was
            // stored with other letter case.
            m_keys.append(Key{prefix, {}, {}});
            m_keyIndex.insert(wanted, position);
        }
    }
    return &m_keys[position];
}

const HiveDocument::Key *HiveDocument::key(const QString &path) const
{
    // Must normalize and fold just as createKey does, or stored keys would not be found.
    const auto found = m_keyIndex.constFind(folded(normalizedPath(path)));
    return found == m_keyIndex.cend() ? nullptr : &m_keys[*found];
}

HiveDocument::Key *HiveDocument::key(const QString &path)
{
    // as_const picks the const overload; without it this would call itself. The cast is sound
    // because this object is not const.
    return const_cast<Key *>(std::as_const(*this).key(path));
}

const RegistryValue *HiveDocument::value(const Key &key, const QString &name)
{
    // The returned pointer leads into key.values and holds only until that list changes.
    const auto found = key.valueIndex.constFind(folded(name));
    return found == key.valueIndex.cend() ? nullptr : &key.values[*found].second;
}

void HiveDocument::setValue(Key &key, const QString &name, const RegistryValue &value)
{
    const QString wanted = folded(name);
    const auto found = key.valueIndex.constFind(wanted);
    if (found != key.valueIndex.cend()) {
        // Only the value is replaced; the name keeps its first spelling and its place in the file.
        key.values[*found].second = value;
        return;
    }
    key.valueIndex.insert(wanted, key.values.size());
    key.values.append({name, value});
}

bool HiveDocument::deleteValue(Key &key, const QString &name)
{
    const auto found = key.valueIndex.constFind(folded(name));
    if (found == key.valueIndex.cend())
        return false;
    key.values.removeAt(*found);
    // Removal shifts later values down, so their positions are stale: with three values, removing
    // position 1 moves the last from 2 to 1. The index is rebuilt in full.
    key.valueIndex.clear();
    for (qsizetype i = 0; i < key.values.size(); ++i)
        key.valueIndex.insert(folded(key.values[i].first), i);
    return true;
}
