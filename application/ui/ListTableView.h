#pragma once
// The look of the pages' file lists: a table of picture rows without grid, headers, scroll bars or editing, touched
// whole rows at a time.

#include <QStyledItemDelegate>

class QAbstractItemView;
class QTableView;

void setUpListTableView(QTableView* view, int pointSize, int rowHeight);

// A column whose cells are buttons for the finger (the details "i", the tick): the cell's picture alone, centred
// and shrunk to the part of the cell the view shows, so the last column is never cut at the table's edge. The
// cell's text stays in the model for the page's own use.
class IconCellDelegate : public QStyledItemDelegate {
public:
    explicit IconCellDelegate(QAbstractItemView* view);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QAbstractItemView* view_;
};
