#pragma once

#include "core/MessagePresenter.h"

#include <QTextStream>

// Messages of the engine, printed on the error stream. Questions are answered Yes.
class CliMessagePresenter : public MessagePresenter
{
public:
    explicit CliMessagePresenter(QTextStream &err);
    bool show(const Message &message) override;

private:
    QTextStream &m_err;
};
