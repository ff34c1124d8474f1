#pragma once
// The pages the main window places, as far as they are built: each is a process-wide object with its object name
// and its place in the content area (600 x 770). Pages not built yet show their name; the USB-disk pages take the
// drive-letter signal and remember the last letter.

#include "ui/IMsgForm.h"

#include <QWidget>

#include <cstdint>

class StandInPage : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    StandInPage(const char* objectName, const QString& caption);
};

class MaterialForm : public StandInPage {
    Q_OBJECT
public:
    MaterialForm();
};

class SetupForm : public StandInPage {
    Q_OBJECT
public:
    SetupForm();
};

class MaintainForm : public StandInPage {
    Q_OBJECT
public:
    MaintainForm();
    // The maintenance plan's check timer; nothing to check until the page is built.
    void startCheckTimer() {}
};

// A page that follows USB disks: the last letter reported (255 after a removal, 0 before any).
class UsbFollowingPage : public StandInPage {
    Q_OBJECT
public:
    using StandInPage::StandInPage;
    std::uint8_t lastDrive() const { return lastDrive_; }

public slots:
    void uDiskChange(std::uint8_t drive) { lastDrive_ = drive; }

private:
    std::uint8_t lastDrive_ = 0;
};


class ToolForm : public UsbFollowingPage {
    Q_OBJECT
public:
    ToolForm();
};

