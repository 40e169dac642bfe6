#pragma once

#include "lines/CatalogueData.h"

#include <QString>

// Reads a line list answer: lines cut at CR LF, LF or CR and trimmed; empty lines and lines
// beginning with ";" ignored; "[name]" opens an area; inside an area "name=record" is a line (the
// text before the first "=", trimmed, and the rest, trimmed). Lines before the first area and
// lines without "=" are ignored. Areas and lines keep their order. The text first makes a round
// trip through the code page, so characters it cannot hold are replaced as the service's own
// clients see them.
CatalogueData readLineList(const QString &answer, const QString &codePage);
