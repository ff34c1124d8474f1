#include "ui/ListTableView.h"

#include <QHeaderView>
#include <QTableView>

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
    view->verticalHeader()->hide();
    view->setIconSize(QSize(75, 75));
    view->verticalHeader()->setDefaultSectionSize(rowHeight);
}
