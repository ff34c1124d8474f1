// How long the printer application takes from its start to its first shown main window, offscreen in a prepared
// working folder, beside a bare 600x1024 Qt window started the same way (both print a mark when shown; the host
// does when MERROW_STARTUP_MARK is set). The host should take at most three times the bare window: the two start
// in turn, so a busy machine slows both, and the ratio of their medians is printed after the table. On a machine
// loaded far beyond its cores that ratio swings by a third between runs of the same programs, so the CPU time each
// main thread used up to its mark is compared as well: it counts the work done, not the waits for a core. The
// host's peak resident memory at the home page is reported as a counter (README, performance table).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kMarkWaitMs = 60000;
constexpr double kGoal = 3.0;

// The medians of the last run, for the line after the table.
double hostMedianMs = 0;
double bareMedianMs = 0;
double hostCpuMedianMs = 0;
double bareCpuMedianMs = 0;

struct Start {
    double seconds = 0;
    double mainThreadCpuMs = 0;
    double peakMiB = 0;
};

// The CPU time the process's main thread has run so far (the first field of its schedstat, in ns), in ms.
double mainThreadCpuMs(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return 0;
    return schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
}

// VmHWM of a running process, in MiB.
double peakResidentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Starts `program` in `folder` and waits for its mark; 0 seconds when the mark never came.
Start startOnce(const char* program, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("MERROW_STARTUP_MARK"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MERROW_REMOTE_ADDRESS"), QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("MERROW_REMOTE_PORT"), QStringLiteral("0"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());

    Start start;
    QElapsedTimer timer;
    timer.start();
    process.start(QString::fromLocal8Bit(program), QStringList());
    QByteArray out;
    bool shown = false;
    while (!shown && timer.elapsed() < kMarkWaitMs && process.waitForReadyRead(kMarkWaitMs)) {
        out += process.readAllStandardOutput();
        shown = out.contains("main window shown\n");
    }
    if (shown) {
        start.seconds = double(timer.nsecsElapsed()) / 1e9;
        start.mainThreadCpuMs = mainThreadCpuMs(process.processId());
        start.peakMiB = peakResidentMiB(process.processId());
    }
    process.terminate();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(30000);
    }
    return start;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One iteration starts the bare window and then the host; the counters compare their medians.
void BM_StartUpToMainWindow(benchmark::State& state)
{
    // A printer starts in its prepared working folder: the first start made the folders and the database.
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("run"));
    QDir().mkpath(folder);
    startOnce(HOST_PROGRAM, folder);
    std::vector<double> host, bare, hostCpu, bareCpu, peak;
    for (auto _ : state) {
        const Start b = startOnce(BARE_PROGRAM, folder);
        const Start h = startOnce(HOST_PROGRAM, folder);
        if (b.seconds == 0 || h.seconds == 0) {
            state.SkipWithError("a program did not show its window");
            return;
        }
        bare.push_back(b.seconds);
        host.push_back(h.seconds);
        bareCpu.push_back(b.mainThreadCpuMs);
        hostCpu.push_back(h.mainThreadCpuMs);
        peak.push_back(h.peakMiB);
        state.SetIterationTime(h.seconds);
    }
    hostMedianMs = median(host) * 1000;
    bareMedianMs = median(bare) * 1000;
    hostCpuMedianMs = median(hostCpu);
    bareCpuMedianMs = median(bareCpu);
    state.counters["host_ms"] = hostMedianMs;
    state.counters["bare_ms"] = bareMedianMs;
    state.counters["host_over_bare"] = median(bare) > 0 ? median(host) / median(bare) : 0;
    state.counters["cpu_host_over_bare"] = bareCpuMedianMs > 0 ? hostCpuMedianMs / bareCpuMedianMs : 0;
    state.counters["host_peak_MiB"] = median(peak);
}
BENCHMARK(BM_StartUpToMainWindow)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (bareMedianMs > 0)
        std::printf("\nstart-up to the first shown window: host %.0f ms, bare window %.0f ms (medians, same run): "
                    "ratio %.2f, goal <= %.0f\n",
                    hostMedianMs, bareMedianMs, hostMedianMs / bareMedianMs, kGoal);
    if (bareCpuMedianMs > 0)
        std::printf("main thread's CPU time to that window: host %.0f ms, bare window %.0f ms (medians): ratio %.2f\n",
                    hostCpuMedianMs, bareCpuMedianMs, hostCpuMedianMs / bareCpuMedianMs);
    benchmark::Shutdown();
    return 0;
}
