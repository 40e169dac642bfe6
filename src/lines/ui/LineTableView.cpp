#include "lines/ui/LineTableView.h"

#include "lines/LineTableModel.h"
#include "views/WindowLook.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Paints a cell as the table of the original did: the band (or highlight) colour across the
// cell, a thin horizontal grid line, and the focused row's text bold and blue.
class LineCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), 20};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        const QVariant rgb = index.data(LineTableModel::BackgroundRgbRole);
        if (rgb.isValid())
            painter->fillRect(option.rect, QColor::fromRgb(QRgb(rgb.toUInt())));
        painter->setPen(QColor(0xdc, 0xe6, 0xf0));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const bool emphasis = index.data(LineTableModel::EmphasisRole).toBool();
        painter->setFont(emphasis ? boldOf(option.font) : option.font);
        painter->setPen(emphasis ? QColor(Qt::blue) : option.palette.color(QPalette::Text));
        const QRect text = option.rect.adjusted(5, 0, -3, 0);
        const QString shown = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter->restore();
    }

private:
    // Worked out once per font of the view, not for every cell.
    const QFont &boldOf(const QFont &font) const
    {
        if (font != m_boldOf) {
            m_boldOf = font;
            m_bold = WindowLook::boldFont(font);
        }
        return m_bold;
    }

    mutable QFont m_boldOf;
    mutable QFont m_bold;
};

} // namespace

LineTableView::LineTableView(LineTableModel &model, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("vt1"));
    setModel(&model);
    setItemDelegate(new LineCellDelegate(this));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    QHeaderView *h = header();
    h->setFixedHeight(22);
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    h->setMinimumSectionSize(30);
    h->setDefaultSectionSize(60);
    h->setStretchLastSection(true);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->resizeSection(LineTableModel::NameColumn, 155);
    h->resizeSection(LineTableModel::DelayColumn, 75);
    h->resizeSection(LineTableModel::OnlineRateColumn, 70);
    syncSortIndicator();
    // Double-clicking a divider fits the column to its contents.
    connect(h, &QHeaderView::sectionHandleDoubleClicked, this, [this](int column) { resizeColumnToContents(column); });
    connect(h, &QHeaderView::sectionClicked, this, [this](int column) { m_model.headerClick(column); });
    // The header's arrow shows the model's sort state, whoever set it (a click, the batch test).
    connect(&model, &LineTableModel::sortStateChanged, this, &LineTableView::syncSortIndicator);
    connect(this, &QTreeView::clicked, this, [this](const QModelIndex &i) { Q_EMIT rowClicked(i.row()); });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex &i) { Q_EMIT rowClicked(i.row()); });
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { Q_EMIT menuRequested(viewport()->mapToGlobal(p)); });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_model.setFocusedRow(-1); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] {
        // The model keeps its focused row across a sort; the view follows it.
        const int focused = m_model.focusedRow();
        if (focused >= 0 && currentIndex().row() != focused)
            setCurrentIndex(m_model.index(focused, 0));
    });
}

void LineTableView::syncSortIndicator()
{
    header()->setSortIndicator(m_model.sortColumn(), m_model.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void LineTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT enterPressed();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void LineTableView::mousePressEvent(QMouseEvent *event)
{
    // A right click opens the menu on the current line; it does not move the focused row.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void LineTableView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    m_model.setFocusedRow(current.isValid() ? current.row() : -1);
}
