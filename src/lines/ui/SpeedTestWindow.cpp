/*
 * Shows the lines of a single speed test and starts the test again from a button. The list is
 * rebuilt from the test object on each change it reports, so the window keeps no results of its
 * own. An event filter on the parent's top-level window lets this window hide, return and move
 * together with it.
 */
#include "lines/ui/SpeedTestWindow.h"

#include "lines/SingleSpeedTest.h"
#include "views/WindowLook.h"

#include <QEvent>

#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>

namespace {

constexpr int kItemHeight = 13;

// Every list line is 13 px high, whatever the font would ask for.
class FixedHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
    }
};

} // namespace

SpeedTestWindow::SpeedTestWindow(SingleSpeedTest &test, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_test(test)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("速度测试"));
    // The program's look, like every other window (the theme's style sheet and font).
    setFont(WindowLook::baseFont());
    setFixedSize(254, 205);

    m_ListBox1 = new QListWidget(this);
    m_ListBox1->setObjectName(QStringLiteral("ListBox1"));
    m_ListBox1->setGeometry(4, 3, 245, 161);
    // One measured line can stand for the rest, because the delegate set below gives each the same
    // height.
    m_ListBox1->setUniformItemSizes(true);
    m_ListBox1->setItemDelegate(new FixedHeightDelegate(m_ListBox1));

    m_Button1 = new QPushButton(QStringLiteral("重新测速"), this);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setGeometry(88, 172, 75, 25);

    connect(m_Button1, &QPushButton::clicked, &m_test, &SingleSpeedTest::run);
    connect(&m_test, &SingleSpeedTest::showWindow, this, &SpeedTestWindow::showBesideParent);
    connect(&m_test, &SingleSpeedTest::changed, this, &SpeedTestWindow::refresh);
    refresh();
    // It belongs to the main window: it goes to the tray with it and moves along with it.
    if (parent)
        parent->window()->installEventFilter(this);
}

bool SpeedTestWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only observes: the event goes on to the base class in each case. Without a parent
    // there is no owner and nothing matches.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (watched == owner) {
        if (event->type() == QEvent::Hide && isVisible()) {
            // Set only if this window was visible when the owner hid, so a window the user had
            // closed does not come back with the owner.
            m_hiddenWithOwner = true;
            hide();
        } else if (event->type() == QEvent::Show && m_hiddenWithOwner) {
            m_hiddenWithOwner = false;
            showBesideParent();
        } else if (event->type() == QEvent::Move && isVisible()) {
            // With the default offset, an owner frame at (100, 50) puts this window at (400, 70).
            move(owner->frameGeometry().topLeft() + m_offset);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SpeedTestWindow::showEvent(QShowEvent *event)
{
    // Both captions are asked for again at each show, replacing the texts the constructor set, so
    // they follow a language change made while the window was hidden.
    setWindowTitle(m_test.windowCaption());
    m_Button1->setText(m_test.Button1Caption());
    QWidget::showEvent(event);
}

void SpeedTestWindow::showBesideParent()
{
    if (QWidget *owner = parentWidget())
        move(owner->window()->frameGeometry().topLeft() + m_offset);
    show();
    raise();
}

void SpeedTestWindow::refresh()
{
    const QStringList &lines = m_test.ListBox1();
    m_ListBox1->clear();
    m_ListBox1->addItems(lines);
    if (!lines.isEmpty())
        m_ListBox1->scrollToBottom();
}
