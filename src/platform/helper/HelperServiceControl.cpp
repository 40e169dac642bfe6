/*
 * Passes each process or service call to the helper as one request and reads a list, text or bool
 * from the answer.
 */
#include "platform/helper/HelperServiceControl.h"

#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"

using namespace HelperProtocol;

namespace {

QJsonObject pidArgs(qint64 pid)
{
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53.
    return {{QStringLiteral("pid"), static_cast<double>(pid)}};
}

} // namespace

HelperServiceControl::HelperServiceControl(HelperConnection &helper)
    : m_helper(helper)
{
}

QList<ProcessInfo> HelperServiceControl::processes()
{
    QList<ProcessInfo> list;
    // Each array element gives one entry, since processFromJson has no way to refuse a value.
    for (const QJsonValue &v : m_helper.call(Op::Processes).result.toArray())
        list << processFromJson(v);
    return list;
}

QString HelperServiceControl::commandLine(qint64 pid)
{
    // A result that is not a string gives an empty QString, as an empty command line would.
    return m_helper.call(Op::CommandLine, pidArgs(pid)).result.toString();
}

QString HelperServiceControl::startMark(qint64 pid)
{
    return m_helper.call(Op::StartMark, pidArgs(pid)).result.toString();
}

bool HelperServiceControl::terminate(qint64 pid)
{
    // True only when the result is a JSON true.
    return m_helper.call(Op::Terminate, pidArgs(pid)).result.toBool();
}

bool HelperServiceControl::startService(const QString &name)
{
    return m_helper.call(Op::StartService, {{QStringLiteral("name"), name}}).result.toBool();
}

bool HelperServiceControl::stopService(const QString &name)
{
    return m_helper.call(Op::StopService, {{QStringLiteral("name"), name}}).result.toBool();
}
