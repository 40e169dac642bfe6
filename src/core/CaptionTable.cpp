/*
 * Picks one caption per control for the given langmode; when a table names a control twice, the
 * later row replaces the earlier one.
 */
#include "core/CaptionTable.h"

#include "core/TextChoice.h"

Captions captionsFor(const CaptionTable &table, int langmode)
{
    Captions out;
    for (const Caption &c : table) {
        if (langmode == 0)
            out.insert(c.control, c.design);
        else if (langmode == 3 && !c.traditionalSource.isNull())
            out.insert(c.control, textFor(3, c.english, c.traditionalSource));
        else
            out.insert(c.control, textFor(langmode, c.english, c.simplified));
    }
    return out;
}
