/*
 * Applies the compiled-in style sheet and can decode the theme's image ahead of use; both
 * functions register the resources before reading them.
 */
#include "views/Theme.h"

#include "views/ViewResources.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

void applyTheme(QApplication &app)
{
    registerViewResources();
    QFile sheet(QStringLiteral(":/kelvo/theme.qss"));
    // Without the sheet the application keeps its unstyled look.
    if (sheet.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

void warmUpThemeImages()
{
    registerViewResources();
    QImage image;
    // The one image theme.qss names: the drop-down lists' arrow.
    QImageReader(QStringLiteral(":/kelvo/arrow-down.png")).read(&image);
}
