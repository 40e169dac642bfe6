#pragma once

#include <QString>
#include <QVarLengthArray>

struct ServiceProfile;

// The service's scrambled forms of line addresses and line credentials.

// Undoes the scrambled form of a line address (three passes).
QString unscrambleAddress(QStringView text, const ServiceProfile &profile);
// The same into out, for a reader of many addresses: a view of out.
using UnscrambleBuffer = QVarLengthArray<char16_t, 128>;
QStringView unscrambleAddress(QStringView text, const ServiceProfile &profile, UnscrambleBuffer &out);
// Undoes the scrambled form of a line password: four plain decodes, two passes, the dropped
// leading characters, two more passes.
QString unscrambleCredential(QStringView text, const ServiceProfile &profile);
// One pass: swap the first two blocks of length blockLength, then base64decode.
QString unscramblePass(QStringView text, int blockLength);
