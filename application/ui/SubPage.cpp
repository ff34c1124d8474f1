/*
 * Hands a page to the main window, or shows it directly without one.
 */
#include "ui/SubPage.h"

#include "ui/MainWindow.h"

#include "core/Singleton.h"

void showSubPage(QWidget* page)
{
    if (MainWindow* window = Singleton<MainWindow>::ifMade())
        window->showPage(page);
    else
        page->show();
}
