// The start-up benchmark's baseline: the least a Qt Widgets program does to show one dialog (of
// the login window's size). Its first paint is noted the way the login window notes its own.

#include <QApplication>
#include <QDialog>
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
    dialog.show();
    return app.exec();
}
