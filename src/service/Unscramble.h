#pragma once

#include <QString>

struct ServiceProfile;

// The service's scrambled forms of line addresses and line credentials.

// Undoes the scrambled form of a line address (three passes).
QString unscrambleAddress(const QString &text, const ServiceProfile &profile);
// Undoes the scrambled form of a line password: four plain decodes, two passes, the dropped
// leading characters, two more passes.
QString unscrambleCredential(const QString &text, const ServiceProfile &profile);
// One pass: swap the first two blocks of length blockLength, then base64decode.
QString unscramblePass(const QString &text, int blockLength);
