/*
 * Copies the usage figures from the configuration into the page's labels in showEvent. Nothing is
 * watched while the page stays open, so new figures appear at the next show. The back button only
 * hides the page, which keeps its widgets.
 */
#include "ui/UserInfoForm.h"
#include "ui_UserInfoForm.h"

#include "ui/UiResources.h"

#include "core/ConfigAccessors.h"

UserInfoForm::UserInfoForm(QWidget* parent) : QWidget(parent), ui(new Ui::UserInfoForm)
{
    initUiResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("UserInfoForm"));
}

UserInfoForm::~UserInfoForm()
{
    delete ui;
}

void UserInfoForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UseInfoConfig* usage = Singleton<UseInfoConfig>::instance();
    const auto tenths = [usage](const char* key, const char* format) {
        return QString::fromLatin1(format).arg(usage->getValue(QString::fromLatin1(key)).toDouble(0), 0, 'f', 1);
    };
    ui->label_SystemTotalRunTime->setText(tenths("SystemTotalRunTime", "%1 d"));
    ui->label_SystemSingleRunTime->setText(tenths("SystemSingleRunTime", "%1 h"));
    ui->label_usedStrWeight->setText(tenths("UsedStructMaterialWeight", "%1 KG"));
    ui->label_usedSupWeight->setText(tenths("UsedSupportMaterialWeight", "%1 KG"));
    ui->label_printTotalTime->setText(tenths("PrintTotalTime", "%1 h"));
    const double layers = usage->getValue(QStringLiteral("PrintingTotalLayer")).toDouble(0);
    // As a double, arg() would keep six significant digits and show 1234567 as 1.23457e+06.
    ui->label_PrintingTotalLayer->setText(QStringLiteral("%1 ").arg(static_cast<qint64>(layers)));
}

void UserInfoForm::on_pushButton_back_clicked()
{
    hide();
}
