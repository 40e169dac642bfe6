#pragma once

#include <QString>

// The values filled at login and read everywhere. One instance lives in the Engine; windows and
// commands read it, and only the writers named beside each group change it.
struct Session {
    // Interface language: 0 nothing chosen yet (behaves as Simplified), 1 Simplified,
    // 2 English, 3 Traditional. Written only by the login window's language combo.
    int langmode = 0;

    // Account (login).
    bool loggedin = false;
    QString loginuser;      // trimmed user name
    QString loginpass;      // trimmed password
    QString accountinfo;    // whole answer of the credential check
    QString accountexpired; // "2" after an "expire" answer
    QString usertoken;
    QString passtoken;
    QString viewstr;

    // Service endpoints and announcements (discovery).
    QString accounthost;
    QString backuphost;
    QString userpeerip;
    QString directip;
    QString latestversion;
    QString updatemode;
    QString ipshowhost;
    QString downloadurl;
    QString ipchangeflag;
    int updatenotices = 0;
    QString updatechoice;

    QString passwordurl;

    // Status reporting.
    int expirenotices = 0;
    QString secstr;
    QString currentip;
};
