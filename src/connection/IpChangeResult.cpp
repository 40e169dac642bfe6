/*
 * Builds the sentences that tell the user how an IP change ended or why it was refused. Each
 * function takes the interface language and returns finished text without keeping state. Sentences
 * with no variable part go through textFor(), while those carrying addresses, counts, line names
 * or reasons are put together by composeText() from fixed pieces in both languages and data
 * pieces.
 */
#include "connection/IpChangeResult.h"

#include "core/TextChoice.h"

#include <QStringList>

#include <algorithm>

namespace IpChangeTexts {

QString changed(int langmode, const QString &oldIp, const QString &newIp)
{
    // No address known before the change: a question mark stands for it.
    return composeText(langmode, {TextPiece::fixed(QStringLiteral("IP changed: "), QStringLiteral("IP已更换：")),
                                  TextPiece::data(oldIp.isEmpty() ? QStringLiteral("?") : oldIp),
                                  TextPiece::data(QStringLiteral(" → ")), TextPiece::data(newIp)});
}

// With tried 1 the English text ends in "1 line", with 3 in "3 lines"; an empty line table ends
// the round with 0, which reads "0 lines".
QString notChanged(int langmode, int tried)
{
    return composeText(langmode, {TextPiece::fixed(QStringLiteral("IP not changed after trying "),
                                                   QStringLiteral("已尝试")),
                                  TextPiece::data(QString::number(tried)),
                                  TextPiece::fixed(tried == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"),
                                                   QStringLiteral("条线路，IP未更换"))});
}

// Serves both an answer without an address and a deadline that passed with no answer.
QString notVerified(int langmode)
{
    return textFor(langmode, QStringLiteral("IP not verified"), QStringLiteral("IP未能验证"));
}

QString stoppedByDisconnect(int langmode)
{
    return textFor(langmode, QStringLiteral("IP change stopped: disconnected"),
                   QStringLiteral("IP更换已停止：连接已断开"));
}

QString stoppedByConnect(int langmode)
{
    return textFor(langmode, QStringLiteral("IP change stopped: another connect started"),
                   QStringLiteral("IP更换已停止：已开始另一个连接"));
}

// IpChanger::begin() presets this as the stop reason, so a pause that ends early without a cancel
// reports it.
QString stoppedByQuit(int langmode)
{
    return textFor(langmode, QStringLiteral("IP change stopped: the client is closing"),
                   QStringLiteral("IP更换已停止：客户端正在关闭"));
}

QString cleaningFailed(int langmode)
{
    return textFor(langmode, QStringLiteral("IP change stopped: the cache and cookies could not be cleaned"),
                   QStringLiteral("IP更换已停止：无法清理缓存和cookies"));
}

QString lineRefused(int langmode, const LineRefusal &refusal)
{
    // The reason is cut at its first CRLF to stay on one status line; refusedLines() gives it
    // whole.
    return composeText(langmode,
                       {TextPiece::data(refusal.line), TextPiece::fixed(QStringLiteral(": "), QStringLiteral("：")),
                        TextPiece::data(refusal.reason.section(QStringLiteral("\r\n"), 0, 0))});
}

QString refusedLines(int langmode, const QList<LineRefusal> &refused)
{
    // Lines with the same reason share it, in the order they were tried.
    QList<std::pair<QStringList, QString>> byReason;
    for (const LineRefusal &r : refused) {
        // The whole reason is compared, so messages that share just their first line stay in
        // separate groups.
        auto same = std::find_if(byReason.begin(), byReason.end(), [&](const auto &g) { return g.second == r.reason; });
        // Refusals A/x, B/y, A/x, C/x become "A, C: x" and "B: y": the repeated A is dropped. A
        // line refused for two different reasons appears in both groups.
        if (same == byReason.end())
            byReason.append({{r.line}, r.reason});
        else if (!same->first.contains(r.line))
            same->first.append(r.line);
    }
    QStringList groups;
    for (const auto &[lines, reason] : byReason)
        groups << composeText(langmode,
                              {TextPiece::data(lines.join(QStringLiteral(", "))),
                               TextPiece::fixed(QStringLiteral(": "), QStringLiteral("：")), TextPiece::data(reason)});
    // An empty list would leave the heading alone, so IpChanger::roundEnded() checks for refusals
    // before asking for this text.
    return textFor(langmode, QStringLiteral("These lines could not be dialled during the IP change:"),
                   QStringLiteral("更换IP时以下线路无法连接：")) +
           QStringLiteral("\r\n\r\n") + groups.join(QStringLiteral("\r\n"));
}

QString alreadyRunning(int langmode)
{
    return textFor(langmode, QStringLiteral("An IP change is already running"), QStringLiteral("正在更换IP，请稍候"));
}

QString notConnected(int langmode)
{
    return textFor(langmode, QStringLiteral("No line is connected: there is no IP to change"),
                   QStringLiteral("没有已连接的线路，无法更换IP"));
}

} // namespace IpChangeTexts
