#include "cli/CliMessagePresenter.h"

CliMessagePresenter::CliMessagePresenter(QTextStream &err)
    : m_err(err)
{
}

bool CliMessagePresenter::show(const Message &message)
{
    m_err << message.text << Qt::endl;
    return true;
}
