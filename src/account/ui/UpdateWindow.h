/*
 * Declares a small dialog that borrows its prompt by reference; the child widgets belong to the
 * dialog through Qt's parent ownership.
 */
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class UpdatePrompt;

// `TForm6`: the update prompt during login.
class UpdateWindow : public QDialog
{
    Q_OBJECT
public:
    explicit UpdateWindow(UpdatePrompt &prompt, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    UpdatePrompt &m_prompt;
    QLabel *m_text;
    QPushButton *m_download;
    QPushButton *m_later;
};
