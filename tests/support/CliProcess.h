#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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
