#include "connection/IpChangeRound.h"

#include "connection/ConnectionEngine.h"
#include "connection/IpChangeLines.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/Wait.h"

#include <QLoggingCategory>
#include <QPointer>

Q_DECLARE_LOGGING_CATEGORY(lcIpChange)

namespace {
// The current-IP request waits up to 9 s and then has its own time-out (the transport gives a
// request at most four read time-outs in all); an answer that has not come by then counts as none.
int verifyDeadline()
{
    return Intervals::scaled(Intervals::ipshowLineCredentials + 1000) + 4 * Intervals::httpPostTimeout;
}
} // namespace

IpChangeRound::IpChangeRound(AppContext &app, ConnectionEngine &engine, IpChangeLines &lines,
                             LineRowPtr currentLine, QString oldIp, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_engine(engine)
    , m_lines(lines)
    , m_currentLine(std::move(currentLine))
    , m_oldIp(std::move(oldIp))
{
    m_verifyDeadline.setSingleShot(true);
    m_verifyDeadline.setInterval(verifyDeadline());
    connect(&m_verifyDeadline, &QTimer::timeout, this, [this] {
        qCDebug(lcIpChange) << "no current-IP answer in time";
        finish(IpChangeResult::Kind::NotVerified, IpChangeTexts::notVerified(langmode()));
    });
    connect(&engine, &ConnectionEngine::connectFailed, this, [this](const ConnectFailure &failure) {
        if (m_state != State::Dialling)
            return;
        // The connect held its message back: the status line names the line now, and the change
        // tells them all at its end.
        if (failure.message) {
            const LineRefusal refusal{m_currentLine ? m_currentLine->name : QString(), failure.text};
            m_refused.append(refusal);
            m_engine.showStatus(IpChangeTexts::lineRefused(langmode(), refusal));
        }
        lineFailed();
    });
    connect(&engine, &ConnectionEngine::connectionDropped, this, [this] {
        if (m_state == State::Verifying)
            lineFailed();
    });
    connect(&engine, &ConnectionEngine::connectionUp, this, [this] {
        if (m_state == State::Dialling)
            lineUp();
    });
    connect(&engine, &ConnectionEngine::currentIpAnswered, this, &IpChangeRound::currentIpAnswered);
    connect(&engine, &ConnectionEngine::phaseChanged, this, [this](ConnectionEngine::Phase phase) {
        // A connect that is not the round's own (the user's, the drop watch's redial) ends it.
        if (phase == ConnectionEngine::Phase::Preparing && !m_connecting && m_state != State::Done)
            stop(IpChangeTexts::stoppedByConnect(langmode()));
    });
}

int IpChangeRound::langmode() const
{
    return m_app.session.langmode;
}

void IpChangeRound::start(const QString &note)
{
    m_note = note;
    m_limit = int(m_lines.rowsInDisplayOrder().size());
    dialNext();
}

void IpChangeRound::stop(const QString &reason)
{
    if (m_state != State::Done)
        finish(IpChangeResult::Kind::Stopped, reason);
}

void IpChangeRound::dialNext()
{
    if (m_state == State::Done)
        return;
    if (m_tried >= m_limit || m_lines.rowsInDisplayOrder().isEmpty()) {
        qCDebug(lcIpChange) << "every line tried:" << m_tried;
        finish(IpChangeResult::Kind::NotChanged, IpChangeTexts::notChanged(langmode(), m_tried));
        return;
    }
    chooseNextLine();
    ++m_tried;
    if (!m_note.isEmpty())
        m_engine.showStatus(m_note);
    m_note.clear();
    m_state = State::Waiting;
    // The owner lets go of a round that has ended, possibly inside one of these waits.
    const QPointer<IpChangeRound> alive(this);
    const bool waited = Wait::responsive(Intervals::scaled(Intervals::nextLineDial));
    if (!alive || m_state == State::Done)
        return; // stopped during the pause: nothing is dialled
    if (!waited) {
        stop(IpChangeTexts::stoppedByQuit(langmode()));
        return;
    }
    // A connect the user started meanwhile is left alone.
    if (m_engine.phase() != ConnectionEngine::Phase::Idle) {
        stop(IpChangeTexts::stoppedByConnect(langmode()));
        return;
    }
    m_state = State::Dialling;
    m_connecting = true;
    m_engine.connectForIpChange(m_lines.selectedTarget());
    if (!alive)
        return;
    m_connecting = false;
    // A line the connect could not even start with (no line name) fails like a refused dial.
    if (m_state == State::Dialling && m_engine.phase() == ConnectionEngine::Phase::Idle)
        lineFailed();
}

void IpChangeRound::chooseNextLine()
{
    const QList<LineRowPtr> rows = m_lines.rowsInDisplayOrder();
    // One row: its line, shown in the line choice, is dialled again. Otherwise the row after the
    // current line, or the first after the last row or without a current line.
    if (rows.size() == 1) {
        m_currentLine = rows.first();
        return;
    }
    qsizetype current = rows.indexOf(m_currentLine);
    // The table was filled again since: the current line is found by its name.
    for (qsizetype i = 0; current < 0 && m_currentLine && i < rows.size(); ++i)
        if (rows[i]->name == m_currentLine->name)
            current = i;
    const LineRowPtr next = current < 0 || current + 1 >= rows.size() ? rows.first() : rows[current + 1];
    m_lines.selectRow(next);
    m_currentLine = next;
}

void IpChangeRound::lineFailed()
{
    qCDebug(lcIpChange) << "line" << (m_currentLine ? m_currentLine->name : QString()) << "failed";
    m_verifyDeadline.stop();
    m_state = State::Waiting;
    // From the event loop: the engine is still inside its failure steps.
    QTimer::singleShot(0, this, &IpChangeRound::dialNext);
}

void IpChangeRound::lineUp()
{
    m_state = State::Verifying;
    m_verifyDeadline.start();
}

void IpChangeRound::currentIpAnswered(const CurrentIp &result)
{
    if (m_state != State::Verifying)
        return;
    m_verifyDeadline.stop();
    if (result.kind != CurrentIp::Kind::Shown || result.currentip.isEmpty()) {
        finish(IpChangeResult::Kind::NotVerified, IpChangeTexts::notVerified(langmode()));
        return;
    }
    const QString address = result.currentip;
    if (m_oldIp.isEmpty() || address != m_oldIp) {
        finish(IpChangeResult::Kind::Changed, IpChangeTexts::changed(langmode(), m_oldIp, address), address);
        return;
    }
    qCDebug(lcIpChange) << "line" << m_currentLine->name << "has the same address" << address;
    if (m_tried >= m_limit) {
        // The last line of the round is up, with the address of before: it stays connected.
        finish(IpChangeResult::Kind::NotChanged, IpChangeTexts::notChanged(langmode(), m_tried), address);
        return;
    }
    m_state = State::Waiting;
    QTimer::singleShot(0, this, [this] {
        if (m_state == State::Done)
            return;
        m_engine.disconnectForIpChange();
        dialNext();
    });
}

void IpChangeRound::finish(IpChangeResult::Kind kind, const QString &text, const QString &newIp)
{
    m_state = State::Done;
    m_verifyDeadline.stop();
    IpChangeResult result;
    result.kind = kind;
    result.oldIp = m_oldIp;
    result.newIp = newIp;
    result.tried = m_tried;
    result.text = text;
    result.refused = m_refused;
    if (m_engine.connected() && m_currentLine)
        result.line = m_currentLine->name;
    Q_EMIT ended(result);
}
