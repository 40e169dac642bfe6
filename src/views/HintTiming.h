#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

class QApplication;
class QWidget;

// The hint timing of the application, set when the main window is created: a tool tip shows at
// once, stays 10 seconds, and when the pointer moves on to another control while one is up, that
// control's tip follows 100 ms later.
class HintTiming : public QObject
{
    Q_OBJECT
public:
    // Installs the timing on the application (once; later calls do nothing).
    static void install(QApplication &app);
    // The installed timing, or null.
    static HintTiming *installed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit HintTiming(QObject *parent);
    void show(QWidget *widget, const QPoint &globalPos);

    QTimer m_next;
    QPointer<QWidget> m_nextWidget;
    QPoint m_nextPos;
};
