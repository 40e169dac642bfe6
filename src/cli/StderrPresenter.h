#pragma once

#include "core/MessagePresenter.h"

// Messages of the engine on the terminal: each is printed on stderr; questions are answered Yes
// unless the command was told otherwise.
class StderrPresenter : public MessagePresenter
{
public:
    explicit StderrPresenter(bool answerYes = true)
        : m_answerYes(answerYes)
    {
    }
    bool show(const Message &message) override;

private:
    bool m_answerYes;
};
