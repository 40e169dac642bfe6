#include "cli/CliMessagePresenter.h"

#include "core/TerminalText.h"

CliMessagePresenter::CliMessagePresenter(QTextStream &err)
    : m_err(err)
{
}

bool CliMessagePresenter::show(const Message &message)
{
    if (m_hide && m_hide(message))
        return true;
    // Every message of kelvo-cli names it; service texts in it cannot steer the terminal, and a
    // message of several paragraphs keeps its lines.
    m_err << "kelvo-cli: " << printableMessage(message.text) << Qt::endl;
    return true;
}
