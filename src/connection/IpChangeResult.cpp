#include "connection/IpChangeResult.h"

#include "core/TextChoice.h"

namespace IpChangeTexts {

QString changed(int langmode, const QString &oldIp, const QString &newIp)
{
    // No address known before the change: a question mark stands for it.
    return composeText(langmode, {TextPiece::fixed(QStringLiteral("IP changed: "), QStringLiteral("IP已更换：")),
                                  TextPiece::data(oldIp.isEmpty() ? QStringLiteral("?") : oldIp),
                                  TextPiece::data(QStringLiteral(" → ")), TextPiece::data(newIp)});
}

QString notChanged(int langmode, int tried)
{
    return composeText(langmode, {TextPiece::fixed(QStringLiteral("IP not changed after trying "),
                                                   QStringLiteral("已尝试")),
                                  TextPiece::data(QString::number(tried)),
                                  TextPiece::fixed(tried == 1 ? QStringLiteral(" line") : QStringLiteral(" lines"),
                                                   QStringLiteral("条线路，IP未更换"))});
}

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
