#pragma once

#include "connection/IpChangeResult.h"
#include "lines/LineRow.h"

#include <QObject>
#include <QTimer>

class AppContext;
class ConnectionEngine;
class IpChangeLines;
struct CurrentIp;

// The dialling part of one IP change, after its hang-up: the next line of the table in display
// order is dialled; a line whose dial fails, or that comes up with the address of before the
// change, makes the round go on to the following line, until a line comes up with a new address,
// the service does not tell the new address ("not verified"), or every line of the table was tried
// once. Lines whose connect ends with a message are named on the status line as they fail and
// listed in the result, with no box each. It ends with finished() exactly once; stop() ends it at once (the user's
// disconnect, another connect, a quit), and nothing is dialled after that.
class IpChangeRound : public QObject
{
    Q_OBJECT
public:
    // currentLine: the line of the last connect or change; oldIp: the address before the change
    // (empty when unknown: any address the service tells counts as new).
    IpChangeRound(AppContext &app, ConnectionEngine &engine, IpChangeLines &lines, LineRowPtr currentLine,
                  QString oldIp, QObject *parent = nullptr);

    // Dials the first line before it returns (or ends when there is none); note goes on the
    // status line before that dial.
    void start(const QString &note);
    void stop(const QString &reason);

    bool finished() const { return m_state == State::Done; }
    // Inside its own connect: the engine's connect is the round's, not the user's.
    bool connecting() const { return m_connecting; }
    LineRowPtr currentLine() const { return m_currentLine; }

Q_SIGNALS:
    void ended(const IpChangeResult &result);

private:
    enum class State { Waiting, Dialling, Verifying, Done };
    void dialNext();
    void chooseNextLine();
    void lineFailed();
    void lineUp();
    void currentIpAnswered(const CurrentIp &result);
    void finish(IpChangeResult::Kind kind, const QString &text, const QString &newIp = {});
    int langmode() const;

    AppContext &m_app;
    ConnectionEngine &m_engine;
    IpChangeLines &m_lines;
    LineRowPtr m_currentLine;
    const QString m_oldIp;
    QString m_note;
    State m_state = State::Waiting;
    bool m_connecting = false;
    int m_tried = 0;
    int m_limit = 0; // one round: the lines of the table when the change began
    QList<LineRefusal> m_refused;
    QTimer m_verifyDeadline;
};
