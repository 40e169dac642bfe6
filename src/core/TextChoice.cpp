/*
 * Picks a wording by language mode and joins fixed and data pieces into one string; data skips the
 * choice, so mode 3 leaves it unconverted.
 */
#include "core/TextChoice.h"

#include "core/Traditional.h"

QString textFor(int langmode, const QString &english, const QString &simplified)
{
    if (langmode == 2)
        return english;
    if (langmode == 3)
        return totraditional(simplified);
    return simplified;
}

QString composeText(int langmode, std::initializer_list<TextPiece> pieces)
{
    QString out;
    for (const TextPiece &piece : pieces)
        out += piece.isData ? piece.english : textFor(langmode, piece.english, piece.simplified);
    return out;
}
