// The printer at rest: what the application's own threads cost against a program that does nothing but wake as
// often, measured side by side in the same run. The application runs with its simulated boards on machine-sim at
// speed 1 (WAX_CLOCK_SCALE from the environment, 1 without it). The bench measures only once the printer rests by
// its state, as machine-sim sees it: every card read (each of the four channels has been read, and no card is read
// or written), no filling under way (both feeding sides idle, no filling asked); a window in which that changed is
// thrown away, and when none stays at rest the bench refuses to report a figure.
//
// First the application's own threads (those only the simulated boards run in its process, named "sim ...", are
// counted apart, as a printer runs no simulator) are watched for their wake-ups, thread by thread. Then a program of
// as many threads, each woken as often as its counterpart (a sleep to the next due time, nothing else), runs beside
// the application, and both are measured over the same seconds. The goal is the ratio of their CPU time per
// wake-up: at most 1.5 (the program ends with 1 when not met, but for the tests' brief run). Wake-ups are context
// switches, counted exactly; CPU time is the scheduler's own sum of each thread's run time, to the nanosecond. Both
// swell on a busy machine, which is why the baseline runs beside it: say what load the ratio was measured under.
#include "SimulatedRunFolder.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kMarkWaitMs = 120000;
// The start-up reads the four material cards (about 40 s at speed 1) and fills what it finds low.
constexpr int kRestWaitSeconds = 400;
// Nothing read, written or filled for this long, with the cards read and both sides idle, is rest.
constexpr int kQuietSeconds = 5;
constexpr int kShapeSeconds = 15;
constexpr int kMeasureSeconds = 30;
constexpr int kMachineSimSeconds = 10;
constexpr int kAttempts = 3;
constexpr double kRatioGoal = 1.5;
// A thread that woke less often than this is left out of the baseline's shape (it woke once or twice by chance).
constexpr double kLeastRate = 0.1;
constexpr const char* kDoNothingArgument = "--do-nothing";

// ---- the do-nothing program: this bench started again with the rates of its threads ----

void wakeAtRate(double rate, double phase)
{
    const long long periodNs = static_cast<long long>(1e9 / rate);
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    long long at = next.tv_sec * 1000000000LL + next.tv_nsec + static_cast<long long>(phase * double(periodNs));
    for (;;) {
        at += periodNs;
        next.tv_sec = at / 1000000000LL;
        next.tv_nsec = at % 1000000000LL;
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

// One thread per rate (wake-ups a second), their first wake-ups spread over a period; runs until it is ended.
int doNothing(const QStringList& rates)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < rates.size(); ++i) {
        const double rate = rates[i].toDouble();
        if (rate > 0)
            threads.emplace_back(wakeAtRate, rate, double(i) / double(rates.size()));
    }
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}

// ---- per-thread figures of a process ----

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

bool simulatorThread(const QString& name)
{
    return name.startsWith(QLatin1String("sim "));
}

struct ThreadRate {
    QString name;
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
};

// What a process's threads did between two samples, `own` telling which threads count.
struct Rest {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
    double simWakeupsPerSecond = 0; // of the simulators' threads inside the process, not counted above
    double simCpuPercent = 0;
    std::vector<ThreadRate> threads; // the counted threads

    double microsecondsPerWakeup() const { return wakeupsPerSecond > 0 ? cpuPercent * 1e4 / wakeupsPerSecond : 0; }
};

Rest between(const ProcessSample& before, const ProcessSample& after, double seconds, const char* who)
{
    Rest rest;
    for (const auto& [tid, a] : after) {
        const auto b = before.find(tid);
        if (b == before.end())
            continue;
        const double wakeups = double(a.switches - b->second.switches) / seconds;
        const double cpu = 100.0 * double(a.runNs - b->second.runNs) / 1e9 / seconds;
        if (simulatorThread(a.name)) {
            rest.simWakeupsPerSecond += wakeups;
            rest.simCpuPercent += cpu;
        } else {
            rest.wakeupsPerSecond += wakeups;
            rest.cpuPercent += cpu;
            rest.threads.push_back({a.name, wakeups, cpu});
        }
        if (wakeups >= 0.5)
            std::printf("  %-12s %-8s %-18s %7.1f wake-ups/s %6.3f%% %5.0f us a wake-up\n", who, qPrintable(tid),
                        qPrintable(a.name), wakeups, cpu, cpu * 1e4 / wakeups);
    }
    return rest;
}

double secondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// ---- what machine-sim says of the printer's state ----

class MachineControl {
public:
    explicit MachineControl(const QString& path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ < 0 || name.size() >= int(sizeof address.sun_path)) {
            close();
            return;
        }
        std::copy(name.begin(), name.end(), address.sun_path);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            close();
    }
    ~MachineControl() { close(); }
    MachineControl(const MachineControl&) = delete;
    MachineControl& operator=(const MachineControl&) = delete;

    // The number of an "ok <number>" answer.
    std::optional<long long> number(const std::string& command)
    {
        const std::string line = command + "\n";
        if (fd_ < 0 || ::write(fd_, line.data(), line.size()) != ssize_t(line.size()))
            return std::nullopt;
        std::string answer;
        char c = 0;
        while (::read(fd_, &c, 1) == 1 && c != '\n')
            answer += c;
        if (answer.rfind("ok ", 0) != 0)
            return std::nullopt;
        return std::stoll(answer.substr(3));
    }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

// The card and feeding activity seen so far.
struct Activity {
    long long cardReads = 0;  // READ BINARY on every channel
    long long cardWrites = 0; // UPDATE BINARY on every channel
    long long fillings = 0;   // island and head fillings asked of the feeding controller
    bool everyCardRead = true;
    bool feedingBusy = false;

    bool sameWork(const Activity& other) const
    {
        return cardReads == other.cardReads && cardWrites == other.cardWrites && fillings == other.fillings;
    }
    bool atRestSince(const Activity& before) const { return everyCardRead && !feedingBusy && sameWork(before); }
};

constexpr int kCardChannels = 4;
constexpr int kReadBinary = 0xB0;
constexpr int kUpdateBinary = 0xD6;
constexpr int kFeedingNode = 3;
constexpr int kFillings[] = {0x40, 0x41, 0x42, 0x43}; // support / structure island, support / structure head

std::optional<Activity> activity(MachineControl& control)
{
    Activity seen;
    for (int channel = 1; channel <= kCardChannels; ++channel) {
        const auto reads = control.number("card count " + std::to_string(channel) + " " + std::to_string(kReadBinary));
        const auto writes = control.number("card count " + std::to_string(channel) + " " +
                                           std::to_string(kUpdateBinary));
        if (!reads || !writes)
            return std::nullopt;
        seen.cardReads += *reads;
        seen.cardWrites += *writes;
        seen.everyCardRead = seen.everyCardRead && *reads > 0;
    }
    for (const int command : kFillings) {
        const auto count = control.number("count " + std::to_string(kFeedingNode) + " " + std::to_string(command));
        if (!count)
            return std::nullopt;
        seen.fillings += *count;
    }
    const auto support = control.number("get sup.busy");
    const auto structure = control.number("get str.busy");
    if (!support || !structure)
        return std::nullopt;
    seen.feedingBusy = *support != 0 || *structure != 0;
    return seen;
}

// Waits until the printer has rested for kQuietSeconds; the activity then, or nothing when it did not rest in time.
std::optional<Activity> waitForRest(MachineControl& control)
{
    QElapsedTimer waited;
    waited.start();
    std::optional<Activity> before = activity(control);
    while (before && waited.elapsed() < kRestWaitSeconds * 1000LL) {
        QThread::sleep(kQuietSeconds);
        const std::optional<Activity> now = activity(control);
        if (now && now->atRestSince(*before))
            return now;
        before = now;
    }
    return std::nullopt;
}

// ---- the processes ----

bool waitForMark(const QString& output, QProcess& process)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kMarkWaitMs && process.state() != QProcess::NotRunning) {
        QThread::msleep(100);
        QFile out(output);
        if (out.open(QIODevice::ReadOnly) && out.readAll().contains("main window shown\n"))
            return true;
    }
    return false;
}

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(30000);
    }
}

// The simulated printer of scripts/run in a folder of its own: three boards linked to machine-sim's X and head
// levels, the bus adapter and the card reader on machine-sim's terminals, the commissioning files; machine-sim's
// control channel to see its state.
struct SimulatedPrinter {
    SimulatedRunFolder folder;
    const QString& run = folder.run;
    const QString& app = folder.app;
    QString control = run + QStringLiteral("/machine.ctl");
    QProcess machine;

    bool prepare()
    {
        return folder.prepare() && folder.startMachineSim(machine, {QStringLiteral("--control"), control});
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("MERROW_STARTUP_MARK"), QStringLiteral("1"));
        for (const auto& [name, value] : folder.environment())
            environment.insert(name, value);
        return environment;
    }
    ~SimulatedPrinter() { stop(machine); }
};

QStringList shapeOf(const Rest& rest)
{
    QStringList rates;
    for (const ThreadRate& thread : rest.threads)
        if (thread.wakeupsPerSecond >= kLeastRate)
            rates << QString::number(thread.wakeupsPerSecond, 'f', 3);
    return rates;
}

struct SideBySide {
    Rest own;
    Rest baseline;
};

// The application and the do-nothing program of its shape over the same seconds.
std::optional<SideBySide> measureBesideBaseline(qint64 host, const QStringList& shape)
{
    QProcess baseline;
    baseline.start(QCoreApplication::applicationFilePath(), {QLatin1String(kDoNothingArgument), shape.join(',')});
    if (!baseline.waitForStarted(30000))
        return std::nullopt;
    QThread::sleep(1);
    const ProcessSample hostBefore = sample(host);
    const ProcessSample baselineBefore = sample(baseline.processId());
    QElapsedTimer timer;
    timer.start();
    QThread::sleep(kMeasureSeconds);
    const ProcessSample hostAfter = sample(host);
    const ProcessSample baselineAfter = sample(baseline.processId());
    const double seconds = secondsSince(timer);
    SideBySide out{between(hostBefore, hostAfter, seconds, "application"),
                   between(baselineBefore, baselineAfter, seconds, "do-nothing")};
    stop(baseline);
    return out;
}

bool& goalMet()
{
    static bool met = true;
    return met;
}

void report(benchmark::State& state, const SideBySide& measured, const Rest& machine)
{
    const Rest& own = measured.own;
    const Rest& baseline = measured.baseline;
    const double ratio = own.microsecondsPerWakeup() / baseline.microsecondsPerWakeup();
    state.counters["own_wakeups_per_s"] = own.wakeupsPerSecond;
    state.counters["own_cpu_percent"] = own.cpuPercent;
    state.counters["baseline_wakeups_per_s"] = baseline.wakeupsPerSecond;
    state.counters["baseline_cpu_percent"] = baseline.cpuPercent;
    state.counters["own_over_baseline"] = ratio;
    state.counters["machine_sim_wakeups_per_s"] = machine.wakeupsPerSecond;
    std::printf("\nat rest: the application's own threads %.1f wake-ups/s, %.3f%% of a core (%.0f us a wake-up); "
                "its simulated boards %.1f and %.3f%%; machine-sim %.1f and %.3f%%\n",
                own.wakeupsPerSecond, own.cpuPercent, own.microsecondsPerWakeup(), own.simWakeupsPerSecond,
                own.simCpuPercent, machine.wakeupsPerSecond, machine.cpuPercent);
    std::printf("beside it, doing nothing in %zu threads of the same rates: %.1f wake-ups/s, %.3f%% of a core "
                "(%.0f us a wake-up)\n",
                baseline.threads.size(), baseline.wakeupsPerSecond, baseline.cpuPercent,
                baseline.microsecondsPerWakeup());
    goalMet() = baseline.microsecondsPerWakeup() > 0 && ratio <= kRatioGoal;
    std::printf("CPU a wake-up, own over doing nothing: %.2f (goal at most %.1f; CPU alone %.2f): %s\n", ratio,
                kRatioGoal, baseline.cpuPercent > 0 ? own.cpuPercent / baseline.cpuPercent : 0.0,
                goalMet() ? "met" : "not met");
}

void BM_IdlePrinterBesideDoingNothing(benchmark::State& state)
{
    for (auto _ : state) {
        SimulatedPrinter printer;
        if (!printer.prepare()) {
            state.SkipWithError("the simulated printer could not be prepared");
            return;
        }
        MachineControl control(printer.control);
        QProcess host;
        host.setWorkingDirectory(printer.app);
        host.setProcessEnvironment(printer.environment());
        host.setStandardErrorFile(QProcess::nullDevice());
        // Its standard output (the card reads' trace) goes to a file, which no pipe left unread can stall.
        const QString output = printer.run + QStringLiteral("/host.out");
        host.setStandardOutputFile(output);
        host.start(QStringLiteral(HOST_PROGRAM), QStringList());
        if (!waitForMark(output, host)) {
            state.SkipWithError("the printer application did not show its window");
            return;
        }
        std::optional<SideBySide> measured;
        for (int attempt = 0; attempt < kAttempts && !measured; ++attempt) {
            const std::optional<Activity> rested = waitForRest(control);
            if (!rested)
                break;
            const ProcessSample before = sample(host.processId());
            QElapsedTimer timer;
            timer.start();
            QThread::sleep(kShapeSeconds);
            const Rest shape = between(before, sample(host.processId()), secondsSince(timer), "shape");
            measured = measureBesideBaseline(host.processId(), shapeOf(shape));
            const std::optional<Activity> after = activity(control);
            if (!after || !after->atRestSince(*rested)) {
                std::printf("the printer did not stay at rest while measured: measured again\n");
                measured.reset();
            }
        }
        if (!measured) {
            stop(host);
            state.SkipWithError("the printer did not come to rest (its cards read, no filling under way)");
            return;
        }
        const ProcessSample machineBefore = sample(printer.machine.processId());
        QElapsedTimer timer;
        timer.start();
        QThread::sleep(kMachineSimSeconds);
        const Rest machine = between(machineBefore, sample(printer.machine.processId()), secondsSince(timer),
                                     "machine-sim");
        stop(host);
        state.SetIterationTime(kMeasureSeconds);
        report(state, *measured, machine);
    }
}
BENCHMARK(BM_IdlePrinterBesideDoingNothing)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == kDoNothingArgument) {
        ::prctl(PR_SET_NAME, "do-nothing");
        return doNothing(QString::fromLatin1(argv[2]).split(','));
    }
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return goalMet() || qEnvironmentVariableIsSet("WAX_BENCH_BRIEF") ? 0 : 1;
}
