#pragma once

#include <QObject>
#include <QTranslator>

class AppContext;

// Qt's own texts (the buttons of standard dialogs: OK, Yes, No, Cancel) in the interface
// language: Simplified Chinese in modes 0 and 1, Traditional in mode 3, Qt's English in mode 2.
// Follows every language the login window applies.
class QtTranslations : public QObject
{
    Q_OBJECT
public:
    explicit QtTranslations(AppContext &app, QObject *parent = nullptr);
    ~QtTranslations() override;

    // Qt's translation locale of a language mode; empty for English.
    static QString localeFor(int langmode);

private:
    void apply(int langmode);

    QTranslator m_translator;
    bool m_installed = false;
};
