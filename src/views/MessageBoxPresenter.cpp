/*
 * Shows a message as a modal dialog and turns the pressed button into a bool or, while a script is
 * active, records the message and answers without a dialog. The script is one static shared by
 * every presenter, so scriptAnswers() affects all instances, whichever window they belong to.
 * show() looks at it first and calls build() only when no script is active.
 */
#include "views/MessageBoxPresenter.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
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
    // Replacing the whole struct drops the old record with the old answers. It also activates the
    // script for an empty list.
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
        // Answers are used up in order, then true is the answer: {false} refuses the first message
        // and accepts those after it.
        return s.answers.isEmpty() ? true : s.answers.takeFirst();
    }
    const std::unique_ptr<QMessageBox> box = build(message, m_parent ? m_parent : QApplication::activeWindow());
    // Testing against No lets OK and Yes both count as true; Escape on a question gives No, so
    // false.
    return box->exec() != QMessageBox::No;
}

std::unique_ptr<QMessageBox> MessageBoxPresenter::build(const Message &message, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(message.caption);
    box->setTextFormat(Qt::PlainText);
    box->setText(message.text);
    switch (message.kind) {
    case Message::Kind::Question:
        box->setIcon(QMessageBox::Question);
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter on a question answers No, so agreeing takes a deliberate choice.
        box->setDefaultButton(QMessageBox::No);
        break;
    case Message::Kind::Warning:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case Message::Kind::Information:
        box->setIcon(QMessageBox::Information);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    // A message box sizes itself by its text; a short text under a long caption would cut the
    // caption off. A spacer as wide as the caption (plus the title bar's buttons) keeps it whole.
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(message.caption);
    // The spacer takes a new last row across all columns, so it widens the whole box. Without a
    // grid layout the box is returned unwidened.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(captionWidth + 120, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}
