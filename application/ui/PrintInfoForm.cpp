#include "ui/PrintInfoForm.h"

#include "ui/HomeForm.h"
#include "ui/MainWindow.h"
#include "boards/PrintStatus.h"
#include "ui/UiResources.h"
#include "ui_PrintInfoForm.h"

#include "core/ModelFile.h"
#include "core/ModelParams.h"
#include "core/Singleton.h"
#include "core/WorkPaths.h"

#include <QFileInfo>

PrintInfoForm::PrintInfoForm(QWidget* parent) : QWidget(parent), ui(new Ui::PrintInfoForm)
{
    initUiResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
}

PrintInfoForm::~PrintInfoForm()
{
    delete ui;
    PrintInfoForm*& self = Singleton<PrintInfoForm>::existing();
    if (self == this)
        self = nullptr;
}

QString PrintInfoForm::printTimeText(double seconds)
{
    const int s = int(seconds);
    return QStringLiteral("%1:%2").arg(s / 3600, 2, 10, QLatin1Char('0')).arg((s % 3600) / 60, 2, 10, QLatin1Char('0'));
}

void PrintInfoForm::showModelInfo(QString name)
{
    QPixmap placeholder(205, 205);
    placeholder.fill(Qt::transparent);
    ui->label_Image->setPixmap(placeholder);
    pictures_.cancel();
    QLabel* image = ui->label_Image;
    pictures_.request(modelFilePath(name), ModelPictureKind::View, placeholder.size(), [image](const QImage& picture) {
        if (!picture.isNull())
            image->setPixmap(QPixmap::fromImage(picture));
    });
    setElidedText(ui->label_modelName, QFileInfo(name).fileName());
    if (GetModelBmpAndIni(modelFilePath(name), nullptr) == 0) {
        const ModelParams params = ModelParams::ofModelFile(modelFilePath(name));
        auto number = [&params](const char* key) { return params.number(key); };
        ui->label_printTime->setText(printTimeText(number("printTime")));
        ui->label_structMaterial->setText(QStringLiteral("%1 g").arg(number("modelMaterial"), 0, 'f', 1));
        ui->label_supportMaterial->setText(QStringLiteral("%1 g").arg(number("supportMaterial"), 0, 'f', 1));
        ui->label_modelLayer->setText(QString::number(params.count("layerCnt")));
        ui->label_modelVolume->setText(QStringLiteral("%1 x %2 x %3")
                                           .arg(number("extentX"), 0, 'f', 1)
                                           .arg(number("extentY"), 0, 'f', 1)
                                           .arg(number("extentZ"), 0, 'f', 1));
        // The key as the queue and the print service read it (ini keys are case-sensitive here).
        ui->label_printModel->setText(params.text("PrintModeName"));
    }
    currentModelName = name;
    ui->pushButton_printImage->setEnabled(PrintStatus::state() == PrintState::Idle);
}

void PrintInfoForm::on_pushButton_printImage_clicked()
{
    // The home page starts exactly this model or says why it cannot (a job already runs, its parameters cannot
    // be read); on a refusal the operator stays here with the message.
    // The start asks its questions in loops of their own, in which this page may be closed (and so deleted):
    // nothing of it is touched after the start.
    auto* window = qobject_cast<MainWindow*>(this->window());
    if (!Singleton<HomeForm>::instance()->startModel(currentModelName))
        return;
    if (window)
        window->on_pushButton_home_clicked();
}

void PrintInfoForm::on_pushButton_back_clicked()
{
    close();
}
