#include "ui/PageStandIns.h"

#include <QLabel>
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

DebugForm::DebugForm() : StandInPage("DebugForm", tr("诊断")) {}
NetForm::NetForm() : StandInPage("NetForm", tr("网络")) {}
EmailForm::EmailForm() : StandInPage("EmailForm", tr("电子邮箱")) {}
