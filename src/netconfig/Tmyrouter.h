#pragma once

#include <QList>
#include <QString>

// One entry of a route list: a route to create or the destination of routes to delete. An entry
// whose destination is empty is unused.
struct Tmyrouter {
    QString destination; // dotted IPv4
    QString mask;
    QString gateway;
    bool operator==(const Tmyrouter &) const = default;
};

using Tmyrouterlist = QList<Tmyrouter>;
