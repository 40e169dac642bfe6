/*
 * Keeps one translator installed to match the session's language mode. The constructor and each
 * languageApplied signal go through apply(), which notes the mode and calls install() unless
 * loading is still deferred. The first load(), called directly or from the event filter, ends the
 * deferral for good; from then on language changes take effect at once.
 */
#include "views/QtTranslations.h"

#include "core/AppContext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcQtTexts, "kelvo.views.translations", QtWarningMsg)
}

QtTranslations::QtTranslations(AppContext &app, Start start, QObject *parent)
    : QObject(parent)
    , m_deferred(start == Start::Deferred)
{
    // Installed on the application object, the filter sees the events of all its widgets.
    if (m_deferred)
        QCoreApplication::instance()->installEventFilter(this);
    apply(app.session.langmode);
    connect(&app, &AppContext::languageApplied, this, &QtTranslations::apply);
}

void QtTranslations::load()
{
    if (!m_deferred)
        return;
    // Cleared before install(), whose language change events could otherwise lead back into load()
    // through the filter.
    m_deferred = false;
    QCoreApplication::instance()->removeEventFilter(this);
    install(m_langmode);
}

bool QtTranslations::eventFilter(QObject *watched, QEvent *event)
{
    // Before a standard button is laid out or a context menu is made, its texts are there: the
    // widgets already shown take the language change that installing them sends.
    if (m_deferred && ((event->type() == QEvent::Polish &&
                        (watched->inherits("QDialogButtonBox") || watched->inherits("QMessageBox"))) ||
                       event->type() == QEvent::ContextMenu))
        load();
    // The event is only a cue and goes on to its receiver.
    return false;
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
    m_langmode = langmode;
    if (!m_deferred)
        install(langmode);
}

void QtTranslations::install(int langmode)
{
    // The old texts go first, so changing from mode 3 to mode 2 leaves Qt's built-in English.
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
        m_installed = false;
    }
    const QString locale = localeFor(langmode);
    if (locale.isEmpty())
        return;
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // A missing file is no failure: Qt's English stays and m_installed remains false.
    if (!m_translator.load(QStringLiteral("qtbase_") + locale, dir)) {
        qCDebug(lcQtTexts) << "no Qt translation for" << locale << "in" << dir;
        return;
    }
    m_installed = QCoreApplication::installTranslator(&m_translator);
}
