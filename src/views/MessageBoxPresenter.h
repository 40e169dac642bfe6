#pragma once

#include "core/MessagePresenter.h"

#include <QList>

#include <memory>

class QMessageBox;
class QWidget;

// Message boxes of the windows. Tests script the answers: while answers are scripted, a message
// is recorded and answered without a dialog.
class MessageBoxPresenter : public MessagePresenter
{
public:
    explicit MessageBoxPresenter(QWidget *parentWindow = nullptr);
    bool show(const Message &message) override;

    // The dialog of a message: plain text (service texts are never read as markup), the icon and
    // buttons of its kind, and wide enough to show its whole caption.
    static std::unique_ptr<QMessageBox> build(const Message &message, QWidget *parent);

    // Test hook: from now on answer without showing (true: OK / Yes). Clears the record.
    static void scriptAnswers(const QList<bool> &answers = {});
    // Every message answered while scripted.
    static const QList<Message> &recorded();

private:
    QWidget *m_parent;
};
