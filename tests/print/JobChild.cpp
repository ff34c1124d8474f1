// A print job in a process of its own, for the tests that end it as a power loss (SIGKILL) or a service stop
// (SIGTERM) would. It runs in the working folder the test prepared (configuration, database, queued model, slicer)
// against the machine-sim program the test started ("COM16" in the environment), with a board library that plays
// each pass at once, on a clock that its own sleeps move.
//
//   print_job_child <model> <point> <mode>
//   point: "none", "clean" (the opening cleaning has begun), "layer:<n>" (layer n's third pass is printed),
//          "ended" (every layer printed, the job's end not begun) or "filed" (the record written, the mark not yet
//          removed)
//   mode "hold": at the point print "at point" and hold the job there for ever (the test kills the process)
//   mode "term": at the point print "at point" and hold the job until SIGTERM, then stop it as the application's
//                close does and print "stopped after <ms>": the simulated milliseconds from the signal to the end
//
// The log goes to standard error. Exit code 0 when the job thread ended, 2 on bad arguments or set-up.
#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/DatabaseSchema.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "linux/TerminationSignalWatcher.h"
#include "machine/Usb2Can.h"
#include "boards/BoardApi.h"
#include "print/DraloControl.h"
#include "print/SliceToImage.h"

#include <QGuiApplication>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace {

enum class Mode { Hold, Term };

QString point;
Mode mode = Mode::Hold;
int holdAtPass = -1; // passes counted from 1
std::atomic<int> passes{0};
std::atomic<bool> held{false};

std::mutex releaseMutex;
std::condition_variable releaseCv;
bool released = false;

// The job's thread stops here once; the test ends the process meanwhile (hold) or sends SIGTERM (term).
void reachPoint()
{
    if (held.exchange(true))
        return;
    std::fputs("at point\n", stdout);
    std::fflush(stdout);
    if (mode == Mode::Hold)
        for (;;)
            ::pause();
    std::unique_lock<std::mutex> lock(releaseMutex);
    releaseCv.wait(lock, [] { return released; });
}

void logToStderr(QtMsgType, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    const struct {
        const char* point;
        const char* line;
    } points[] = {{"clean", "clean start"}, {"ended", "printModel exit code=0"}, {"filed", "INSERT INTO PrintHistory"}};
    for (const auto& p : points)
        if (point == QLatin1String(p.point) && message.contains(QLatin1String(p.line)))
            reachPoint();
}

TolmPackedImageCallback imageCallback = nullptr;
void* imageUser = nullptr;

TolmStatus ok5(int, int, int, int, int)
{
    return tolmSuccess;
}
TolmStatus ok6(int, int, int, int, int, int)
{
    return tolmSuccess;
}
TolmStatus configPage(int, float, float, int, int)
{
    return tolmSuccess;
}
TolmStatus dotclocks(const DotClockConfig*)
{
    return tolmSuccess;
}
TolmStatus board1(int)
{
    return tolmSuccess;
}
TolmStatus autofireStart(int, float, int, int, u32)
{
    return tolmSuccess;
}
TolmStatus setMask(int, int, int)
{
    return tolmSuccess;
}
TolmStatus setEncoder(int, int)
{
    return tolmSuccess;
}
TolmStatus getEncoder(int, u32* counts)
{
    *counts = 1;
    return tolmSuccess;
}
TolmStatus setupTransfer(int, TolmPackedImageCallback callback, void* user)
{
    imageCallback = callback;
    imageUser = user;
    return tolmSuccess;
}
TolmStatus setFree(int, TolmFreePackedMemoryCallback, void*)
{
    return tolmSuccess;
}
TolmStatus enable(u32, u32)
{
    return tolmSuccess;
}
// Board 1's wait hands the pass out as the library's three transfer threads would ask for it.
TolmStatus waitDone(int board, int)
{
    if (board != 1)
        return tolmSuccess;
    for (int call = 0; call < 3; ++call) {
        PackedImage image{};
        imageCallback(1, &image, imageUser);
    }
    if (++passes == holdAtPass)
        reachPoint();
    return tolmSuccess;
}

void installBoards()
{
    BoardApiTable table;
    table.addHeadToPrintBar = ok6;
    table.configPrintBarHead = ok5;
    table.configPage = configPage;
    table.setupAllDotclocks = dotclocks;
    table.autofireStop = board1;
    table.autofireStart = autofireStart;
    table.setAutofireMask = setMask;
    table.setEncoderPos = setEncoder;
    table.getEncoderPos = getEncoder;
    table.setupPackedImageTransfer = setupTransfer;
    table.setFreePackedMemoryCallback = setFree;
    table.enablePrintingWDelay = enable;
    table.waitForImageTransferCompleteWto = waitDone;
    setBoardApi(table);
}

qint64 clockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(wax::Clock::instance().now().time_since_epoch())
        .count();
}

} // namespace

int main(int argc, char** argv)
{
    // A group of its own with the slicer it starts, so that the test's power loss takes both.
    ::setpgid(0, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString model = QString::fromLocal8Bit(argv[1]);
    point = QString::fromLocal8Bit(argv[2]);
    mode = qstrcmp(argv[3], "term") == 0 ? Mode::Term : Mode::Hold;
    if (point.startsWith(QLatin1String("layer:")))
        holdAtPass = (point.mid(6).toInt() - 1) * 4 + 3;
    qInstallMessageHandler(logToStderr);

    wax::ManualClock clock(wax::Clock::ManualSleeps::Jump);
    installBoards();
    if (machineBus().open(16, 115200) != 1)
        return 2;
    {
        SqliteUtil database;
        updateDatabaseSchema(database);
    }
    Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
    Singleton<InkConfig>::instance()->Init(QStringLiteral("config/Ink.json"));
    Singleton<UseInfoConfig>::instance()->Init(QStringLiteral("config/UseInfo.json"));
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    if (slicer->loadModelParams(model) != 0 || !slicer->waitForStarted())
        return 2;

    // The heads hold wax, the heaters are ready, no mail goes out.
    class ReadyMachine : public JobServices {
    public:
        bool headsNeedWax() override { return false; }
        void applyTempProfile(int) override {}
        bool temperaturesReady() override { return true; }
        BottleSerials bottleSerials() override { return BottleSerials{QStringLiteral("STR1"), QStringLiteral("SUP2")}; }
        void sendMail(const QString&, const QString&) override {}
    } machine;
    DraloControl service;
    service.setServices(&machine);
    QObject::connect(
        &service, &PrintService::stopPrintSignals, &service, [] { PrintStatus::setState(PrintState::Idle); },
        Qt::DirectConnection);

    // As the application's close: the job is told to stop and waited for.
    qint64 termAt = -1;
    TerminationSignalWatcher termination;
    QObject::connect(&termination, &TerminationSignalWatcher::terminationRequested, &app, [&] {
        termAt = clockMs();
        PrintStatus::setState(PrintState::Idle);
        {
            std::lock_guard<std::mutex> lock(releaseMutex);
            released = true;
        }
        releaseCv.notify_all();
        service.wait();
        std::printf("stopped after %lld\n", static_cast<long long>(clockMs() - termAt));
        std::fflush(stdout);
        app.quit();
    });
    QObject::connect(&service, &QThread::finished, &app, [&] {
        if (termAt < 0)
            app.quit();
    });

    PrintStatus::setState(PrintState::Printing);
    service.start();
    app.exec();
    service.wait();
    slicer->closeProcess();
    machineBus().close();
    return 0;
}
