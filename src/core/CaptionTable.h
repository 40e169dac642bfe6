#pragma once

#include <QHash>
#include <QList>
#include <QString>

// The captions of a window's controls in every language. Mode 0 (no language applied yet) keeps
// the design captions; the other modes follow the text rule, with an optional Simplified source
// for the Traditional text where it is not the Simplified caption itself.
struct Caption {
    QString control;
    QString design;
    QString english;
    QString simplified;
    QString traditionalSource; // empty: the Simplified caption
};

using CaptionTable = QList<Caption>;
using Captions = QHash<QString, QString>;

Captions captionsFor(const CaptionTable &table, int langmode);
