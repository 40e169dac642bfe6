#pragma once

#include <QString>

// Simplified Chinese to Traditional in Taiwan's standard forms, character by character, so the
// result always has the input's length: a character whose Traditional form would change the
// UTF-16 length stays as it is, and everything without a Traditional form (digits, Latin letters, punctuation) passes
// unchanged. Without the conversion tables the text comes back unchanged. Thread-safe.
QString totraditional(const QString &text);
