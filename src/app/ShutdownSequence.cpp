/*
 * Runs the steps that end a session in a fixed order and collects the names of those that threw.
 * Each step goes through one wrapper that turns an exception into an entry of the result, so the
 * later steps still run. The network and connection parts are fetched with the IfBuilt calls,
 * which may give null; the step then does nothing and counts as done.
 */
#include "app/ShutdownSequence.h"

#include "app/EngineAssembly.h"
#include "connection/ConnectionEngine.h"
#include "netconfig/NetworkConfig.h"
#include "platform/HotKeys.h"

#include <QLoggingCategory>

#include <exception>

namespace {

// The threshold is warning, so the debug messages below stay silent unless this category is
// enabled; the returned list names the failed steps either way.
Q_LOGGING_CATEGORY(lcShutdown, "kelvo.shutdown", QtWarningMsg)

} // namespace

namespace ShutdownSequence {

QStringList run(EngineAssembly &engine, const std::function<void()> &removeTrayIcon)
{
    QStringList failed;
    const auto step = [&failed](const char *name, const std::function<void()> &body) {
        try {
            body();
            return;
        } catch (const std::exception &e) {
            qCDebug(lcShutdown) << name << "failed:" << e.what();
        } catch (...) {
            // Something thrown that is not a std::exception would otherwise leave run() and skip
            // the remaining steps.
            qCDebug(lcShutdown) << name << "failed";
        }
        failed << QLatin1String(name);
    };

    step("save the line choice", [&] {
        if (!engine.session().loggedin)
            return;
        const LineCatalogue &catalogue = engine.lines().catalogue();
        engine.settings().saveLineChoice(
            {QString::number(catalogue.areaIndex()), QString::number(catalogue.lineIndex())});
    });
    step("release the hot key", [&] { engine.platform().hotKeys->unregisterKey(); });
    step("stop the speed test", [&] { engine.lines().batchTest().shutdown(); });
    // Routes and DNS only when this run has touched the network configuration at all; building
    // it now would only replay a journal another run left.
    NetworkConfig *network = engine.networkIfBuilt();
    step("put the routes back", [&] {
        if (network)
            network->routes().shutdown();
    });
    step("restore the DNS", [&] {
        if (network)
            network->dns().restorelocaldns();
    });
    step("tear down the tunnel", [&] {
        if (ConnectionEngine *connection = engine.connectionIfBuilt())
            connection->stopForShutdown();
    });
    // After the tunnel: nothing leaks between its end and the table's.
    step("lift the leak protection", [&] {
        if (network)
            network->protection().release();
    });
    step("remove the tray icon", [&] {
        // The default argument is an empty function; calling it would throw and list this step as
        // failed.
        if (removeTrayIcon)
            removeTrayIcon();
    });
    if (!failed.isEmpty())
        qCDebug(lcShutdown) << "steps that failed:" << failed;
    return failed;
}

} // namespace ShutdownSequence
