#pragma once

#include <QByteArray>
#include <QString>

// Directories and files only this user may read: the dialer's runtime directory (0700, owned by
// us, no symbolic link) and the files in it (written with their mode from the start).
namespace PrivateDirectory {

// Creates the directory (and missing parents) or checks the one that is there. False with the
// reason when it is not ours alone.
bool ensure(const QString &path, QString *why);
// Writes a file with the given mode, replacing one that is there.
bool writeFile(const QString &path, const QByteArray &content, int mode, QString *why);

} // namespace PrivateDirectory
