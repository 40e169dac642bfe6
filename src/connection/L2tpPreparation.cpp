/*
 * Gets the machine ready for L2TP, either as part of a connect or because the user forces it. Both
 * ways call prepare() on the support object, then restart the services and wait for them. check()
 * does so when the support reports NeedsPreparation, while force() first needs a yes to its
 * question.
 */
#include "connection/L2tpPreparation.h"

#include "connection/ConnectionTexts.h"
#include "core/AppContext.h"
#include "core/Intervals.h"
#include "core/MessagePresenter.h"
#include "core/Wait.h"
#include "platform/L2tpSupport.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcL2tp, "kelvo.connection.l2tp", QtWarningMsg)
}

L2tpPreparation::L2tpPreparation(AppContext &app, L2tpSupport *support)
    : m_app(app)
    , m_support(support)
{
}

L2tpPreparation::Result L2tpPreparation::check(const std::function<void(const QString &)> &showSettingStatus)
{
    const int mode = m_app.session.langmode;
    // A null support counts as Unsupported, so the code after the early return can use m_support
    // without testing it again.
    const auto readiness = m_support ? m_support->check() : L2tpSupport::Readiness::Unsupported;
    if (readiness == L2tpSupport::Readiness::Unsupported)
        return Result::Unsupported; // the connect says so
    if (readiness == L2tpSupport::Readiness::NeedsPreparation) {
        // A failed preparation is not fatal here: the dial then reports its own error.
        if (!m_support->prepare())
            qCDebug(lcL2tp) << "the L2TP preparation failed; dialling anyway";
        m_app.messages().show({Message::Kind::Information, m_app.title(), ConnectionTexts::l2tpFirstUse(mode)});
        if (showSettingStatus)
            showSettingStatus(ConnectionTexts::l2tpSettingStatus(mode));
        restartServices();
    }
    // Ready also follows a failed preparation or restart: it means that a dial may be tried, not
    // that it will succeed.
    return Result::Ready;
}

void L2tpPreparation::force()
{
    const int mode = m_app.session.langmode;
    if (!m_app.messages().show({Message::Kind::Question, m_app.title(), ConnectionTexts::l2tpForceQuestion(mode)}))
        return;
    // The restart sets the parameters first, as a first use does.
    if (m_support && m_support->check() != L2tpSupport::Readiness::Unsupported && !m_support->prepare())
        qCDebug(lcL2tp) << "the forced L2TP preparation failed; restarting the services anyway";
    restartServices();
    m_app.messages().show({Message::Kind::Information, m_app.title(), ConnectionTexts::l2tpForceDone(mode)});
}

void L2tpPreparation::restartServices()
{
    // Without support, or when the restart fails, the wait is skipped, as no restarted service has
    // to settle.
    if (!m_support || !m_support->restartServices())
        return;
    // Let the restarted services settle before anything dials.
    Wait::responsive(Intervals::scaled(Intervals::l2tpServicesSettle));
}
