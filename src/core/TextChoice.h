#pragma once

#include <QString>

#include <initializer_list>

// The one rule by which every text is chosen: English in mode 2, the Simplified text converted to
// Traditional in mode 3, Simplified otherwise (modes 0 and 1).
QString textFor(int langmode, const QString &english, const QString &simplified);

// A piece of a text built from fixed words and data. Fixed pieces follow the rule one by one;
// data (a user name, a number, an address, a service answer) is inserted as it is.
struct TextPiece {
    QString english;
    QString simplified;
    bool isData = false;

    static TextPiece fixed(const QString &english, const QString &simplified) { return {english, simplified, false}; }
    static TextPiece data(const QString &value) { return {value, value, true}; }
};

QString composeText(int langmode, std::initializer_list<TextPiece> pieces);
