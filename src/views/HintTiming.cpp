#include "views/HintTiming.h"

#include "core/Intervals.h"

#include <QApplication>
#include <QHelpEvent>
#include <QProxyStyle>
#include <QToolTip>
#include <QWidget>

namespace {

HintTiming *theTiming = nullptr;

// The application's style with the hint delays of the timing; everything else as it was.
class HintStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return Intervals::hintPause;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return Intervals::scaled(Intervals::hintShortPause);
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void HintTiming::install(QApplication &app)
{
    if (theTiming)
        return;
    // The desktop's default style under the proxy, as before (a style sheet goes on working on top
    // of it).
    QApplication::setStyle(new HintStyle());
    theTiming = new HintTiming(&app);
    app.installEventFilter(theTiming);
}

HintTiming *HintTiming::installed()
{
    return theTiming;
}

HintTiming::HintTiming(QObject *parent)
    : QObject(parent)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, [this] {
        if (m_nextWidget && m_nextWidget->underMouse())
            show(m_nextWidget, m_nextPos);
    });
}

bool HintTiming::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->toolTip().isEmpty())
        return false; // the widget's own handling (item views, tab bars)
    const QPoint at = static_cast<QHelpEvent *>(event)->globalPos();
    if (QToolTip::isVisible() && QToolTip::text() != widget->toolTip()) {
        // Another control's tip is up: this one follows after the short pause.
        m_nextWidget = widget;
        m_nextPos = at;
        m_next.start(Intervals::scaled(Intervals::hintShortPause));
        return true;
    }
    show(widget, at);
    return true;
}

void HintTiming::show(QWidget *widget, const QPoint &globalPos)
{
    QToolTip::showText(globalPos, widget->toolTip(), widget, {}, Intervals::scaled(Intervals::hintHidePause));
}
