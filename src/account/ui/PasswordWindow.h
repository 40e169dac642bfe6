/*
 * Declares a dialog that borrows its flow by reference and keeps its rows in two parallel lists.
 */
#pragma once

#include <QDialog>

class PasswordChangeFlow;
class QLabel;
class QLineEdit;
class QPushButton;

// `TForm4`: the password change window.
class PasswordWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PasswordWindow(PasswordChangeFlow &flow, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    PasswordChangeFlow &m_flow;
    // Entry i here is the caption of entry i in m_edits; the constructor fills both together.
    QList<QLabel *> m_labels;
    QList<QLineEdit *> m_edits;
    QPushButton *m_submit;
    QPushButton *m_cancel;
};
