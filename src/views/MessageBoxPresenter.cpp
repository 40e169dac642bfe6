#include "views/MessageBoxPresenter.h"

#include <QApplication>
#include <QMessageBox>

namespace {

struct Script {
    bool active = false;
    QList<bool> answers;
    QList<Message> recorded;
};

Script &script()
{
    static Script s;
    return s;
}

} // namespace

MessageBoxPresenter::MessageBoxPresenter(QWidget *parentWindow)
    : m_parent(parentWindow)
{
}

void MessageBoxPresenter::scriptAnswers(const QList<bool> &answers)
{
    script() = {true, answers, {}};
}

const QList<Message> &MessageBoxPresenter::recorded()
{
    return script().recorded;
}

bool MessageBoxPresenter::show(const Message &message)
{
    Script &s = script();
    if (s.active) {
        s.recorded.append(message);
        return s.answers.isEmpty() ? true : s.answers.takeFirst();
    }
    QWidget *parent = m_parent ? m_parent : QApplication::activeWindow();
    switch (message.kind) {
    case Message::Kind::Question:
        return QMessageBox::question(parent, message.caption, message.text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    case Message::Kind::Warning:
        QMessageBox::warning(parent, message.caption, message.text, QMessageBox::Ok);
        return true;
    case Message::Kind::Information:
        QMessageBox::information(parent, message.caption, message.text, QMessageBox::Ok);
        return true;
    }
    return true;
}
