/*
 * Writes each message to stderr with a tag and returns the preset answer for questions, true
 * otherwise.
 */
#include "cli/StderrPresenter.h"

#include <cstdio>

bool StderrPresenter::show(const Message &message)
{
    const char *tag = message.kind == Message::Kind::Warning ? "warning" : "message";
    std::fprintf(stderr, "kelvo-cli: %s: %s\n", tag, message.text.toUtf8().constData());
    if (message.kind == Message::Kind::Question)
        return m_answerYes;
    return true;
}
