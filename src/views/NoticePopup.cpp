/*
 * Keeps one hidden child panel in the anchor window; showNotice() fills it, places it at the
 * bottom right and raises it, and the timer or a click hides it.
 */
#include "views/NoticePopup.h"

#include "views/WindowLook.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

NoticePopup::NoticePopup(QWidget *anchor)
    : QFrame(anchor)
    , m_anchor(anchor)
    , m_title(new QLabel(this))
    , m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("notice"));
    setFrameShape(QFrame::StyledPanel);
    m_title->setFont(WindowLook::boldFont(m_title->font()));
    m_text->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void NoticePopup::showNotice(const QString &title, const QString &text, int ms)
{
    m_title->setText(title);
    m_text->setText(text);
    const int width = 300;
    setFixedWidth(width);
    // The height must be settled before move() below reads it.
    adjustSize();
    // In an 800 x 600 anchor a panel 60 high lands at (492, 496).
    move(m_anchor->width() - width - 8, m_anchor->height() - height() - 44);
    raise();
    show();
    // Starting again restarts a running timer, so a replacing notice gets its full time.
    m_timer.start(ms);
}

void NoticePopup::mousePressEvent(QMouseEvent *)
{
    hide();
}
