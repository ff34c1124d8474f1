// The yardstick of the start-up bench: the least a Qt program does to show a 600x1024 window, printing the same
// mark the printer application prints when its main window is first shown.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.resize(600, 1024);
    window.show();
    QTimer::singleShot(0, [] {
        std::fputs("main window shown\n", stdout);
        std::fflush(stdout);
    });
    return application.exec();
}
