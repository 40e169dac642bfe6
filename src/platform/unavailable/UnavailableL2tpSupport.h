#pragma once

#include "platform/L2tpSupport.h"

// A platform that cannot dial L2TP: the check answers Unsupported and nothing is prepared.
class UnavailableL2tpSupport : public L2tpSupport
{
public:
    Readiness check() override { return Readiness::Unsupported; }
    bool prepare() override { return false; }
    bool restartServices() override { return false; }
};
