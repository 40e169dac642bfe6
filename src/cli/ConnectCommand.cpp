// kelvo-cli connect: log in, dial one line and stay with it, printing what the window would show,
// until a signal, "kelvo-cli disconnect" or a failure ends it; then the shutdown puts the network
// back.
#include "app/CommandOptions.h"
#include "app/ConnectionControl.h"
#include "app/ShutdownSequence.h"
#include "app/TerminationSignals.h"
#include "cli/CliContext.h"
#include "cli/CliLogin.h"
#include "cli/Commands.h"
#include "connection/ConnectionEngine.h"
#include "connection/ConnectionTexts.h"
#include "connection/IpChanger.h"
#include "connection/LinePanelChangeLines.h"
#include "control/ControlServer.h"
#include "control/ControlSocketPath.h"
#include "core/TerminalText.h"
#include "lines/LinePanel.h"
#include "lines/LineTableModel.h"
#include "netconfig/NetworkConfig.h"
#include "platform/Platform.h"
#include "settings/AdvancedSettings.h"

#include <QCoreApplication>
#include <QTimer>

namespace {

struct ConnectOptions {
    QString area;
    QString line;
    DialProtocol protocol = DialProtocol::L2tp; // the window's default choice
    bool encrypt128 = false;
};

std::optional<ConnectOptions> parseOptions(const QStringList &args, QString *error)
{
    const auto given = CommandOptions::parseAll(args, {QStringLiteral("--encrypt128")},
                                                {QStringLiteral("--area"), QStringLiteral("--line"),
                                                 QStringLiteral("--protocol")},
                                                error);
    if (!given)
        return std::nullopt;
    ConnectOptions options;
    options.area = given->value(QStringLiteral("--area"));
    options.line = given->value(QStringLiteral("--line"));
    if (options.area.isEmpty() || options.line.isEmpty()) {
        *error = QStringLiteral("connect needs --area NAME and --line NAME");
        return std::nullopt;
    }
    const QString protocol = given->value(QStringLiteral("--protocol")).toLower();
    if (protocol == QLatin1String("pptp")) {
        options.protocol = DialProtocol::Pptp;
    } else if (!protocol.isEmpty() && protocol != QLatin1String("l2tp")) {
        *error = QStringLiteral("--protocol takes pptp or l2tp, not \"%1\"").arg(protocol);
        return std::nullopt;
    }
    options.encrypt128 = given->has(QStringLiteral("--encrypt128"));
    return options;
}

// The failures whose text the engine has shown as a message already (printed on stderr).
bool shownAsMessage(ConnectFailure::Cause cause)
{
    using Cause = ConnectFailure::Cause;
    return cause == Cause::AccountExpired || cause == Cause::NetworkAccess || cause == Cause::LineMissing ||
           cause == Cause::AuthorisationRefused ||
           cause == Cause::EntryNotWritten || cause == Cause::L2tpUnsupported;
}

// How the run ends.
struct Outcome {
    bool finished = false;
    int status = 0;
    QString error; // printed on stderr when status is not 0
};

} // namespace

int runConnectCommand(CliContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    QString error;
    const auto loginOptions = takeLoginOptions(args, "connect", &error);
    if (!loginOptions)
        return context.usageError(error);
    const auto options = parseOptions(args, &error);
    if (!options)
        return context.usageError(error);

    EngineAssembly &engine = context.engine();
    // Before anything else: whatever network change a crashed run left behind is put back.
    NetworkConfig &network = engine.network();

    // One running client per user: a window or another connect already holds the network.
    ConnectionControl control(engine);
    ControlServer server(control);
    const QString socketPath = controlSocketPath(context.options.platform);
    switch (server.listen(socketPath, &error)) {
    case ControlServer::Listen::Listening:
        break;
    case ControlServer::Listen::AlreadyRunning:
        return context.fail(QStringLiteral("another Kelvo client is running (kelvo or kelvo-cli connect); "
                                           "\"kelvo-cli status\" shows it"));
    case ControlServer::Listen::Failed:
        // Without the guard a second client could start beside this one.
        return context.fail(QStringLiteral("cannot make sure that only one client runs: ") + error);
    }

    if (const auto status = cliLogIn(context, *loginOptions))
        return *status;
    LineCatalogue &catalogue = engine.lines().catalogue();
    const auto area = cliAreaIndex(catalogue, options->area, &error);
    if (!area)
        return context.fail(error);
    catalogue.chooseArea(*area);
    const int line = int(catalogue.lineItems().indexOf(options->line));
    if (line < 0)
        return context.fail(QStringLiteral("no line \"%1\" in %2; its lines are: %3")
                                .arg(options->line, options->area, catalogue.lineItems().join(QStringLiteral(", "))));
    catalogue.chooseLine(line);
    // The table's focus follows the chosen line, as a click in the window's table does: the IP
    // change goes on from the focused row.
    LineTableModel &table = engine.lines().table();
    const QList<LineRowPtr> rows = table.rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i]->name == options->line) {
            table.setFocusedRow(i);
            break;
        }
    }

    // What the window's first show records: the computer's own DNS servers and the preset list.
    const Settings::DnsPreset preset = engine.settings().loadDnsPreset();
    network.dns().firstShow(preset.selectdnsindex, preset.selectdnsvalue);

    ConnectionEngine &connection = engine.connection();
    Outcome outcome;
    const auto finish = [&outcome](int status, const QString &text = {}) {
        if (outcome.finished)
            return;
        outcome = {true, status, text};
        QCoreApplication::exit(status);
    };
    bool everConnected = false;

    // What the window would show, one line per change.
    QTextStream &out = context.out;
    ConnectionView shown;
    QObject::connect(&connection, &ConnectionEngine::phaseChanged, &connection, [&](ConnectionEngine::Phase phase) {
        out << "state: " << ConnectionControl::stateName(phase) << Qt::endl;
    });
    QObject::connect(&connection, &ConnectionEngine::changed, &connection, [&] {
        const ConnectionView &v = connection.view();
        // A status of two lines (a failed dial and its cause) keeps them, the second indented.
        if (v.statuslabel != shown.statuslabel && !v.statuslabel.isEmpty())
            out << "status: " << printableMessage(v.statuslabel).replace(u'\n', QStringLiteral("\n        "))
                << Qt::endl;
        if (v.localiplabel != shown.localiplabel && !v.localiplabel.isEmpty())
            out << "ip: " << v.localiplabel << Qt::endl;
        if (v.datalabel != shown.datalabel && !v.datalabel.isEmpty())
            out << "traffic: " << v.datalabel << Qt::endl;
        if (v.dnsWarning != shown.dnsWarning && !v.dnsWarning.isEmpty())
            out << "dns: " << v.dnsWarning << Qt::endl;
        shown = v;
    });
    QObject::connect(&connection, &ConnectionEngine::balloon, &connection,
                     [&](const QString &title, const QString &text) {
                         out << "notice: " << title << ": " << QString(text).replace(u'\n', u' ') << Qt::endl;
                     });
    QObject::connect(&connection, &ConnectionEngine::connectionUp, &connection, [&] { everConnected = true; });
    // The first dial decides: its failure ends the command. Later dials are the drop watch's
    // redials, which go on at the redial interval.
    // The window's help for an entry that cannot be written lists steps for Windows; here the
    // dialer's own reason (a user name or a server it refuses) says more.
    QString refusedReason;
    context.messages().setHidden([&](const Message &m) {
        if (m.text != ConnectionTexts::connectionHelp(engine.session().langmode))
            return false;
        refusedReason = engine.platform().dialer->lastErrorText();
        return true;
    });
    QObject::connect(&connection, &ConnectionEngine::connectFailed, &connection, [&](const ConnectFailure &f) {
        if (everConnected)
            return;
        if (f.cause == ConnectFailure::Cause::EntryNotWritten)
            finish(1, QStringLiteral("the line cannot be dialled: %1")
                          .arg(refusedReason.isEmpty() ? QStringLiteral("error %1").arg(f.code) : refusedReason));
        else
            finish(1, shownAsMessage(f.cause) ? QString() : f.text);
    });
    // A connection that ends without this command's user asking ends the run with the reason: a
    // drop without redial, the service cutting the account off (its message is printed already),
    // a redial or IP change whose connect failed with nothing left to dial again. A drop the watch
    // redials, a change under way and the automatic change's next turn keep it running.
    QObject::connect(&connection, &ConnectionEngine::cutOff, &connection, [&] { finish(1); });
    QObject scope; // ends the pending checks with this function
    const auto endedUnasked = [&] {
        if (!everConnected || connection.phase() != ConnectionEngine::Phase::Idle)
            return;
        const IpChanger &changer = engine.ipChanger();
        const bool redialPending = connection.settings().redialcheck && connection.autodialstatus().isActive();
        if (!redialPending && !changer.changeRunning() && !changer.autochangeline().isActive())
            finish(1, connection.view().statuslabel);
    };
    QObject::connect(&connection, &ConnectionEngine::phaseChanged, &scope, [&](ConnectionEngine::Phase phase) {
        // Looked at once the steps that follow the end (a redial, the change's next line) have run.
        if (phase == ConnectionEngine::Phase::Idle)
            QTimer::singleShot(0, &scope, endedUnasked);
    });
    // A disconnect asked for over the control channel ends the run as well.
    control.setAfterDisconnect([&] { finish(0); });
    TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &TerminationSignals::received, &connection, [&](int) { finish(0); });

    // The saved options into the session copies the IP change reads (no hot key here: the desktop
    // binds kelvo-cli change-ip instead); the IP change dials the next lines with the same protocol.
    engine.newAdvancedSettings(false)->load();
    engine.followSettingsStore(); // kelvo-cli settings or the window may change them meanwhile
    engine.ipChangeLines().setProtocol(options->protocol, options->encrypt128);
    const LineEntry entry = catalogue.currentEntry();
    connection.connectLine(
        ConnectionTarget::fromEntry(catalogue.currentLine(), &entry, options->protocol, options->encrypt128));
    if (!outcome.finished)
        QCoreApplication::exec();

    // The shutdown puts routes and DNS back before the tunnel goes.
    server.close();
    ShutdownSequence::run(engine);
    context.messages().setHidden({});
    if (outcome.status != 0 && !outcome.error.isEmpty())
        context.fail(outcome.error);
    return outcome.status;
}
