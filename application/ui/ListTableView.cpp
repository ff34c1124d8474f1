/*
 * Gives a table view the fixed look of a picture list, and supplies a delegate that draws a cell
 * as its icon alone.
 */
#include "ui/ListTableView.h"

#include <QHeaderView>
#include <QTableView>
#include <QAbstractItemView>

void setUpListTableView(QTableView* view, int pointSize, int rowHeight)
{
    QFont font = view->font();
    font.setPointSize(pointSize);
    view->setFont(font);
    view->setFocusPolicy(Qt::NoFocus);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAutoScroll(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    view->setWordWrap(true);
    view->setCornerButtonEnabled(false);
    view->horizontalHeader()->hide();
    // The header's minimum section size follows the font and would widen the lists' narrow spacer columns,
    // pushing the last column out of the table.
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->hide();
    // An upper bound for the pictures; IconCellDelegate shrinks them further where a cell is
    // smaller.
    view->setIconSize(QSize(75, 75));
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
}

IconCellDelegate::IconCellDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), view_(view)
{
}

void IconCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    constexpr int kMargin = 3;
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
    // Clearing the flag as well as the text keeps the style from reserving room for a caption, so
    // the picture can sit in the centre.
    option->features &= ~QStyleOptionViewItem::HasDisplay;
    option->rect = option->rect.intersected(view_->viewport()->rect());
    // A visible part of 60 by 50 leaves 50 - 6 = 44, so a 75 by 75 picture becomes 44 by 44. qMax
    // stops the side going negative when hardly any of the cell is visible.
    const int side = qMax(0, qMin(option->rect.width(), option->rect.height()) - 2 * kMargin);
    option->decorationSize = option->decorationSize.boundedTo(QSize(side, side));
    option->decorationAlignment = Qt::AlignCenter;
}
