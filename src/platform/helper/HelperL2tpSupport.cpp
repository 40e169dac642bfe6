/*
 * Passes the L2TP check, preparation and service restart to the helper, reading back a word for
 * the check and a boolean for the others.
 */
#include "platform/helper/HelperL2tpSupport.h"

#include "platform/helper/HelperConnection.h"
#include "platform/helper/HelperProtocol.h"

using namespace HelperProtocol;

HelperL2tpSupport::HelperL2tpSupport(HelperConnection &helper)
    : m_helper(helper)
{
}

L2tpSupport::Readiness HelperL2tpSupport::check()
{
    const QString readiness = m_helper.call(Op::L2tpCheck).result.toString();
    if (readiness == QLatin1String("ready"))
        return Readiness::Ready;
    if (readiness == QLatin1String("needsPreparation"))
        return Readiness::NeedsPreparation;
    // Any other word, or a result that is not a string, counts as Unsupported.
    return Readiness::Unsupported;
}

bool HelperL2tpSupport::prepare()
{
    return m_helper.call(Op::L2tpPrepare, {}, 60000).result.toBool();
}

bool HelperL2tpSupport::restartServices()
{
    return m_helper.call(Op::L2tpRestart, {}, 60000).result.toBool();
}
