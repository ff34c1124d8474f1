#include "ui/MachineForm.h"
#include "ui_MachineForm.h"

#include "ui/UiResources.h"

#include "ui/MainWindow.h"
#include "ui/SlicerVersion.h"

#include "core/Singleton.h"
#include "linux/NetAdapterHelper.h"
#include "machine/MachineCommands.h"

#include <tolmapi.h>

MachineForm::MachineForm(QWidget* parent) : QWidget(parent), ui(new Ui::MachineForm)
{
    initUiResources();
    ui->setupUi(this);
    setObjectName(QStringLiteral("MachineForm"));
    setAttribute(Qt::WA_DeleteOnClose);

    ui->label_firmwareDate->setText(QStringLiteral("%1 %2").arg(QStringLiteral(__DATE__), QStringLiteral(__TIME__)));
    ui->label_firmwareVer->setText(MainWindow::applicationVersion());
    ui->label_type->setText(QStringLiteral("Merrow400"));
    u32 major = 0;
    u32 minor = 0;
    const char* date = nullptr;
    const char* time = nullptr;
    const char* text = nullptr;
    tolmGetTolmLibVersion(&major, &minor, &date, &time, &text);
    // Without a line end: a label centres its lines, and a second, empty one lifted the number above its caption.
    ui->label_tolm->setText(QStringLiteral("%1.%2").arg(major).arg(minor));
    ui->label_mac->setText(QString::fromLatin1(netadapter::net_adapter_helper::instance().get_mac()));
    ui->label_firmwareSn->setText(getCpuId());
    const QString slicer = slicerVersionText(QString::fromLocal8Bit(slicerVersionOutput()));
    if (!slicer.isEmpty())
        ui->label_slice->setText(slicer);
}

MachineForm::~MachineForm()
{
    MachineForm*& accessor = Singleton<MachineForm>::existing();
    if (accessor == this)
        accessor = nullptr;
    delete ui;
}

QString MachineForm::slicerVersionText(const QString& output)
{
    const int colon = output.indexOf(QLatin1Char(':'));
    if (colon < 0 || output.size() - colon - 1 < 2)
        return QString();
    // The blank after the colon and the program's line end would set the version apart from its caption.
    return output.mid(colon + 1).trimmed();
}

void MachineForm::on_pushButton_back_clicked()
{
    close();
}
