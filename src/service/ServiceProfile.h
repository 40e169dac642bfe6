#pragma once

#include <QList>
#include <QString>

#include <optional>

// The service's hosts, web pages and the fixed values of its protocol. Built-in defaults, any of
// which a profile file ("key = value" lines, "#" comments) can override. The simulator reads the
// same file, so client and simulator always agree.
struct ServiceProfile {
    // Hosts and pages.
    QString discoveryHost;  // first discovery request goes to this host on discoveryPort
    int discoveryPort = 8000;
    QString fallbackHost;   // second discovery host, written with its port ("host:7000")
    QString bannerHost;     // login banner, port 8000
    int bannerPort = 8000;
    QString shopUrl;        // web shop
    QString serviceUrl;     // customer-service chat

    // Fixed values of the protocol.
    QString saltA;          // 4 lowercase letters
    QString saltB;          // 5 lowercase letters
    QString chainWord1;     // 7 lowercase letters
    QString chainWord2;     // 7 lowercase letters
    QString codeConstant;   // 3 decimal digits
    QString ownAccountAnswer;        // 32 lowercase letters and digits
    QString fullCredentialSeparator; // 32 lowercase hex digits
    QString userOnlySeparator;       // 32 lowercase hex digits
    QString tooManyOnlineAnswer;     // 32 lowercase hex digits

    // Block lengths of the unscrambling passes and the number of dropped characters.
    QList<int> addressBlocks;          // three passes
    QList<int> credentialBlocksFirst;  // two passes before the drop
    int credentialDropped = 0;
    QList<int> credentialBlocksSecond; // two passes after the drop

    QString codePage; // text code page of the service ("GBK")

    static ServiceProfile builtIn();
    // Applies the file's values over the built-in ones. On failure returns nothing and sets error.
    static std::optional<ServiceProfile> fromText(const QString &text, QString *error);
    static std::optional<ServiceProfile> fromFile(const QString &path, QString *error);
    // Every value, in the file format.
    QString toText() const;
    // The discovery host with its port, as requests address it.
    QString discoveryAddress() const;
    QString bannerAddress() const;
};
