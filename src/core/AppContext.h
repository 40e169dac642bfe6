#pragma once

#include "core/Session.h"

#include <QObject>
#include <QString>

class MessagePresenter;
struct Platform;
struct ServiceProfile;

// What every engine object of one run shares: the session values, the application title, the
// service profile, the platform and the message seam. The line list lives in the catalogue.
class AppContext : public QObject
{
    Q_OBJECT
public:
    AppContext(const ServiceProfile &profile, Platform &platform, MessagePresenter &messages,
               QObject *parent = nullptr);

    // The title before any language is applied (no blank before "v").
    static const QString designTitle;

    const ServiceProfile &profile() const { return m_profile; }
    Platform &platform() const { return m_platform; }
    MessagePresenter &messages() const { return m_messages; }

    Session session;

    QString title() const { return m_title; }
    // The text of the rule for the current langmode.
    QString text(const QString &english, const QString &simplified) const;

    // Applies the language of a language-combo item: 1 English, 2 Traditional, anything else
    // Simplified. Sets langmode and the title, then tells every window that re-captions.
    void applyLanguage(int item);

    // Message boxes with the application title as caption.
    void inform(const QString &english, const QString &simplified) const;
    void warn(const QString &english, const QString &simplified) const;

Q_SIGNALS:
    void languageApplied(int langmode);

private:
    const ServiceProfile &m_profile;
    Platform &m_platform;
    MessagePresenter &m_messages;
    QString m_title = designTitle;
};
