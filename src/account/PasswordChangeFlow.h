#pragma once

#include "core/CaptionTable.h"
#include "service/PasswordChange.h"

#include <QObject>

#include <optional>

class AccountService;
class AppContext;

// The password change window `TForm4` without its widgets: four fields, the checks, the post
// and its three answers. The user name is typed freely; nothing is filled in advance.
class PasswordChangeFlow : public QObject
{
    Q_OBJECT
public:
    enum class Field { UserID, Upassword, Upassword1, Upassword2 };

    PasswordChangeFlow(AppContext &app, AccountService &service, QObject *parent = nullptr);

    Captions captions() const;

    QString UserID;
    QString Upassword;
    QString Upassword1;
    QString Upassword2;

    // Submit: the checks in order, then the post. Messages go through the message seam.
    // The checks alone, in order; the first that fails shows its message and asks for focus.
    bool checkFields();
    // Empty when a check refused the fields, or a request already waits, and nothing was sent.
    std::optional<PasswordChangeOutcome> submit(); // sButton1
    // A request waits: Submit is locked.
    bool working() const { return m_working; }
    void cancel(); // sButton2

Q_SIGNALS:
    void focusRequested(PasswordChangeFlow::Field field);
    void closeRequested();
    void workingChanged(bool working);

private:
    bool refuse(Field field, const QString &english, const QString &chinese);

    AppContext &m_app;
    AccountService &m_service;
    bool m_working = false;
};
