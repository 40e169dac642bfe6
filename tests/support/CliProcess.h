#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Runs the built kelvo-cli (KELVO_CLI) with arguments and standard input, and waits for it.
struct CliResult {
    int status = -1; // -1 when it did not finish in time
    QString out;
    QString err;

    QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

CliResult runKelvoCli(const QStringList &args, const QByteArray &input = {},
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                      int timeoutMs = 60000);

// The same as an ordinary user: the process gives up root for uid (group uid) with only the given
// supplementary groups before kelvo-cli starts. Needs root.
struct CliUser {
    uid_t uid = 0;
    QList<gid_t> groups;
};
CliResult runKelvoCliAs(const CliUser &user, const QStringList &args, const QByteArray &input,
                        const QProcessEnvironment &environment, int timeoutMs = 60000);
