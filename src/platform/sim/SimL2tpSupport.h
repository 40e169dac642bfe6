#pragma once

#include "platform/L2tpSupport.h"

// The L2TP support of the simulated computer: its readiness comes from the world ("ready",
// "prepare" for a first use, "unsupported"); preparing makes it ready, restarts are counted.
class SimL2tpSupport : public L2tpSupport
{
public:
    explicit SimL2tpSupport(Readiness readiness = Readiness::Ready)
        : m_readiness(readiness)
    {
    }
    Readiness check() override { return m_readiness; }
    bool prepare() override
    {
        ++m_prepares;
        if (m_readiness == Readiness::NeedsPreparation)
            m_readiness = Readiness::Ready;
        return m_readiness == Readiness::Ready;
    }
    bool restartServices() override
    {
        ++m_restarts;
        return true;
    }

    // Control for tests and the demo.
    void setReadiness(Readiness readiness) { m_readiness = readiness; }
    int prepares() const { return m_prepares; }
    int restarts() const { return m_restarts; }

private:
    Readiness m_readiness;
    int m_prepares = 0;
    int m_restarts = 0;
};
