#pragma once
// The look of the pages' file lists: a table of picture rows without grid, headers, scroll bars or editing, touched
// whole rows at a time.

class QTableView;

void setUpListTableView(QTableView* view, int pointSize, int rowHeight);
