#pragma once

#include <QByteArray>
#include <QString>

// Replacing a file so that a crash or a full disk leaves either the old or the new content, never
// a mix: the data goes to a temporary file in the same directory, is synced, and is renamed over
// the target; the directory is synced after the rename.
namespace AtomicFile {

// Creates missing parent directories. permissions are the file's mode bits.
// False with a reason in *error when any step fails; the target is then unchanged.
bool write(const QString &path, const QByteArray &data, unsigned permissions, QString *error = nullptr);

// Like write, but only when path does not exist yet: when another writer got there first the
// existing file wins and false is returned with *existed set.
bool create(const QString &path, const QByteArray &data, unsigned permissions, bool *existed, QString *error = nullptr);

// Removes the temporary files that writes of path left when their process was killed; those of a
// process that still runs are its own to finish.
void removeLeftovers(const QString &path);
// The same for the writes of every file in directory.
void removeLeftoversIn(const QString &directory);

} // namespace AtomicFile
