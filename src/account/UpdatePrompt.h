#pragma once

#include "core/CaptionTable.h"

#include <QObject>

class AppContext;

// The update prompt `TForm6`: tells of a newer client and offers its download page. The choice
// is handed back in `updatechoice` ("2": download).
class UpdatePrompt : public QObject
{
    Q_OBJECT
public:
    explicit UpdatePrompt(AppContext &app, QObject *parent = nullptr);

    // Captions for the current language, chosen each time the window is shown.
    Captions captions() const;

    void download(); // sButton1
    void later();    // sButton2 (also the close box)

Q_SIGNALS:
    void closeRequested();

private:
    AppContext &m_app;
};
