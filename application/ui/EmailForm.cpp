/*
 * Shows the mail account from emailConfig() in a form and writes it back. Apply builds a new JSON
 * object from the fields, saves it and then sends a test mail; reset saves an empty object and
 * loads the fields again. A mouse press in a text field is turned into a request for the on-screen
 * keyboard. Closing the form deletes it, and the destructor clears the singleton pointer so that
 * the next use makes a new form.
 */
#include "ui/EmailForm.h"

#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/UiResources.h"
#include "ui_EmailForm.h"

#include "core/ConfigAccessors.h"
#include "core/MailCommand.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QRegularExpression>

EmailForm::EmailForm(QWidget* parent) : QWidget(parent), ui(new Ui::EmailForm)
{
    initUiResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // With no main window made yet, the signal stays unconnected and a press in a field opens no
    // keyboard.
    if (MainWindow* window = Singleton<MainWindow>::ifMade())
        connect(this, &EmailForm::showKeyBoard, window, &MainWindow::showKeyBoard);
    ui->lineEdit_passwd->setEchoMode(QLineEdit::Password);
    ui->lineEdit_emailFrom->installEventFilter(this);
    ui->lineEdit_passwd->installEventFilter(this);
    ui->lineEdit_host->installEventFilter(this);
    // A text edit gets its mouse presses through its viewport, so a filter on the widget itself
    // would miss them.
    ui->textEdit_emailCc->viewport()->installEventFilter(this);

    // The icon carries a picture for each checked state, so the switches change their look without
    // a click handler.
    QIcon switchIcon;
    switchIcon.addFile(QStringLiteral(":/icon/enable.png"), QSize(), QIcon::Normal, QIcon::On);
    switchIcon.addFile(QStringLiteral(":/icon/disable.png"), QSize(), QIcon::Normal, QIcon::Off);
    for (QPushButton* button : {ui->pushButton_1, ui->pushButton_2, ui->pushButton_3, ui->pushButton_4})
        button->setIcon(switchIcon);
    loadFields();
}

EmailForm::~EmailForm()
{
    delete ui;
    // existing() gives the stored pointer itself. It is cleared just when it points to this form;
    // left alone, it would dangle after close() has deleted the form.
    EmailForm*& self = Singleton<EmailForm>::existing();
    if (self == this)
        self = nullptr;
}

bool EmailForm::eventFilter(QObject* watched, QEvent* event)
{
    const bool field = qobject_cast<QLineEdit*>(watched) || watched == ui->textEdit_emailCc->viewport();
    if (field && event->type() == QEvent::MouseButtonPress) {
        emit showKeyBoard(0, 0);
        // Returning true ends the press here: the field does not see it and does not move its
        // cursor.
        return true;
    }
    return false;
}

void EmailForm::loadFields()
{
    // A missing key reads as empty text or as false, which is how the "{}" written by reset clears
    // the whole page.
    const QJsonObject account = emailConfig()->object();
    ui->lineEdit_emailFrom->setText(account.value(QStringLiteral("From")).toString());
    ui->lineEdit_passwd->setText(account.value(QStringLiteral("Password")).toString());
    ui->lineEdit_host->setText(account.value(QStringLiteral("Host")).toString());
    ui->textEdit_emailCc->setPlainText(account.value(QStringLiteral("Cc")).toString());
    ui->pushButton_1->setChecked(account.value(QStringLiteral("Ink")).toBool());
    ui->pushButton_2->setChecked(account.value(QStringLiteral("Maintain")).toBool());
    ui->pushButton_3->setChecked(account.value(QStringLiteral("PrintStop")).toBool());
    ui->pushButton_4->setChecked(account.value(QStringLiteral("Error")).toBool());
    ui->checkBox_ssl->setChecked(account.value(QStringLiteral("SslOnConnect")).toBool());
    ui->textEdit_emailCc->moveCursor(QTextCursor::End);
}

QString EmailForm::testMailReport(const MailOutcome& outcome)
{
    // The operator's own words first, with what to do next; the mail program's line after them as it said it (it
    // names the server's answer), but a file's folders are of no use on the printer's screen.
    static const QRegularExpression folders(QStringLiteral("(?:/[^\\s/]+)+/([^\\s/]+)"));
    QString text = tr("保存成功") + QLatin1Char('\n');
    text += outcome.sent ? tr("测试邮件已发出，请在收件邮箱中查收")
                         : tr("测试邮件未能发出：请检查邮件服务器、发件人、密码和SSL设置后再试");
    // Keeps the last part of a path: "/home/op/mail.log: denied" becomes "mail.log: denied". A
    // path of one part, such as "/tmp", does not match and stays.
    const QString detail = QString(outcome.output).replace(folders, QStringLiteral("\\1")).trimmed();
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    return text;
}

void EmailForm::on_pushButton_apply_clicked()
{
    // The keys must be spelled as in loadFields(), or a setting would be saved and not shown
    // again. The password field masks its display only, so text() gives the real password.
    const QJsonObject account{
        {QStringLiteral("Host"), ui->lineEdit_host->text()},
        {QStringLiteral("From"), ui->lineEdit_emailFrom->text()},
        {QStringLiteral("Password"), ui->lineEdit_passwd->text()},
        {QStringLiteral("SslOnConnect"), ui->checkBox_ssl->isChecked()},
        {QStringLiteral("Cc"), ui->textEdit_emailCc->toPlainText()},
        {QStringLiteral("Ink"), ui->pushButton_1->isChecked()},
        {QStringLiteral("Maintain"), ui->pushButton_2->isChecked()},
        {QStringLiteral("PrintStop"), ui->pushButton_3->isChecked()},
        {QStringLiteral("Error"), ui->pushButton_4->isChecked()},
    };
    const QString json = QString::fromUtf8(QJsonDocument(account).toJson(QJsonDocument::Indented));
    // A mail program reading an account that was not written would test the old settings: report the failure.
    if (!emailConfig()->syncFile(json)) {
        execMsg(tr("保存失败"), 3, PromptButton::kClose);
        return;
    }
    const MailOutcome outcome = sendEmailWithOutcome(QStringLiteral("TestEmail"), QStringLiteral("Test  email"));
    showMsg(testMailReport(outcome), outcome.sent ? 1 : 2, PromptButton::kClose);
}

void EmailForm::on_pushButton_reset_clicked()
{
    const bool written = emailConfig()->syncFile(QStringLiteral("{}"));
    // Loaded again whether or not the write succeeded, so the page shows what the configuration
    // object holds and not what the operator had typed.
    loadFields();
    if (written)
        showMsgTitled(QString(), tr("保存成功"), 1, PromptButton::kClose);
    else
        execMsg(tr("保存失败"), 3, PromptButton::kClose);
}

void EmailForm::on_pushButton_visible_clicked()
{
    // The password stays masked: the flag is the only thing the button changes.
    passwordVisible_ = !passwordVisible_;
}

void EmailForm::on_pushButton_back_clicked()
{
    close();
}
