// The network side of the operator's screens: the address parser, the adapter list with its wired adapter, and
// the network settings page against the requests it hands to the network settings.
#include "ScriptedOperator.h"
#include "Screenshot.h"

#include "ui/MsgForm.h"
#include "ui/NetForm.h"

#include "core/Singleton.h"
#include "linux/InetAddress.h"
#include "linux/NetAdapterHelper.h"
#include "linux/NetworkSettings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using netadapter::AdapterInfo;
using netadapter::net_adapter_helper;
using netadapter::SystemAdapter;

namespace {

TEST(InetAddress, ClassicDottedFormsBecomeCanonical)
{
    const struct {
        const char* text;
        const char* canonical; // nullptr: rejected
    } cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"10.1", "10.0.0.1"},
        {"0x7f.1", "127.0.0.1"},
        {"010.0.0.1", "8.0.0.1"},
        {"1.16777215", "1.255.255.255"},
        {"3232235786", "192.168.1.10"},
        {"0XC0.0250.1.0xa", "192.168.1.10"},
        {"255.255.255.255", "255.255.255.255"}, // parses; the page rejects it
        {"", nullptr},
        {"1.2.3.4.5", nullptr},
        {"256.1.1.1", nullptr},
        {"1.16777216", nullptr},
        {"4294967296", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 x", nullptr},
        {"1.2.3.4 ", nullptr},
        {"1..2", nullptr},
        {"1.2.3.", nullptr},
        {"08.1.1.1", nullptr},
        {"0x.1.1.1", nullptr},
        {"1.2.3.4;reboot", nullptr},
        {"a.b.c.d", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::uint32_t> value = parseInetAddress(QByteArray(c.text));
        if (!c.canonical) {
            EXPECT_FALSE(value.has_value()) << c.text;
            continue;
        }
        // Must be an ASSERT, since the next line dereferences the optional; the streamed text
        // names the failing row.
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(dottedDecimal(*value), QString::fromLatin1(c.canonical)) << c.text;
    }
}

TEST(InetAddress, MasksMustBeContiguous)
{
    EXPECT_TRUE(isContiguousMask(0xFFFFFF00u));
    EXPECT_EQ(maskPrefixLength(0xFFFFFF00u), 24);
    EXPECT_TRUE(isContiguousMask(0xFFFFFFFFu));
    EXPECT_TRUE(isContiguousMask(0));
    EXPECT_EQ(maskPrefixLength(0), 0);
    EXPECT_FALSE(isContiguousMask(0xFF00FF00u));
    EXPECT_FALSE(isContiguousMask(0x00FFFFFFu));
}

TEST(NetAdapterTexts, BytesTypesAndRoutes)
{
    // The separator is part of the caller's format, so one function serves both the inner bytes of
    // a hardware address and the last one, which has no dash after it.
    EXPECT_EQ(netadapter::formatByte("%02X-", 0x1A), QByteArray("1A-"));
    EXPECT_EQ(netadapter::formatByte("%02X", 0x05), QByteArray("05"));
    EXPECT_EQ(netadapter::adapterTypeText(6), QByteArray("ETHERNET"));
    EXPECT_EQ(netadapter::adapterTypeText(24), QByteArray("LOOPBACK"));
    EXPECT_EQ(netadapter::adapterTypeText(28), QByteArray("SLP"));
    // A type number without a text gives an empty string, not a placeholder.
    EXPECT_EQ(netadapter::adapterTypeText(71), QByteArray());
    // Laid out like the kernel's route table, where addresses are hex with the bytes reversed:
    // 0101A8C0 reads C0 A8 01 01, or 192.168.1.1. The first eth0 row is a default route without a
    // gateway (flags 0001) and must be passed over. Of the two rows with one (flags 0003), the
    // expected answer has the lower metric and also comes first.
    const QByteArray routes = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                              "eth1\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n"
                              "eth0\t00000000\t00000000\t0001\t0\t0\t0\t00000000\n"
                              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n"
                              "eth0\t00000000\t0201A8C0\t0003\t0\t0\t200\t00000000\n";
    EXPECT_EQ(netadapter::defaultGatewayFromRouteTable(routes, "eth0"), QByteArray("192.168.1.1"));
    EXPECT_EQ(netadapter::defaultGatewayFromRouteTable(routes, "eth1"), QByteArray());
}

// Stands in for the system's adapters with a fixed list and a fixed DHCP answer, so the results
// don't depend on the machine running the tests.
class FakeAdapters : public netadapter::AdapterSource {
public:
    explicit FakeAdapters(QList<SystemAdapter> adapters, bool dhcp = false)
        : adapters_(std::move(adapters)), dhcp_(dhcp)
    {
    }
    QList<SystemAdapter> adapters() override { return adapters_; }
    bool wiredDhcp() override
    {
        ++dhcpQuestions;
        return dhcp_;
    }
    // Counts the calls of wiredDhcp(), which lets a test check how often a listing asks and that
    // it doesn't ask without a wired adapter.
    int dhcpQuestions = 0;

private:
    QList<SystemAdapter> adapters_;
    bool dhcp_;
};

// Builds an Ethernet adapter that is up; `linked` sets only `running`, which is what a missing
// cable changes. All share one hardware address unless the test replaces it.
SystemAdapter adapter(const char* name, const char* driver, bool pciExpress, bool linked, const char* ip = "",
                      const char* mask = "", const char* gateway = "")
{
    SystemAdapter a;
    // Starts at 1 and never repeats within a run, so index 0 can only come from an empty record.
    static std::uint32_t index = 1;
    a.index = index++;
    a.name = name;
    a.driver = driver;
    a.pciExpress = pciExpress;
    a.typeNumber = 6;
    a.hardwareAddress = QByteArray::fromHex("001A2B3C4D5E");
    a.up = true;
    a.running = linked;
    // An empty address text means no IPv4 entry at all, not an entry with empty strings.
    if (*ip)
        a.ipv4.append(qMakePair(QByteArray(ip), QByteArray(mask)));
    a.gateway = gateway;
    return a;
}

// The adapter source and the environment variable belong to the whole process, so both are reset
// after each test; otherwise the next one would see this one's adapters or wired interface.
class NetAdapterHelperTest : public testing::Test {
protected:
    void TearDown() override
    {
        net_adapter_helper::setSource(nullptr);
        qunsetenv("MERROW_WIRED_INTERFACE");
    }
    // Hands the fake over to the helper and returns a plain pointer for reading its counter. That
    // pointer is good only while the fake stays installed.
    FakeAdapters* install(QList<SystemAdapter> adapters, bool dhcp = false)
    {
        auto source = std::make_unique<FakeAdapters>(std::move(adapters), dhcp);
        FakeAdapters* raw = source.get();
        net_adapter_helper::setSource(std::move(source));
        return raw;
    }
};

TEST_F(NetAdapterHelperTest, TheLastPciExpressAdapterIsTheWiredOne)
{
    SystemAdapter loopback = adapter("lo", "", false, true, "127.0.0.1", "255.0.0.0");
    loopback.typeNumber = 24;
    loopback.hardwareAddress.clear();
    SystemAdapter second = adapter("enp3s0", "igc", true, true, "192.168.1.10", "255.255.255.0", "192.168.1.1");
    second.ipv4.append(qMakePair(QByteArray("10.0.0.5"), QByteArray("255.0.0.0")));
    second.hardwareAddress = QByteArray::fromHex("A0B1C2D3E4F5");
    // Order matters: enp2s0 and enp3s0 are both PCI Express and the later one has to win. wlan0
    // comes after them but is no candidate, so simply taking the last entry would fail.
    FakeAdapters* source = install({loopback, adapter("enp2s0", "e1000e", true, false, "192.168.2.3", "255.255.255.0"),
                                    second, adapter("wlan0", "iwlwifi", false, true)},
                                   true);

    const QList<AdapterInfo> all = net_adapter_helper::instance().get_adapters();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].description, QByteArray("lo"));
    EXPECT_EQ(all[0].type, QByteArray("LOOPBACK"));
    EXPECT_EQ(all[0].mac, QByteArray());
    // The description is name, driver and a PCIe mark, joined by single spaces; parts that don't
    // apply are left out, as for lo above.
    EXPECT_EQ(all[1].description, QByteArray("enp2s0 e1000e PCIe"));
    EXPECT_FALSE(all[1].connected);
    EXPECT_EQ(all[3].description, QByteArray("wlan0 iwlwifi"));

    // No description here contains the second text, so a match on the first one is enough.
    const AdapterInfo wired = net_adapter_helper::instance().find_adapter("PCIe", "Intel(R)");
    EXPECT_EQ(wired.name, QByteArray("enp3s0"));
    EXPECT_EQ(wired.mac, QByteArray("A0-B1-C2-D3-E4-F5"));
    EXPECT_EQ(wired.type, QByteArray("ETHERNET"));
    EXPECT_TRUE(wired.connected);
    EXPECT_TRUE(wired.dhcp);
    EXPECT_EQ(wired.ip, QByteArray("192.168.1.10"));
    EXPECT_EQ(wired.mask, QByteArray("255.255.255.0"));
    EXPECT_EQ(wired.gateway, QByteArray("192.168.1.1"));
    ASSERT_EQ(wired.addressCount, 2u);
    EXPECT_EQ(wired.addresses[1].ip, QByteArray("10.0.0.5"));
    // The gateway belongs to the adapter, not to an address, so the second address repeats it.
    EXPECT_EQ(wired.addresses[1].gateway, QByteArray("192.168.1.1"));
    EXPECT_EQ(net_adapter_helper::instance().get_mac(), QByteArray("A0-B1-C2-D3-E4-F5"));
    // Asked once per listing, and only for the wired candidates.
    EXPECT_EQ(source->dhcpQuestions, 3);
}

TEST_F(NetAdapterHelperTest, ASettingNamingTheWiredInterfaceWins)
{
    // Has to be set before the lookup. eno1 is not PCI Express and stands first, so without the
    // setting enp3s0 would be found.
    qputenv("MERROW_WIRED_INTERFACE", "eno1");
    install({adapter("eno1", "r8169", false, true, "172.16.0.2", "255.255.0.0"),
             adapter("enp3s0", "igc", true, true, "192.168.1.10", "255.255.255.0")});
    const AdapterInfo wired = net_adapter_helper::instance().find_adapter("PCIe", "Intel(R)");
    EXPECT_EQ(wired.name, QByteArray("eno1"));
    // The named interface gets the PCIe mark in its description although its pciExpress is false,
    // and so the usual search text finds it.
    EXPECT_EQ(wired.description, QByteArray("eno1 r8169 PCIe"));
    EXPECT_EQ(wired.ip, QByteArray("172.16.0.2"));
}

TEST_F(NetAdapterHelperTest, NoWiredAdapterGivesAnEmptyRecord)
{
    FakeAdapters* source = install({adapter("wlan0", "iwlwifi", false, true, "10.0.0.9", "255.0.0.0")});
    const AdapterInfo wired = net_adapter_helper::instance().find_adapter("PCIe", "Intel(R)");
    // Callers get a record in any case and tell "none found" by index 0 and the empty texts.
    EXPECT_EQ(wired.index, 0u);
    EXPECT_TRUE(wired.description.isEmpty());
    EXPECT_FALSE(wired.connected);
    EXPECT_FALSE(wired.dhcp);
    EXPECT_EQ(wired.addressCount, 0u);
    EXPECT_TRUE(net_adapter_helper::instance().get_mac().isEmpty());
    EXPECT_EQ(source->dhcpQuestions, 0);
    // An empty search text is in every description.
    EXPECT_EQ(net_adapter_helper::instance().find_adapter("", "x").name, QByteArray("wlan0"));
}

TEST_F(NetAdapterHelperTest, TheSystemsOwnListHasTheLoopbackAdapter)
{
    // A null source selects the system's own list. The other adapters of the machine are unknown,
    // so the loop looks for the loopback entry anywhere instead of at a fixed position.
    net_adapter_helper::setSource(nullptr);
    bool loopback = false;
    for (const AdapterInfo& a : net_adapter_helper::instance().get_adapters())
        if (a.type == "LOOPBACK" && a.ip == "127.0.0.1")
            loopback = true;
    EXPECT_TRUE(loopback);
}

// Adds recording network settings and a host window to the adapter fixture. A test installs its
// adapters first and then calls openPage(), because the page has already filled its fields when
// that returns.
class NetFormTest : public NetAdapterHelperTest {
protected:
    void SetUp() override
    {
        auto settings = std::make_unique<RecordingNetworkSettings>();
        settings_ = settings.get();
        NetworkSettings::install(std::move(settings));
    }
    void TearDown() override
    {
        // existing() does not create a page, so a test that has already closed it leaves nothing
        // to delete. The page goes before the settings it hands its requests to are taken away.
        if (NetForm* page = Singleton<NetForm>::existing())
            delete page;
        // A failed ASSERT can leave the message box up; the box is shared, so it would still be
        // there in the next test.
        Singleton<MsgForm>::instance()->closeWithResult(0);
        NetworkSettings::install(nullptr);
        NetAdapterHelperTest::TearDown();
    }
    NetForm* openPage()
    {
        host_.resize(600, 770);
        NetForm* page = Singleton<NetForm>::instance();
        // setParent() hides a widget, so the page needs its own show() after the host's.
        page->setParent(&host_);
        host_.show();
        page->show();
        return page;
    }
    // The name and type must match the form's, since findChild() otherwise gives a null pointer
    // and the callers use the result at once.
    template <class T>
    T* child(NetForm* page, const char* name)
    {
        return page->findChild<T*>(QString::fromLatin1(name));
    }
    RecordingNetworkSettings* settings_ = nullptr;
    QWidget host_;
};

TEST_F(NetFormTest, ShowsTheWiredAdapterAndSavesCanonicalAddressesOnly)
{
    install({adapter("enp3s0", "igc", true, true, "192.168.1.10", "255.255.255.0", "192.168.1.1")});
    // Makes the settings claim that they change the system; without it a save is answered with the
    // "only recorded" message tested further down.
    settings_->setChangesSystem(true);
    ScriptedOperator operatorAtScreen;
    NetForm* page = openPage();
    EXPECT_TRUE(operatorAtScreen.shown.isEmpty()) << "no warning with a link";
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_ip")->text(), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_mask")->text(), QStringLiteral("255.255.255.0"));
    EXPECT_EQ(child<QLineEdit>(page, "lineEdit_gateway")->text(), QStringLiteral("192.168.1.1"));
    EXPECT_FALSE(child<QCheckBox>(page, "checkBox_dhcp")->isChecked());
    EXPECT_TRUE(child<QLineEdit>(page, "lineEdit_ip")->isEnabled());
    EXPECT_EQ(compareWithReference(*page, QStringLiteral("network_page")), QString());

    // Requests carry the canonical addresses, not the typed ones: in 0x0a.0.0.0376 the first part
    // is 10 and the last, octal 0376, is 3*64 + 7*8 + 6 = 254. With DHCP the address fields are
    // not checked, so "garbage" does no harm there. A declined request is still recorded, but the
    // operator reads that it was cancelled.
    const struct {
        const char* ip;
        const char* mask;
        const char* gateway;
        bool dhcp;
        bool declining;
        const char* request; // nullptr: none
        const char* message;
        int icon;
    } cases[] = {
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", false, false, "static 192.168.1.10 255.255.255.0 192.168.1.1",
         "保存成功", 1},
        {"10.1", "255.0.0.0", "0x0a.0.0.0376", false, false, "static 10.0.0.1 255.0.0.0 10.0.0.254", "保存成功", 1},
        {"192.168.1.10", "255.255.255.255", "192.168.1.1", false, false, nullptr, "子网掩码错误", 3},
        {"192.168.1.10", "255.255.255.0", "", false, false, nullptr, "网关错误", 3},
        {"192.168.1.10", "255.0.255.0", "192.168.1.1", false, false, nullptr, "子网掩码错误", 3},
        {"1.2.3.4 && reboot", "255.255.255.0", "192.168.1.1", false, false, nullptr, "IP 地址错误", 3},
        {"garbage", "x", "", true, false, "dhcp", "保存成功", 1},
        {"192.168.1.10", "255.255.255.0", "192.168.1.1", false, true, "static 192.168.1.10 255.255.255.0 192.168.1.1",
         "配置已取消", 3},
        {"", "", "", true, true, "dhcp", "配置已取消", 3},
    };
    for (const auto& c : cases) {
        // setChecked() does not emit clicked(), so the page's handler is called by hand. The texts
        // are set after it, so the row's own values are what gets saved.
        child<QCheckBox>(page, "checkBox_dhcp")->setChecked(c.dhcp);
        page->on_checkBox_dhcp_clicked();
        child<QLineEdit>(page, "lineEdit_ip")->setText(QString::fromUtf8(c.ip));
        child<QLineEdit>(page, "lineEdit_mask")->setText(QString::fromUtf8(c.mask));
        child<QLineEdit>(page, "lineEdit_gateway")->setText(QString::fromUtf8(c.gateway));
        settings_->setDeclining(c.declining);
        // The recorder keeps the requests of all rows; from this count on they belong to this
        // row's click. A rejected row must leave that tail empty.
        const int before = settings_->requests().size();
        operatorAtScreen.shown.clear();
        page->on_pushButton_Save_clicked();
        const QStringList requests = settings_->requests().mid(before);
        EXPECT_EQ(requests, c.request ? QStringList{QString::fromLatin1(c.request)} : QStringList()) << c.ip;
        ASSERT_EQ(operatorAtScreen.shown.size(), 1) << c.ip;
        EXPECT_EQ(operatorAtScreen.shown[0].text, QString::fromUtf8(c.message)) << c.ip;
        EXPECT_EQ(operatorAtScreen.shown[0].icon, c.icon) << c.ip;
        // The fields keep what was typed.
        EXPECT_EQ(child<QLineEdit>(page, "lineEdit_ip")->text(), QString::fromUtf8(c.ip));
        Singleton<MsgForm>::instance()->closeWithResult(0);
    }
}

// Where system commands are not carried out the request is only recorded, and the operator is told so.
TEST_F(NetFormTest, ARequestOnlyRecordedIsNotReportedAsSaved)
{
    install({adapter("enp3s0", "igc", true, true, "192.168.1.10", "255.255.255.0", "192.168.1.1")});
    ScriptedOperator operatorAtScreen;
    NetForm* page = openPage();
    // The static request comes first with the fields as the adapter filled them, then DHCP. The
    // list compared at the end relies on this order.
    for (bool dhcp : {false, true}) {
        child<QCheckBox>(page, "checkBox_dhcp")->setChecked(dhcp);
        page->on_checkBox_dhcp_clicked();
        operatorAtScreen.shown.clear();
        page->on_pushButton_Save_clicked();
        ASSERT_EQ(operatorAtScreen.shown.size(), 1);
        EXPECT_EQ(operatorAtScreen.shown[0].text, QStringLiteral("设置已记录，本机网络未更改"));
        Singleton<MsgForm>::instance()->closeWithResult(0);
    }
    EXPECT_EQ(settings_->requests(),
              (QStringList{QStringLiteral("static 192.168.1.10 255.255.255.0 192.168.1.1"), QStringLiteral("dhcp")}));
}

TEST_F(NetFormTest, WithoutALinkEveryShowingWarnsOnceAndDhcpLocksTheFields)
{
    install({adapter("enp3s0", "igc", true, false, "192.168.1.10", "255.255.255.0", "192.168.1.1")}, true);
    settings_->setDhcp(true);
    ScriptedOperator operatorAtScreen;
    // The operator looks at the warning over the page before closing it.
    MsgForm* overlay = Singleton<MsgForm>::instance();
    // Placed inside the host window so that a grab of the host shows the box over the page.
    overlay->setParent(&host_);
    overlay->move(0, 0);
    // This marker remains if the warning never comes, so a rule that didn't run fails the check
    // below instead of passing as "no difference".
    QString seen = QStringLiteral("not looked at");
    operatorAtScreen.rule(QStringLiteral("网卡"), ScriptedOperator::Close, [&] {
        // Only the first warning is compared. Showing the page again later runs the rule once
        // more, when the box is no longer part of the host.
        if (seen == QStringLiteral("not looked at"))
            seen = compareWithReference(host_, QStringLiteral("network_no_link"));
        return true;
    });
    NetForm* page = openPage();
    // The box is a shared single instance and must leave the host before the host is destroyed, as
    // a parent widget deletes its children.
    overlay->setParent(nullptr);
    EXPECT_EQ(seen, QString());
    ASSERT_EQ(operatorAtScreen.shown.size(), 1);
    EXPECT_EQ(operatorAtScreen.shown[0].text, QStringLiteral("网卡未正常工作请检查网线是否正常连接，人工排查问题"));
    EXPECT_EQ(operatorAtScreen.shown[0].icon, 1);
    EXPECT_TRUE(child<QCheckBox>(page, "checkBox_dhcp")->isChecked());
    QLineEdit* ip = child<QLineEdit>(page, "lineEdit_ip");
    EXPECT_FALSE(ip->isEnabled());

    QSignalSpy keyboard(page, &NetForm::showKeyBoard);
    QTest::mouseClick(ip, Qt::LeftButton);
    EXPECT_EQ(keyboard.count(), 0) << "a disabled field brings no keyboard";
    child<QCheckBox>(page, "checkBox_dhcp")->setChecked(false);
    page->on_checkBox_dhcp_clicked();
    QTest::mouseClick(ip, Qt::LeftButton);
    ASSERT_EQ(keyboard.count(), 1);
    // The keyboard is asked for at the field's left edge and just below it, in the coordinates of
    // the field's parent.
    EXPECT_EQ(keyboard.at(0).at(0).toInt(), ip->x());
    EXPECT_EQ(keyboard.at(0).at(1).toInt(), ip->y() + ip->height());
    Singleton<MsgForm>::instance()->closeWithResult(0);

    // The warning belongs to each showing, not to the page's creation, so the same page brings a
    // second one.
    page->hide();
    page->show();
    EXPECT_EQ(operatorAtScreen.shown.size(), 2);
    page->on_pushButton_back_clicked();
    // No event loop runs here, so a deletion put off by the back button has to be delivered by
    // hand before looking for the page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Singleton<NetForm>::existing(), nullptr);
}

TEST_F(NetFormTest, NoWiredAdapterShowsEmptyFieldsAndTheWarning)
{
    // With no adapter at all the page works from the empty record, which counts as not connected,
    // and so gives a warning as an unplugged cable does.
    install({});
    ScriptedOperator operatorAtScreen;
    NetForm* page = openPage();
    ASSERT_EQ(operatorAtScreen.shown.size(), 1);
    EXPECT_TRUE(child<QLineEdit>(page, "lineEdit_ip")->text().isEmpty());
    EXPECT_FALSE(child<QCheckBox>(page, "checkBox_dhcp")->isChecked());
}

TEST(NmcliNetworkSettings, ArgumentListsNameTheConnection)
{
    NmcliNetworkSettings settings(QStringLiteral("lan"));
    EXPECT_EQ(settings.staticArguments(QStringLiteral("192.168.1.10"), 24, QStringLiteral("192.168.1.1")),
              (QStringList{"connection", "modify", "lan", "ipv4.method", "manual", "ipv4.addresses", "192.168.1.10/24",
                           "ipv4.gateway", "192.168.1.1"}));
    // The address and gateway are emptied explicitly, because nmcli leaves properties alone that a
    // modify does not name, and the old static values would stay.
    EXPECT_EQ(settings.dhcpArguments(), (QStringList{"connection", "modify", "lan", "ipv4.method", "auto",
                                                     "ipv4.addresses", "", "ipv4.gateway", ""}));
}

} // namespace
