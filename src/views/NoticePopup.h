#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;

// Where the desktop has no system tray, a balloon becomes this notice: a small panel in the
// corner of the window that closes by itself after the balloon's time or on a click.
class NoticePopup : public QFrame
{
    Q_OBJECT
public:
    explicit NoticePopup(QWidget *anchor);
    void showNotice(const QString &title, const QString &text, int ms);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *m_anchor;
    QLabel *m_title;
    QLabel *m_text;
    QTimer m_timer;
};
