#pragma once
// The settings menu: network and mail settings as sub-pages, and the language of the operator screens. The
// language is the translation file present as "lan.qm" in the working folder, loaded at start-up, so a choice
// takes effect after a restart, which the page offers at once; the file is put in place only once the operator
// agrees, and never while a job holds the printer.

#include "ui/IMsgForm.h"

#include <QWidget>

namespace Ui {
class SetupForm;
}

class SetupForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    explicit SetupForm(QWidget* parent = nullptr);
    ~SetupForm() override;

    // Puts "translations/<code>.qm" in place as "lan.qm" (none for "ch", the language of the texts themselves).
    // "lan.qm" is removed first; the new one is written whole or not at all. False when the file could not be read
    // or written.
    static bool installLanguage(const QString& code);

public slots:
    void on_pushButton_Net_clicked();
    void on_pushButton_Email_clicked();
    void on_pushButton_Language_clicked();
    void switchLanguage();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Tells the operator that the language waits for the job (the question is asked again after the answer, since a
    // client may start one meanwhile).
    bool refusedDuringJob();

    Ui::SetupForm* ui;
};
