#pragma once

#include "core/CaptionTable.h"

#include <QObject>

class AccountService;
class AppContext;

// The password change window `TForm4` without its widgets: four fields, the checks, the post
// and its three answers. The user name is typed freely; nothing is filled in advance.
class PasswordChangeFlow : public QObject
{
    Q_OBJECT
public:
    enum class Field { UserID, Upassword, Upassword1, Upassword2 };
    enum class Outcome { Refused, WrongCredentials, Changed, Failed };

    PasswordChangeFlow(AppContext &app, AccountService &service, QObject *parent = nullptr);

    Captions captions() const;

    QString UserID;
    QString Upassword;
    QString Upassword1;
    QString Upassword2;

    // Submit: the checks in order, then the post. Messages go through the message seam.
    Outcome sButton1Click();
    void sButton2Click();

Q_SIGNALS:
    void focusRequested(PasswordChangeFlow::Field field);
    void closeRequested();

private:
    Outcome refuse(Field field, const QString &english, const QString &chinese);

    AppContext &m_app;
    AccountService &m_service;
};
