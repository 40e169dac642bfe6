#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;
class SingleSpeedTest;

// `TForm1`: the small window of the single speed test. It lists one line per echo request of the
// current series (`ListBox1`) and runs the series again from `Button1`. Created hidden; the test
// shows it (not modal) when a series starts, 20 px below and 300 px right of the parent window's
// top-left corner when it has one, and stays there while the main window moves; it hides and comes
// back with the main window. Closing only hides it.
class SpeedTestWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SpeedTestWindow(SingleSpeedTest &test, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showBesideParent();
    void refresh();

    SingleSpeedTest &m_test;
    QListWidget *m_ListBox1;
    QPushButton *m_Button1;
    QPoint m_offset{300, 20}; // from the main window's top-left corner
    bool m_hiddenWithOwner = false;
};
