#pragma once
// What the machine and its software are: printer model, application version and build time, the processor
// identifier as the device serial number, the wired adapter's MAC address, the board library's version and the
// slicer's. Worked out once when the page is built; the page is deleted when closed and built anew next time.

#include <QString>
#include <QWidget>

namespace Ui {
class MachineForm;
}

class MachineForm : public QWidget {
    Q_OBJECT

public:
    explicit MachineForm(QWidget* parent = nullptr);
    ~MachineForm() override;

    // The label text of the slicer's "-V" output: everything after its first colon when at least two characters
    // follow it; nothing (the label keeps its text) otherwise.
    static QString slicerVersionText(const QString& output);

public slots:
    void on_pushButton_back_clicked();

private:
    Ui::MachineForm* ui;
};
