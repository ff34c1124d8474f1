#include "ui/PageStandIns.h"

#include "core/Singleton.h"
#include "core/SqliteUtil.h"

#include <QLabel>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVBoxLayout>

StandInPage::StandInPage(const char* objectName, const QString& caption)
{
    setObjectName(QString::fromLatin1(objectName));
    resize(600, 770);
    // Opaque, so that a page on top hides the pages beneath it.
    // (The content area's style sheet makes its children transparent, so the page's own sheet sets the fill.)
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#%1{background-color: rgb(8, 24, 46);}").arg(QString::fromLatin1(objectName)));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(158, 226, 255); font: 24px \"微软雅黑\"; background: transparent;"));
    layout->addWidget(label);
}

MaterialForm::MaterialForm() : StandInPage("MaterialForm", tr("材料")) {}
SetupForm::SetupForm() : StandInPage("SetupForm", tr("设置")) {}
MaintainForm::MaintainForm() : StandInPage("MaintainForm", tr("维护")) {}
FileForm::FileForm() : UsbFollowingPage("FileForm", tr("打印队列")) {}
ToolForm::ToolForm() : UsbFollowingPage("ToolForm", tr("工具")) {}
AddFileForm::AddFileForm() : UsbFollowingPage("AddFileForm", tr("添加文件")) {}

QString FileForm::firstModelName()
{
    QSqlQueryModel rows;
    Singleton<SqliteUtil>::instance()->ExecuteQueryModel(
        &rows, QStringLiteral("SELECT ModelName FROM PrintQueue WHERE status = 0 ORDER BY ID ASC LIMIT 1"));
    return rows.rowCount() > 0 ? rows.record(0).value(0).toString() : QString();
}
