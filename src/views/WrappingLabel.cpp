#include "views/WrappingLabel.h"

#include <QEvent>
#include <QResizeEvent>

WrappingLabel::WrappingLabel(QWidget *parent)
    : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void WrappingLabel::setWholeText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    followText();
}

int WrappingLabel::neededHeight() const
{
    // One line at least, also without text; before the layout has given it a width, one line per
    // line of the text.
    const int margins = contentsMargins().top() + contentsMargins().bottom();
    const int oneLine = fontMetrics().lineSpacing() + margins;
    if (width() <= 0 || !isVisible())
        return int(text().count(QLatin1Char('\n')) + 1) * fontMetrics().lineSpacing() + margins;
    return qMax(oneLine, heightForWidth(width()));
}

QSize WrappingLabel::sizeHint() const
{
    return {QLabel::minimumSizeHint().width(), neededHeight()};
}

QSize WrappingLabel::minimumSizeHint() const
{
    return sizeHint();
}

void WrappingLabel::followText()
{
    const int height = neededHeight();
    if (height == m_askedHeight)
        return;
    m_askedHeight = height;
    setFixedHeight(height);
    updateGeometry();
}

void WrappingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // A new width may need another number of lines.
    if (event->size().width() != event->oldSize().width())
        followText();
}

void WrappingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        followText();
}
