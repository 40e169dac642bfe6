#pragma once

#include <QObject>
#include <QTranslator>

class AppContext;

// Qt's own texts (the buttons of standard dialogs: OK, Yes, No, Cancel) in the interface
// language: Simplified Chinese in modes 0 and 1, Traditional in mode 3, Qt's English in mode 2.
// Follows every language the login window applies.
//
// Deferred, nothing is read until load(), or until a standard dialog button or a context menu is
// about to show before that: the desktop's start calls load() once the login window has painted.
class QtTranslations : public QObject
{
    Q_OBJECT
public:
    enum class Start { Now, Deferred };
    explicit QtTranslations(AppContext &app, Start start = Start::Now, QObject *parent = nullptr);
    ~QtTranslations() override;

    // Qt's translation locale of a language mode; empty for English.
    static QString localeFor(int langmode);

    // Loads the texts of the current language now, when deferred.
    void load();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(int langmode);
    void install(int langmode);

    QTranslator m_translator;
    bool m_installed = false;
    bool m_deferred = false;
    int m_langmode = 0;
};
