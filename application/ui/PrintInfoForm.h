#pragma once
// The details of one queued model (picture and print parameters from the model file itself), with a button that
// starts printing that model at once. Deleted when closed; the next use builds it again. The picture is decoded off
// the screen's thread and put in when it is ready.

#include "ui/ModelPictureLoader.h"

#include <QString>
#include <QWidget>

namespace Ui {
class PrintInfoForm;
}

class PrintInfoForm : public QWidget {
    Q_OBJECT

public:
    explicit PrintInfoForm(QWidget* parent = nullptr);
    ~PrintInfoForm() override;

    void showModelInfo(QString name);
    // "hh:mm" of a print time in seconds.
    static QString printTimeText(double seconds);
    ModelPictureLoader& pictures() { return pictures_; }

public slots:
    void on_pushButton_printImage_clicked();
    void on_pushButton_back_clicked();

private:
    Ui::PrintInfoForm* ui;
    QString currentModelName;
    ModelPictureLoader pictures_;
};
