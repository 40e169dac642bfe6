#pragma once

#include <QString>

// The one seam through which the engine shows a message box. The windows answer it with real
// dialogs, kelvo-cli prints, and tests record and script the answers.
struct Message {
    enum class Kind { Information, Warning, Question };
    Kind kind = Kind::Information;
    QString caption; // the application title
    QString text;
};

class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    // Shows the message and returns true for OK / Yes, false for No.
    virtual bool show(const Message &message) = 0;
};
