// Memory of the printer application over jobs in a row: the real start-up (runApplication) and main window with its
// simulated boards, machine-sim beside it and the slicer stand-in, the "tab" sample printed again and again by the
// operator's path (Files, Completed, its row, Again, Waiting, the row's details, Start there), every question
// answered Yes.
// After each job, once the printer is idle again, the process's resident memory and the heap's bytes in use and
// kept free are read. At the end the heap's free memory is handed back (malloc_trim) and the resident memory read
// again, to tell memory still held by the program from memory the allocator keeps for later.
// Goal: resident memory after the last job within 2 MiB of after the second (the first job makes the pages and
// pictures the later ones find made); the program ends with 1 when it is not met.
// Environment: WAX_CLOCK_SCALE (20 without it) speeds the simulated printer as scripts/run --speed does;
// MERROW_BENCH_JOBS (20) the number of jobs; MERROW_BENCH_PIXMAP_CACHE_KB, when set, bounds Qt's pixmap cache for
// an experiment.
#include "ScriptedOperator.h"
#include "SimulatedRunFolder.h"

#include "boards/PrintStatus.h"
#include "core/ApplicationRun.h"
#include "core/Singleton.h"
#include "jobs/PrintQueue.h"
#include "print/DraloControl.h"
#include "remote/RemoteCommandSet.h"
#include "ui/FileForm.h"
#include "ui/HomeForm.h"
#include "ui/MainWindow.h"
#include "ui/PrintInfoForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmapCache>
#include <QProcess>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

constexpr int kStepNetMs = 600000;
constexpr int kRestMs = 3000;
constexpr int kTabWaitMs = 10000;
constexpr double kGrowthGoalMiB = 2.0;

bool& goalMet()
{
    static bool met = false;
    return met;
}
const char* const kModel = "tab.mrv";

struct MemorySample {
    double residentMb = 0;
    double heapInUseMb = 0;
    double heapFreeKeptMb = 0;
};

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

MemorySample sampleMemory()
{
    const struct mallinfo2 heap = mallinfo2();
    return {residentMb(), double(heap.uordblks + heap.hblkhd) / 1048576.0, double(heap.fordblks) / 1048576.0};
}

bool processEventsUntil(const std::function<bool()>& done, int limitMs = kStepNetMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void restFor(int ms)
{
    processEventsUntil([] { return false; }, ms);
}

bool click(QWidget* page, const char* name)
{
    auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
    if (!button || !processEventsUntil([button] { return button->isVisible() && button->isEnabled(); }))
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// The folders and files of scripts/run in a temporary folder (the boards keeping few requests, as scripts/run has
// them), the slicer stand-in and the sample model in the model folder.
struct PrinterFolder {
    SimulatedRunFolder base;
    const QString& run = base.run;
    const QString& app = base.app;

    bool prepare()
    {
        if (!base.prepare(QStringLiteral("logLimit = 1000\n")))
            return false;
        QDir().mkpath(app + QStringLiteral("/Plyweaver"));
        QDir().mkpath(app + QStringLiteral("/model"));
        if (!QFile::link(QStringLiteral(PLYWEAVER_PROGRAM), app + QStringLiteral("/Plyweaver/plyweaver.exe")))
            return false;
        const QString drawing = QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/samples/tab.drawing");
        return QProcess::execute(QStringLiteral(MODELMAKER_PROGRAM),
                                 {drawing, QStringLiteral("-o"), app + QStringLiteral("/model/") + kModel,
                                  QStringLiteral("--layers"), run + QStringLiteral("/tab.layers")}) == 0;
    }

    void exportEnvironment() const
    {
        for (const auto& [name, value] : base.environment())
            setenv(name.toUtf8().constData(), value.toUtf8().constData(), 1);
        setenv("MERROW_DISK_SPACE_MIN_GIB", "2", 1);
        setenv("WAX_LINK_REAL_TIME", "1", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};

// Runs the jobs from inside the application's event loop; the samples go to `samples`.
class JobDriver {
public:
    JobDriver(MainWindow* window, int jobs, std::vector<MemorySample>& samples)
        : window_(window), jobs_(jobs), samples_(samples)
    {
    }

    bool run()
    {
        ScriptedOperator answers;
        // The start-up's card reads and their messages are over before the operator starts anything.
        restFor(kRestMs);
        if (!processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }))
            return fail("the start-up's messages stayed up");
        if (!Singleton<PrintQueue>::instance()->addModelToQueue(QStringLiteral("model/") + kModel))
            return fail("the sample was not queued");
        samples_.push_back(sampleMemory());
        for (int job = 1; job <= jobs_; ++job) {
            answers.shown.clear();
            if (!startByTheOperatorsPath(job > 1))
                return false;
            if (!processEventsUntil([] { return PrintStatus::state() != PrintState::Idle; }))
                return fail("the job did not start");
            if (!processEventsUntil([] {
                    DraloControl* engine = Singleton<DraloControl>::ifMade();
                    return engine && engine->isFinished() && PrintStatus::state() == PrintState::Idle;
                }))
                return fail("the job did not end");
            restFor(kRestMs);
            samples_.push_back(sampleMemory());
            const MemorySample& s = samples_.back();
            std::printf("job %2d: resident %.1f MiB, heap in use %.1f MiB, heap kept free %.1f MiB\n", job,
                        s.residentMb, s.heapInUseMb, s.heapFreeKeptMb);
            std::fflush(stdout);
        }
        return true;
    }

    QString error;

private:
    // Files; for a re-print Completed, its row, Again, then Waiting; the first row's details (i), Start there. The
    // questions of the start are answered Yes by the scripted operator.
    bool startByTheOperatorsPath(bool again)
    {
        if (!click(window_, "pushButton_fileList"))
            return fail("Files could not be pressed");
        FileForm* files = Singleton<FileForm>::instance();
        auto* table = files->findChild<QTableView*>(QStringLiteral("tableView"));
        if (again) {
            // A job that ended aborted (a bottle run dry over many jobs) is printed again from the aborted tab.
            const QSqlRecord row = Singleton<PrintQueue>::instance()->rowOf(QString::fromLatin1(kModel));
            const bool completed = row.value(QStringLiteral("status")).toUInt() == QueueStatus::kCompleted;
            if (!completed)
                std::printf("the last job ended aborted\n");
            if (!click(files, completed ? "pushButtonComplete" : "pushButtonAbort") ||
                !processEventsUntil([table] { return table->model()->rowCount() > 0; }, kTabWaitMs))
                return fail("the tab of the last job shows no job");
            table->selectRow(0);
            if (!click(files, "pushButton_reprint") ||
                !processEventsUntil([table] { return table->model()->rowCount() == 0; }))
                return fail("Again did not take the job off the completed tab");
        }
        if (!click(files, "pushButtonWaitPrint") ||
            !processEventsUntil([table] { return table->model()->rowCount() > 0; }))
            return fail("the waiting tab shows no job");
        const QRect details = table->visualRect(table->model()->index(0, 4));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, details.center());
        PrintInfoForm* info = nullptr;
        if (!processEventsUntil([&info] {
                info = Singleton<PrintInfoForm>::ifMade();
                return info && info->isVisible();
            }) ||
            !click(info, "pushButton_printImage"))
            return fail("the job's details page did not start it");
        return true;
    }

    bool fail(const char* what)
    {
        error = QString::fromLatin1(what);
        return false;
    }

    MainWindow* window_;
    int jobs_;
    std::vector<MemorySample>& samples_;
};

void BM_MemoryOverJobs(benchmark::State& state)
{
    for (auto _ : state) {
        PrinterFolder folder;
        if (!folder.prepare()) {
            state.SkipWithError("the printer's folder could not be prepared");
            return;
        }
        folder.exportEnvironment();
        const QString previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.app);

        const int jobs = qEnvironmentVariableIsSet("MERROW_BENCH_JOBS")
                             ? qEnvironmentVariableIntValue("MERROW_BENCH_JOBS")
                             : 20;
        std::vector<MemorySample> samples;
        std::unique_ptr<QProcess> machine;
        QString error;
        MemorySample trimmed;
        char name[] = "bench_job_memory";
        char* argv[] = {name, nullptr};
        runApplication(1, argv, [&]() -> QWidget* {
            if (qEnvironmentVariableIsSet("MERROW_BENCH_PIXMAP_CACHE_KB"))
                QPixmapCache::setCacheLimit(qEnvironmentVariableIntValue("MERROW_BENCH_PIXMAP_CACHE_KB"));
            const QString scale = qEnvironmentVariable("WAX_CLOCK_SCALE", QStringLiteral("1"));
            machine = std::make_unique<QProcess>();
            machine->setStandardOutputFile(QProcess::nullDevice());
            folder.base.startMachineSim(*machine, {QStringLiteral("--time-scale"), scale});
            MainWindow*& window = Singleton<MainWindow>::existing();
            window = new MainWindow(MainWindow::Workers::Machine, &RemoteCommandSet::make);
            QTimer::singleShot(0, window, [&, window] {
                JobDriver driver(window, jobs, samples);
                if (!driver.run())
                    error = driver.error;
                malloc_trim(0);
                trimmed = sampleMemory();
                window->close();
                QCoreApplication::quit();
            });
            return window;
        });
        if (machine) {
            machine->terminate();
            machine->waitForFinished(30000);
        }
        QDir::setCurrent(previousFolder);
        if (!error.isEmpty() || samples.size() < 2) {
            state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("no job ran") : error));
            return;
        }
        // samples[0] is at rest, samples[n] after job n.
        const MemorySample& first = samples[1];
        const MemorySample& second = samples[std::min<std::size_t>(2, samples.size() - 1)];
        const MemorySample& last = samples.back();
        const double growthMiB = last.residentMb - second.residentMb;
        state.counters["resident_at_rest_mib"] = samples[0].residentMb;
        state.counters["resident_first_job_mib"] = first.residentMb;
        state.counters["resident_second_job_mib"] = second.residentMb;
        state.counters["resident_last_job_mib"] = last.residentMb;
        state.counters["growth_after_second_mib"] = growthMiB;
        state.counters["heap_in_use_growth_mib"] = last.heapInUseMb - second.heapInUseMb;
        state.counters["resident_trimmed_mib"] = trimmed.residentMb;
        std::printf("\nat rest %.1f MiB; after job 1 %.1f MiB, after job 2 %.1f MiB, after job %zu %.1f MiB: %+.1f MiB "
                    "from job 2 (goal within %.0f MiB: %s); heap in use %+.1f MiB; after handing the heap's free "
                    "memory back %.1f MiB (heap in use %.1f MiB)\n",
                    samples[0].residentMb, first.residentMb, second.residentMb, samples.size() - 1, last.residentMb,
                    growthMiB, kGrowthGoalMiB, growthMiB <= kGrowthGoalMiB ? "met" : "not met",
                    last.heapInUseMb - second.heapInUseMb, trimmed.residentMb, trimmed.heapInUseMb);
        goalMet() = growthMiB <= kGrowthGoalMiB;
    }
}
BENCHMARK(BM_MemoryOverJobs)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    setenv("WAX_CLOCK_SCALE", "20", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!goalMet()) {
        std::printf("not met: memory grew more than %.0f MiB from job 2 to the last job, or the jobs did not run\n",
                    kGrowthGoalMiB);
        return 1;
    }
    return 0;
}
