/*
 * Holds the language state of a run. The langmode in the session decides which text is picked,
 * both for the title and for the message boxes that carry it as caption.
 */
#include "core/AppContext.h"

#include "core/MessagePresenter.h"
#include "core/TextChoice.h"
#include "core/Version.h"

const QString AppContext::designTitle = Version::designTitle;

AppContext::AppContext(const ServiceProfile &profile, Platform &platform, MessagePresenter &messages, QObject *parent)
    : QObject(parent)
    , m_profile(profile)
    , m_platform(platform)
    , m_messages(messages)
{
}

QString AppContext::text(const QString &english, const QString &simplified) const
{
    return textFor(session.langmode, english, simplified);
}

void AppContext::applyLanguage(int item)
{
    // Item 1 gives langmode 2, item 2 gives 3, and anything else, such as 0 or -1, gives 1.
    session.langmode = item == 1 ? 2 : item == 2 ? 3 : 1;
    // Needs the new langmode, and comes before the signal so that receivers read the new title.
    m_title = text(Version::englishName, Version::chineseName);
    Q_EMIT languageApplied(session.langmode);
}

void AppContext::inform(const QString &english, const QString &simplified) const
{
    m_messages.show({Message::Kind::Information, m_title, text(english, simplified)});
}

void AppContext::warn(const QString &english, const QString &simplified) const
{
    m_messages.show({Message::Kind::Warning, m_title, text(english, simplified)});
}
