#include "print/Slicer.h"

#include "core/LogLine.h"
#include "linux/SlicerProcess.h"

#include <clock/Clock.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace {

const QString kSlicerProgram = QStringLiteral("Plyweaver/plyweaver.exe");
// Beside the model work folders, with no digit in its name, so clearing a work folder never touches it.
const QString kSlicerPidFile = QStringLiteral("../.MerrowTemp/plyweaver.pid");
constexpr int kStartWaitMs = 5000;
// The start wait looks at the job's clock this often (in real time), so that a faster or manual clock ends it.
constexpr int kStartLookMs = 50;
constexpr int kFinishWaitMs = 30000;

// The slicer's process. Simulation setting: with PLYWEAVER_START_DELAY_MS set, the new process waits that long before
// it runs the program, as the program of a computer under load may run seconds after it was started; only then does
// the process count as started. The program itself cannot hold its start back: its process counts as started as
// soon as it runs.
class SlicerProcessHandle : public QProcess {
public:
    // Read before each start: the new process may not ask for it itself.
    void readStartDelay() { startDelayMs_ = qEnvironmentVariableIntValue("PLYWEAVER_START_DELAY_MS"); }

protected:
    void setupChildProcess() override
    {
        if (startDelayMs_ <= 0)
            return;
        // In the new process before the program runs: only what a signal handler may call.
        timespec left{startDelayMs_ / 1000, long(startDelayMs_ % 1000) * 1000000L};
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) {}
    }

private:
    int startDelayMs_ = 0;
};

} // namespace

Slicer::Slicer() : process_(new SlicerProcessHandle)
{
}

Slicer::~Slicer()
{
    disconnect(process_, nullptr, this, nullptr);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(kFinishWaitMs);
    }
    delete process_;
}

void Slicer::endLeftOver()
{
    // The "taskkill" of the slicer.
    endRecordedProcess(kSlicerPidFile, kSlicerProgram, kFinishWaitMs);
}

void Slicer::endLeftOverBeforeStart()
{
    // Removing the record here would make the screen's thread wait for the disk at every start.
    endRecordedProcessKeepingRecord(kSlicerPidFile, kSlicerProgram, kFinishWaitMs);
}

void Slicer::forgetLastRun()
{
    ended_ = false;
    exitCode_ = 0;
    exitCrashed_ = false;
}

bool Slicer::waitForStarted(const QString& modelFile, const QString& folder)
{
    const QStringList arguments = {QStringLiteral("-X"), modelFile, QStringLiteral("-O"), folder};
    MLOG(kSlicerProgram + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));

    disconnect(process_, nullptr, this, nullptr);
    connect(process_, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &Slicer::processFinished,
            Qt::UniqueConnection);
    connect(process_, &QProcess::readyRead, this, &Slicer::processReadyRead, Qt::UniqueConnection);
    connect(process_, &QProcess::started, this, &Slicer::processStarted, Qt::UniqueConnection);
    connect(process_, &QProcess::errorOccurred, this, &Slicer::processError, Qt::UniqueConnection);

    startError_.clear();
    // Running from here on, for the job's waits: a slicer that is slow to start is awaited like one slow to slice,
    // and only its failure to start ends it.
    running_ = true;
    static_cast<SlicerProcessHandle*>(process_)->readStartDelay();
    process_->start(kSlicerProgram, arguments, QIODevice::ReadWrite);
    awaitStart();
    if (process_->state() == QProcess::NotRunning) {
        running_ = false;
        if (startError_.isEmpty())
            startError_ = process_->errorString();
        MLOG(QStringLiteral("slicer not started: %1").arg(startError_));
        return false;
    }
    if (startingLate())
        MLOG(QStringLiteral("slicer slow to start: not running after %1 ms, the job waits for it").arg(kStartWaitMs));
    return true;
}

void Slicer::processStarted()
{
    pid_ = process_->processId();
    recordProcess(kSlicerPidFile, static_cast<pid_t>(process_->processId()));
}

void Slicer::processError(QProcess::ProcessError error)
{
    if (error != QProcess::FailedToStart)
        return;
    // Also after a slow start was waited for: the job then finds no slicer running, and says so with its code.
    startError_ = process_->errorString();
    running_ = false;
    ended_ = true;
}

void Slicer::awaitStart()
{
    // A busy computer can take a tenth of a second and more to run the new program, and the screen would stand
    // frozen all that while: its thread goes on turning its events as it waits. The operator's input waits
    // meanwhile, so that nothing tapped comes between the start and its answer. A thread other than the process's
    // own has no events of the process to turn, and waits on the process. Either wait is cut into short looks at
    // the job's clock.
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(kStartWaitMs);
    const bool turnEvents = QCoreApplication::instance() && QThread::currentThread() == process_->thread();
    while (process_->state() == QProcess::Starting && clock.now() < end) {
        if (!turnEvents) {
            process_->waitForStarted(kStartLookMs);
            continue;
        }
        QEventLoop loop;
        QTimer look;
        look.setSingleShot(true);
        connect(process_, &QProcess::started, &loop, &QEventLoop::quit);
        connect(process_, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        connect(&look, &QTimer::timeout, &loop, &QEventLoop::quit);
        look.start(kStartLookMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
}

void Slicer::closeProcess()
{
    if (process_->state() != QProcess::NotRunning) {
        MLOG(QStringLiteral("QProcess runing!="));
        process_->close();
        process_->waitForFinished(kFinishWaitMs);
        endLeftOver();
    }
    running_ = false;
    pid_ = 0;
    resetCounters();
}

void Slicer::resetCounters()
{
    counters_.progress = 0;
    counters_.done = -1;
    counters_.total = -1;
    output_.clear();
}

void Slicer::processReadyRead()
{
    const QByteArray chunk = process_->readAll();
    if (chunk.isEmpty()) {
        MLOG(QString());
        return;
    }
    output_.read(chunk.constData(), std::size_t(chunk.size()));
}

void Slicer::processFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The last line may have come without its end.
    const QByteArray rest = process_->readAll();
    if (!rest.isEmpty())
        output_.read(rest.constData(), std::size_t(rest.size()));
    output_.finish();
    exitCode_ = exitCode;
    exitCrashed_ = exitStatus == QProcess::CrashExit;
    running_ = false;
    ended_ = true;
    pid_ = 0; // the id may soon belong to another process
    const int done = counters_.done.load();
    const int total = counters_.total.load();
    const QString text =
        total < 0 || total != done
            ? QStringLiteral("slice error exitCode=%1,exitStatus=%2 m_hasSliceLayer=%3, m_SumSliceLayer=%4")
            : QStringLiteral("slice success exitCode=%1,exitStatus=%2 m_hasSliceLayer=%3, m_SumSliceLayer=%4");
    MLOG(text.arg(exitCode).arg(int(exitStatus)).arg(done).arg(total));
}

bool Slicer::preSliceReady() const
{
    const int total = counters_.total.load(std::memory_order_relaxed);
    if (counters_.progress.load(std::memory_order_relaxed) >= 1.0f && total >= 5)
        return true;
    if (total < 0)
        return false;
    return counters_.done.load(std::memory_order_relaxed) >= total || (ended_.load() && !running_.load());
}

QString Slicer::memory() const
{
    QString output = processMemoryListing(static_cast<pid_t>(pid_.load()));
    if (!output.isEmpty()) {
        output.remove(QLatin1Char(','));
        static const QRegularExpression amount(QStringLiteral("(\\d+)(\\s)(K)"));
        const QRegularExpressionMatch match = amount.match(output);
        if (match.hasMatch())
            output = QString::number(match.captured(0).chopped(1).toDouble() / 1024 / 1024, 'f', 2) + QLatin1Char('G');
    }
    return QStringLiteral("UsedMem:") + output;
}
