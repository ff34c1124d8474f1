#pragma once
// The application's window until the operator pages arrive: the 600 by 1024 main window, empty. Closing it ends the
// event loop and with it the run.

#include <QMainWindow>

class PlaceholderMainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit PlaceholderMainWindow(QWidget* parent = nullptr);
};
