/*
 * Pings the selected line's address in a short series and turns each outcome into one text line
 * for the speed test window. Each ping runs on its own thread while the calling thread keeps
 * handling events, so the selection can change and run can be called again in the middle of a
 * series. The running flag turns such a second call away. The changed signal follows each added
 * line as well as the start and the end.
 */
#include "lines/SingleSpeedTest.h"

#include "core/MessagePresenter.h"
#include "core/StringLib.h"
#include "core/TextChoice.h"
#include "core/Wait.h"
#include "lines/LineCatalogue.h"
#include "platform/Pinger.h"

#include <QLoggingCategory>

#include <future>

Q_LOGGING_CATEGORY(lcSingle, "kelvo.lines.singletest", QtWarningMsg)

namespace {
constexpr int kRequests = 7;
}

SingleSpeedTest::SingleSpeedTest(const LineCatalogue &catalogue, Pinger *pinger, MessagePresenter &messages,
                                 QObject *parent)
    : QObject(parent)
    , m_catalogue(catalogue)
    , m_pinger(pinger)
    , m_messages(messages)
{
}

QString SingleSpeedTest::windowCaption() const
{
    return textFor(m_langmode, QStringLiteral("Test Speed"), QStringLiteral("速度测试"));
}

QString SingleSpeedTest::Button1Caption() const
{
    return textFor(m_langmode, QStringLiteral("Retry Test"), QStringLiteral("重新测试"));
}

QString SingleSpeedTest::replyLine(const QString &lineName, int milliseconds)
{
    // With a first piece of "A", 35 gives "A:  time=35 ms" and 0 gives "A:  time<1 ms"; from 1000
    // up the name is left out.
    const QString name = split5(lineName, QStringLiteral(","))[0];
    if (milliseconds >= 1000)
        return QStringLiteral("Request timed out.");
    if (milliseconds <= 0)
        return name + QStringLiteral(":  time<1 ms");
    return name + QStringLiteral(":  time=%1 ms").arg(milliseconds);
}

void SingleSpeedTest::run()
{
    if (m_running)
        return;
    const QString line = m_catalogue.currentLine();
    // The combo may hold its prompt text instead of a line; then the focus goes there and the
    // previous results stay listed.
    if (line.contains(QStringLiteral("选择服务器"), Qt::CaseInsensitive) || line.trimmed().isEmpty()) {
        Q_EMIT focusLineCombo();
        return;
    }
    // The selected line's own entry, read once with the line list: no second look-up by name.
    const LineEntry entry = m_catalogue.currentEntry();
    if (!entry.hasRecord())
        m_messages.show({Message::Kind::Information, m_title,
                         textFor(m_langmode, QStringLiteral("Error occurred, please close the program to run"),
                                 QStringLiteral("发生错误，请关闭程序再重新运行"))});
    const QString address = entry.address();

    m_lines.clear();
    m_running = true;
    // State is set before the signals, so handlers that read it see an emptied list and a disabled
    // test.
    m_cesuEnabled = false;
    Q_EMIT showWindow();
    Q_EMIT changed();

    // Without a pinger no request is made, but the flags below are still restored.
    for (int i = 0; i < kRequests && m_pinger; ++i) {
        PingRequest request;
        request.host = address;
        request.dataSize = 32;
        request.timeoutMs = 1000;
        Pinger *pinger = m_pinger;
        // The task captures copies of the pointer and the request, so it touches neither this
        // object nor the loop's variables.
        auto pending = std::async(std::launch::async, [pinger, request] { return pinger->ping(request); });
        // The request runs beside the event loop, so the window keeps painting meanwhile.
        Wait::until([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000);
        // get() blocks until the task has finished, so the result is complete even if the wait
        // above gave up first.
        const PingResult result = pending.get();
        // An error of the request itself (no ICMP, a host that cannot be resolved) ends the series.
        if (result.status == PingResult::Status::Error || result.status == PingResult::Status::Unresolved) {
            qCDebug(lcSingle) << "ping failed, series ends:" << result.error;
            break;
        }
        const QString name = m_catalogue.currentLine();
        if (name.isEmpty())
            m_messages.show({Message::Kind::Information, m_title,
                             textFor(m_langmode, QStringLiteral("The error occurred, please retry"),
                                     QStringLiteral("发生错误，请关闭程序再重新运行"))});
        // Outcomes that are neither a reply nor one of the errors above count as 1000 ms, which
        // replyLine turns into the time-out text.
        const int ms = result.status == PingResult::Status::Reply ? int(result.roundTripMs) : 1000;
        m_lines << replyLine(name, ms);
        Q_EMIT changed();
    }
    m_running = false;
    m_cesuEnabled = true;
    Q_EMIT changed();
}
