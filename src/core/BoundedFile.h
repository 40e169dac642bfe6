#pragma once

#include <QByteArray>
#include <QString>

// Reading a whole file whose size we do not control (a profile named on the command line, a
// settings hive, a journal, a world file) without trusting it to be small: reading stops one byte
// past the cap, so /dev/zero or a runaway file costs at most the cap in memory.
namespace BoundedFile {

enum class Failure {
    None,
    Missing,    // no such file
    Unreadable, // exists but cannot be opened or read (permissions, a directory, an I/O error)
    TooLarge,   // more than the cap
};

struct Result {
    QByteArray data; // the whole content when failure is None
    Failure failure = Failure::None;
    QString error; // for people: names the file and what went wrong

    bool ok() const { return failure == Failure::None; }
};

// Caps for the files the program reads. Each is far above any file the program writes itself.
constexpr qint64 profileCap = 1 << 20;       // service profile: a few dozen lines
constexpr qint64 settingsHiveCap = 16 << 20; // a settings hive: a handful of values in normal use
constexpr qint64 journalCap = 16 << 20;      // network journal: routes and DNS settings we changed
constexpr qint64 worldFileCap = 16 << 20;    // a simulated dialer's world description

Result read(const QString &path, qint64 maxBytes);

} // namespace BoundedFile
