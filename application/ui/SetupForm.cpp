/*
 * Opens the network and mail pages and changes the screen language. The buttons inside the
 * language frame share the slot switchLanguage, which takes the code from the pressed button's
 * object name, asks the operator, lets installLanguage replace lan.qm and then restarts the
 * computer. The frame is hidden whenever the page is shown or hidden, so it waits for a press of
 * the language button.
 */
#include "ui/SetupForm.h"
#include "ui_SetupForm.h"

#include "ui/UiResources.h"

#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/EmailForm.h"
#include "ui/NetForm.h"
#include "ui/SubPage.h"

#include "boards/PrintStatus.h"
#include "core/LogLine.h"
#include "core/Singleton.h"
#include "linux/AtomicFileWriter.h"
#include "linux/SystemCommands.h"

#include <QFile>
#include <QPushButton>

namespace {

constexpr char kLanguageFile[] = "lan.qm";

} // namespace

SetupForm::SetupForm(QWidget* parent) : QWidget(parent), ui(new Ui::SetupForm)
{
    initUiResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("SetupForm"));
    for (QPushButton* button : ui->frame_Lanage->findChildren<QPushButton*>())
        connect(button, &QPushButton::clicked, this, &SetupForm::switchLanguage);
}

SetupForm::~SetupForm()
{
    delete ui;
}

void SetupForm::on_pushButton_Net_clicked()
{
    showSubPage(Singleton<NetForm>::instance());
}

void SetupForm::on_pushButton_Email_clicked()
{
    showSubPage(Singleton<EmailForm>::instance());
}

void SetupForm::on_pushButton_Language_clicked()
{
    ui->frame_Lanage->show();
}

void SetupForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ui->frame_Lanage->hide();
    // Raised above its sibling widgets, so that they do not cover it once the language button
    // shows it.
    ui->frame_Lanage->raise();
}

void SetupForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ui->frame_Lanage->hide();
}

bool SetupForm::installLanguage(const QString& code)
{
    // For "ch" the removal is the whole job. For another code a later failure leaves no lan.qm, so
    // the next start uses the language of the texts themselves.
    QFile::remove(QString::fromLatin1(kLanguageFile));
    if (code == QLatin1String("ch"))
        return true;
    QFile translation(QStringLiteral("translations/%1.qm").arg(code));
    if (!translation.open(QIODevice::ReadOnly)) {
        MLOG(QStringLiteral("open file error: %1 <<%2>>").arg(translation.errorString(), translation.fileName()));
        return false;
    }
    const QByteArray bytes = translation.readAll();
    // readAll returns the bytes it got even when reading broke off, so the error state is asked
    // before they are written.
    if (translation.error() != QFileDevice::NoError)
        return false;
    return merrow::writeFileAtomically(kLanguageFile, bytes.constData(), static_cast<std::size_t>(bytes.size())).ok();
}

void SetupForm::switchLanguage()
{
    // sender() is null when the slot is called directly and not by a signal.
    QObject* button = sender();
    if (!button) {
        qWarning() << (merrowLogPrefix("switchLanguage", 59) + QStringLiteral(" QObject::sender"));
        return;
    }
    // A button named pushButton_ch gives the code "ch".
    const QString code = button->objectName().remove(QStringLiteral("pushButton_"));
    MLOG(code);
    // The restart would end a job under the machine, so nothing is asked while one holds the printer; and nothing
    // changes before the operator's Yes, since a No must leave the next start in the language it had.
    if (refusedDuringJob() || !execMsgTitled(QString(), tr("即将重启?"), 1, PromptButton::kYesNo) || refusedDuringJob())
        return;
    if (!installLanguage(code)) {
        execMsgTitled(QString(), tr("资源文件拷贝失败"), 3, PromptButton::kClose);
        return;
    }
    restartComputer();
}

bool SetupForm::refusedDuringJob()
{
    if (!PrintStatus::jobActive())
        return false;
    execMsgTitled(QString(), tr("打印中不能切换语言,请在打印结束后再试"), 2, PromptButton::kClose);
    return true;
}
