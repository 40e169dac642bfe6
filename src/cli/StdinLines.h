#pragma once

#include <QStringList>

// The next count lines of standard input, without their line breaks (fewer at its end). Secrets
// come this way, never on the command line.
QStringList readStdinLines(int count);

// Secrets from standard input, one line each. From a terminal each is asked for on stderr with
// its prompt ("kelvo-cli: " + prompt + ": ") and typed without echo; otherwise the lines are read
// as they come, without prompts.
QStringList readStdinSecrets(const QStringList &prompts);
