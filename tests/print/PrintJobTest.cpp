// Print jobs from start to history row: the print service against the machine-sim program, the slicer program in
// copy or generated mode, and a board library that records what it is asked and plays the transfer of each pass
// (the callback asked as the library's transfer threads ask it). The test plays the home page: it loads the model,
// sets "PrintStatus" 0 and starts the thread, and sets 2 when the job says it stopped.
#include "ClockPump.h"
#include "PrintTestSupport.h"
#include "SimulatedMachine.h"
#include "SmallDisk.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/DatabaseSchema.h"
#include "core/JobMark.h"
#include "core/EventHandler.h"
#include "core/SqliteUtil.h"
#include "core/WorkPaths.h"
#include "machine/AxisMoves.h"
#include "machine/Usb2Can.h"
#include "boards/BoardApi.h"
#include "print/DraloControl.h"
#include "print/SliceToImage.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <sys/resource.h>

namespace {

// ---- the board library as the print service sees it ----

struct PassRecord {
    int handedOut = 0; // callback calls that got the image
    int asked = 0;     // callback calls in all
    PackedImage image{};
    QByteArray support; // the planes' bytes as handed out
    QByteArray model;
};

namespace Boards {
std::mutex mutex;
QStringList calls;
std::vector<PassRecord> passes;
TolmPackedImageCallback callback = nullptr;
void* userData = nullptr;
int waitStatus[4] = {0, 0, 0, 0};
int timeoutsLeft = 0;     // passes whose board 2 never finishes: each wait for it takes its whole time
bool board2Stuck = false; // the pass being printed is such a pass
// Called on the job's thread each time a wait for board 2 of such a pass ended without it.
std::function<void()> onBoardWaitTimedOut;
std::size_t pauseAfterPass = 0; // the operator pauses while this pass (counted from 1) is being printed
// Called on the job's thread while each pass (counted from 1) is being printed.
std::function<void(std::size_t pass)> onPass;
u32 encoder = 1;
int encoderStatus = 0;
int maskCalls = 0;
std::vector<std::pair<int, int>> firstMasks;

void note(const QString& call)
{
    std::lock_guard<std::mutex> lock(mutex);
    calls << call;
}

TolmStatus addHead(int bar, int head, int board, int a, int b, int c)
{
    note(QStringLiteral("addHead %1 %2 %3 %4,%5,%6").arg(bar).arg(head).arg(board).arg(a).arg(b).arg(c));
    return tolmSuccess;
}
TolmStatus configHead(int bar, int head, int a, int b, int c)
{
    note(QStringLiteral("configHead %1 %2 %3,%4,%5").arg(bar).arg(head).arg(a).arg(b).arg(c));
    return tolmSuccess;
}
TolmStatus configPage(int board, float start, float y, int length, int mode)
{
    note(
        QStringLiteral("configPage %1 %2 %3 %4 %5").arg(board).arg(double(start)).arg(double(y)).arg(length).arg(mode));
    return tolmSuccess;
}
TolmStatus dotclocks(const DotClockConfig* c)
{
    note(QStringLiteral("dotclocks %1 %2 %3 %4")
             .arg(c->type)
             .arg(double(c->fAutofireFreqHz))
             .arg(double(c->fEncoderResolution))
             .arg(c->uPrintResDpi));
    return tolmSuccess;
}
TolmStatus autofireStop(int board)
{
    note(QStringLiteral("autofireStop %1").arg(board));
    return tolmSuccess;
}
TolmStatus autofireStart(int board, float hz, int off, int on, u32 count)
{
    note(QStringLiteral("autofireStart %1 %2 %3 %4 %5").arg(board).arg(double(hz)).arg(off).arg(on).arg(count));
    return tolmSuccess;
}
TolmStatus setMask(int board, int jet, int pattern)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (maskCalls++ < 4)
        firstMasks.emplace_back(board, jet);
    (void)pattern;
    return tolmSuccess;
}
TolmStatus setEncoder(int board, int counts)
{
    note(QStringLiteral("setEncoder %1 %2").arg(board).arg(counts));
    return tolmSuccess;
}
TolmStatus getEncoder(int, u32* counts)
{
    std::lock_guard<std::mutex> lock(mutex);
    *counts = encoder;
    return encoderStatus;
}
TolmStatus setupTransfer(int bar, TolmPackedImageCallback cb, void* user)
{
    note(QStringLiteral("setupTransfer %1").arg(bar));
    std::lock_guard<std::mutex> lock(mutex);
    callback = cb;
    userData = user;
    board2Stuck = timeoutsLeft > 0;
    if (board2Stuck)
        --timeoutsLeft;
    return tolmSuccess;
}
TolmStatus setFree(int bar, TolmFreePackedMemoryCallback, void*)
{
    note(QStringLiteral("setFree %1").arg(bar));
    return tolmSuccess;
}
TolmStatus enable(u32, u32)
{
    note(QStringLiteral("enable"));
    return tolmSuccess;
}
// Board 1's wait plays the library's hand-out: the callback is asked three times, as three heads would.
TolmStatus waitDone(int board, int timeoutMs)
{
    if (board == 1) {
        PassRecord pass;
        for (int call = 0; call < 3; ++call) {
            PackedImage image{};
            callback(1, &image, userData);
            ++pass.asked;
            if (image.plane[0]) {
                ++pass.handedOut;
                pass.image = image;
                const int bytes = int(image.pixelsPerRow / 8 * image.rows);
                pass.support = QByteArray(reinterpret_cast<const char*>(image.plane[0]), bytes);
                pass.model = QByteArray(reinterpret_cast<const char*>(image.plane[1]), bytes);
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        passes.push_back(pass);
        if (passes.size() == pauseAfterPass)
            PrintStatus::setState(PrintState::Paused);
        if (onPass)
            onPass(passes.size());
    }
    bool stuck = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stuck = board == 2 && board2Stuck;
    }
    if (stuck) {
        // The wait takes its whole time on the job's clock, as the library's would.
        wax::Clock::instance().sleepMs(timeoutMs);
        if (onBoardWaitTimedOut)
            onBoardWaitTimedOut();
        return tolmWaitTimeout;
    }
    std::lock_guard<std::mutex> lock(mutex);
    return waitStatus[board];
}

TolmStatus cancel(int board, bool)
{
    note(QStringLiteral("cancel %1").arg(board));
    return tolmSuccess;
}

void install()
{
    BoardApiTable table;
    table.cancelImageTransfer = cancel;
    table.addHeadToPrintBar = addHead;
    table.configPrintBarHead = configHead;
    table.configPage = configPage;
    table.setupAllDotclocks = dotclocks;
    table.autofireStop = autofireStop;
    table.autofireStart = autofireStart;
    table.setAutofireMask = setMask;
    table.setEncoderPos = setEncoder;
    table.getEncoderPos = getEncoder;
    table.setupPackedImageTransfer = setupTransfer;
    table.setFreePackedMemoryCallback = setFree;
    table.enablePrintingWDelay = enable;
    table.waitForImageTransferCompleteWto = waitDone;
    setBoardApi(table);
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    passes.clear();
    std::fill(std::begin(waitStatus), std::end(waitStatus), 0);
    timeoutsLeft = 0;
    board2Stuck = false;
    onBoardWaitTimedOut = nullptr;
    pauseAfterPass = 0;
    onPass = nullptr;
    encoder = 1;
    encoderStatus = 0;
    maskCalls = 0;
    firstMasks.clear();
}

QStringList takeCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    QStringList out = calls;
    calls.clear();
    return out;
}

std::vector<PassRecord> takePasses()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<PassRecord> out = passes;
    passes.clear();
    return out;
}
} // namespace Boards

// ---- the job and what it showed ----

struct Shown {
    QString title;
    QString text;
    int icon;
    int btn;
    QString key;
    wax::Clock::SteadyPoint at{}; // on the job's clock
};

QByteArray sysJson(const QJsonObject& changes = {})
{
    QJsonObject sys{{"LevelSpeed", 300},      {"ZStartPos", 50000},       {"ForwardStartPos", 100},
                    {"ReverseStartPos", 200}, {"ForwardYOffset1", 11},    {"ForwardYOffset2", 12},
                    {"ForwardYOffset3", 13},  {"ReverseYOffset1", 21},    {"ReverseYOffset2", 22},
                    {"ReverseYOffset3", 23},  {"XMoveSpeed", 400},        {"StartLayer", 1},
                    {"TopDropMass", 0},       {"YCleanPos", 0},           {"PullInkStack", 60000},
                    {"xPressInkPos", 70000},  {"zPressScrapPos", 140000}, {"XScrapEndPos", 0},
                    {"xPreDaoMo", 50000},     {"xDaoMoPos", 52000},       {"zDaoMoPos", 130000},
                    {"zPreDaoMo", 120000},    {"DotDropMass", 1}};
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            sys.remove(it.key());
        else
            sys.insert(it.key(), it.value());
    }
    return QJsonDocument(sys).toJson();
}

QByteArray modelIni(int layers, const QByteArray& extra = {})
{
    return "[General]\nlayerHeight=0.05\ndpiX=600\ndpiY=600\npixelsX=236\nextraBlankPixel=10\npixelsY=48\n"
           "passCnt=4\nmodelMaterial=12.5\nsupportMaterial=3.25\nextentX=10.5\nextentY=20\nextentZ=0.3\n"
           "PrintModeName=fine\nmodelMaterialName=wax\nlayerCnt=" +
           QByteArray::number(layers) + "\n" + extra;
}

// The fixture is the job's operator (its messages are recorded, its questions answered with answer_) and its
// machine services (no head short of wax, heaters ready unless told otherwise, profiles and mails recorded).
class PrintJobTest : public WorkFolderFixture, public OperatorPrompt, public JobServices {
protected:
    void showPrompt(const QString& title, const QString& text, int icon, int btn, const QString& key) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.push_back({title, text, icon, btn, key, wax::Clock::instance().now()});
        }
        if (onShownInJob_)
            onShownInJob_(title);
    }
    int waitResult() override { return answer_.load(); }
    bool headsNeedWax() override
    {
        if (needWaxWhen_ && needWaxWhen_())
            return true;
        return needWaxLooks_.fetch_sub(1) > 0;
    }
    QString headsNeedingWax() override { return QStringLiteral("2#喷头结构墨 20000/50000"); }
    bool bottleCardsBeingRead() override { return cardsBeingRead_ && cardsBeingRead_(); }
    bool bottleAmountsKnown() override { return bottlesKnown_.load(); }
    bool temperaturesReady() override { return temperaturesReady_.load(); }
    void applyTempProfile(int profile) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        profiles_ << profile;
    }
    BottleSerials bottleSerials() override
    {
        return BottleSerials{QStringLiteral("STR000000000001"), QStringLiteral("SUP000000000002")};
    }
    void sendMail(const QString& subject, const QString& body) override
    {
        // The job's first call, on its own thread: the clock pump follows that thread's waits from here.
        if (jobThread_.load() == std::thread::id())
            jobThread_ = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mails_ << subject + QStringLiteral("|") + body;
        }
        if (onMailInJob_)
            onMailInJob_(subject);
    }

    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        installSlicer();
        writeConfig();
        if (realBoards_) {
            // One time for the job and the machine, moved by the test in steps (the clock pump): the job's
            // time-outs, the boards' and the machine's moves are counted in the same steps, however busy the
            // computer is.
            clock_ = std::make_unique<wax::ManualClock>(wax::Clock::ManualSleeps::Wait);
            machine_ = std::make_unique<SimulatedMachine>(0.0, std::vector<std::string>{"--board-link", boardLink()});
        } else {
            // The job's sleeps move the clock (its waits for answers still wait for them); the machine runs 1000
            // times faster than real time, so its moves end while the job polls them.
            clock_ = std::make_unique<wax::ManualClock>(wax::Clock::ManualSleeps::Jump);
            Boards::install();
            machine_ = std::make_unique<SimulatedMachine>(1000.0);
        }
        ASSERT_TRUE(machine_->connect());
        {
            SqliteUtil database;
            updateDatabaseSchema(database);
        }
        PrintStatus::setState(PrintState::Idle);
        makeService();
    }
    // A print service as the window wires it (a closed one is of no more use: the test makes a new one).
    void makeService()
    {
        service_ = std::make_unique<DraloControl>();
        service_->setPrompt(this);
        QObject::connect(
            service_.get(), &PrintService::stopPrintSignals, service_.get(),
            [this] {
                ++stopSignals_;
                PrintStatus::setState(PrintState::Idle);
            },
            Qt::DirectConnection);
        QObject::connect(
            service_.get(), &PrintService::pausePrintSingals, service_.get(), [this] { ++pauseSignals_; },
            Qt::DirectConnection);
        QObject::connect(
            service_.get(), &PrintService::jobThreadFinished, service_.get(),
            [this] { jobThreadEndedAt_ = wax::Clock::instance().now(); }, Qt::DirectConnection);
        service_->setServices(this);
    }
    void TearDown() override
    {
        if (service_) {
            PrintStatus::setState(PrintState::Idle);
            service_->wait();
            service_.reset();
        }
        Singleton<SliceToImage>::instance()->closeProcess();
        PrintStatus::setState(PrintState::Idle);
        closeThisThreadsDatabase();
        machine_.reset();
        setBoardApi(libraryBoardApi());
        clock_.reset();
        wax::Clock::instance().setScale(1.0);
        WorkFolderFixture::TearDown();
    }

    void writeConfig(const QJsonObject& sysChanges = {}, int pressTime = 0)
    {
        QDir().mkpath(QStringLiteral("config"));
        writeAll(QStringLiteral("config/Sys.json"), sysJson(sysChanges));
        writeAll(QStringLiteral("config/Ink.json"), QStringLiteral("{\"PressTime\": %1}").arg(pressTime).toUtf8());
        writeAll(QStringLiteral("config/UseInfo.json"), "{\"PrintingTotalLayer\": 0, \"PrintTotalTime\": 0}");
        Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
        Singleton<InkConfig>::instance()->Init(QStringLiteral("config/Ink.json"));
        Singleton<UseInfoConfig>::instance()->Init(QStringLiteral("config/UseInfo.json"));
    }

    // Queues the model and loads it as the home page does.
    void loadModel(const QString& name, const QByteArray& ini)
    {
        writeModelFile(name, ini);
        // A model without the slicer's switches has it slice as fast as it can: the job then starts on its
        // finished layers, as the slicer works in real time while the job's clock jumps over its waits, and its
        // patience for the slicer (minutes on that clock) must not be spent by a busy computer.
        sliceBeforeTheJob_ = !ini.contains("plyweaver");
        SqliteUtil database;
        database.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintQueue (ModelName, status, ID) VALUES (?, 0, -1)"),
                                 {name});
        ASSERT_EQ(Singleton<SliceToImage>::instance()->loadModelParams(name), 0);
    }

    // Starts the slicer and the job, and runs the event loop until the job thread has ended.
    void runJob(const std::function<void()>& whileRunning = {})
    {
        SliceToImage* slicer = Singleton<SliceToImage>::instance();
        ASSERT_TRUE(slicer->waitForStarted());
        if (sliceBeforeTheJob_) {
            ASSERT_TRUE(processEventsUntil([slicer] { return slicer->slicerGone(); }, jobNetMs_));
        }
        // As the home page does before a start: a text the last job left ("1-3 6") must not read as this job's.
        PrintStatus::reset(0);
        PrintStatus::setState(PrintState::Printing);
        service_->start();
        ASSERT_TRUE(processEventsUntil(
            [&] {
                if (whileRunning)
                    whileRunning();
                return service_->isFinished();
            },
            jobNetMs_));
        // isFinished() is true while the thread still tells its end (jobThreadFinished): wait for that too.
        ASSERT_TRUE(service_->wait(static_cast<unsigned long>(jobNetMs_)));
        slicer->closeProcess();
    }

    std::vector<Shown> shown()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return shown_;
    }
    bool showedTitle(const QString& title)
    {
        for (const Shown& s : shown())
            if (s.title == title)
                return true;
        return false;
    }
    QStringList mails()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return mails_;
    }
    // Rows of a query, each as its columns joined with "|".
    QStringList rows(const QString& query)
    {
        SqliteUtil database;
        QSqlQueryModel model;
        database.ExecuteQueryModel(&model, query);
        return joinedRows(model);
    }
    // The Y targets the machine was sent (node 2 command 0x60), in order.
    std::vector<int> yTargets()
    {
        std::vector<int> out;
        for (const std::string& r : machine_->takeRequests())
            if (r.rfind("2/60-", 0) == 0) {
                const QStringList bytes = QString::fromStdString(r.substr(2)).split(QLatin1Char('-'));
                out.push_back(int(bytes[4].toUInt(nullptr, 16) | bytes[5].toUInt(nullptr, 16) << 8 |
                                  bytes[6].toUInt(nullptr, 16) << 16 | bytes[7].toUInt(nullptr, 16) << 24));
            }
        return out;
    }

    std::string boardLink() const { return path(QStringLiteral("board.link")).toStdString(); }

    // Run on the job's thread (so on its own database connection) when it shows a message or sends a mail.
    std::function<void(const QString& title)> onShownInJob_;
    std::function<void(const QString& subject)> onMailInJob_;
    bool realBoards_ = false;
    bool sliceBeforeTheJob_ = false;
    // Real time a job is given before the test gives up on it: a net against a hung job, never what decides one.
    int jobNetMs_ = 120000;
    std::unique_ptr<wax::ManualClock> clock_;
    std::unique_ptr<SimulatedMachine> machine_;
    std::unique_ptr<DraloControl> service_;
    std::atomic<int> answer_{0};
    // Looks at the heads that still find one short of wax.
    std::atomic<int> needWaxLooks_{0};
    // Asked on the job's thread: the bottles' cards are being read (none when unset).
    std::function<bool()> cardsBeingRead_;
    std::atomic<bool> bottlesKnown_{true};
    // Asked on the job's thread at each look at the heads, before needWaxLooks_: true when they want wax.
    std::function<bool()> needWaxWhen_;
    std::atomic<bool> temperaturesReady_{true};
    std::atomic<std::thread::id> jobThread_{};
    std::atomic<int> stopSignals_{0};
    std::atomic<int> pauseSignals_{0};
    // When the last job's thread ended, on the job's clock.
    std::optional<wax::Clock::SteadyPoint> jobThreadEndedAt_;
    std::mutex mutex_;
    std::vector<Shown> shown_;
    QStringList mails_;
    QList<int> profiles_;
};

TEST(PassGeometry, ShiftsBandsAndYTargets)
{
    EXPECT_EQ(PrintService::layerShift(9), 0);
    EXPECT_EQ(PrintService::layerShift(10), 4);
    EXPECT_EQ(PrintService::layerShift(17), 7);
    const struct {
        int passCnt;
        int layer;
        int bands[4];
    } cases[] = {
        {4, 1, {0, 2, 1, 3}},  {4, 2, {0, 2, 1, 3}},   {8, 2, {0, 4, 2, 6}},   {8, 3, {1, 5, 3, 7}},
        {12, 3, {0, 6, 3, 9}}, {12, 4, {2, 8, 5, 11}}, {12, 5, {1, 7, 4, 10}}, {16, 7, {0, 8, 4, 12}},
    };
    for (const auto& c : cases)
        for (int pass = 0; pass < 4; ++pass)
            EXPECT_EQ(PrintService::passBand(pass, c.layer, c.passCnt), c.bands[pass])
                << "passCnt " << c.passCnt << " layer " << c.layer << " pass " << pass;
    EXPECT_FLOAT_EQ(DraloControl::passYTarget(2, 4, 0), 12084.4f);
    EXPECT_FLOAT_EQ(DraloControl::passYTarget(3, 4, 8), float(12000 + 3 * 42.2 - 1350.4));
}

TEST_F(PrintJobTest, AGeneratedModelPrintsEveryLayerAndFilesItsHistory)
{
    loadModel(QStringLiteral("part.mrv"), modelIni(6));
    runJob();

    // Four passes a layer, the image handed out once each, Forward offsets on passes 1 and 3.
    const std::vector<PassRecord> passes = Boards::takePasses();
    ASSERT_EQ(passes.size(), 24u);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        EXPECT_EQ(passes[i].asked, 3);
        EXPECT_EQ(passes[i].handedOut, 1) << "pass " << i;
        EXPECT_EQ(passes[i].image.reverse, (i % 2 == 1) ? 1 : 0) << "pass " << i;
        EXPECT_EQ(passes[i].image.rows, 1320u);
        EXPECT_EQ(passes[i].image.pixelsPerRow, 256u);
        EXPECT_EQ(passes[i].image.xResDpi, 150u);
        EXPECT_EQ(passes[i].image.yResDpi, 600u);
        EXPECT_EQ(passes[i].image.bitsPerPixel, 1u);
    }
    const QStringList calls = Boards::takeCalls();
    EXPECT_TRUE(calls.contains(QStringLiteral("addHead 1 2 2 1,1,0")));
    EXPECT_TRUE(calls.contains(QStringLiteral("configHead 1 2 443,5,0")));
    EXPECT_TRUE(calls.contains(QStringLiteral("configHead 1 3 881,5,0")));
    EXPECT_TRUE(calls.contains(QStringLiteral("dotclocks 3 5000 6350 600")));
    EXPECT_TRUE(calls.contains(QStringLiteral("configPage 2 100 12 256 0")));
    EXPECT_TRUE(calls.contains(QStringLiteral("configPage 3 200 23 256 0")));
    EXPECT_EQ(calls.count(QStringLiteral("setupTransfer 1")), 24);

    // Y: 12000 + band x 42.2 - shift x 168.8, to the nearest integer; layer 1 has shift 4.
    const std::vector<int> y = yTargets();
    ASSERT_GE(y.size(), 24u);
    const std::vector<int> firstLayer(y.end() - 24, y.end() - 20);
    EXPECT_EQ(firstLayer, (std::vector<int>{11325, 11409, 11367, 11451}));

    // Z stayed at "ZStartPos" (all layers are among the first 71), lifted by 15000 at the end.
    EXPECT_EQ(machine_->get("z"), 65000);
    EXPECT_EQ(stopSignals_.load(), 1);
    const QJsonObject status = PrintStatus::object();
    EXPECT_EQ(status.value(QStringLiteral("Tips")).toString(), QStringLiteral("6-3 6"));
    EXPECT_EQ(status.value(QStringLiteral("PrintLayer")).toInt(), 6);
    EXPECT_EQ(status.value(QStringLiteral("SumLayer")).toInt(), 6);
    EXPECT_TRUE(showedTitle(QStringLiteral("00000020")));

    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer, ID FROM PrintQueue")),
              QStringList{QStringLiteral("1|6|6|-1")});
    const QStringList history = rows(
        QStringLiteral("SELECT ModelName, SupWax, StrWax, PrintLayer, SumLayer, StrWaxSn, SupWaxSn, PrintMode, Volume, "
                       "modelMaterialName FROM PrintHistory"));
    EXPECT_EQ(history, QStringList{QStringLiteral(
                           "part.mrv|3.25|12.5|6|6|STR000000000001|SUP000000000002|fine|10.5,20,0.3|wax")});
    const QStringList m = mails();
    ASSERT_EQ(m.size(), 2);
    EXPECT_TRUE(m[0].startsWith(QStringLiteral("打印开始|part.mrv  打印开始")));
    EXPECT_TRUE(m[1].startsWith(QStringLiteral("PrintStop|part.mrv\n")));
    EXPECT_TRUE(m[1].endsWith(QStringLiteral("\n打印完成")));
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle) << "set by the home page on the stop signal only";
}

// A machine that loses every seventh answer of its controllers (a reading's or a command's echo alike): readings and
// absolute commands are asked again and a sweep whose echo went is read back, so every layer prints, the machine
// makes exactly the sweeps the job counts, and no fault is shown.
TEST_F(PrintJobTest, AJobOnAMachineThatLosesEverySeventhAnswerPrintsEveryLayer)
{
    constexpr int kLayers = 30;
    loadModel(QStringLiteral("lossy.mrv"), modelIni(kLayers));
    const std::uint64_t sweepsBefore = printSweepsStarted();
    ASSERT_EQ(machine_->control("lose 7"), "ok");
    runJob();
    ASSERT_EQ(machine_->control("lose 0"), "ok");

    EXPECT_GT(std::stoll(machine_->control("unanswered").substr(3)), kLayers) << "answers were lost all along";
    const QJsonObject status = PrintStatus::object();
    EXPECT_EQ(status.value(QStringLiteral("PrintLayer")).toInt(), kLayers);
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue")),
              QStringList{QStringLiteral("1|30|30")});
    EXPECT_EQ(machine_->get("x.sweeps"), static_cast<long long>(printSweepsStarted() - sweepsBefore));
    // Neither the bus, an axis's time-out nor a failed job: the job's own notices and its completion only.
    for (const char* fault : {"00000002", "00020002", "00020003", "00020004", "00000021"})
        EXPECT_FALSE(showedTitle(QLatin1String(fault))) << fault;
    EXPECT_TRUE(showedTitle(QStringLiteral("00000020")));
}

// The usage page's print time holds every layer of a job, the first ones too: a short job is no job of 0 hours.
TEST_F(PrintJobTest, EveryLayerOfAJobAddsItsTimeToThePrintTime)
{
    loadModel(QStringLiteral("short.mrv"), modelIni(6));
    const wax::Clock::SteadyPoint started = wax::Clock::instance().now();
    runJob();
    ASSERT_TRUE(jobThreadEndedAt_.has_value());
    const double jobHours = std::chrono::duration<double>(*jobThreadEndedAt_ - started).count() / 3600;
    const double printHours = Singleton<UseInfoConfig>::instance()->getDouble(QStringLiteral("PrintTotalTime"));
    EXPECT_GT(printHours, 0.0);
    EXPECT_LE(printHours, jobHours) << "the layers took no more than the whole job";
    EXPECT_EQ(Singleton<UseInfoConfig>::instance()->getDouble(QStringLiteral("PrintingTotalLayer")), 6.0);
}

TEST_F(PrintJobTest, ARollerBelowSpeedEndsTheJobWithTheStopSignalAndNoRecord)
{
    writeConfig(QJsonObject{{"LevelSpeed", 50}});
    loadModel(QStringLiteral("slow.mrv"), modelIni(6));
    runJob();
    EXPECT_TRUE(showedTitle(QStringLiteral("00000015")));
    EXPECT_EQ(stopSignals_.load(), 1);
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM PrintHistory")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(machine_->get("x.sweeps"), 0);
}

TEST_F(PrintJobTest, AForeignModelAnsweredNoEndsBeforeAnythingMoves)
{
    loadModel(QStringLiteral("other.mrv"), modelIni(6, "machineType=Merrow900\n"));
    answer_ = 0;
    runJob();
    bool asked = false;
    for (const Shown& m : shown())
        if (m.title == QStringLiteral("00000013")) {
            asked = true;
            EXPECT_TRUE(m.text.contains(QStringLiteral("Merrow900")) && m.text.contains(QStringLiteral("Merrow400")))
                << m.text.toStdString();
            EXPECT_EQ(m.btn, 0x14000);
        }
    EXPECT_TRUE(asked);
    EXPECT_EQ(stopSignals_.load(), 1) << "the home page must learn that the job is over";
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM PrintHistory")).isEmpty());
    for (const std::string& r : machine_->takeRequests()) {
        EXPECT_NE(r.rfind("2/85", 0), 0u) << "X homed";
        EXPECT_NE(r.rfind("2/63", 0), 0u) << "Z homed";
    }
}

TEST_F(PrintJobTest, MissingConfigurationEndsWithCode25AndAFailedRecord)
{
    const struct {
        QJsonObject change;
        QByteArray ini;
    } cases[] = {
        {QJsonObject{{"ZStartPos", QJsonValue::Null}}, modelIni(6)},
        {QJsonObject{}, modelIni(6).replace("passCnt=4", "passCnt=2")},
    };
    int n = 0;
    for (const auto& c : cases) {
        writeConfig(c.change);
        const QString name = QStringLiteral("cfg%1.mrv").arg(n++);
        loadModel(name, c.ini);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
            mails_.clear();
        }
        runJob();
        EXPECT_TRUE(showedTitle(QStringLiteral("00000019"))) << n;
        EXPECT_TRUE(mails().last().endsWith(QStringLiteral("\n打印失败"))) << n;
        EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = '%1'").arg(name)),
                  QStringList{QStringLiteral("2")});
        EXPECT_TRUE(Boards::takePasses().empty()) << "nothing printed";
    }
}

TEST_F(PrintJobTest, ABoardThatNeverDrainsStopsTheJobAndTheNextJobPrintsWhole)
{
    loadModel(QStringLiteral("first.mrv"), modelIni(6));
    Boards::timeoutsLeft = 1;
    runJob();
    bool timedOut = false;
    for (const Shown& m : shown())
        if (m.title == QStringLiteral("00000017")) {
            timedOut = true;
            EXPECT_TRUE(m.text.startsWith(QStringLiteral("打印超时\nxpos="))) << m.text.toStdString();
            EXPECT_TRUE(m.text.contains(QStringLiteral("tolm2err=-17"))) << m.text.toStdString();
        }
    EXPECT_TRUE(timedOut);
    EXPECT_EQ(Boards::takePasses().size(), 1u);
    // The pass is taken back from the boards before the job parks the carriage: nothing of it stays armed.
    const QStringList calls = Boards::takeCalls();
    for (const char* board : {"cancel 1", "cancel 2", "cancel 3"})
        EXPECT_TRUE(calls.contains(QString::fromLatin1(board))) << board;
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("2")});

    // The failed pass's hand-outs do not carry over: every pass of the next job gets its image.
    stopSignals_ = 0;
    loadModel(QStringLiteral("second.mrv"), modelIni(6));
    runJob();
    const std::vector<PassRecord> passes = Boards::takePasses();
    ASSERT_EQ(passes.size(), 24u);
    for (const PassRecord& pass : passes)
        EXPECT_EQ(pass.handedOut, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'second.mrv'")),
              QStringList{QStringLiteral("1")});
}

TEST_F(PrintJobTest, MachineFaultsEndTheJobWithTheirCodeAndAFailedRecord)
{
    const struct {
        const char* fault;
        const char* title;
        int shownTimes;    // the cleaning shows an ink-stack fault itself, the end of the job once more
        bool inFirstLayer; // the fault comes once the first layer prints (Y and Z share one status: a Y stuck
                           // before the job would fail the homing of Z)
    } cases[] = {
        {"stuck x on", "00020002", 1, false},
        {"stuck y on", "00020003", 1, true},
        {"stuck z on", "00020004", 1, false},
        {"set stack.sensor 1", "00000011", 1, false}, // the homing finds the stack out
        {"set stack.sensor 0", "00000011", 2, false}, // the cleaning cannot pull it out
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const QString name = QStringLiteral("fault%1.mrv").arg(n++);
        loadModel(name, modelIni(6));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
        }
        bool faulted = false;
        if (!c.inFirstLayer) {
            ASSERT_EQ(machine_->control(c.fault), "ok");
            faulted = true;
        }
        runJob([&] {
            const QString tips = PrintStatus::text(QStringLiteral("Tips"));
            if (!faulted && tips.startsWith(QLatin1String("1-"))) {
                EXPECT_EQ(machine_->control(c.fault), "ok");
                faulted = true;
            }
        });
        int times = 0;
        for (const Shown& m : shown())
            times += m.title == QLatin1String(c.title) ? 1 : 0;
        EXPECT_EQ(times, c.shownTimes);
        const bool printedNothing = Boards::takePasses().empty();
        if (!c.inFirstLayer) {
            EXPECT_TRUE(printedNothing);
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = '%1'").arg(name)),
                  QStringList{QStringLiteral("2")});
        for (const char* reset : {"stuck x off", "stuck y off", "stuck z off", "set stack.sensor -1"})
            machine_->control(reset);
        EXPECT_EQ(machine_->control("set electric 0"), "ok");
    }
}

TEST_F(PrintJobTest, AnAdapterPulledOutMidJobEndsItAsFailedAndThePluggedBackMachinePrintsTheNext)
{
    loadModel(QStringLiteral("pulled.mrv"), modelIni(6));
    // Pulled while the boards take layer 1's first pass: mid-job by the boards' own count, whatever the load.
    std::atomic<bool> pulled{false};
    Boards::onPass = [&](std::size_t pass) {
        if (pass == 1) {
            EXPECT_EQ(machine_->control("unplug adapter"), "ok");
            pulled = true;
        }
    };
    runJob();
    Boards::onPass = nullptr;
    ASSERT_TRUE(pulled);
    // The step that found the bus gone ends the job; the operator is told of the bus, not of an axis that timed
    // out. Nothing is recorded as printed.
    int axisCodes = 0;
    int busMessages = 0;
    for (const Shown& m : shown()) {
        axisCodes += m.title.startsWith(QLatin1String("0002000")) ? 1 : 0;
        busMessages += m.title == QLatin1String("00000002") && m.text == EventHandler::eventText(2).arg(2) ? 1 : 0;
    }
    EXPECT_EQ(axisCodes, 0);
    EXPECT_EQ(busMessages, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'pulled.mrv'")),
              QStringList{QStringLiteral("2")});
    EXPECT_LT(Boards::takePasses().size(), 24u);

    // Back in, the link opens by itself and the next job prints whole, without a restart.
    ASSERT_EQ(machine_->control("plug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen(); }, 20000));
    stopSignals_ = 0;
    loadModel(QStringLiteral("after.mrv"), modelIni(6));
    runJob();
    EXPECT_EQ(Boards::takePasses().size(), 24u);
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'after.mrv'")),
              QStringList{QStringLiteral("1")});
}

// The adapter pulled out while the job, between two layers, waits for the ink-box door to be shut: the door can no
// longer be read, and the wait ends with the bus named instead of asking for the door for ever. (Pulled a moment
// later than the pass it was meant for, as on a busy computer, the adapter of the test above left the job here.)
TEST_F(PrintJobTest, AnAdapterPulledOutWhileTheJobWaitsForTheDoorEndsItWithTheBusNamed)
{
    loadModel(QStringLiteral("door.mrv"), modelIni(6));
    jobNetMs_ = 60000;
    PrintStatus::setValue(QStringLiteral("Tips"), QString()); // not an earlier job's last pass
    std::atomic<bool> opened{false};
    bool pulled = false;
    // Opened on the job's thread, at its look at the heads after layer 1's last pass: before the check of layer 2.
    needWaxWhen_ = [&] {
        if (!opened && PrintStatus::text(QStringLiteral("Tips")).startsWith(QLatin1String("1-3"))) {
            EXPECT_EQ(machine_->control("set door 0"), "ok");
            opened = true;
        }
        return false;
    };
    runJob([&] {
        if (opened && !pulled && showedTitle(QStringLiteral("00000010"))) {
            EXPECT_EQ(machine_->control("unplug adapter"), "ok");
            pulled = true;
        }
    });
    needWaxWhen_ = nullptr;
    ASSERT_TRUE(pulled);
    int busMessages = 0;
    for (const Shown& m : shown())
        busMessages += m.title == QLatin1String("00000002") && m.text == EventHandler::eventText(2).arg(2) ? 1 : 0;
    EXPECT_EQ(busMessages, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'door.mrv'")),
              QStringList{QStringLiteral("2")});
    ASSERT_EQ(machine_->control("plug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen(); }, 20000));
}

// A door opened between two layers: its notice, once the operator has closed it, stays down while the door stays
// open (the stop's question must be reachable), and the job goes on once the door is shut.
TEST_F(PrintJobTest, TheDoorNoticeBetweenLayersStaysClosedOnceClosed)
{
    loadModel(QStringLiteral("door.mrv"), modelIni(3));
    PrintStatus::setValue(QStringLiteral("Tips"), QString()); // not an earlier job's last pass
    std::atomic<bool> opened{false};
    std::optional<wax::Clock::SteadyPoint> firstShown;
    std::mutex shownMutex;
    needWaxWhen_ = [&] {
        if (!opened && PrintStatus::text(QStringLiteral("Tips")).startsWith(QLatin1String("1-3"))) {
            EXPECT_EQ(machine_->control("set door 0"), "ok");
            opened = true;
        }
        return false;
    };
    onShownInJob_ = [&](const QString& title) {
        std::lock_guard<std::mutex> lock(shownMutex);
        if (title == QLatin1String("00000010") && !firstShown)
            firstShown = wax::Clock::instance().now();
    };
    bool shut = false;
    runJob([&] {
        std::lock_guard<std::mutex> lock(shownMutex);
        // The door stays open for a minute of the job's clock (the fixture closes each notice at once).
        if (!shut && firstShown && wax::Clock::instance().now() - *firstShown >= std::chrono::seconds(60)) {
            EXPECT_EQ(machine_->control("set door 1"), "ok");
            shut = true;
        }
    });
    needWaxWhen_ = nullptr;
    onShownInJob_ = nullptr;
    ASSERT_TRUE(shut);
    int doorNotices = 0;
    for (const Shown& m : shown())
        doorNotices += m.title == QLatin1String("00000010") ? 1 : 0;
    EXPECT_EQ(doorNotices, 1);
    EXPECT_TRUE(showedTitle(QStringLiteral("00000020"))) << "the job printed on once the door was shut";
}

// The adapter pulled out at a step of the job's preparation that asks the machine something (the roller's run-in,
// whose speed can then not be read; the wait for the heaters): the operator is told of the bus, not of a roller that
// does not turn, and the wait ends at once.
TEST_F(PrintJobTest, AnAdapterPulledOutWhileTheJobPreparesTheMachineIsToldAsTheBus)
{
    jobNetMs_ = 60000;
    const struct {
        const char* name;
        const char* pullAt; // "mail": as the job begins, before the roller runs in; else the title of a notice
    } cases[] = {{"roller run-in", "mail"}, {"heaters", "00000014"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loadModel(QStringLiteral("prep-%1.mrv").arg(QLatin1String(c.name).left(6)), modelIni(6));
        const QString pullAt = QLatin1String(c.pullAt);
        temperaturesReady_ = pullAt != QLatin1String("00000014");
        std::atomic<bool> pulled{false};
        const auto pull = [&] {
            if (!pulled.exchange(true)) {
                EXPECT_EQ(machine_->control("unplug adapter"), "ok");
            }
        };
        onMailInJob_ = [&](const QString&) {
            if (pullAt == QLatin1String("mail"))
                pull();
        };
        onShownInJob_ = [&](const QString& title) {
            if (title == pullAt)
                pull();
        };
        runJob();
        onMailInJob_ = nullptr;
        onShownInJob_ = nullptr;
        temperaturesReady_ = true;
        ASSERT_TRUE(pulled.load());
        EXPECT_TRUE(showedTitle(QStringLiteral("00000002"))) << "the bus is named";
        EXPECT_FALSE(showedTitle(QStringLiteral("00000015"))) << "no roller fault";
        EXPECT_TRUE(Boards::takePasses().empty());
        ASSERT_EQ(machine_->control("plug adapter"), "ok");
        ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen(); }, 20000));
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.clear();
    }
}

// The same before anything is printed: the job waits for the door to be shut and the adapter goes. The operator is
// told of the bus, and the job ends without a record, as every job that ends before its first layer.
TEST_F(PrintJobTest, AnAdapterPulledOutWhileTheJobWaitsForTheDoorAtItsStartEndsIt)
{
    loadModel(QStringLiteral("shut.mrv"), modelIni(6));
    jobNetMs_ = 60000;
    ASSERT_EQ(machine_->control("set door 0"), "ok");
    bool pulled = false;
    runJob([&] {
        if (!pulled && showedTitle(QStringLiteral("00000010"))) {
            EXPECT_EQ(machine_->control("unplug adapter"), "ok");
            pulled = true;
        }
    });
    ASSERT_TRUE(pulled);
    EXPECT_TRUE(showedTitle(QStringLiteral("00000002")));
    EXPECT_TRUE(Boards::takePasses().empty());
    ASSERT_EQ(machine_->control("plug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen(); }, 20000));
}

// A machine that restarts behind its bus adapter hangs the adapter up and is back a moment later, having lost
// whatever the job asked meanwhile and forgotten the job (its roller stands still, its axes are not homed). A job
// paused when that happens is told and filed when the bus goes, not at a later resume that may never come.
TEST_F(PrintJobTest, AnAdapterThatWentWhileTheJobWasPausedEndsItThenWithTheBusNamed)
{
    loadModel(QStringLiteral("glitch.mrv"), modelIni(6));
    Boards::pauseAfterPass = 2;
    bool unplugged = false;
    runJob([&] {
        if (!unplugged && PrintStatus::state() == PrintState::Paused) {
            EXPECT_EQ(machine_->control("unplug adapter"), "ok");
            unplugged = true;
        }
    });
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(PrintStatus::state(), PrintState::Idle) << "ended without a resume";
    int busMessages = 0;
    for (const Shown& m : shown())
        busMessages += m.title == QLatin1String("00000002") && m.text == EventHandler::eventText(2).arg(2) ? 1 : 0;
    EXPECT_EQ(busMessages, 1);
    EXPECT_FALSE(showedTitle(QStringLiteral("00000020")));
    EXPECT_EQ(Boards::takePasses().size(), 2u);
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'glitch.mrv'")),
              QStringList{QStringLiteral("2")});
    ASSERT_EQ(machine_->control("plug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen(); }, 20000));
}

TEST_F(PrintJobTest, APauseInPassTwoHoldsBeforePassThreeAndAStopWhilePausedFilesTheJob)
{
    loadModel(QStringLiteral("paused.mrv"), modelIni(6));
    // The pause comes while layer 2's pass 2 (the seventh pass) is on its way to the boards.
    Boards::pauseAfterPass = 7;
    bool paused = false;
    std::size_t passesAtPause = 0;
    std::optional<wax::Clock::SteadyPoint> pausedAt;
    runJob([&] {
        if (PrintStatus::state() != PrintState::Paused)
            return;
        paused = true;
        std::lock_guard<std::mutex> lock(Boards::mutex);
        if (!pausedAt) {
            pausedAt = wax::Clock::instance().now();
            passesAtPause = Boards::passes.size();
        }
        EXPECT_EQ(Boards::passes.size(), passesAtPause) << "no pass while paused";
        // Held for ten seconds of clock time (the job looks every 500 ms), then stopped while paused.
        if (wax::Clock::instance().now() - *pausedAt > std::chrono::seconds(10))
            PrintStatus::setState(PrintState::Idle);
    });
    ASSERT_TRUE(paused);
    // Layer 1's four passes and layer 2's first three: pass 2 finished, pass 3 never began.
    EXPECT_EQ(passesAtPause, 7u);
    EXPECT_EQ(PrintStatus::object().value(QStringLiteral("Tips")).toString(), QStringLiteral("2-2 6"));
    EXPECT_EQ(Boards::takePasses().size(), 7u);
    EXPECT_TRUE(showedTitle(QStringLiteral("00000016")));
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue")), QStringList{QStringLiteral("2|1")});
    EXPECT_TRUE(mails().last().endsWith(QStringLiteral("\n打印失败")));
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM PrintHistory")), QStringList{QStringLiteral("1")});
}

// Heaters that never get ready (or a door left open) must not hold the job for ever: a stop ends the wait, and the
// job is filed as stopped without homing or printing.
TEST_F(PrintJobTest, AStopWhileWaitingForTheHeatersEndsTheJobAsStopped)
{
    loadModel(QStringLiteral("cold.mrv"), modelIni(6));
    temperaturesReady_ = false;
    bool waited = false;
    runJob([&] {
        for (const Shown& m : shown())
            if (m.title == QStringLiteral("00000014")) {
                waited = true;
                PrintStatus::setState(PrintState::Idle);
            }
    });
    EXPECT_TRUE(waited) << "the job waited for the heaters";
    EXPECT_TRUE(Boards::takePasses().empty());
    EXPECT_TRUE(showedTitle(QStringLiteral("00000016")));
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM PrintHistory")), QStringList{QStringLiteral("1")});
}

// A job started while the bottles' cards are read (the printer just started, or the ink-box door was just shut)
// waits for the read while the heaters heat, telling the operator what it waits for; it prints once the read has
// ended, and a stop ends the wait.
TEST_F(PrintJobTest, AJobStartedWhileTheCardsAreReadWaitsForTheRead)
{
    const QString notice = QStringLiteral("正在读取墨瓶卡片，读取完成后开始打印");
    for (const bool readEnds : {true, false}) {
        SCOPED_TRACE(readEnds ? "the read ends" : "stopped while the cards are read");
        loadModel(readEnds ? QStringLiteral("read.mrv") : QStringLiteral("unread.mrv"), modelIni(2));
        const wax::Clock& clock = wax::Clock::instance();
        const auto readEnd = clock.now() + std::chrono::seconds(90);
        cardsBeingRead_ = [&] { return !readEnds || clock.now() < readEnd; };
        std::optional<wax::Clock::SteadyPoint> firstPass;
        Boards::onPass = [&](std::size_t) {
            if (!firstPass)
                firstPass = clock.now();
        };
        runJob([&] {
            if (readEnds)
                return;
            for (const Shown& m : shown())
                if (m.text == notice)
                    PrintStatus::setState(PrintState::Idle);
        });
        Boards::onPass = nullptr;
        cardsBeingRead_ = nullptr;
        bool told = false;
        for (const Shown& m : shown())
            told = told || m.text == notice;
        EXPECT_TRUE(told);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            EXPECT_TRUE(profiles_.contains(1)) << "the heaters heat meanwhile";
        }
        if (readEnds) {
            EXPECT_EQ(Boards::takePasses().size(), 8u);
            ASSERT_TRUE(firstPass.has_value());
            EXPECT_GE(*firstPass, readEnd) << "no pass before the read has ended";
            EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'read.mrv'")),
                      QStringList{QStringLiteral("1")});
        } else {
            EXPECT_TRUE(Boards::takePasses().empty());
            EXPECT_TRUE(showedTitle(QStringLiteral("00000016")));
            EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'unread.mrv'")),
                      QStringList{QStringLiteral("2")});
        }
    }
}

// The cards' read ended without an amount for some wax (no reader): the job goes on, as the heads may hold enough,
// and the operator is told why that wax will not be fed.
TEST_F(PrintJobTest, AJobWithNoKnownBottleGoesOnAndSaysWhy)
{
    const QString told = QStringLiteral("墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门");
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known ? "amounts known" : "no amount known");
        loadModel(known ? QStringLiteral("known.mrv") : QStringLiteral("unknown.mrv"), modelIni(2));
        bottlesKnown_ = known;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
        }
        runJob();
        bottlesKnown_ = true;
        EXPECT_EQ(Boards::takePasses().size(), 8u);
        bool saw = false;
        for (const Shown& m : shown())
            saw = saw || m.text == told;
        EXPECT_EQ(saw, !known);
    }
}

// Heads that do not fill hold the job in its wait for full heads; past a minute the operator is told what it waits
// for (which head, which wax) and what to do, and the message goes once the heads are full. With no bottle amount
// known (no reader, cards not read) nothing is fed: the cause named is the reader, not the heads.
TEST_F(PrintJobTest, AJobWaitingLongForFullHeadsTellsTheOperatorWhatItWaitsFor)
{
    PrintStatus::setState(PrintState::Printing);
    const auto feedingMessages = [&] {
        std::vector<Shown> found;
        for (const Shown& m : shown())
            if (m.title == QStringLiteral("00ffff06"))
                found.push_back(m);
        return found;
    };
    needWaxLooks_ = 30;
    EXPECT_TRUE(service_->waitFeedingReady());
    EXPECT_TRUE(feedingMessages().empty()) << "half a minute is no fault";

    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "amounts known" : "no amount known");
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
        }
        bottlesKnown_ = known;
        needWaxLooks_ = 200;
        EXPECT_TRUE(service_->waitFeedingReady());
        bottlesKnown_ = true;
        const std::vector<Shown> told = feedingMessages();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text,
                  EventHandler::eventText(0xFFFF06) + QStringLiteral("：2#喷头结构墨 20000/50000\n") +
                      (known ? QStringLiteral("请检查喷头，然后打开并关闭墨盒门以恢复加注")
                             : QStringLiteral(
                                   "墨瓶余量未知（卡片未读取），无法供墨：请检查读卡器，然后打开并关闭墨盒门")));
        EXPECT_EQ(told[0].btn, PromptButton::kClose);
        EXPECT_EQ(shown().back().btn, PromptButton::kOk) << "taken down once the heads are full";
    }
    PrintStatus::setState(PrintState::Idle);
}

// A stop while the job waits for full heads before its next layer ends it as stopped: the check says so by name, and
// the job's end tells of the stop, not of a bus that was fine.
TEST_F(PrintJobTest, AStopWhileWaitingForFullHeadsBeforeALayerEndsTheJobAsStopped)
{
    loadModel(QStringLiteral("fed.mrv"), modelIni(3));
    // Full after layer 1's last pass; wanting wax from the next look on, the check before layer 2.
    std::atomic<int> looksAfterLastPass{0};
    needWaxWhen_ = [&] {
        return PrintStatus::text(QStringLiteral("Tips")).startsWith(QLatin1String("1-3")) && ++looksAfterLastPass >= 2;
    };
    runJob([&] {
        if (looksAfterLastPass.load() > 3 && PrintStatus::state() == PrintState::Printing)
            PrintStatus::setState(PrintState::Idle);
    });
    needWaxWhen_ = nullptr;
    EXPECT_EQ(Boards::takePasses().size(), 4u);
    EXPECT_TRUE(showedTitle(QStringLiteral("00000016"))) << "the end tells of the stop";
    EXPECT_FALSE(showedTitle(QStringLiteral("00000002"))) << "the bus was fine";
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'fed.mrv'")),
              QStringList{QStringLiteral("2")});
}

// Whoever wires the job may forget the machine's services: a job that cannot ask whether the heads hold wax or the
// heaters are ready is refused before it moves, heats or fires anything, and says so.
TEST_F(PrintJobTest, AJobWithoutItsAnswersIsRefusedBeforeItTouchesTheMachine)
{
    loadModel(QStringLiteral("unwired.mrv"), modelIni(6));
    service_->setServices(nullptr);
    machine_->takeRequests();
    const int stopsBefore = stopSignals_.load();
    runJob();
    EXPECT_EQ(stopSignals_.load(), stopsBefore + 1) << "the home page learns that nothing runs";
    EXPECT_TRUE(machine_->takeRequests().empty()) << "nothing was sent to the machine";
    EXPECT_TRUE(Boards::takePasses().empty());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        EXPECT_TRUE(profiles_.isEmpty()) << "no heater was set";
    }
    bool told = false;
    for (const Shown& m : shown())
        told = told || m.text == QStringLiteral("打印服务未就绪，打印未开始");
    EXPECT_TRUE(told);
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("0")});
}

TEST_F(PrintJobTest, AStopWhileSlicingEndsBeforeTheFirstLayer)
{
    loadModel(QStringLiteral("slicing.mrv"), modelIni(40, "plyweaverDelayMs=100000\n"));
    runJob([&] {
        for (const Shown& m : shown())
            if (m.text.startsWith(QStringLiteral(" 切片中请稍后")))
                PrintStatus::setState(PrintState::Idle);
    });
    EXPECT_TRUE(Boards::takePasses().empty());
    EXPECT_TRUE(showedTitle(QStringLiteral("00000016")));
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("2")});
}

// A slicer whose program runs only seconds after it was started (a busy computer) is slow, not failed: the start's
// wait passes on the job's clock with the program not yet running, the job waits for it, and it prints.
TEST_F(PrintJobTest, ASlicerThatStartsLateIsWaitedForAndTheJobPrints)
{
    const LogCapture log;
    loadModel(QStringLiteral("late.mrv"), modelIni(3));
    qputenv("PLYWEAVER_START_DELAY_MS", "6000");
    // The job's clock passes the start's five seconds long before the program runs.
    QTimer::singleShot(200, [this] { clock_->advance(std::chrono::seconds(6)); });
    runJob();
    qunsetenv("PLYWEAVER_START_DELAY_MS");
    EXPECT_TRUE(log.contains(QStringLiteral("slicer slow to start")));
    EXPECT_TRUE(showedTitle(QStringLiteral("00000020")));
    EXPECT_EQ(rows(QStringLiteral("SELECT PrintLayer, SumLayer FROM PrintHistory WHERE ModelName = 'late.mrv'")),
              QStringList{QStringLiteral("3|3")});
}

// A slicer that lives but writes nothing holds the job only until the operator is asked, ten minutes of the job's
// clock after its last word; the operator who waits on is asked again after as long, and a No ends the job as
// stopped before anything is printed, the slicer's folder removed.
TEST_F(PrintJobTest, ASilentSlicerHoldsTheJobOnlyUntilTheOperatorIsAsked)
{
    // The stand-in reports the model's six layers, then waits for a file nobody makes: alive, and silent.
    writeAll(QStringLiteral("hang.txt"), QByteArray("slice: 0/6\n\f"));
    loadModel(QStringLiteral("hangs.mrv"), modelIni(6, "plyweaverChunks=hang.txt\n"));
    int questions = 0;
    onShownInJob_ = [&](const QString&) {
        const Shown last = shown().back();
        if (last.btn == PromptButton::kYesNo)
            answer_ = ++questions == 1 ? 1 : 0; // wait on once, then stop
    };
    runJob();
    onShownInJob_ = nullptr;

    const std::vector<Shown> messages = shown();
    std::optional<wax::Clock::SteadyPoint> waitingSince;
    std::vector<wax::Clock::SteadyPoint> asked;
    for (const Shown& m : messages) {
        if (!waitingSince && m.text.startsWith(QStringLiteral(" 切片中请稍后")))
            waitingSince = m.at;
        if (m.btn == PromptButton::kYesNo) {
            EXPECT_TRUE(m.text.startsWith(QStringLiteral("切片程序已 10 分钟没有切出新的层（等待第 1 层）")))
                << m.text.toStdString();
            asked.push_back(m.at);
        }
    }
    ASSERT_TRUE(waitingSince);
    ASSERT_EQ(asked.size(), 2u);
    // Asked once the bound has passed, and no later than one poll of the wait after it.
    EXPECT_GE(asked[0] - *waitingSince, std::chrono::minutes(10));
    EXPECT_LE(asked[0] - *waitingSince, std::chrono::minutes(10) + std::chrono::seconds(5));
    EXPECT_GE(asked[1] - asked[0], std::chrono::minutes(10));
    EXPECT_LE(asked[1] - asked[0], std::chrono::minutes(10) + std::chrono::seconds(5));
    EXPECT_TRUE(showedTitle(QStringLiteral("00000016")));
    EXPECT_TRUE(Boards::takePasses().empty());
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue")), QStringList{QStringLiteral("2|0")});
    EXPECT_FALSE(QFileInfo::exists(tempDirPath(QStringLiteral("hangs.mrv")))) << "the slicer's folder is removed";
}

// The slicer's faults, each through the whole job: the job ends (or prints on, for one substituted layer) in a
// bounded time on the job's clock, tells the operator why, files the layers it printed, and never shows the
// slicing progress once the slicer is gone.
TEST_F(PrintJobTest, SlicerFaultsEndTheJobWithTheReasonAndTheLayersPrinted)
{
    writeAll(QStringLiteral("silent.txt"), QByteArray());
    // The job's clock jumps over its waits while the slicer works in real time, so to the job every slicer here is
    // slower than its patience: the operator waits on each time asked, and the slicer's own end decides.
    answer_ = 1;
    const struct {
        const char* name;
        QByteArray switches;      // the slicer's switches in the model's ini
        bool killAfterFirstLayer; // the slicer crashes (SIGKILL) while layer 1 prints
        const char* endTitle;     // the message that ends the job ("" : none, it completes)
        const char* endText;      // how that message starts
        int printed;              // layers printed and filed; -1: as many as the boards printed (timing)
        int queueStatus;
        const char* replaced; // the history row's replaced layers
    } cases[] = {
        {"ends.mrv", "plyweaverEndAfter=3\n", false, "00000025", "切片程序已结束(退出码0)，第4层", 3, 2, ""},
        {"crashes.mrv", "plyweaverDelayMs=1500\n", true, "00000025", "切片程序已结束(崩溃)", -1, 2, ""},
        {"first.mrv", "plyweaverCorrupt=1\n", false, "00000026", "第1层切片数据损坏，无法打印", 0, 2, ""},
        {"middle.mrv", "plyweaverCorrupt=4\n", false, "", "", 6, 1, "4"},
        {"twice.mrv", "plyweaverCorrupt=2 5\n", false, "00000026", "第5层切片数据损坏，无法打印", 4, 2, "2"},
        {"silent.mrv", "plyweaverChunks=silent.txt\n", false, "00000025", "切片程序已结束(退出码0)，第1层", 0, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        loadModel(name, modelIni(6, c.switches));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
        }
        // The job's clock jumps over its waits while the slicer works in real time: bounded is the time from the
        // slicer's end to the job's.
        std::optional<wax::Clock::SteadyPoint> slicerGoneAt;
        // Killed while the boards take layer 1's first pass, by their own count.
        std::atomic<bool> killed{false};
        if (c.killAfterFirstLayer) {
            Boards::onPass = [&](std::size_t pass) {
                if (pass != 1)
                    return;
                const QList<QByteArray> record = readAll(QStringLiteral("../.MerrowTemp/plyweaver.pid")).split(' ');
                EXPECT_GT(record.value(0).toInt(), 0);
                if (record.value(0).toInt() > 0 && ::kill(pid_t(record.value(0).toInt()), SIGKILL) == 0)
                    killed = true;
            };
        }
        runJob([&] {
            if (!slicerGoneAt && Singleton<SliceToImage>::instance()->slicerGone())
                slicerGoneAt = wax::Clock::instance().now();
        });
        Boards::onPass = nullptr;
        EXPECT_EQ(c.killAfterFirstLayer, killed);
        // A job that completes, or that a damaged layer ends, may be over before the slicer's own end reaches the
        // event loop: only a job the slicer's end ended has to have seen it gone.
        if (QLatin1String(c.endTitle) == QLatin1String("00000025")) {
            ASSERT_TRUE(slicerGoneAt);
            EXPECT_LT(wax::Clock::instance().now() - *slicerGoneAt, std::chrono::minutes(5)) << "ended in bounded time";
        }

        const std::vector<Shown> messages = shown();
        int endAt = -1;
        for (std::size_t i = 0; i < messages.size(); ++i)
            if (messages[i].title == QLatin1String(c.endTitle) && *c.endTitle)
                endAt = int(i);
        if (*c.endTitle) {
            ASSERT_GE(endAt, 0);
            EXPECT_TRUE(messages[endAt].text.startsWith(QString::fromUtf8(c.endText)))
                << messages[endAt].text.toStdString();
            EXPECT_EQ(messages[endAt].icon, 3);
            for (std::size_t i = std::size_t(endAt); i < messages.size(); ++i)
                EXPECT_FALSE(messages[i].text.contains(QStringLiteral("切片中请稍后"))) << "after the slicer ended";
        } else {
            EXPECT_TRUE(showedTitle(QStringLiteral("00000020")));
        }
        const int passes = int(Boards::takePasses().size());
        const int printed = c.printed >= 0 ? c.printed : passes / 4;
        EXPECT_EQ(passes, printed * 4) << "every printed layer in the record, no other";
        if (c.printed < 0) {
            EXPECT_GE(printed, 1);
            EXPECT_LT(printed, 6);
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue WHERE ModelName = '%1'")
                           .arg(name)),
                  QStringList{QStringLiteral("%1|%2|6").arg(c.queueStatus).arg(printed)});
        EXPECT_EQ(rows(QStringLiteral("SELECT PrintLayer, ReplacedLayers FROM PrintHistory WHERE ModelName = '%1'")
                           .arg(name)),
                  QStringList{QStringLiteral("%1|%2").arg(printed).arg(QLatin1String(c.replaced))});
        if (*c.replaced) {
            const QString told = QStringLiteral("第%1层切片数据损坏，已用第%2层代替")
                                     .arg(QLatin1String(c.replaced))
                                     .arg(QString(QLatin1String(c.replaced)).toInt() - 1);
            bool replacedTold = false;
            for (const Shown& m : messages)
                replacedTold = replacedTold || (m.title == QStringLiteral("00000027") && m.text == told);
            EXPECT_TRUE(replacedTold) << told.toStdString();
            bool toldAtTheEnd = false;
            for (const Shown& m : messages)
                toldAtTheEnd = toldAtTheEnd ||
                               (m.title == QStringLiteral("00000020") &&
                                m.text.endsWith(
                                    QStringLiteral("损坏的第%1层已用上一层代替").arg(QLatin1String(c.replaced))));
            EXPECT_TRUE(toldAtTheEnd || *c.endTitle) << "the completed job's end names the replaced layer";
        }
        EXPECT_FALSE(QFile::exists(QStringLiteral("printjob.json")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("../.MerrowTemp/") + name)) << "the filed job's slicing folder";
        EXPECT_EQ(stopSignals_.exchange(0), 1);
    }
}

// The disk of the layer files fills while the slicer writes them (a small disk of their own, filled while layer 1
// prints, before the slicer may write layer 2): the job ends telling the operator the disk is full, not only the
// slicer's exit code, and files the one layer it printed.
TEST_F(PrintJobTest, ASlicerThatMeetsAFullDiskIsToldSo)
{
    const QString name = QStringLiteral("filled.mrv");
    ASSERT_TRUE(QDir().mkpath(tempDirPath(name)));
    SmallDisk disk(tempDirPath(name), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const QString release = path(QStringLiteral("layer2.release"));
    loadModel(name, modelIni(12, "plyweaverHold=" + release.toUtf8() + "\n"));
    // The slicer takes real time the job's clock does not wait for: asked whether to wait on, the operator does.
    answer_ = 1;
    std::atomic<bool> filled{false};
    Boards::onPass = [&](std::size_t pass) {
        if (pass == 1) {
            disk.fill();
            writeAll(release, QByteArray());
            filled = true;
        }
    };
    runJob();
    Boards::onPass = nullptr;
    ASSERT_TRUE(filled);
    const int printed = int(Boards::takePasses().size()) / 4;
    EXPECT_EQ(printed, 1);
    bool told = false;
    for (const Shown& m : shown())
        told = told ||
               (m.title == QLatin1String("00000025") &&
                m.text.startsWith(QStringLiteral("切片程序已结束(磁盘已满，退出码1)，第%1层").arg(printed + 1)));
    EXPECT_TRUE(told);
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue")),
              QStringList{QStringLiteral("2|%1|12").arg(printed)});
}

// Fills the calling thread's database as a full disk would: no page may be added, and the pages there are are
// filled with rows (history rows named "filler") down to the smallest.
void fillThisThreadsDatabase()
{
    SqliteUtil database;
    // The limit cannot go below the pages in use: it becomes exactly that.
    ASSERT_TRUE(database.ExecuteSqlQuery(QStringLiteral("PRAGMA max_page_count = 1")));
    for (int size : {4000, 400, 40, 4, 1})
        while (database.ExecuteSqlQuery(QStringLiteral("INSERT INTO PrintHistory (ModelName, SupWax, StrWax, "
                                                       "PrintLayer, SumLayer) VALUES (?, 0, 0, 0, 0)"),
                                        {QStringLiteral("filler") + QString(size, QLatin1Char('f'))})) {}
}

// The job's end when its record cannot be written: a database held by another connection past the busy time-out,
// or full. The operator is told while it is tried again; the mark stays until the record is written and read back;
// a record that never goes in is filed once, as what the job was, from the mark at the next start.
TEST_F(PrintJobTest, ARecordTheDatabaseRefusesIsRetriedToldAndKeptInTheMark)
{
    enum class Fault { HeldThenFreed, FullThenRoom, FullForGood };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"held.mrv", Fault::HeldThenFreed},
                 {"full.mrv", Fault::FullThenRoom},
                 {"full-for-good.mrv", Fault::FullForGood}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        loadModel(name, modelIni(6));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shown_.clear();
        }
        std::atomic<bool> told{false};
        std::optional<QSqlDatabase> holder;
        if (c.fault == Fault::HeldThenFreed) {
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder->setDatabaseName(QStringLiteral("merrow.db"));
            ASSERT_TRUE(holder->open());
            ASSERT_TRUE(QSqlQuery(*holder).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        } else {
            // On the job's thread, right before it files the job.
            onMailInJob_ = [](const QString& subject) {
                if (subject == QLatin1String("PrintStop"))
                    fillThisThreadsDatabase();
            };
        }
        onShownInJob_ = [&](const QString& title) {
            if (title != QLatin1String("00000028"))
                return;
            told = true;
            if (c.fault == Fault::FullThenRoom) {
                SqliteUtil database;
                database.ExecuteSqlQuery(QStringLiteral("PRAGMA max_page_count = 1000000"));
            }
        };
        runJob([&] {
            if (holder && told) {
                QSqlQuery(*holder).exec(QStringLiteral("COMMIT"));
                holder.reset();
            }
        });
        onShownInJob_ = nullptr;
        onMailInJob_ = nullptr;
        holder.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        EXPECT_TRUE(told) << "the operator was told";
        if (c.fault != Fault::FullForGood) {
            const std::vector<Shown> messages = shown();
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back().title, QStringLiteral("00000020")) << "the retry message goes once written";
            EXPECT_TRUE(messages.back().text.endsWith(QStringLiteral("打印记录已写入数据库")));
        }
        EXPECT_EQ(Boards::takePasses().size(), 24u);

        if (c.fault == Fault::FullForGood) {
            // Nothing of the job is in the database; its mark says how to file it.
            EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = '%1'").arg(name)),
                      QStringList{QStringLiteral("0")});
            EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM PrintHistory WHERE ModelName = '%1'").arg(name)).isEmpty());
            const std::optional<JobRecord> mark = readJobMark();
            ASSERT_TRUE(mark);
            EXPECT_EQ(mark->queueStatus, kQueueCompleted);
            EXPECT_FALSE(mark->icon.isEmpty());
            // The next start, with room again.
            const std::optional<JobRecord> filed = fileInterruptedJob();
            ASSERT_TRUE(filed);
            EXPECT_EQ(filed->queueStatus, kQueueCompleted);
            EXPECT_FALSE(fileInterruptedJob());
            EXPECT_TRUE(takeInterruptedJob());
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue WHERE ModelName = '%1'")
                           .arg(name)),
                  QStringList{QStringLiteral("1|6|6")});
        EXPECT_EQ(rows(
                      QStringLiteral("SELECT PrintLayer, SumLayer FROM PrintHistory WHERE ModelName = '%1'").arg(name)),
                  QStringList{QStringLiteral("6|6")});
        EXPECT_FALSE(QFile::exists(jobMarkPath()));
        stopSignals_ = 0;
    }
}

// A mark that cannot be written (here a folder stands in its place, as a full disk would refuse the file) does not
// stop the job, but the operator learns once that a power loss now could not be filed.
TEST_F(PrintJobTest, AMarkThatCannotBeWrittenIsToldOnceAndTheJobGoesOn)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("printjob.json/in-the-way")));
    loadModel(QStringLiteral("unmarked.mrv"), modelIni(6));
    runJob();
    int told = 0;
    for (const Shown& m : shown())
        told += m.title == QStringLiteral("00000029") ? 1 : 0;
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Boards::takePasses().size(), 24u);
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue")), QStringList{QStringLiteral("1|6")});
    EXPECT_EQ(rows(QStringLiteral("SELECT PrintLayer FROM PrintHistory")), QStringList{QStringLiteral("6")});
}

// Every write of this process to a file fails while one of these lives, as on a full disk: the file size limit is 0
// (the signal such a write raises is ignored). Processes started meanwhile would inherit it: none is.
class FailingWrites {
public:
    FailingWrites()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit none = before_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FailingWrites() { ::setrlimit(RLIMIT_FSIZE, &before_); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    rlimit before_{};
};

// A job whose writes start failing at a layer (the mark, the counters, the database): it prints on, and its record
// says what was printed whenever it can be filed: at the job's end once the disk has room again, else at the next
// job from what the run knew (never from the mark left behind), else at the next start from the mark, which says
// so when it fell behind the job. The usage counters grow by the layers the history holds.
TEST_F(PrintJobTest, AJobWhoseWritesFailFromALayerIsFiledAsPrinted)
{
    enum class FailFrom { Layer3, LastLayer, Filing };
    enum class Filed { AtTheEnd, AtTheNextJob, AtTheNextStart };
    const struct {
        const char* name;
        FailFrom from;
        Filed filed;
        const char* queue; // status, PrintLayer, SumLayer
        bool stale;        // filed from a mark that fell behind the job, and said so
    } cases[] = {
        {"mid.mrv", FailFrom::Layer3, Filed::AtTheEnd, "1|6|6", false},
        {"mid-next-job.mrv", FailFrom::Layer3, Filed::AtTheNextJob, "1|6|6", false},
        {"last-next-job.mrv", FailFrom::LastLayer, Filed::AtTheNextJob, "1|6|6", false},
        {"filing-next-job.mrv", FailFrom::Filing, Filed::AtTheNextJob, "1|6|6", false},
        {"filing-next-start.mrv", FailFrom::Filing, Filed::AtTheNextStart, "1|6|6", false},
        // Nothing can tell a later start more than the mark knew when the writes began to fail.
        {"mid-next-start.mrv", FailFrom::Layer3, Filed::AtTheNextStart, "2|2|6", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        loadModel(name, modelIni(6));
        std::optional<FailingWrites> failing;
        // The first pass of layer k: the mark of layer k - 1 is written, that of layer k is not.
        const std::size_t failAtPass = c.from == FailFrom::Layer3 ? 9 : 21;
        Boards::onPass = [&](std::size_t pass) {
            if (c.from != FailFrom::Filing && pass == failAtPass)
                failing.emplace();
        };
        onMailInJob_ = [&](const QString& subject) {
            if (subject != QLatin1String("PrintStop"))
                return;
            if (c.from == FailFrom::Filing)
                failing.emplace();
            if (c.filed == Filed::AtTheEnd)
                failing.reset();
        };
        runJob();
        Boards::onPass = nullptr;
        onMailInJob_ = nullptr;
        EXPECT_EQ(Boards::takePasses().size(), 24u) << "the job printed every layer";
        EXPECT_EQ(failing.has_value(), c.filed != Filed::AtTheEnd);

        if (c.filed == Filed::AtTheNextJob) {
            failing.reset();
            EXPECT_TRUE(rows(QStringLiteral("SELECT id FROM PrintHistory WHERE ModelName = '%1'").arg(name)).isEmpty());
            loadModel(QStringLiteral("next-") + name, modelIni(6));
            runJob();
            EXPECT_EQ(Boards::takePasses().size(), 24u);
        } else if (c.filed == Filed::AtTheNextStart) {
            // The close, the disk still full; then a start with room again.
            fileUnfiledJobAtClose();
            failing.reset();
            const std::optional<JobRecord> filed = fileInterruptedJob();
            ASSERT_TRUE(filed);
            EXPECT_EQ(filed->markStale, c.stale);
            EXPECT_EQ(takeInterruptedJob().has_value(), true);
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue WHERE ModelName = '%1'")
                           .arg(name)),
                  QStringList{QString::fromLatin1(c.queue)});
        const QString printed = QString::fromLatin1(c.queue).section(QLatin1Char('|'), 1, 2);
        EXPECT_EQ(rows(
                      QStringLiteral("SELECT PrintLayer, SumLayer FROM PrintHistory WHERE ModelName = '%1'").arg(name)),
                  QStringList{printed});
        EXPECT_FALSE(QFile::exists(jobMarkPath()));
        EXPECT_FALSE(QFile::exists(staleJobMarkPath()));
        EXPECT_EQ(double(Singleton<UseInfoConfig>::instance()->getNumber(QStringLiteral("PrintingTotalLayer"))),
                  rows(QStringLiteral("SELECT SUM(PrintLayer) FROM PrintHistory")).value(0).toDouble());
        stopSignals_ = 0;
    }
}

// The bus goes while a layer's last pass prints (here: the adapter goes while the job is paused in that pass): the
// job ends then, and the usage counter has grown by the layers the history holds, not by one more.
TEST_F(PrintJobTest, TheBusLostAfterALayersLastPassCountsTheLayersTheHistoryHolds)
{
    loadModel(QStringLiteral("lost.mrv"), modelIni(6));
    Boards::pauseAfterPass = 12;
    bool unplugged = false;
    runJob([&] {
        if (!unplugged && PrintStatus::state() == PrintState::Paused) {
            EXPECT_EQ(machine_->control("unplug adapter"), "ok");
            unplugged = true;
        }
    });
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(Boards::takePasses().size(), 12u);
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue")), QStringList{QStringLiteral("2|2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT PrintLayer FROM PrintHistory")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(Singleton<UseInfoConfig>::instance()->getNumber(QStringLiteral("PrintingTotalLayer")), 2.0f);
    ASSERT_EQ(machine_->control("plug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen(); }, 20000));
}

TEST_F(PrintJobTest, CleaningWaitsForTheAirPressuresWithoutPressingWhenPressTimeIsZero)
{
    loadModel(QStringLiteral("air.mrv"), modelIni(6));
    ASSERT_EQ(machine_->control("set pressure.2 -300"), "ok");
    runJob([&] {
        for (const Shown& m : shown())
            if (m.title == QStringLiteral("00000012")) {
                EXPECT_EQ(m.text, QStringLiteral("气压恢复中(-500,-300,-500)"));
                machine_->control("set pressure.2 -500");
            }
    });
    EXPECT_EQ(machine_->get("press.wax"), 0);
    EXPECT_EQ(machine_->get("press.head.1"), 0);
    const std::vector<int> y = yTargets();
    ASSERT_FALSE(y.empty());
    EXPECT_EQ(y.front(), 8000) << "\"YCleanPos\" 0 cleans at 8000";
    EXPECT_EQ(Boards::takePasses().size(), 24u);
    const QStringList calls = Boards::takeCalls();
    EXPECT_EQ(calls.count(QStringLiteral("autofireStart 1 5000 0 1 0")), 2) << "the purge fires twice";
    EXPECT_EQ(service_->cleanCount(), 1);
}

TEST_F(PrintJobTest, RePrintLayerStepsBackAfterACleaning)
{
    const struct {
        int counter;
        int wantCounter;
        int layerChange;
        long long sweeps;
    } cases[] = {{5, 4, -1, 0}, {3, 2, -1, 0}, {2, 0, -2, 8}, {1, -1, -2, 8}, {0, 0, 1, 0}, {-1, -1, 1, 0}};
    loadModel(QStringLiteral("reprint.mrv"), modelIni(6));
    for (const auto& c : cases) {
        const long long sweepsBefore = machine_->get("x.sweeps");
        const int layerBefore = service_->printLayer();
        int counter = c.counter;
        EXPECT_EQ(service_->RePrintLayer(80000, counter), 0);
        EXPECT_EQ(counter, c.wantCounter) << c.counter;
        EXPECT_EQ(service_->printLayer() - layerBefore, c.layerChange) << c.counter;
        EXPECT_EQ(machine_->get("x.sweeps") - sweepsBefore, c.sweeps) << c.counter;
    }
    // Z went down two layer steps (0.05 mm each = 50 counts) from 80000.
    EXPECT_EQ(machine_->get("z"), 79900);
}

TEST_F(PrintJobTest, ZStaysAtTheStartForSeventyOneLayersThenStepsAndCleaningsContactEveryTenth)
{
    // Z: layers 1 to 71 at "ZStartPos", then one layer step (0.05 mm = 50 counts) further per layer.
    loadModel(QStringLiteral("tall.mrv"), modelIni(73));
    runJob();
    std::vector<int> z;
    for (const std::string& r : machine_->takeRequests())
        if (r.rfind("2/65-", 0) == 0) {
            const QStringList bytes = QString::fromStdString(r.substr(2)).split(QLatin1Char('-'));
            z.push_back(int(bytes[4].toUInt(nullptr, 16) | bytes[5].toUInt(nullptr, 16) << 8 |
                            bytes[6].toUInt(nullptr, 16) << 16));
        }
    ASSERT_GE(z.size(), 3u);
    EXPECT_EQ(std::vector<int>(z.end() - 3, z.end()), (std::vector<int>{50050, 50100, 65100}))
        << "layer 72, layer 73, the lift at the end";
    EXPECT_EQ(Boards::takePasses().size(), 73u * 4);
    EXPECT_EQ(PrintStatus::object().value(QStringLiteral("PrintLayer")).toInt(), 73);

    // The long contact (X to "xDaoMoPos", 52000) of cleanings without the purge runs when the count before them is
    // 10 or 20 (the job's own cleaning was count 0, with the purge).
    ASSERT_EQ(service_->cleanCount(), 1);
    // Marked busy as the diagnostics page does: an idle status (2) is a stop, which ends a cleaning at its next wait.
    PrintStatus::setState(PrintState::Paused);
    std::vector<int> withContact;
    while (service_->cleanCount() <= 20) {
        const int count = service_->cleanCount();
        machine_->takeRequests();
        ASSERT_EQ(service_->cleanNozzle(false), 0) << count;
        for (const std::string& r : machine_->takeRequests())
            if (r == "2/86-00-00-00-20-cb-00-00")
                withContact.push_back(count);
    }
    EXPECT_EQ(withContact, (std::vector<int>{10, 20}));
}

TEST_F(PrintJobTest, DotClockSetUpAndTheTestPrintGuard)
{
    setPrintResolution(0);
    ASSERT_TRUE(setDotClock(3, 0));
    QStringList calls = Boards::takeCalls();
    EXPECT_EQ(calls.mid(0, 3), (QStringList{"autofireStop 1", "autofireStop 2", "autofireStop 3"}));
    EXPECT_EQ(Boards::maskCalls, 2640);
    EXPECT_EQ(Boards::firstMasks, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {1, 2}}));
    EXPECT_TRUE(calls.contains(QStringLiteral("dotclocks 3 0 6350 0"))) << "no print bar set up yet";
    EXPECT_EQ(calls.filter(QStringLiteral("configPage")),
              (QStringList{"configPage 1 1 1 2100 1", "configPage 2 1 1 2100 1", "configPage 3 1 1 2100 1"}));

    loadModel(QStringLiteral("graph.mrv"), modelIni(6));
    PrintStatus::setState(PrintState::Printing);
    EXPECT_FALSE(service_->printGraph(100, 1, 2, 3)) << "a job owns the images";
    EXPECT_TRUE(Boards::takeCalls().isEmpty());
    PrintStatus::setState(PrintState::Idle);
    Boards::encoderStatus = -1;
    EXPECT_FALSE(service_->printGraph(100, 1, 2, 3));
    calls = Boards::takeCalls();
    EXPECT_TRUE(calls.contains(QStringLiteral("configHead 1 2 438,1,0"))) << "the test columns were set up";
    EXPECT_TRUE(calls.filter(QStringLiteral("setupTransfer")).isEmpty());
}

// The job's log lines with the job's clock at the moment each was written.
namespace StampedLog {
std::mutex mutex;
std::vector<std::pair<wax::Clock::SteadyPoint, QString>> lines;
QtMessageHandler previous = nullptr;
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(wax::Clock::instance().now(), message);
    }
    if (previous)
        previous(type, context, message);
}
struct Installed {
    Installed()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.clear();
        }
        previous = qInstallMessageHandler(capture);
    }
    ~Installed() { qInstallMessageHandler(previous); }
};
std::optional<wax::Clock::SteadyPoint> firstWith(const QString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [at, line] : lines)
        if (line.contains(text))
            return at;
    return std::nullopt;
}
} // namespace StampedLog

// Every wait of a job ends on a stop, and on the application's close, within a second of the job's clock, whatever it
// waits for and however long it would have waited, and the job is filed as stopped. The stop comes from the job's own
// thread as the job is about to wait or while it waits (so the clock, which jumps with the job's sleeps, cannot run
// ahead of it); a move that never arrives is stopped by the test once the job has waited two seconds for it, the
// stop's time taken after the stop. The close ends the job's thread in that second, the moves that park the machine
// included (every question answered 0, as the fixture answers and the closing overlay does).
TEST_F(PrintJobTest, AStopOrACloseDuringAnyWaitOfTheJobEndsItWithinASecondAndFilesIt)
{
    const StampedLog::Installed log;
    const struct Case {
        const char* wait; // as the log names the wait the stop ended
        QByteArray ini;
        const char* setUp;   // a machine-sim command before the job, or empty
        const char* stopsAt; // what the job does or shows just before it waits
    } cases[] = {
        {"levelling roller's run-in", {}, "", "mail"},
        {"ink-box door", {}, "set door 0", "00000010"},
        {"heaters", {}, "", "00000014"},
        {"slicer", "plyweaverDelayMs=100000\n", "", " 切片中请稍后"},
        {"pause before a pass", "waitXTimeout=60000\n", "", "1-0"},
        {"ink-box door", {}, "", "door after 1-3"},
        {"full heads", {}, "", "wax after 1-3"},
        {"machine's moves", {}, "stuck x on", "homing"},
        {"boards to finish the pass", {}, "", "board 2"},
    };
    enum class End { Stop, Close };
    int n = 0;
    for (const End end : {End::Stop, End::Close}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(end == End::Stop ? "stop" : "close") + " / " + c.wait + " / " + c.stopsAt);
            const QString name = QStringLiteral("wait%1.mrv").arg(n++);
            loadModel(name, modelIni(3, c.ini));
            machine_->control("set door 1");
            if (*c.setUp) {
                ASSERT_EQ(machine_->control(c.setUp), "ok");
            }
            const QString stopsAt = QString::fromUtf8(c.stopsAt);
            temperaturesReady_ = stopsAt != QLatin1String("00000014");
            Boards::timeoutsLeft = stopsAt == QLatin1String("board 2") ? 1 : 0;
            jobThreadEndedAt_.reset();
            std::mutex timesMutex;
            std::optional<wax::Clock::SteadyPoint> stoppedAt;
            std::optional<wax::Clock::SteadyPoint> homingFrom;
            const auto stop = [&] {
                std::lock_guard<std::mutex> lock(timesMutex);
                if (stoppedAt || PrintStatus::state() == PrintState::Idle)
                    return;
                if (end == End::Stop)
                    PrintStatus::setState(PrintState::Idle);
                else
                    service_->endForClose();
                stoppedAt = wax::Clock::instance().now();
            };
            const auto lastPassWas = [](const char* tips) {
                return PrintStatus::text(QStringLiteral("Tips")).startsWith(QLatin1String(tips));
            };
            onMailInJob_ = [&](const QString&) {
                if (stopsAt == QLatin1String("mail"))
                    stop();
            };
            onShownInJob_ = [&](const QString& title) {
                const QString text = shown().back().text;
                if (title == stopsAt || (stopsAt.startsWith(QLatin1Char(' ')) && text.startsWith(stopsAt)) ||
                    (stopsAt == QLatin1String("door after 1-3") && title == QLatin1String("00000010")))
                    stop();
                // The heaters are ready: the homing comes next.
                if (stopsAt == QLatin1String("homing") && title == QLatin1String("00000000") && text.isEmpty()) {
                    std::lock_guard<std::mutex> lock(timesMutex);
                    homingFrom = wax::Clock::instance().now();
                }
            };
            bool doorOpened = false;
            needWaxWhen_ = [&] {
                if (stopsAt == QLatin1String("1-0") && lastPassWas("1-0"))
                    stop();
                if (stopsAt == QLatin1String("door after 1-3") && lastPassWas("1-3") && !doorOpened) {
                    doorOpened = true;
                    machine_->control("set door 0");
                }
                if (stopsAt == QLatin1String("wax after 1-3") && lastPassWas("1-3")) {
                    if (doorOpened)
                        stop();
                    doorOpened = true; // the second look waits
                    return true;
                }
                return false;
            };
            int boardWaits = 0;
            Boards::onBoardWaitTimedOut = [&] {
                if (++boardWaits == 3)
                    stop();
            };
            runJob([&] {
                bool due = false;
                {
                    std::lock_guard<std::mutex> lock(timesMutex);
                    due = homingFrom && wax::Clock::instance().now() - *homingFrom >= std::chrono::seconds(2);
                }
                if (due)
                    stop();
            });
            onMailInJob_ = nullptr;
            onShownInJob_ = nullptr;
            needWaxWhen_ = nullptr;
            Boards::onBoardWaitTimedOut = nullptr;
            machine_->control("set door 1");
            machine_->control("stuck x off");
            ASSERT_TRUE(stoppedAt.has_value()) << "the job never reached the wait";
            const std::optional<wax::Clock::SteadyPoint> seen = StampedLog::firstWith(
                QStringLiteral("job stopped while waiting for the %1").arg(QLatin1String(c.wait)));
            ASSERT_TRUE(seen.has_value()) << "the stop did not end that wait";
            EXPECT_LE(*seen - *stoppedAt, std::chrono::seconds(1));
            if (end == End::Close) {
                ASSERT_TRUE(jobThreadEndedAt_.has_value());
                EXPECT_LE(*jobThreadEndedAt_ - *stoppedAt, std::chrono::seconds(1)) << "the close waited for the job";
            }
            EXPECT_TRUE(showedTitle(QStringLiteral("00000016"))) << "the job says it was stopped";
            EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = '%1'").arg(name)),
                      QStringList{QStringLiteral("2")});
            EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM PrintHistory WHERE ModelName = '%1'").arg(name)),
                      QStringList{QStringLiteral("1")});
            {
                std::lock_guard<std::mutex> lock(mutex_);
                shown_.clear();
            }
            {
                std::lock_guard<std::mutex> lock(StampedLog::mutex);
                StampedLog::lines.clear();
            }
            // A closed print service is closed for good.
            if (end == End::Close)
                makeService();
        }
    }
}

// The same job on the real board library and simulated boards: board 1's encoder follows the machine's X through
// the link file, the other two follow it through the chain. Board 1 takes image data only for the dots of its page
// (a FIFO of eight 4 KiB entries, less than a pass), so its passes drain only while X sweeps. The followers' pages
// begin with the sweep's first dot; their FIFOs hold a whole pass. The board library picks its simulated boards
// once per process (their capture files, their link to this machine), so the test runs once per process.
class PrintBoardsJobTest : public PrintJobTest {
protected:
    PrintBoardsJobTest()
    {
        realBoards_ = true;
        // Hundreds of seconds of the machine's time in 5 ms steps, each taken once every thread has done its part:
        // on a loaded computer that takes minutes.
        jobNetMs_ = 600000;
    }
    void SetUp() override
    {
        PrintJobTest::SetUp();
        if (HasFatalFailure())
            return;
        static bool ranInThisProcess = false;
        ASSERT_FALSE(std::exchange(ranInThisProcess, true))
            << "the board library still holds the simulated boards of this test's first run: run it once per process";
        // Pages well inside a slow sweep (a page starts 4 x the start position in counts after the page set-up).
        writeConfig(QJsonObject{{"ForwardStartPos", 1000}, {"ReverseStartPos", 1000}, {"XMoveSpeed", 50}});
        ASSERT_EQ(machine_->control("set x.sweep-end 12000"), "ok");
        const QString configs = QStringLiteral(WAX_SOURCE_DIR "/tolmLib/sim/configs/");
        QString description = QStringLiteral("chain = board0 board1 board2\nmachineLink = %1\nencoderBoard = board0\n")
                                  .arg(QString::fromStdString(boardLink()));
        for (int b = 0; b < 3; ++b)
            description += QStringLiteral("[board%1]\nheadType = 1\nheadImage = %2quarlin-%1.hcd\ncapture = %3\n"
                                          "imageWrites = firing\nfifoEntries = %4\n")
                               .arg(b)
                               .arg(configs)
                               .arg(path(QStringLiteral("board%1.bin").arg(b)))
                               .arg(b == 0 ? 8 : 16);
        writeAll(path(QStringLiteral("machine.sim")), description.toUtf8());
        setenv("TOLM_SIM", path(QStringLiteral("machine.sim")).toUtf8().constData(), 1);
        // The boards' start and close pause on the test's clock as well.
        startClockPump();
        u32 boards = 0;
        ASSERT_EQ(lockTolmInitAllBoards(&boards, true), tolmSuccess);
        ASSERT_EQ(boards, 3u);
    }
    void TearDown() override
    {
        // A job still running (a test that failed early) is stopped and ended while time still moves: its waits,
        // like the boards' close, are on the test's clock.
        if (service_) {
            PrintStatus::setState(PrintState::Idle);
            service_->wait();
        }
        tolmCloseAllBoards();
        pump_.reset();
        PrintJobTest::TearDown();
    }

    // The machine first, then the job's clock: the job wakes to a machine that has already moved. A step is taken
    // only while the job waits for time and every other thread sleeps (see ClockPump): the board library's
    // transfer threads have handed each board what it can take, its encoder follower has counted X's last move.
    // Time stands still while a bus request waits for its answer (a grace of real time ends the wait for one that
    // never comes).
    void startClockPump()
    {
        pump_ = std::make_unique<ClockPump>(
            ClockPump::Gate{[] { return machineBus().awaitingAnswer(); }, std::chrono::seconds(2),
                            [this] { return service_->isFinished() ? std::thread::id() : jobThread_.load(); }},
            [this] {
                if (machine_->control("advance " + std::to_string(kPumpStepMs)) != "ok")
                    return false;
                clock_->advanceMs(kPumpStepMs);
                return true;
            });
    }

    // Every pass is the whole stream of a head: (floor(880 x (W + spread + 20) / 32) + 880) words, with W 256
    // and the generated head's rows 2.54 mm apart at 600 dpi (spread 60): 10120 words.
    static constexpr std::int64_t kPassBytes = 10120 * 4;
    static constexpr int kPumpStepMs = 5;
    std::unique_ptr<ClockPump> pump_;
};

TEST_F(PrintBoardsJobTest, AThreeLayerModelPrintsOnSimulatedBoardsWhileXSweeps)
{
    loadModel(QStringLiteral("three.mrv"), modelIni(3));
    runJob();
    for (const Shown& m : shown())
        EXPECT_NE(m.title, QStringLiteral("00000017")) << m.text.toStdString();
    EXPECT_TRUE(showedTitle(QStringLiteral("00000020")));
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("1")});
    const qint64 received = QFileInfo(path(QStringLiteral("board0.bin"))).size();
    EXPECT_GT(received, 0);
    for (int b = 1; b < 3; ++b)
        EXPECT_EQ(QFileInfo(path(QStringLiteral("board%1.bin").arg(b))).size(), received) << "board " << b;
    // Twelve passes, each the whole stream of the head (kPassBytes): more than board 1's eight FIFO entries hold,
    // so each of its passes needed the dots of its page.
    EXPECT_EQ(received, 12 * kPassBytes);
}

} // namespace
