#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// What the simulated service knows: its discovery answer, the accounts with their catalogues,
// and the faults to inject. Read from a JSON file (format in README.md next to this file).

// A text that may differ per language: "name", "name_en", "name_tw" in the file.
struct LocalText {
    QString zh;
    QString en;
    QString tw;
    // lang is "zh", "en" or "tw"; a missing variant falls back to the plain text.
    QString in(const QString &lang) const;
};

struct SimLine {
    LocalText name;
    QString server; // address in clear; scrambled when sent
    QString onlinerate;
    QString l2tp;   // "1" supported
    QString kind;   // marknum
    QString record; // when set, sent instead of the built record
    QString auth;   // "own", "full" or "user": the authorisation answer form
    QString lineuser;
    QString linepassword;
    std::optional<QString> authanswer; // exact authorisation answer
};

struct SimArea {
    LocalText name;
    QList<SimLine> lines;
};

struct SimAccount {
    QString user;
    QString password;
    LocalText answer;                    // credential check answer: keyword or account information
    std::optional<int> daysleft;         // expiry check answers the days-left phrase
    std::optional<QString> expiryanswer; // expiry check answers this instead
    bool toomanyonline = false;
    QString currentip;               // answered by the current-IP request; empty: the caller's
    std::optional<QString> linelist; // exact line list answer
    QList<SimArea> areas;
};

struct SimDiscovery {
    QString userpeerip;
    QString directip;
    QString version;
    QString updatemode;
    QString ipshowhost;
    QString accounthost;
    QString downloadpage;
    QString ipchangeflag;
    std::optional<QString> answer; // exact answer
};

struct SimFault {
    QString endpoint;                // script name without variant and ".php", or a page name ("maintop")
    QString kind;                    // delay, empty, status500, redirect, drop, body, huge
    int ms = 0;                      // delay
    int times = -1;                  // how many requests get it; -1 all
    QByteArray body;                 // body: exact bytes ("text" or "hex" in the file)
    qint64 bytes = 16 * 1024 * 1024; // huge
    bool sized = false;              // huge: announce the length (Content-Length) instead of chunks
};

struct SimWorld;

struct SimConfig {
    SimDiscovery discovery;
    QList<SimAccount> accounts;
    QList<SimFault> faults;
    // The world's exit address of each server that has one, by server address.
    QHash<QString, QString> exits;

    // The line authorisation hands out the line credentials of the world's servers: a server with
    // a line user gets the full-credential answer (with its line password) or the user-only answer
    // (without one) on every line dialled to it. The servers' exit addresses are kept for the
    // current-IP answer.
    void applyWorld(const SimWorld &world);

    static std::optional<SimConfig> fromFile(const QString &path, QString *error);
    static std::optional<SimConfig> fromJson(const QJsonObject &root, QString *error);
};
