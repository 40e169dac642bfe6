#include "cli/CliMessagePresenter.h"

#include "core/TerminalText.h"

CliMessagePresenter::CliMessagePresenter(QTextStream &err)
    : m_err(err)
{
}

bool CliMessagePresenter::show(const Message &message)
{
    // Every message of kelvo-cli names it; service texts in it cannot steer the terminal.
    m_err << "kelvo-cli: " << printableText(message.text) << Qt::endl;
    return true;
}
