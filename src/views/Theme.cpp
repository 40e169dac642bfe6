#include "views/Theme.h"

#include <QApplication>
#include <QFile>

void applyTheme(QApplication &app)
{
    QFile sheet(QStringLiteral(":/kelvo/theme.qss"));
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
