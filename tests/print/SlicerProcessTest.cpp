// The slicer process against the real plyweaver: the command line, the counters, the output grammar (chunks and
// split lines played by the slicer on cue), readiness of short models, stopping, ending a left-over slicer and not a
// process that reused its id, layers found on disk after the end, the memory text, and the model parameters.
#include "PrintTestSupport.h"

#include "linux/AtomicFileWriter.h"
#include "linux/SlicerProcess.h"
#include "print/SliceToImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <mutex>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

QByteArray modelIni(int layers, const QByteArray& extra = {})
{
    return "[General]\nlayerHeight=0.05\ndpiX=600\ndpiY=600\npixelsX=200\nextraBlankPixel=10\npixelsY=48\n"
           "passCnt=4\nmodelMaterial=12.5\nsupportMaterial=3.25\nlayerCnt=" +
           QByteArray::number(layers) + "\n" + extra;
}

bool processRuns(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

class SlicerProcessTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        installSlicer();
    }
    void TearDown() override
    {
        slicer_.closeProcess();
        WorkFolderFixture::TearDown();
    }
    // Loads a model whose slicer plays `chunks` (separated by form feeds), each after its cue file appears.
    void loadChunkModel(const QByteArray& chunks)
    {
        writeAll(path(QStringLiteral("chunks.txt")), chunks);
        writeModelFile(QStringLiteral("chunky"), modelIni(3, "plyweaverChunks=" + path("chunks.txt").toUtf8()));
        ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("chunky")), 0);
    }
    void cue(int part) { writeAll(path(QStringLiteral("chunks.txt.%1").arg(part)), {}); }

    SliceToImage slicer_;
};

// The screen's thread is the one that starts the slicer: it goes on turning its events until the program runs, so
// what was posted to it before the start has been handled when the start returns.
TEST_F(SlicerProcessTest, TheStartingThreadTurnsItsEventsUntilTheSlicerRuns)
{
    writeModelFile(QStringLiteral("part.mrv"), modelIni(3));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("part.mrv")), 0);
    bool turned = false;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver, [&] { turned = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(slicer_.waitForStarted());
    EXPECT_EQ(slicer_.processState(), QProcess::Running);
    EXPECT_TRUE(turned);
}

// The slicer's first report is held back until the test cues it: on a busy computer a real slicer may have
// reported its total by the time the start returns.
TEST_F(SlicerProcessTest, TheTotalIsUnknownUntilReported)
{
    loadChunkModel("progress: 1.0\n\fslice: 1/3\n");
    ASSERT_TRUE(slicer_.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.slicerProgress() > 0.0f; }));
    EXPECT_EQ(slicer_.sumLayers(), -1);
    EXPECT_FALSE(slicer_.preSliceReady());
    cue(1);
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.sumLayers() == 3; }));
}

TEST_F(SlicerProcessTest, StartLogsTheCommandAndReadsEveryReport)
{
    writeModelFile(QStringLiteral("part.mrv"), modelIni(3));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("part.mrv")), 0);
    LogCapture log;
    ASSERT_TRUE(slicer_.waitForStarted());
    EXPECT_TRUE(log.contains(QStringLiteral("Plyweaver/plyweaver.exe -X model/part.mrv -O ../.MerrowTemp/part.mrv")));

    // The user-interface thread is busy elsewhere and reads nothing while the slicer cuts every layer (or, at most
    // for half a second, while it holds its reports back until the earlier ones are read).
    const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (!QFileInfo::exists(slicer_.supportLayerPath(3)) && std::chrono::steady_clock::now() < busyUntil)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // A three-layer model never reaches five layers, yet it becomes ready once the slicer has ended. Every layer's
    // report is read, however quickly the slicer cut them, so the end is logged as the success it is.
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.processState() == QProcess::NotRunning; }));
    EXPECT_EQ(slicer_.sumLayers(), 3);
    EXPECT_EQ(slicer_.hasSliceLayer(3), 3);
    EXPECT_TRUE(slicer_.preSliceReady());
    EXPECT_TRUE(
        log.contains(QStringLiteral("slice success exitCode=0,exitStatus=0 m_hasSliceLayer=3, m_SumSliceLayer=3")));
    EXPECT_FALSE(log.contains(QStringLiteral("slice error")));
    for (int k = 1; k <= 3; ++k) {
        EXPECT_TRUE(QFile::exists(slicer_.modelLayerPath(k)));
        EXPECT_TRUE(QFile::exists(slicer_.supportLayerPath(k)));
    }
    EXPECT_EQ(slicer_.modelLayerPath(2), QStringLiteral("../.MerrowTemp/part.mrv/slice_m2"));
}

TEST_F(SlicerProcessTest, OutputGrammar)
{
    loadChunkModel("progress: 3.0\nslice: 5/200\nprogress: 4.0\n"
                   "\fprogress: 7.0\nslice: 37/4"
                   "\f12\n"
                   "\fprogress:   12.5\nprogress: abc\nslice: x/9\n"
                   "\fslice: 41/412");
    ASSERT_TRUE(slicer_.waitForStarted());

    // The chunk stops at its slice line: the progress after it is not read.
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.sumLayers() == 200; }));
    EXPECT_FLOAT_EQ(slicer_.slicerProgress(), 3.0f);
    EXPECT_EQ(slicer_.hasSliceLayer(0), 5);

    // A line cut between two reads is read once its end arrives (not as "37/4"). The whole line before it
    // came in the same write: once it is read, so is the cut line's start.
    cue(1);
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.slicerProgress() == 7.0f; }));
    EXPECT_EQ(slicer_.sumLayers(), 200);
    cue(2);
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.sumLayers() != 200; }));
    EXPECT_EQ(slicer_.sumLayers(), 412);
    EXPECT_EQ(slicer_.hasSliceLayer(0), 37);

    // Malformed numbers leave the values as they were.
    cue(3);
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.slicerProgress() == 12.5f; }));
    EXPECT_EQ(slicer_.sumLayers(), 412);
    EXPECT_EQ(slicer_.hasSliceLayer(0), 37);

    // A last line without its end still counts when the slicer ends.
    cue(4);
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.processState() == QProcess::NotRunning; }));
    EXPECT_EQ(slicer_.hasSliceLayer(0), 41);
}

TEST_F(SlicerProcessTest, CloseLeavesNoSlicerAndResetsTheCounters)
{
    writeModelFile(QStringLiteral("slow"), modelIni(500, "plyweaverDelayMs=200\n"));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("slow")), 0);
    ASSERT_TRUE(slicer_.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.hasSliceLayer(0) >= 1; }));
    RecordedProcess recorded;
    ASSERT_TRUE(recordedProcessAlive(QStringLiteral("../.MerrowTemp/plyweaver.pid"),
                                     QStringLiteral("Plyweaver/plyweaver.exe"), &recorded));

    EXPECT_TRUE(slicer_.closeProcess());
    EXPECT_EQ(slicer_.processState(), QProcess::NotRunning);
    EXPECT_FALSE(processRuns(recorded.pid));
    EXPECT_EQ(slicer_.sumLayers(), -1);
    EXPECT_EQ(slicer_.slicerProgress(), 0.0f);
    EXPECT_EQ(slicer_.slicerMemory(), QStringLiteral("UsedMem:"));
}

std::mutex g_syncedMutex;
std::vector<std::pair<std::string, std::thread::id>> g_synced;

void recordSync(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    g_synced.emplace_back(path, std::this_thread::get_id());
}

TEST_F(SlicerProcessTest, TheStartRecordsTheSlicerWholeAndLeavesItsDiskSyncToAnotherThread)
{
    writeModelFile(QStringLiteral("slow"), modelIni(500, "plyweaverDelayMs=200\n"));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("slow")), 0);
    // The model's parameters have their own later sync.
    merrow::waitForLaterSyncs();
    merrow::setLaterSyncObserver(recordSync);
    ASSERT_TRUE(slicer_.waitForStarted());
    // Whole and readable when the start returns: a left-over slicer can be found from it at once.
    RecordedProcess recorded;
    EXPECT_TRUE(recordedProcessAlive(QStringLiteral("../.MerrowTemp/plyweaver.pid"),
                                     QStringLiteral("Plyweaver/plyweaver.exe"), &recorded));
    merrow::waitForLaterSyncs();
    merrow::setLaterSyncObserver(nullptr);
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    ASSERT_EQ(g_synced.size(), 1u);
    EXPECT_EQ(g_synced[0].first, "../.MerrowTemp/plyweaver.pid");
    EXPECT_NE(g_synced[0].second, std::this_thread::get_id());
    g_synced.clear();
}

TEST_F(SlicerProcessTest, ALeftOverSlicerIsEndedAProcessThatReusedItsIdIsNot)
{
    writeModelFile(QStringLiteral("old"), modelIni(500, "plyweaverDelayMs=500\n"));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("old")), 0);
    const QString pidFile = QStringLiteral("../.MerrowTemp/plyweaver.pid");

    // A slicer of an earlier run, recorded as the application records its own.
    qint64 oldPid = 0;
    QDir().mkpath(path("elsewhere"));
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("Plyweaver/plyweaver.exe"),
                                        {"-X", "model/old", "-O", path("elsewhere")}, QString(), &oldPid));
    ASSERT_TRUE(processRuns(oldPid));
    ASSERT_TRUE(recordProcess(pidFile, static_cast<pid_t>(oldPid)));
    ASSERT_TRUE(slicer_.waitForStarted());
    EXPECT_TRUE(processEventsUntil([&] { return !processRuns(oldPid); }));
    slicer_.closeProcess();

    // An unrelated program under a recorded id, and the slicer under a recorded id with another start time.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    ASSERT_TRUE(recordProcess(pidFile, static_cast<pid_t>(sleeper.processId())));
    ASSERT_TRUE(slicer_.waitForStarted());
    EXPECT_TRUE(processRuns(sleeper.processId()));
    slicer_.closeProcess();

    QProcess other;
    other.start(QStringLiteral("Plyweaver/plyweaver.exe"), {"-X", "model/old", "-O", path("elsewhere")});
    ASSERT_TRUE(other.waitForStarted());
    unsigned long long startTime = 0;
    ASSERT_TRUE(processStartTime(static_cast<pid_t>(other.processId()), &startTime));
    writeAll(path(pidFile), QByteArray::number(other.processId()) + ' ' + QByteArray::number(startTime + 1) + '\n');
    ASSERT_TRUE(slicer_.waitForStarted());
    EXPECT_TRUE(processRuns(other.processId()));
    other.kill();
    other.waitForFinished();
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST_F(SlicerProcessTest, AfterTheEndLayersOnDiskCountAndMemoryIsReadWhileRunning)
{
    writeModelFile(QStringLiteral("early"), modelIni(9, "plyweaverEndAfter=5\nplyweaverDelayMs=100\n"));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("early")), 0);
    LogCapture log;
    ASSERT_TRUE(slicer_.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.hasSliceLayer(0) >= 1; }));
    EXPECT_TRUE(slicer_.slicerMemory().contains(QRegularExpression(QStringLiteral("^UsedMem:\\d+\\.\\d\\dG$"))))
        << slicer_.slicerMemory().toStdString();

    ASSERT_TRUE(processEventsUntil([&] { return slicer_.processState() == QProcess::NotRunning; }));
    EXPECT_EQ(slicer_.slicerMemory(), QStringLiteral("UsedMem:")); // its id is not asked after the end
    EXPECT_TRUE(
        log.contains(QStringLiteral("slice error exitCode=0,exitStatus=0 m_hasSliceLayer=5, m_SumSliceLayer=9")));
    EXPECT_EQ(slicer_.hasSliceLayer(5), 5);
    EXPECT_LE(slicer_.hasSliceLayer(6), 5); // layer 6 was never written
    // An ended slicer with a known total lets the job go on with what is there.
    EXPECT_TRUE(slicer_.preSliceReady());
    writeAll(path(slicer_.supportLayerPath(50)), "x");
    EXPECT_EQ(slicer_.hasSliceLayer(50), 50);
    EXPECT_TRUE(log.contains(QStringLiteral("get slice layer by qfileinfo")));
    for (int k = 1; k <= 5; ++k)
        EXPECT_TRUE(slicer_.loadLayer(k)) << k;
}

TEST_F(SlicerProcessTest, StartClearsOnlyDigitNamedFilesOfTheWorkFolder)
{
    writeModelFile(QStringLiteral("keep"), modelIni(1));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("keep")), 0);
    const QString folder = path(QStringLiteral("../.MerrowTemp/keep"));
    QDir().mkpath(folder + QStringLiteral("/sub1"));
    writeAll(folder + QStringLiteral("/slice_m77"), "old");
    writeAll(folder + QStringLiteral("/notes"), "kept");
    writeAll(path(QStringLiteral("target9")), "outside");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target9")), folder + QStringLiteral("/link2")));
    ASSERT_TRUE(slicer_.waitForStarted());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/slice_m77")));
    EXPECT_FALSE(QFileInfo(folder + QStringLiteral("/link2")).isSymLink());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("target9"))));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/notes")));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/sub1")).isDir());
}

TEST_F(SlicerProcessTest, LoadModelParams)
{
    writeModelFile(QStringLiteral("a"), modelIni(3));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("a")), 0);
    const SliceParams p = slicer_.sliceParams();
    EXPECT_EQ(p.width, 220.0f);
    EXPECT_EQ(slicer_.lineImageWidth(), 224);
    EXPECT_EQ(slicer_.lineImageHeight(), 1320);
    EXPECT_EQ(slicer_.modelLayerImage().width(), 224);
    EXPECT_EQ(slicer_.modelLayerImage().height(), 48);
    EXPECT_EQ(slicer_.passCount(), 4);
    EXPECT_FLOAT_EQ(slicer_.layerStep(), 50.0f);
    EXPECT_EQ(p.supportMaterial, 3.25f);

    struct Case {
        const char* name;
        QByteArray ini;
        int result;
        int width;
        int passCnt;
    };
    const Case cases[] = {
        {"wide", "pixelsX=1000\nextraBlankPixel=10\npixelsY=8\npassCnt=4.9\n", 0, 1024, 4},
        {"nopass", "pixelsX=64\npixelsY=8\n", 0, 64, 0},
        {"zero", "pixelsX=0\npixelsY=8\n", -1, 64, 0},
        {"negative", "pixelsX=64\npixelsY=-8\n", -1, 64, 0},
        {"nan", "pixelsX=nan\npixelsY=8\n", -1, 64, 0},
        {"huge", "pixelsX=2000000000\npixelsY=2000000000\n", -1, 64, 0},
        // Larger than the machine prints: refused before any image is sized, the last model's images kept.
        {"platform", "pixelsX=100000\npixelsY=100000\ndpiX=600\npassCnt=4\n", -1, 64, 0},
        {"heads", "pixelsX=64\npixelsY=5281\npassCnt=4\n", -1, 64, 0},
        {"memory", "pixelsX=100000000\npixelsY=10\ndpiX=1000000\npassCnt=4\n", -1, 64, 0},
    };
    for (const Case& c : cases) {
        writeModelFile(QLatin1String(c.name), c.ini);
        EXPECT_EQ(slicer_.loadModelParams(QLatin1String(c.name)), c.result) << c.name;
        EXPECT_EQ(slicer_.lineImageWidth(), c.width) << c.name;
        EXPECT_EQ(slicer_.passCount(), c.passCnt) << c.name;
    }
    EXPECT_EQ(slicer_.modelPath(), QStringLiteral("nopass"));

    LogCapture log;
    EXPECT_EQ(slicer_.loadModelParams(QStringLiteral("absent")), -1);
    for (const QString& unsafe :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
          QStringLiteral("log"), QStringLiteral("HistoryIcon"), QStringLiteral("x\ny"), QString(QChar(0))}) {
        EXPECT_EQ(slicer_.loadModelParams(unsafe), -1);
        EXPECT_FALSE(isSafeModelName(unsafe));
    }
    EXPECT_TRUE(log.contains(QStringLiteral("model name refused: log")));

    // While a job prints or pauses nothing changes.
    PrintState status = PrintState::Printing;
    slicer_.setPrintStatusReader([&] { return status; });
    EXPECT_EQ(slicer_.loadModelParams(QStringLiteral("a")), -2);
    status = PrintState::Paused;
    EXPECT_EQ(slicer_.loadModelParams(QStringLiteral("wide")), -2);
    EXPECT_EQ(slicer_.modelPath(), QStringLiteral("nopass"));
    EXPECT_EQ(slicer_.lineImageWidth(), 64);
}

} // namespace

namespace {

TEST_F(SlicerProcessTest, EachStartAllowsTheFirstSubstitutionAgain)
{
    writeModelFile(QStringLiteral("sub"), modelIni(3));
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("sub")), 0);
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(slicer_.waitForStarted());
        ASSERT_TRUE(processEventsUntil([&] { return slicer_.processState() == QProcess::NotRunning; }));
        writeAll(path(slicer_.modelLayerPath(3)), "damaged");
        writeAll(path(slicer_.supportLayerPath(3)), "damaged");
        EXPECT_TRUE(slicer_.getLayerImage(3)) << "run " << run; // layer 2 stands in
        writeAll(path(slicer_.modelLayerPath(2)), "damaged");
        writeAll(path(slicer_.supportLayerPath(2)), "damaged");
        EXPECT_FALSE(slicer_.getLayerImage(2)) << "run " << run; // not again within 100 layers
    }
}

} // namespace

namespace {

// Hostile slicer output: each is read in time proportional to its length with at most one line held, and the
// lines after it are read as usual.
TEST(SlicerOutputReaderTest, OutputWithoutLineEndsIsBoundedAndTheNextLineStillCounts)
{
    const std::size_t limit = SlicerOutputReader::kMaxLineBytes;
    const std::string progressDrawnInPlace = [] {
        std::string text;
        for (int i = 0; text.size() < (4u << 20); ++i)
            text += "progress: " + std::to_string(i % 100) + "\r";
        return text;
    }();
    struct Case {
        const char* name;
        std::string output;
        std::size_t chunk;
    };
    const Case cases[] = {
        {"progress drawn with carriage returns, byte by byte", progressDrawnInPlace, 1},
        {"progress drawn with carriage returns, in chunks", progressDrawnInPlace, 4096},
        {"one endless line in one chunk", std::string(8u << 20, 'x'), 8u << 20},
        {"zero bytes, byte by byte", std::string(1u << 20, '\0'), 1},
    };
    for (const Case& c : cases) {
        SlicerCounters counters;
        SlicerOutputReader reader(counters);
        for (std::size_t at = 0; at < c.output.size(); at += c.chunk) {
            reader.read(c.output.data() + at, std::min(c.chunk, c.output.size() - at));
            ASSERT_LE(reader.held().size(), limit) << c.name;
        }
        EXPECT_EQ(counters.progress.load(), 0.0f) << c.name << ": an overlong line is not read";
        const std::string next = "\nprogress: 0.5\nslice: 3/10\n";
        reader.read(next.data(), next.size());
        EXPECT_EQ(counters.progress.load(), 0.5f) << c.name;
        EXPECT_EQ(counters.total.load(), 10) << c.name;
        EXPECT_TRUE(reader.held().empty()) << c.name;
    }
}

// A line is read up to the limit's length, whole or arriving in pieces; one byte more and it is not.
TEST(SlicerOutputReaderTest, ALineOfTheLimitsLengthIsReadAndOneLongerIsNot)
{
    for (const std::size_t chunk : {std::size_t(1), std::size_t(1000), std::size_t(1) << 20}) {
        for (const std::size_t extra : {std::size_t(0), std::size_t(1)}) {
            std::string line = "progress: 0.25";
            line.resize(SlicerOutputReader::kMaxLineBytes + extra, ' ');
            line += '\n';
            SlicerCounters counters;
            SlicerOutputReader reader(counters);
            for (std::size_t at = 0; at < line.size(); at += chunk)
                reader.read(line.data() + at, std::min(chunk, line.size() - at));
            EXPECT_EQ(counters.progress.load(), extra ? 0.0f : 0.25f) << chunk << " " << extra;
        }
    }
}

} // namespace
