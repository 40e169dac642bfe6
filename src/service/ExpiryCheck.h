#pragma once

#include "service/AccountCheck.h"

#include <QString>

#include <optional>

// The outcome of one tick of the expiry check, for the timer to act on.
struct ExpiryCheck {
    enum class Kind {
        Unreachable, // neither host answered: nothing happens until the next tick
        CutOff,      // "expire", "useup" or "error": disconnect, then show message
        Reminder,    // a days-left reminder: show the balloon (expirenotices already counted)
        Nothing,
    };
    Kind kind = Kind::Nothing;
    AccountAnswer answer = AccountAnswer::Empty;
    QString message;      // CutOff
    QString statuslabel;  // CutOff: "Disconnected"
    QString balloonTitle; // Reminder
    QString balloonText;  // Reminder
};

// Sends UserID = loginuser and Upassword = loginpass with the retry on backuphost (which may
// switch accounthost), and reads the answer. A reminder adds 1 to expirenotices; reminders are
// given only while expirenotices is at most 1.
ExpiryCheck runExpiryCheck(Session &session, const HttpTransport &transport);

// The days left that an answer "phrase:N[:…]" announces, as received, when the phrase of the
// mode is in the first piece (letter case ignored) and N is a whole number of at most 3.
std::optional<QString> daysLeftReminder(const QString &answer, int langmode);

// The main window's status after the service cut the account off: "Disconnected".
QString cutOffStatus(int langmode);
