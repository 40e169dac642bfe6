#pragma once

#include "views/WebPane.h"

#include <QDialog>

#include <functional>

class LoginFlow;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// `Tfrmlogin`: shows the login flow's state and forwards the user's actions to it.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    // waitForFonts, when given, runs once the parts that measure no text are built and before the
    // first that does: the start waits there for the font set-up that another thread is doing.
    LoginWindow(LoginFlow &flow, WebPane::Fetch fetchPage, QWidget *parent = nullptr,
                const std::function<void()> &waitForFonts = {});

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    LoginFlow &m_flow;
    WebPane *m_wb1;
    QGroupBox *m_group;
    QLabel *m_sLabel1;
    QLabel *m_sLabel2;
    QLabel *m_sLabel3;
    QLineEdit *m_user;
    QLineEdit *m_pass;
    QCheckBox *m_chkpass;
    QComboBox *m_lang;
    QPushButton *m_shop;
    QPushButton *m_contact;
    QPushButton *m_login;
    QPushButton *m_exit;
    QLabel *m_label3;
    bool m_painted = false;
};
