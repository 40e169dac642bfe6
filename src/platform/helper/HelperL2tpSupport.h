#pragma once

#include "platform/L2tpSupport.h"

class HelperConnection;

// L2TP's check and preparation through the network helper.
class HelperL2tpSupport : public L2tpSupport
{
public:
    explicit HelperL2tpSupport(HelperConnection &helper);
    Readiness check() override;
    bool prepare() override;
    bool restartServices() override;

private:
    HelperConnection &m_helper;
};
