#include "views/QtTranslations.h"

#include "core/AppContext.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcQtTexts, "kelvo.views.translations", QtWarningMsg)
}

QtTranslations::QtTranslations(AppContext &app, QObject *parent)
    : QObject(parent)
{
    apply(app.session.langmode);
    connect(&app, &AppContext::languageApplied, this, &QtTranslations::apply);
}

QtTranslations::~QtTranslations()
{
    if (m_installed)
        QCoreApplication::removeTranslator(&m_translator);
}

QString QtTranslations::localeFor(int langmode)
{
    switch (langmode) {
    case 2:
        return {};
    case 3:
        return QStringLiteral("zh_TW");
    default:
        return QStringLiteral("zh_CN");
    }
}

void QtTranslations::apply(int langmode)
{
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    const QString locale = localeFor(langmode);
    if (locale.isEmpty())
        return;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!m_translator.load(QStringLiteral("qtbase_") + locale, dir)) {
        qCDebug(lcQtTexts) << "no Qt translation for" << locale << "in" << dir;
        return;
    }
    m_installed = QCoreApplication::installTranslator(&m_translator);
}
