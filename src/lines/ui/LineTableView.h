#pragma once

#include <QTreeView>

class LineTableModel;

// The line table `vt1`: rows 20 px high, the delay bands and the focused row's look from the
// model, sorting only through the model's header click. Enter asks for a connect; a right click
// opens the menu without moving the focused row.
class LineTableView : public QTreeView
{
    Q_OBJECT
public:
    LineTableView(LineTableModel &model, QWidget *parent = nullptr);

Q_SIGNALS:
    void enterPressed();
    // A click or double-click on a row (-1: no focused row).
    void rowClicked(int row);
    void menuRequested(const QPoint &globalPos);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void syncSortIndicator();

    LineTableModel &m_model;
};
