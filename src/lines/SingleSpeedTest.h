#pragma once

#include <QObject>
#include <QStringList>

class LineCatalogue;
class MessagePresenter;
class Pinger;

// The single speed test (`cesu`, the line menu's "单个测速" and the retry button of the speed test
// window `TForm1`): seven echo requests to the selected line's server address, one after the
// other, each listed in `ListBox1`. The window keeps handling its events while a request waits.
class SingleSpeedTest : public QObject
{
    Q_OBJECT
public:
    SingleSpeedTest(const LineCatalogue &catalogue, Pinger *pinger, MessagePresenter &messages,
                    QObject *parent = nullptr);

    void setLangmode(int langmode) { m_langmode = langmode; }
    void setApplicationTitle(const QString &title) { m_title = title; }

    // Observable state of the speed test window and of `cesu`.
    const QStringList &ListBox1() const { return m_lines; }
    QString windowCaption() const;
    QString Button1Caption() const;
    bool cesuEnabled() const { return m_cesuEnabled; }
    bool running() const { return m_running; }

    // `cesu`, `N17` and `Button1`: run a series.
    void run();

    // The list line for a round trip of t ms (or "Request timed out.").
    static QString replyLine(const QString &lineName, int milliseconds);

Q_SIGNALS:
    void focusLineCombo();
    // The window should show itself (not modal) next to the main window.
    void showWindow();
    void changed();

private:
    const LineCatalogue &m_catalogue;
    Pinger *m_pinger;
    MessagePresenter &m_messages;
    int m_langmode = 0;
    QString m_title;
    QStringList m_lines;
    bool m_cesuEnabled = true;
    bool m_running = false;
};
