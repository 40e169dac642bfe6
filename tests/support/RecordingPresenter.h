#pragma once

#include "core/MessagePresenter.h"

#include <QList>

// Records every message the engine shows and answers questions from a script (Yes by default).
class RecordingPresenter : public MessagePresenter
{
public:
    bool show(const Message &message) override
    {
        shown.append(message);
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QStringList texts() const
    {
        QStringList out;
        for (const Message &m : shown)
            out << m.text;
        return out;
    }
    QList<Message> shown;
    QList<bool> answers;
};
