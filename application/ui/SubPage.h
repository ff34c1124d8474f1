#pragma once
// Shows a sub-page over the page that opens it: in the main window's content area, or as a window of its own when
// there is no main window (a page tried out alone).

class QWidget;

void showSubPage(QWidget* page);
