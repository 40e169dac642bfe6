#include "views/Theme.h"

#include <QApplication>
#include <QFile>

void applyTheme(QApplication &app)
{
    // The style sheet lives in this static library; its resources must be registered by hand.
    Q_INIT_RESOURCE(resources);
    QFile sheet(QStringLiteral(":/kelvo/theme.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
