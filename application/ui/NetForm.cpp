/*
 * Shows the wired adapter's address, mask, gateway and DHCP state and hands edits over to
 * NetworkSettings. Showing the page runs initNetwork, which looks the adapter up, fills the
 * widgets and then fires the check box's click, so that the DHCP slot opens or closes the three
 * fields. A press on an open field asks the main window for its keyboard. Save either applies DHCP
 * or checks the three texts in turn and applies them together.
 */
#include "ui/NetForm.h"

#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/UiResources.h"
#include "ui_NetForm.h"

#include "core/LogLine.h"
#include "core/Singleton.h"
#include "linux/InetAddress.h"
#include "linux/NetAdapterHelper.h"
#include "linux/NetworkSettings.h"

#include <QMouseEvent>

#include <array>
#include <optional>

namespace {

constexpr char kWiredMark[] = "PCIe";
// The fields in the order they are checked, each named when its text is refused.
const char* const kFieldErrors[] = {QT_TRANSLATE_NOOP("NetForm", "IP 地址错误"),
                                    QT_TRANSLATE_NOOP("NetForm", "子网掩码错误"),
                                    QT_TRANSLATE_NOOP("NetForm", "网关错误")};
constexpr char kSecondWiredMark[] = "Intel(R)";

// The canonical form of an address text, or nothing when it does not parse or is the all-ones address (which the
// classic parser cannot tell from its failure).
std::optional<std::uint32_t> acceptedAddress(const QString& text)
{
    const std::optional<std::uint32_t> value = parseInetAddress(text.toUtf8());
    if (!value || *value == 0xFFFFFFFFu)
        return std::nullopt;
    return value;
}

} // namespace

NetForm::NetForm(QWidget* parent) : QWidget(parent), ui(new Ui::NetForm)
{
    initUiResources();
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    for (const netadapter::AdapterInfo& adapter : netadapter::net_adapter_helper::instance().get_adapters()) {
        MLOG(QString::fromUtf8(adapter.description));
        MLOG(QString::fromUtf8(adapter.mac));
        MLOG(QString::fromUtf8(adapter.type));
    }
    if (MainWindow* window = Singleton<MainWindow>::ifMade())
        connect(this, &NetForm::showKeyBoard, window, &MainWindow::showKeyBoard);
    ui->lineEdit_gateway->installEventFilter(this);
    ui->lineEdit_ip->installEventFilter(this);
    ui->lineEdit_mask->installEventFilter(this);
}

NetForm::~NetForm()
{
    delete ui;
    // The slot is cleared only when it holds this page, so the end of a separately built NetForm
    // leaves the shared one in place. A slot still pointing here would hand out a deleted page.
    NetForm*& self = Singleton<NetForm>::existing();
    if (self == this)
        self = nullptr;
}

bool NetForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QLineEdit*>(watched);
    // The position sent is the field's lower left corner in its parent's coordinates: a field at y
    // 200 with height 40 sends 240. A disabled field, as under DHCP, sends nothing.
    if (field && event->type() == QEvent::MouseButtonPress && field->isEnabled())
        emit showKeyBoard(field->x(), field->y() + field->height());
    // False lets the press go on to the field, which needs it to take the focus.
    return false;
}

void NetForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs at every show, so texts typed but not saved are replaced by the adapter's values.
    initNetwork();
}

void NetForm::initNetwork()
{
    const netadapter::AdapterInfo wired = netadapter::net_adapter_helper::instance().find_adapter(kWiredMark,
                                                                                                  kSecondWiredMark);
    ui->lineEdit_ip->setText(QString::fromUtf8(wired.ip));
    ui->lineEdit_gateway->setText(QString::fromUtf8(wired.gateway));
    ui->lineEdit_mask->setText(QString::fromUtf8(wired.mask));
    ui->checkBox_dhcp->setChecked(wired.dhcp);
    if (!wired.connected)
        execMsg(tr("网卡未正常工作请检查网线是否正常连接，人工排查问题"), 1, PromptButton::kClose);
    // setChecked does not emit clicked, so the signal is emitted here to bring the fields' enabled
    // state in line. The slot takes no argument and reads the box itself, so the false has no
    // influence.
    emit ui->checkBox_dhcp->clicked(false);
}

void NetForm::on_checkBox_dhcp_clicked()
{
    const bool editable = !ui->checkBox_dhcp->isChecked();
    ui->lineEdit_ip->setEnabled(editable);
    ui->lineEdit_mask->setEnabled(editable);
    ui->lineEdit_gateway->setEnabled(editable);
}

void NetForm::on_pushButton_Save_clicked()
{
    NetworkSettings& settings = NetworkSettings::instance();
    bool started = false;
    if (ui->checkBox_dhcp->isChecked()) {
        started = settings.applyDhcp();
    } else {
        const std::array<QString, 3> texts{ui->lineEdit_ip->text(), ui->lineEdit_mask->text(),
                                           ui->lineEdit_gateway->text()};
        // The index order matters: 0 is the address, 1 the mask, 2 the gateway, as in
        // kFieldErrors, and the mask test relies on the 1. The first refused text ends the save
        // before anything is applied.
        std::array<std::uint32_t, 3> values{};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const std::optional<std::uint32_t> value = acceptedAddress(texts[i]);
            // The system takes the mask as a prefix length, so a mask with holes cannot be given to it.
            if (!value || (i == 1 && !isContiguousMask(*value))) {
                // The operator is told which field holds the wrong text, in the language of the screen.
                execMsg(tr(kFieldErrors[i]), 3, PromptButton::kClose);
                return;
            }
            values[i] = *value;
        }
        started = settings.applyStatic(dottedDecimal(values[0]), dottedDecimal(values[1]), dottedDecimal(values[2]));
    }
    if (started && settings.changesSystem())
        showMsgTitled(QString(), tr("保存成功"), 1, PromptButton::kClose);
    else if (started)
        showMsgTitled(QString(), tr("设置已记录，本机网络未更改"), 1, PromptButton::kClose);
    else
        execMsg(tr("配置已取消"), 3, PromptButton::kClose);
}

void NetForm::on_pushButton_back_clicked()
{
    close();
}
