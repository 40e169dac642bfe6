#pragma once

#include "core/MessagePresenter.h"

#include <QTextStream>

#include <functional>

// Messages of the engine, printed on the error stream. Questions are answered Yes.
class CliMessagePresenter : public MessagePresenter
{
public:
    explicit CliMessagePresenter(QTextStream &err);
    bool show(const Message &message) override;
    // Messages for which hide returns true are not printed (a command prints better words).
    void setHidden(std::function<bool(const Message &)> hide) { m_hide = std::move(hide); }

private:
    QTextStream &m_err;
    std::function<bool(const Message &)> m_hide;
};
