#pragma once

#include <QString>

// The answer of a running client to one control command.
struct ControlReply {
    enum class Outcome {
        Answered,   // status and text hold the answer
        NoServer,   // nothing listens at the path: no client runs
        Unreachable // something is there but gave no answer (error says why)
    };
    Outcome outcome = Outcome::NoServer;
    int status = 0;
    QString text;
    QString error;

    // The error of an answer that did not come before the deadline.
    static QString notInTime() { return QStringLiteral("the running client did not answer in time"); }
};

// Sends one command to the client listening at socketPath and waits for its answer. Blocks the
// calling thread: for kelvo-cli and the start of the program, not for a running event loop.
ControlReply sendControlCommand(const QString &socketPath, const QString &command, int timeoutMs);
