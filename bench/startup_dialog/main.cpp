// The start-up benchmark's baseline: the least a Qt Widgets program does to show one dialog (of
// the login window's size). By default the dialog holds one line of Chinese text in the font the
// client asks for, since any window that shows text first pays for the font set-up and the CJK
// face; --empty shows the dialog with nothing in it. Its first paint is noted the way the login
// window notes its own.

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcStartup, "kelvo.startup", QtWarningMsg)

class Dialog : public QDialog
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QDialog::paintEvent(event);
        if (m_painted)
            return;
        m_painted = true;
        // Queued behind this paint, which ends with the frame handed to the window system.
        QTimer::singleShot(0, this, [] { qCDebug(lcStartup, "dialog painted"); });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Dialog dialog;
    dialog.resize(349, 330);
    if (!app.arguments().contains(QStringLiteral("--empty"))) {
        // The client's own font choice (the same families and size).
        QFont font;
        font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                          QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif")});
        font.setPixelSize(12);
        auto *label = new QLabel(QString::fromUtf8("请输入用户名和密码"), &dialog);
        label->setFont(font);
        label->setGeometry(14, 26, 300, 24);
    }
    dialog.show();
    return app.exec();
}
