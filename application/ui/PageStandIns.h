#pragma once
// The pages the operator can reach but that are not built yet: each is a process-wide object with its object name
// and its place in the content area (600 x 770), showing its name.

#include "ui/IMsgForm.h"

#include <QWidget>

class StandInPage : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    StandInPage(const char* objectName, const QString& caption);
};

// h21b's pages (diagnostics, network settings, mail settings): remove a class here when its page is built.
class DebugForm : public StandInPage {
    Q_OBJECT
public:
    DebugForm();
};

class NetForm : public StandInPage {
    Q_OBJECT
public:
    NetForm();
};

class EmailForm : public StandInPage {
    Q_OBJECT
public:
    EmailForm();
};
