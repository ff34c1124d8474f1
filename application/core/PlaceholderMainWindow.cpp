/*
 * Gives a childless main window its fixed size, blank title and white background at construction.
 */
#include "core/PlaceholderMainWindow.h"

PlaceholderMainWindow::PlaceholderMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString());
    setFixedSize(600, 1024);
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
}
