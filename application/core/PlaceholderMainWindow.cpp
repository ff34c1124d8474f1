#include "core/PlaceholderMainWindow.h"

#include "core/LogLine.h"

#include <QCloseEvent>

PlaceholderMainWindow::PlaceholderMainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QString());
    setFixedSize(600, 1024);
    setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
}

void PlaceholderMainWindow::closeEvent(QCloseEvent* event)
{
    MLOG(QStringLiteral("exec  close"));
    event->accept();
}
