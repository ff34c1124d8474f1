// The printer at rest: CPU time and wake-ups (context switches) per second of the printer application with its
// simulated boards, and of machine-sim beside it, once the start-up's card reads are over, next to a bare 600x1024
// Qt window measured the same way in the same run. The application's own threads are counted apart from the
// threads only the simulated boards run in its process (named "sim ..."), as a printer runs no simulator. Goal: the
// application's own threads at most 50 wake-ups a second and 0.25% of a core at speed 1 (WAX_CLOCK_SCALE from the
// environment, 1 without it); the program ends with 1 when it is not met, but for the tests' brief run (the
// measurement alone counts there). Per-thread figures are printed after the table. Wake-ups are counted exactly, and
// CPU time to the nanosecond (the scheduler's own sum of each thread's run time; the clock ticks of /proc's stat
// round a thread that runs a few milliseconds a second to whole hundredths); it swells on a busy machine (each
// wake-up finds its caches cold), so say what load it was measured under.
#include "SimulatedRunFolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <map>
#include <string>

namespace {

// The start-up reads the four material cards (about 40 s at speed 1) before the printer rests.
constexpr int kSettleSeconds = 60;
constexpr int kMeasureSeconds = 30;
constexpr int kMarkWaitMs = 120000;

struct ThreadSample {
    QString name;
    long long switches = 0;
    long long runNs = 0;
};
using ProcessSample = std::map<QString, ThreadSample>; // by thread id

ProcessSample sample(qint64 pid)
{
    ProcessSample out;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadSample s;
        QFile comm(base + "/" + tid + "/comm");
        if (comm.open(QIODevice::ReadOnly))
            s.name = QString::fromUtf8(comm.readAll().trimmed());
        QFile status(base + "/" + tid + "/status");
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                    s.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        // The first field of schedstat: nanoseconds on a core.
        QFile schedstat(base + "/" + tid + "/schedstat");
        if (schedstat.open(QIODevice::ReadOnly))
            s.runNs = schedstat.readAll().split(' ').value(0).toLongLong();
        out[tid] = s;
    }
    return out;
}

constexpr double kOwnWakeupsGoal = 50;
constexpr double kOwnCpuGoalPercent = 0.25;

struct Rest {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
    // Of them, the threads of the simulators inside the process.
    double simWakeupsPerSecond = 0;
    double simCpuPercent = 0;
};

bool simulatorThread(const QString& name)
{
    return name.startsWith(QLatin1String("sim "));
}

// Wake-ups and CPU of `pid` over `seconds`, with a line per thread that woke at all.
Rest measure(qint64 pid, int seconds, const char* who)
{
    const ProcessSample before = sample(pid);
    QElapsedTimer timer;
    timer.start();
    QThread::sleep(static_cast<unsigned long>(seconds));
    const ProcessSample after = sample(pid);
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    Rest rest;
    for (const auto& [tid, a] : after) {
        const auto b = before.find(tid);
        if (b == before.end())
            continue;
        const double wakeups = double(a.switches - b->second.switches) / elapsed;
        const double cpu = 100.0 * double(a.runNs - b->second.runNs) / 1e9 / elapsed;
        rest.wakeupsPerSecond += wakeups;
        rest.cpuPercent += cpu;
        if (simulatorThread(a.name)) {
            rest.simWakeupsPerSecond += wakeups;
            rest.simCpuPercent += cpu;
        }
        if (wakeups >= 0.5)
            std::printf("  %-12s %-8s %-18s %7.1f wake-ups/s %5.2f%%\n", who, qPrintable(tid), qPrintable(a.name),
                        wakeups, cpu);
    }
    return rest;
}

bool waitForMark(QProcess& process)
{
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    while (timer.elapsed() < kMarkWaitMs && process.waitForReadyRead(kMarkWaitMs)) {
        out += process.readAllStandardOutput();
        if (out.contains("main window shown\n"))
            return true;
    }
    return false;
}

void stop(QProcess& process)
{
    process.terminate();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(30000);
    }
}

QProcessEnvironment baseEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MERROW_STARTUP_MARK"), QStringLiteral("1"));
    return environment;
}

// The simulated printer of scripts/run in a folder of its own: three boards linked to machine-sim's X and head
// levels, the bus adapter and the card reader on machine-sim's terminals, the commissioning files.
struct SimulatedPrinter {
    SimulatedRunFolder folder;
    const QString& run = folder.run;
    const QString& app = folder.app;
    QProcess machine;

    bool prepare() { return folder.prepare() && folder.startMachineSim(machine); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = baseEnvironment();
        for (const auto& [name, value] : folder.environment())
            environment.insert(name, value);
        return environment;
    }
    ~SimulatedPrinter() { stop(machine); }
};

bool& goalMet()
{
    static bool met = true;
    return met;
}

void BM_IdlePrinterBesideABareWindow(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess bare;
        bare.setProcessEnvironment(baseEnvironment());
        bare.setStandardErrorFile(QProcess::nullDevice());
        bare.start(QStringLiteral(BARE_PROGRAM), QStringList());
        if (!waitForMark(bare)) {
            state.SkipWithError("the bare window did not show");
            return;
        }
        QThread::sleep(2);
        const Rest bareRest = measure(bare.processId(), kMeasureSeconds, "bare window");
        stop(bare);

        SimulatedPrinter printer;
        if (!printer.prepare()) {
            state.SkipWithError("the simulated printer could not be prepared");
            return;
        }
        QProcess host;
        host.setWorkingDirectory(printer.app);
        host.setProcessEnvironment(printer.environment());
        host.setStandardErrorFile(QProcess::nullDevice());
        // Its standard output (the card reads' trace) goes to a file, which no pipe left unread can stall.
        const QString output = printer.run + QStringLiteral("/host.out");
        host.setStandardOutputFile(output);
        host.start(QStringLiteral(HOST_PROGRAM), QStringList());
        QElapsedTimer waited;
        waited.start();
        bool shown = false;
        while (!shown && waited.elapsed() < kMarkWaitMs && host.state() != QProcess::NotRunning) {
            QThread::msleep(100);
            QFile out(output);
            shown = out.open(QIODevice::ReadOnly) && out.readAll().contains("main window shown\n");
        }
        if (!shown) {
            state.SkipWithError("the printer application did not show its window");
            return;
        }
        QThread::sleep(kSettleSeconds);
        const Rest hostRest = measure(host.processId(), kMeasureSeconds, "application");
        const Rest machineRest = measure(printer.machine.processId(), 10, "machine-sim");
        stop(host);
        state.SetIterationTime(kMeasureSeconds);
        state.counters["host_wakeups_per_s"] = hostRest.wakeupsPerSecond;
        state.counters["host_cpu_percent"] = hostRest.cpuPercent;
        state.counters["bare_wakeups_per_s"] = bareRest.wakeupsPerSecond;
        state.counters["bare_cpu_percent"] = bareRest.cpuPercent;
        state.counters["machine_sim_wakeups_per_s"] = machineRest.wakeupsPerSecond;
        state.counters["machine_sim_cpu_percent"] = machineRest.cpuPercent;
        const double ownWakeups = hostRest.wakeupsPerSecond - hostRest.simWakeupsPerSecond;
        const double ownCpu = hostRest.cpuPercent - hostRest.simCpuPercent;
        state.counters["own_wakeups_per_s"] = ownWakeups;
        state.counters["own_cpu_percent"] = ownCpu;
        std::printf("\nat rest: the application's own threads %.1f wake-ups/s and %.2f%% of a core (goal at most %.0f "
                    "and %.2f%%), its simulated boards' %.1f and %.2f%%; bare window %.1f and %.2f%%, machine-sim %.1f "
                    "and %.2f%%\n",
                    ownWakeups, ownCpu, kOwnWakeupsGoal, kOwnCpuGoalPercent, hostRest.simWakeupsPerSecond,
                    hostRest.simCpuPercent, bareRest.wakeupsPerSecond, bareRest.cpuPercent,
                    machineRest.wakeupsPerSecond, machineRest.cpuPercent);
        goalMet() = ownWakeups <= kOwnWakeupsGoal && ownCpu <= kOwnCpuGoalPercent;
        std::printf("%s\n", goalMet() ? "met" : "not met");
    }
}
BENCHMARK(BM_IdlePrinterBesideABareWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return goalMet() || qEnvironmentVariableIsSet("WAX_BENCH_BRIEF") ? 0 : 1;
}
