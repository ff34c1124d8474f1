#pragma once
// The mail notification settings: the sending account and its server, the copy recipients, SSL from the start,
// and four switches choosing which notifications go out. The page edits config/email.json (also the mail
// program's account file, kept owner-only) and sends a test mail when new settings are applied. The password is
// only ever shown masked. Deleted when closed; the next use reads the file again.

#include "ui/IMsgForm.h"
#include "core/MailCommand.h"

#include <QWidget>

namespace Ui {
class EmailForm;
}

class EmailForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    explicit EmailForm(QWidget* parent = nullptr);
    ~EmailForm() override;

    bool passwordVisibleFlag() const { return passwordVisible_; }
    // What the test mail's message says: saved, whether the mail went out and what to check when it did not, and
    // the mail program's own line without folder names.
    static QString testMailReport(const MailOutcome& outcome);

signals:
    void showKeyBoard(int x, int y);

public slots:
    void on_pushButton_back_clicked();
    void on_pushButton_reset_clicked();
    void on_pushButton_apply_clicked();
    void on_pushButton_visible_clicked();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadFields();

    Ui::EmailForm* ui;
    bool passwordVisible_ = false;
};
