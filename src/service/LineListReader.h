#pragma once

#include "service/LineList.h"

#include <QString>

// Reads a line list answer: lines cut at CR LF, LF or CR and trimmed; empty lines and lines
// beginning with ";" ignored; "[name]" opens an area; inside an area "name=record" is a line (the
// text before the first "=", trimmed, and the rest, trimmed). Lines before the first area and
// lines without "=" are ignored. Areas and lines keep their order. The text first makes a round
// trip through the profile's code page, so characters it cannot hold are replaced as the
// service's own clients see them. Each record is read once into its typed entry.
LineList readLineList(const QString &answer, const ServiceProfile &profile);
