#pragma once

#include <QList>
#include <QString>

// The account's lines as the line list answer gives them: areas in order, each with its entries
// (line name and record text) in order.
struct CatalogueEntry {
    QString name;
    QString record;
    bool operator==(const CatalogueEntry &) const = default;
};

struct CatalogueArea {
    QString name;
    QList<CatalogueEntry> entries;
    bool operator==(const CatalogueArea &) const = default;
};

using CatalogueData = QList<CatalogueArea>;
