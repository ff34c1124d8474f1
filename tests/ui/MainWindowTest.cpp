// The main window: device-change decoding, the slicer version check, page buttons, the keyboard's place, USB disks
// from a folder source, closing, and its look at start.
#include "Screenshot.h"
#include "../core/WorkFolderFixture.h"

#include "remote/CTcpServer.h"
#include "ui/HomeForm.h"
#include "ui/Keyboard.h"
#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/PaintedWhileAbove.h"
#include "ui/AddFileForm.h"
#include "ui/FileForm.h"
#include "ui/MaterialForm.h"
#include "ui/SetupForm.h"
#include "ui/ToolForm.h"
#include "linux/UsbVolumes.h"

#include "core/ClockTime.h"
#include "core/DamagedFiles.h"
#include "core/DatabaseSchema.h"
#include "core/JobMark.h"
#include "core/JsonConfig.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "machine/CardBookings.h"

#include <clock/Clock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>

namespace {

// A bound that only keeps a broken run from hanging: the window system answers as soon as it can.
constexpr int kWindowNetMs = 60000;

TEST(DeviceChangeTest, DecodesVolumeArrivalsAndRemovals)
{
    struct Case {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::uint32_t devicetype;
        std::uint16_t flags;
        std::uint32_t mask;
        int expected; // -1: no signal
    };
    const Case cases[] = {
        {kDeviceChange, kDeviceArrival, 2, 0, 1u << 4, 'E'},
        {kDeviceChange, kDeviceArrival, 2, 0, (1u << 4) | (1u << 5), 'E'},
        {kDeviceChange, kDeviceArrival, 2, 0, 0, -1},
        {kDeviceChange, kDeviceArrival, 2, 0, 1u << 26, -1},
        {kDeviceChange, kDeviceArrival, 2, 1, 1u << 4, -1},
        {kDeviceChange, kDeviceArrival, 2, 2, 1u << 4, -1},
        {kDeviceChange, kDeviceArrival, 3, 0, 1u << 4, -1},
        {kDeviceChange, kDeviceRemoveComplete, 2, 0, 1u << 7, 255},
        {kDeviceChange, kDeviceRemoveComplete, 2, 1, 1u << 7, -1},
        {kDeviceChange, kDevNodesChanged, 2, 0, 1u << 4, -1},
        {0x218, kDeviceArrival, 2, 0, 1u << 4, -1},
    };
    for (const Case& c : cases) {
        VolumeBroadcast header;
        header.devicetype = c.devicetype;
        header.flags = c.flags;
        header.unitmask = c.mask;
        const std::optional<std::uint8_t> drive = decodeDeviceChange(c.message, c.wParam, &header);
        EXPECT_EQ(drive ? int(*drive) : -1, c.expected) << std::hex << c.wParam << " mask " << c.mask;
    }
}

TEST(DeviceChangeTest, SlicerVersionsCompareByNumber)
{
    const std::pair<const char*, bool> cases[] = {
        {"Plyweaver vesion: 1.3.2", true},   {"Plyweaver vesion: 1.3.2\n", true},
        {"Plyweaver vesion: 1.3.10", true},  {"Plyweaver vesion: 1.4", true},
        {"Plyweaver vesion: 2.0.0", true},   {"Plyweaver vesion: 1.3.1", false},
        {"Plyweaver vesion: 1.2.99", false}, {"", false},
        {"Segmentation fault", false},       {"Plyweaver vesion: 1.3.x", false},
        {"Plyweaver vesion: ", false},       {"Plyweaver vesion: 1..3", false},
    };
    for (const auto& [output, acceptable] : cases)
        EXPECT_EQ(slicerVersionAcceptable(QString::fromUtf8(output)), acceptable) << output;
}

// A window of these tests: polished at once, shown or not. Qt keeps the parsed style sheet of every widget that a
// styled widget below it has looked up, by address, and forgets it when the widget ends only if it polished that
// widget. The pages are polished and move from window to window; under a window that is never shown, the window's
// own widgets are never polished and their sheets outlive them, so a widget of a later window that gets the same
// address is styled with a sheet not its own (the home page's labels then take the window's white instead of
// the transparency of the area they lie in).
class TestWindow : public MainWindow {
public:
    TestWindow() : MainWindow(MainWindow::Workers::None) { ensurePolished(); }
};

class MainWindowTest : public WorkFolderFixture {
protected:
    static void SetUpTestSuite()
    {
        // One disk folder for the whole program: the disk watcher is one per process and keeps its folder (a
        // repeated run comes back to it).
        static QTemporaryDir disks;
        disks_ = &disks;
        QDir(disks_->path()).mkdir(QStringLiteral("present-at-start"));
        qputenv("MERROW_USB_FOLDER", disks_->path().toUtf8());
    }

    void installSlicer(const QByteArray& output)
    {
        QDir().mkpath(QStringLiteral("Plyweaver"));
        const QString program = QStringLiteral("Plyweaver/plyweaver.exe");
        writeAll(program, "#!/bin/sh\nprintf '" + output + "'\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool overlayIsUp() { return Singleton<MsgForm>::instance()->isUp(); }

    static QTemporaryDir* disks_;
};
QTemporaryDir* MainWindowTest::disks_ = nullptr;

TEST_F(MainWindowTest, ScreenshotAtStart)
{
    // The home page lies on top at the start, whether the pages are new or come from a window before (the tests
    // run in any order and may be repeated in one program).
    installSlicer("Plyweaver vesion: 1.3.2");
    // The date and time labels tick on the shared clock: held still, they stay empty however long the machine
    // takes to show the window, as in the first second of a real start.
    wax::ManualClock clock;
    TestWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowNetMs));
    EXPECT_EQ(window.windowFlags() & (Qt::WindowType_Mask | Qt::FramelessWindowHint),
              Qt::Dialog | Qt::FramelessWindowHint);
    QLabel* date = window.findChild<QLabel*>(QStringLiteral("label_Data"));
    QLabel* time = window.findChild<QLabel*>(QStringLiteral("label_Time"));
    EXPECT_EQ(compareWithReference(window, QStringLiteral("main_window_start")), QString());
    EXPECT_EQ(date->text(), QString());
    EXPECT_EQ(time->text(), QString());

    // A second later on the clock the labels show its date and time of day.
    clock.advanceMs(1000);
    const QDateTime now = clockDateTime();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !time->text().isEmpty(); }, kWindowNetMs));
    EXPECT_EQ(date->text(), now.toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(time->text(), now.toString(QStringLiteral("hh:mm")));

    // The next minutes show as they begin.
    for (int minute = 1; minute <= 2; ++minute) {
        clock.advanceMs(60000);
        const QString next = clockDateTime().toString(QStringLiteral("hh:mm"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return time->text() == next; }, kWindowNetMs)) << minute;
    }
}

// Counts the paints a widget receives.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Out of use, the overlay and the keyboard stay shown but lie lowered beneath the pages, and a repaint of the page
// above them paints neither. Painted beneath the page, the overlay's close button took a new palette from Qt's style
// sheets at each paint, and each paint left a new picture of it in Qt's pixmap cache: the home page repaints itself
// every few seconds, so a print job filled that cache.
TEST_F(MainWindowTest, ARepaintOfThePagePaintsNeitherTheLoweredOverlayNorTheLoweredKeyboard)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    TestWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowNetMs));
    MsgForm* overlay = Singleton<MsgForm>::instance();
    Vokra::Keyboard* keyboard = Singleton<Vokra::Keyboard>::instance();
    PaintCount overlayPaints(overlay->findChild<QPushButton*>(QStringLiteral("pushButton_close")));
    PaintCount keyboardPaints(keyboard);
    HomeForm* home = Singleton<HomeForm>::instance();
    ASSERT_TRUE(home->isVisible());
    auto repaintHome = [&] {
        overlayPaints.paints = keyboardPaints.paints = 0;
        home->repaint();
        window.repaint();
    };
    auto expectLoweredButShown = [&] {
        EXPECT_TRUE(overlay->isVisible());
        EXPECT_TRUE(keyboard->isVisible());
        repaintHome();
        EXPECT_EQ(overlayPaints.paints, 0);
        EXPECT_EQ(keyboardPaints.paints, 0);
    };
    expectLoweredButShown();

    auto expectRaisedAndPainted = [&](const QString& notice) {
        ASSERT_TRUE(
            overlay->showMessageForm(QStringLiteral("提示"), notice, 0, PromptButton::kClose, QStringLiteral("test")));
        window.showKeyBoard(0, 0);
        repaintHome();
        EXPECT_GT(overlayPaints.paints, 0);
        EXPECT_GT(keyboardPaints.paints, 0);
        overlay->on_pushButton_close_clicked();
    };

    // Raised, each is painted above the page; lowered again, neither is painted.
    expectRaisedAndPainted(QStringLiteral("a notice"));
    QTest::mousePress(keyboard->findChild<QToolBar*>()->findChild<QPushButton*>(), Qt::LeftButton);
    expectLoweredButShown();

    // Raised a second time, both are painted again.
    expectRaisedAndPainted(QStringLiteral("again"));
}

// The updates of a restacked widget follow its place against its cover through every way of restacking, and come
// back on once it leaves the cover's parent (a shared widget taken out of a window that closes).
TEST(PaintedWhileAboveTest, UpdatesFollowThePlaceAboveOrBeneathTheCover)
{
    QWidget window;
    auto* widget = new QWidget(&window);
    auto* cover = new QWidget(&window);
    auto* other = new QWidget(&window);
    new PaintedWhileAbove(widget, cover, &window);
    EXPECT_FALSE(widget->updatesEnabled()) << "made beneath its cover";

    struct Step {
        const char* name;
        std::function<void()> restack;
        bool painted;
    };
    const Step steps[] = {
        {"raised", [&] { widget->raise(); }, true},
        {"lowered", [&] { widget->lower(); }, false},
        {"put under the top sibling, above the cover", [&] { widget->stackUnder(other); }, true},
        {"the cover raised above it", [&] { cover->raise(); }, false},
        {"raised above the cover again", [&] { widget->raise(); }, true},
        {"lowered again", [&] { widget->lower(); }, false},
        {"taken out of the window", [&] { widget->setParent(nullptr); }, true},
    };
    for (const Step& step : steps) {
        step.restack();
        EXPECT_EQ(widget->updatesEnabled(), step.painted) << step.name;
    }
    delete widget;
}

TEST_F(MainWindowTest, AnOldOrMissingSlicerIsReportedAndANewOneIsNot)
{
    {
        TestWindow window;
        EXPECT_TRUE(overlayIsUp());
        EXPECT_EQ(Singleton<MsgForm>::instance()->shownText(), QStringLiteral("请确保切片软件版本大于V1.3.2"));
        EXPECT_EQ(Singleton<MsgForm>::instance()->ownerKey(), window.msgKey);
        Singleton<MsgForm>::instance()->on_pushButton_close_clicked();
    }
    installSlicer("Plyweaver vesion: 1.3.10");
    {
        TestWindow window;
        EXPECT_FALSE(overlayIsUp());
    }
}

TEST_F(MainWindowTest, AJobCutShortIsToldOnceAtTheNextStart)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    JobRecord job;
    job.modelName = QStringLiteral("gear.mrv");
    job.startTime = QStringLiteral("2026-12-15 02:04");
    job.endTime = QStringLiteral("2026-12-15 02:10");
    job.printLayer = 9;
    job.sumLayer = 20;
    ASSERT_TRUE(writeJobMark(job));
    {
        // This thread's connection may still be open on an earlier test's database, which is gone with its folder:
        // opened again here, on this test's. Then, as the start does before it files the job, the tables.
        QString name;
        {
            SqliteUtil database;
            name = database.connectionName();
        }
        {
            QMutexLocker lock(&databaseLock());
            QSqlDatabase::database(name, false).close();
        }
        SqliteUtil database;
        updateDatabaseSchema(database);
    }
    ASSERT_TRUE(fileInterruptedJob());
    {
        TestWindow window;
        EXPECT_TRUE(overlayIsUp());
        const QString text = Singleton<MsgForm>::instance()->shownText();
        for (const char* part : {"gear.mrv", "9/20", "2026-12-15 02:04 - 2026-12-15 02:10", "清空平台"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
        Singleton<MsgForm>::instance()->on_pushButton_close_clicked();
    }
    {
        TestWindow window;
        EXPECT_FALSE(overlayIsUp());
    }
}

// A bookings file with one damaged entry among good ones: the good ones are used, so the report says that only
// what it names was left out; a file that was not used at all beside it is still said to be unused.
TEST_F(MainWindowTest, ADamagedFileWhoseGoodPartIsUsedIsNotSaidToBeUnused)
{
    takeDamagedFiles();
    writeAll(QStringLiteral("config/CardBookings.json"),
             R"({"SUP202601010001": {"card": 3000, "booked": 2935}, "STR202601010004": {"card": "x"}})");
    CardBookings bookings(QStringLiteral("config/CardBookings.json"));
    ASSERT_EQ(bookings.all().keys(), QList<QByteArray>{"SUP202601010001"});
    const QList<DamagedFile> partly = takeDamagedFiles();
    ASSERT_EQ(partly.size(), 1);
    writeAll(QStringLiteral("config/Fan.json"), "");
    JsonConfig fan;
    EXPECT_FALSE(fan.Init(QStringLiteral("config/Fan.json")));
    const QList<DamagedFile> whole = takeDamagedFiles();
    ASSERT_EQ(whole.size(), 1);

    const QString mixed = MainWindow::damagedFilesText(partly + whole);
    EXPECT_TRUE(mixed.startsWith(QStringLiteral("以下文件已损坏：\n"))) << mixed.toStdString();
    const qsizetype bookingsAt = mixed.indexOf(QStringLiteral("config/CardBookings.json: "));
    const qsizetype fanAt = mixed.indexOf(QStringLiteral("config/Fan.json: "));
    ASSERT_TRUE(bookingsAt > 0 && fanAt > bookingsAt) << mixed.toStdString();
    EXPECT_TRUE(mixed.mid(bookingsAt, fanAt - bookingsAt).contains(QStringLiteral("STR202601010004")));
    EXPECT_TRUE(
        mixed.mid(bookingsAt, fanAt - bookingsAt).contains(QStringLiteral("以上内容未被使用，其余内容照常使用")));
    EXPECT_FALSE(mixed.mid(bookingsAt, fanAt - bookingsAt).contains(QStringLiteral("其内容未被使用")));
    EXPECT_TRUE(mixed.mid(fanAt).contains(QStringLiteral("其内容未被使用"))) << mixed.toStdString();

    EXPECT_TRUE(MainWindow::damagedFilesText(whole).startsWith(QStringLiteral("以下文件已损坏，其内容未被使用：\n")));
}

TEST_F(MainWindowTest, DamagedFilesAreToldOnceWhenTheOverlayIsFree)
{
    installSlicer("Plyweaver vesion: 1.3.1");
    takeDamagedFiles();
    writeAll(QStringLiteral("config/Sys.json"), "{\"XMoveSpeed\": 12");
    JsonConfig sys;
    EXPECT_FALSE(sys.Init(QStringLiteral("config/Sys.json")));
    MsgForm* overlay = Singleton<MsgForm>::instance();
    {
        TestWindow window;
        // The slicer's message came first: the report waits for it.
        EXPECT_EQ(overlay->shownText(), QStringLiteral("请确保切片软件版本大于V1.3.2"));
        overlay->on_pushButton_close_clicked();
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isUp(); }, kWindowNetMs));
        QString text = overlay->shownText();
        for (const char* part : {"config/Sys.json: 不是有效的 JSON", "config/Sys.json.unreadable"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();

        // One found while the message is up joins it.
        writeAll(QStringLiteral("config/Fan.json"), "");
        JsonConfig fan;
        EXPECT_FALSE(fan.Init(QStringLiteral("config/Fan.json")));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return overlay->shownText().contains(QStringLiteral("Fan.json")); }, kWindowNetMs));
        text = overlay->shownText();
        EXPECT_TRUE(text.contains(QStringLiteral("config/Sys.json.unreadable"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("config/Fan.json: 文件为空"))) << text.toStdString();
        overlay->on_pushButton_close_clicked();
        QTest::qWait(50);
        EXPECT_FALSE(overlayIsUp());
    }
    installSlicer("Plyweaver vesion: 1.3.2");
    {
        TestWindow window;
        QTest::qWait(50);
        EXPECT_FALSE(overlayIsUp());
    }
}

// Another program holds the remote port: the operator is told once where and why clients cannot reach the printer.
TEST_F(MainWindowTest, ATakenRemotePortIsToldOnTheScreenWithItsAddressAndReason)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const QByteArray port = QByteArray::number(holder.serverPort());
    qputenv("MERROW_REMOTE_PORT", port);
    // The server may be one an earlier window left, made before the port was set: it is told the port itself.
    QHostAddress address(qEnvironmentVariable("MERROW_REMOTE_ADDRESS"));
    if (address.isNull())
        address = QHostAddress(QHostAddress::Any);
    Singleton<CTcpServer>::instance()->setListenEndpoint(address, holder.serverPort());
    MsgForm* overlay = Singleton<MsgForm>::instance();
    {
        TestWindow window;
        qputenv("MERROW_REMOTE_PORT", "0");
        Singleton<CTcpServer>::instance()->setListenEndpoint(address, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return overlay->isUp(); }, kWindowNetMs));
        const QString text = overlay->shownText();
        EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1 port ") + QString::fromLatin1(port))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("address"), Qt::CaseInsensitive))
            << "the reason: " << text.toStdString();
        overlay->on_pushButton_close_clicked();
        QTest::qWait(50);
        EXPECT_FALSE(overlayIsUp()) << "told once";
    }
}

TEST_F(MainWindowTest, PageButtonsLeaveExactlyTheirPageShown)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    TestWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWindowNetMs));
    EXPECT_TRUE(Singleton<HomeForm>::instance()->isVisible()) << "the home page is the first page";

    const std::pair<const char*, QWidget*> buttons[] = {
        {"pushButton_home", Singleton<HomeForm>::instance()},
        {"pushButton_material", Singleton<MaterialForm>::instance()},
        {"pushButton_fileList", Singleton<FileForm>::instance()},
        {"pushButton_tool", Singleton<ToolForm>::instance()},
        {"pushButton_setup", Singleton<SetupForm>::instance()},
        {"pushButton_setup", Singleton<SetupForm>::instance()},
    };
    QWidget* content = window.findChild<QWidget*>(QStringLiteral("widget"));
    for (const auto& [name, page] : buttons) {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
        int visible = 0;
        for (QWidget* child : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            visible += child->isVisible() ? 1 : 0;
        EXPECT_EQ(visible, 1) << name;
        EXPECT_TRUE(page->isVisible()) << name;
        EXPECT_EQ(page->parentWidget(), content) << name;
    }

    window.showKeyBoard(100, 300);
    Vokra::Keyboard* keyboard = Singleton<Vokra::Keyboard>::instance();
    EXPECT_EQ(keyboard->pos(), QPoint(0, 744));
    EXPECT_EQ(window.children().last(), keyboard) << "raised above the pages";
}

TEST_F(MainWindowTest, UsbDisksBecomeDriveLettersForTheDiskPages)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    TestWindow window;
    FileForm* files = Singleton<FileForm>::instance();
    ToolForm* tools = Singleton<ToolForm>::instance();
    // A disk already in at the start is offered at once: the queue page's "+", the tool page's Logs and Update.
    EXPECT_EQ(files->lastDrive(), 'D');
    EXPECT_EQ(Singleton<AddFileForm>::instance()->lastDrive(), 'D');
    EXPECT_EQ(tools->lastDrive(), 'D');
    EXPECT_FALSE(files->findChild<QPushButton*>(QStringLiteral("pushButton_addfile"))->isHidden());
    tools->buildWidgets(); // made when first shown
    EXPECT_TRUE(tools->findChild<QPushButton*>(QStringLiteral("pushButton_Log"))->isEnabled());
    EXPECT_TRUE(tools->findChild<QPushButton*>(QStringLiteral("pushButton_update"))->isEnabled());
    UsbVolumes& volumes = UsbVolumes::instance();
    volumes.poll();
    EXPECT_EQ(files->lastDrive(), 'D') << "a disk already known is not reported again";
    const QString presentRoot = volumes.rootOf('D');
    EXPECT_TRUE(presentRoot.endsWith(QStringLiteral("present-at-start")));

    QDir(disks_->path()).mkdir(QStringLiteral("stick"));
    volumes.poll();
    EXPECT_EQ(files->lastDrive(), 'E');
    EXPECT_EQ(Singleton<AddFileForm>::instance()->lastDrive(), 'E');
    EXPECT_EQ(Singleton<ToolForm>::instance()->lastDrive(), 'E');
    EXPECT_TRUE(volumes.rootOf('E').endsWith(QStringLiteral("stick")));

    QDir(disks_->filePath(QStringLiteral("stick"))).removeRecursively();
    volumes.poll();
    EXPECT_EQ(files->lastDrive(), 'D') << "the disk still in is still offered";
    EXPECT_TRUE(volumes.rootOf('E').isEmpty());
    EXPECT_EQ(volumes.rootOf('D'), presentRoot);
}

// A disk that comes or goes is reported when its folder changes, not at the next look of a period: the watch looks
// only when told (here its period is a day, so only the change itself can bring the reports).
TEST(UsbVolumesTest, AChangeOfTheDisksIsReportedWhenItHappens)
{
    QTemporaryDir disks;
    ASSERT_TRUE(disks.isValid());
    UsbVolumes volumes(std::make_unique<FolderVolumeSource>(disks.path()));
    QList<std::uintptr_t> reports;
    QObject::connect(&volumes, &UsbVolumes::deviceChange,
                     [&](std::uint32_t, std::uintptr_t change, const VolumeBroadcast&) { reports.append(change); });
    volumes.start(24 * 3600 * 1000);
    ASSERT_TRUE(reports.isEmpty());
    // Real time only guards against a hang; the reports decide.
    auto reported = [&](int count) {
        QElapsedTimer guard;
        guard.start();
        while (reports.size() < count && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return reports.size() >= count;
    };
    ASSERT_TRUE(QDir(disks.path()).mkdir(QStringLiteral("stick")));
    ASSERT_TRUE(reported(1));
    EXPECT_EQ(reports.last(), kDeviceArrival);
    EXPECT_TRUE(volumes.rootOf('D').endsWith(QStringLiteral("stick")));
    ASSERT_TRUE(QDir(disks.filePath(QStringLiteral("stick"))).removeRecursively());
    ASSERT_TRUE(reported(2));
    EXPECT_EQ(reports.last(), kDeviceRemoveComplete);
    EXPECT_TRUE(volumes.rootOf('D').isEmpty());
}

// What the queue page's "+", its disk list and Tool's Logs and Update offer as disks come and go: every disk
// present, until it leaves; two disks in at the start are both listed.
TEST_F(MainWindowTest, EveryDiskPresentIsOfferedUntilItLeaves)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    const QDir disks(disks_->path());
    // Without the disk every other test of the program finds at the start.
    QDir(disks.filePath(QStringLiteral("present-at-start"))).removeRecursively();
    auto insert = [&](const QString& disk) {
        disks.mkpath(disk);
        writeAll(disks.filePath(disk + QStringLiteral("/") + disk + QStringLiteral(".mrv")), "x");
    };
    auto remove = [&](const QString& disk) { QDir(disks.filePath(disk)).removeRecursively(); };
    FileForm* files = Singleton<FileForm>::instance();
    ToolForm* tools = Singleton<ToolForm>::instance();
    AddFileForm* list = Singleton<AddFileForm>::instance();
    tools->buildWidgets();
    auto offered = [&] {
        const bool plus = !files->findChild<QPushButton*>(QStringLiteral("pushButton_addfile"))->isHidden();
        const bool logs = tools->findChild<QPushButton*>(QStringLiteral("pushButton_Log"))->isEnabled();
        const bool update = tools->findChild<QPushButton*>(QStringLiteral("pushButton_update"))->isEnabled();
        EXPECT_EQ(plus, logs);
        EXPECT_EQ(plus, update);
        return plus;
    };
    std::unique_ptr<TestWindow> window;
    auto listed = [&] {
        // Listed when the page is shown, as the operator's "+" shows it.
        list->hide();
        window->showPage(list);
        QStringList names;
        for (const UsbModelEntry& entry : list->entries())
            names << QFileInfo(entry.path).fileName();
        names.sort();
        return names;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList listed;
        bool offered;
    };
    // clang-format off
    const Step steps[] = {
        {"two disks in at the start", [&] { insert("one"); insert("two"); }, {"one.mrv", "two.mrv"}, true},
        {"the first removed",         [&] { remove("one"); },                {"two.mrv"},            true},
        {"it comes back",             [&] { insert("one"); },                {"one.mrv", "two.mrv"}, true},
        {"the second removed",        [&] { remove("two"); },                {"one.mrv"},            true},
        {"the last removed",          [&] { remove("one"); },                {},                     false},
        {"one arrives",               [&] { insert("two"); },                {"two.mrv"},            true},
    };
    // clang-format on
    for (const Step& step : steps) {
        step.change();
        if (!window) {
            window = std::make_unique<TestWindow>(); // the watch starts with the disks already in
            window->show();
        } else {
            UsbVolumes::instance().poll();
        }
        EXPECT_EQ(listed(), step.listed) << step.what;
        EXPECT_EQ(offered(), step.offered) << step.what;
    }
    remove("two");
    disks.mkpath(QStringLiteral("present-at-start"));
    UsbVolumes::instance().poll();
}

TEST_F(MainWindowTest, ClosingStopsTheServerThreadAndLogsIt)
{
    installSlicer("Plyweaver vesion: 1.3.2");
    TestWindow window;
    CTcpServer* server = Singleton<CTcpServer>::instance();
    ASSERT_TRUE(server->isRunning());
    window.close();
    EXPECT_EQ(Singleton<CTcpServer>::instance()->isRunning(), false);
    EXPECT_EQ(Singleton<MsgForm>::instance()->parentWidget(), nullptr);
}

} // namespace
