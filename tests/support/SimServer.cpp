/*
 * Runs the simulator as a child process and exchanges everything with it through files. start
 * writes the configuration and leaves the rest to startWithFile, which writes the profile,
 * launches the program and polls a port file until a number appears. Until that has succeeded,
 * port, host and clientProfile have no usable port. Requests come back through a log of JSON lines
 * that is parsed afresh on each call.
 */
#include "support/SimServer.h"

#include "core/Wait.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

namespace {

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

SimServer::SimServer() = default;

SimServer::~SimServer()
{
    // The process has to end before m_dir removes the directory that holds its log.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SimServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

bool SimServer::start(const QJsonObject &config, const ServiceProfile &profile, QString *error)
{
    const QString path = m_dir.filePath(QStringLiteral("sim.json"));
    if (!writeFile(path, QJsonDocument(config).toJson())) {
        *error = QStringLiteral("cannot write the simulator configuration");
        return false;
    }
    return startWithFile(path, profile, error);
}

bool SimServer::startWithFile(const QString &configPath, const ServiceProfile &profile, QString *error)
{
    const QString program = TestSupport::programPath("KELVO_SERVICE_SIM");
    if (program.isEmpty()) {
        *error = QStringLiteral("KELVO_SERVICE_SIM is not set");
        return false;
    }
    const QString profilePath = m_dir.filePath(QStringLiteral("sim.profile"));
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    if (!writeFile(profilePath, profile.toText().toUtf8())) {
        *error = QStringLiteral("cannot write the simulator profile");
        return false;
    }
    // The simulator's error output goes straight to the test's own, so its messages show up beside
    // a failure.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QStringLiteral("--config"), configPath, QStringLiteral("--profile"), profilePath,
                             QStringLiteral("--port-file"), portFile, QStringLiteral("--log"),
                             m_dir.filePath(QStringLiteral("requests.jsonl"))};
    if (!m_worldFile.isEmpty())
        arguments << QStringLiteral("--world") << m_worldFile;
    m_process.start(program, arguments);
    const bool listening = Wait::until(
        [&] {
            QFile file(portFile);
            if (!file.open(QIODevice::ReadOnly))
                return m_process.state() == QProcess::NotRunning;
            // A file that exists but is still empty gives 0, so the wait goes on; "43117" with a
            // newline gives 43117.
            m_port = file.readAll().trimmed().toInt();
            return m_port > 0 || m_process.state() == QProcess::NotRunning;
        },
        10000);
    // The wait also succeeds when the process exits, so the port is checked as well.
    if (!listening || m_port <= 0) {
        *error = QStringLiteral("the simulator did not start");
        return false;
    }
    return true;
}

ServiceProfile SimServer::clientProfile(const ServiceProfile &base) const
{
    ServiceProfile profile = base;
    profile.discoveryHost = QStringLiteral("127.0.0.1");
    profile.discoveryPort = m_port;
    profile.fallbackHost = QStringLiteral("127.0.0.1:%1").arg(closedPort());
    return profile;
}

QList<QJsonObject> SimServer::requests() const
{
    QList<QJsonObject> out;
    QFile file(m_dir.filePath(QStringLiteral("requests.jsonl")));
    // The log may not exist before the first request; that reads as no requests.
    if (!file.open(QIODevice::ReadOnly))
        return out;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            out << QJsonDocument::fromJson(line).object();
    }
    return out;
}

bool SimServer::waitForRequests(int count, int timeoutMs) const
{
    // Each try reads the whole log again, and more than count may arrive between two tries, hence
    // the comparison with >=.
    return Wait::until([&] { return requests().size() >= count; }, timeoutMs);
}

QList<QPair<QString, QString>> SimServer::form(const QJsonObject &request)
{
    QList<QPair<QString, QString>> out;
    // Each field is a [name, value] array. A list of pairs keeps their order and repeated names,
    // which a map would lose: [["a","1"],["a","2"]] gives two pairs.
    for (const QJsonValue &v : request.value(QStringLiteral("form")).toArray())
        out.append({v.toArray().at(0).toString(), v.toArray().at(1).toString()});
    return out;
}

int SimServer::closedPort()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port, and the server closes it again when it goes out of
    // scope on return.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QString SimServer::demoConfigPath()
{
    // KELVO_SOURCE_DIR is joined to the literal at compile time, so the path is fixed by the build
    // and does not depend on the working directory.
    return QStringLiteral(KELVO_SOURCE_DIR "/tools/service-sim/demo.json");
}

QString SimServer::demoWorldPath()
{
    return QStringLiteral(KELVO_SOURCE_DIR "/tools/service-sim/demo-world.json");
}
