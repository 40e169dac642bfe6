/*
 * Plays the account service for tests without any network traffic: each request first adds a line
 * to calls, then takes its answer from public fields the test has set. fetchPage alone delivers
 * its answer later, through the receiver's event loop; the others answer before they return.
 */
#pragma once

#include "account/AccountService.h"
#include "core/Session.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

// Answers the account requests from a script and records which were made.
class ScriptedAccountService : public AccountService
{
public:
    bool discover(Session &session) override
    {
        calls << QStringLiteral("discover");
        // A failed discovery is still recorded, but leaves the session untouched.
        if (!discoveryAnswers)
            return false;
        session.accounthost = QStringLiteral("127.0.0.1:1");
        session.latestversion = latestversion;
        session.updatemode = updatemode;
        session.downloadurl = QStringLiteral("http://127.0.0.1:1/download.htm");
        return true;
    }
    CredentialCheck checkCredentials(Session &, const QString &user, const QString &password) override
    {
        calls << QStringLiteral("check %1 %2").arg(user, password);
        // Runs before the answer is classified, so the hook can still change credentialAnswer for
        // this very request.
        if (duringRequest)
            duringRequest();
        const AccountAnswer kind = classifyAccountAnswer(credentialAnswer);
        // The text goes along only for Payload and Expire; for other kinds the caller gets the
        // kind alone.
        return {kind, kind == AccountAnswer::Payload || kind == AccountAnswer::Expire ? credentialAnswer : QString()};
    }
    std::optional<LineList> fetchLineList(const Session &, const QString &user, bool refresh) override
    {
        calls << QStringLiteral("%1 %2").arg(refresh ? u"refresh"_qs : u"lines"_qs, user);
        // Both lists start as nullopt, so a fetch the test has not scripted returns no list.
        if (refresh)
            return refreshAnswer;
        return lines;
    }
    PasswordChangeOutcome changePassword(const Session &, const PasswordChangeFields &f) override
    {
        calls << QStringList{u"password"_qs, f.user, f.oldPassword, f.newPassword, f.confirmation}.join(u'|');
        if (duringRequest)
            duringRequest();
        return passwordAnswer == u"1"_qs    ? PasswordChangeOutcome::WrongCredentials
               : passwordAnswer == u"ok"_qs ? PasswordChangeOutcome::Changed
                                            : PasswordChangeOutcome::Failed;
    }
    void fetchPage(const QString &address, QObject *receiver, std::function<void(const QString &)> done) override
    {
        calls << QStringLiteral("page %1").arg(address);
        // The page is looked up now, so later changes to pages do not affect it. The queued call
        // runs done after fetchPage has returned, and Qt drops it if receiver is destroyed first.
        QMetaObject::invokeMethod(receiver, [done, page = pages.value(address)] { done(page); }, Qt::QueuedConnection);
    }

    bool discoveryAnswers = true;
    QString latestversion = QStringLiteral("2020.4");
    QString updatemode = QStringLiteral("1");
    QString credentialAnswer = QStringLiteral("30 days left");
    std::optional<LineList> lines;
    std::optional<LineList> refreshAnswer;
    QString passwordAnswer;
    QHash<QString, QString> pages; // by address; the others come back empty
    QStringList calls;
    // Runs inside the credential check and the password change, as user actions that arrive
    // while a request waits.
    std::function<void()> duringRequest;
};
