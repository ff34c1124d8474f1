#pragma once
// The print service: one thread object for the whole process (Singleton<DraloControl>), each job one call of its
// run(). It prepares the machine, hands the layers to printModel (DraloControl), and closes the job with its
// history row. It reaches the operator only through the prompt it is handed; pause, resume and stop reach it only
// through "PrintStatus", which its waits and loops poll.
//
// The status object (boards/PrintStatus) is process-wide: there is one print service.
//
// What the job needs of the machine's services (the heads' wax levels, the temperature profiles, the bottles'
// serial numbers, the mail) comes in as JobServices, handed in before the first job.
//
// Its code, by what it holds: PrintService.cpp (a job from its start to its end, messages, pause), PrintServiceLayers
// (the passes' bands and the waits for the slicer), PrintServiceMachineSteps (homing, cleaning, the checks between
// layers), PrintServiceRecord (the job's mark and its records); DraloControl (DraloControl.h) the layers and passes.

#include "boards/DotClock.h"
#include "boards/PrintStatus.h"
#include "core/JobRecord.h"
#include "core/OperatorPrompt.h"
#include "core/WaitNotice.h"
#include "machine/MachineActionLock.h"
#include "print/JobServices.h"
#include "print/SlicerPatience.h"

#include <QJsonObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <optional>

namespace PrintResult {
constexpr int kDone = 0;
constexpr int kReported = -1; // failure already shown to the operator
constexpr int kBusLost = 2;   // the machine bus adapter went during the job (see PrintService::busLeftDuringJob)
constexpr int kInkStack = 17; // ink-stack sensor fault
constexpr int kStopped = 22;
constexpr int kTransferTimeout = 23;
constexpr int kConfigMissing = 25;
constexpr int kDotBudget = 7500;
} // namespace PrintResult

// Event codes of the job's own messages beyond the print results.
namespace PrintEvent {
constexpr unsigned kSlicerEnded = 0x25;      // the slicer ended and the next layer cannot come
constexpr unsigned kLayerDamaged = 0x26;     // a layer's files cannot be read and none may stand in for it
constexpr unsigned kLayerReplaced = 0x27;    // a damaged layer was printed as the layer before it
constexpr unsigned kRecordNotWritten = 0x28; // the job's record could not be written; it is tried again
constexpr unsigned kMarkNotWritten = 0x29;   // the job's mark could not be written
} // namespace PrintEvent

class PrintService : public QThread {
    Q_OBJECT

public:
    static constexpr int kSafeZ = 145000;
    static constexpr int kLiftLimitZ = 130000;

    PrintService();
    ~PrintService() override;

    // What the job needs of the machine's services (not owned); hand in before starting a job. Without them
    // every job is refused.
    void setServices(JobServices* services);
    // Who answers the job's questions (nobody until set; nullptr: nobody again).
    void setPrompt(OperatorPrompt* prompt);

    // Starts the job thread (inherited priority); false when a job still runs (it goes on).
    virtual bool startJob();
    virtual bool jobRunning() const;
    // The application closes: a job still running is stopped (its waits end at once, the machine's moves after the
    // stop included) and filed. For good: the machine is not parked by a later job of this object either.
    void endForClose();

    // Messages: the code as eight lowercase hexadecimal digits in the title, the object's name as key.
    void showCodeMessage(unsigned code, const QString& text, int icon, int btn);
    // Takes the overlay down without showing anything (empty title and prompt, Ok).
    void releaseOverlay(int icon);
    // Lifts Z by 15000 first when asked and below 130000, logs, and shows the message. Changes no status.
    void stopPrint(unsigned code, const QString& text, int icon, int btn, bool liftZ, int zPos);
    // While paused, looks every 250 ms and adds the seconds spent; the status it ended on (still paused when the
    // machine bus went meanwhile: the job cannot go on).
    PrintState waitWhilePaused(qint64* pausedSeconds);

    // Homing, cleaning and the checks between layers (results as the print result codes).
    int homeAxes();
    int cleanNozzle(bool purge);
    void parkAfterClean();
    // What the checks between layers found: go on, or the job ends (stopped in the wait for full heads, or the
    // bus adapter went).
    enum class LayerCheck { kCarryOn, kStopped, kBusLost };
    LayerCheck checkBeforeLayer();
    bool waitFeedingReady();
    int RePrintLayer(float z, int& counter);

    // Slicing waits of the layer loop: 0 when ready, -1 when stopped (or, for waitSlice, the budget is spent).
    int waitPreSlice();
    int waitSlice(int layer, float z);
    static int layerShift(int layer);
    static int passBand(int pass, int layer, int passCnt);

    // The history: mail, queue row, icon and history row of the job that ended with `code`. A record that cannot be
    // written is tried again a few times, the operator told each time; true once it is written and read back.
    bool savePrintRecord(int code);
    // The job's figures as the records keep them: the status object, the model's ini, the bottles in use.
    JobRecord jobRecord();
    // The job's durable mark: written when the job starts and after each layer, removed when it is filed.
    void markJobStart();
    void markLayerDone(int layer, int sumLayers);
    // A damaged layer printed as the layer before it: kept in the mark and in the history row.
    void noteReplacedLayer(int layer);

    int printLayer() const { return m_printLayer.load(); }
    int cleanCount() const { return m_cleanCnt.load(); }

signals:
    // The check before a layer failed: pause.
    void pausePrintSingals();
    // The job ended (finished or stopped); the home page goes back to idle.
    void stopPrintSignals();
    // The job thread has ended, whether or not it said so with stopPrintSignals.
    void jobThreadFinished();

protected:
    void run() override;
    // The layers of one job: a print result code.
    virtual int printModel(bool clean, int passDelayMs) = 0;

    // One print sweep and its wait, the wait tried a second time when the first fails: 0 or the X axis code.
    int sweepWithRetry();
    // Whether the caller is the job's own thread (not the diagnostics page or a client's test print, which call
    // the same steps on threads of their own while no job runs).
    bool onJobThread() const;
    // What ends the job's waits for the machine's moves: on the job's thread a stop of the job (the idle state),
    // elsewhere nothing but the move itself.
    const WaitCancel* moveCancel() const;
    // What ends the waits of the moves that park the machine once the job has ended or was stopped: only the
    // application's close. Those moves are the last the job makes, and it holds the machine until they are done.
    const WaitCancel* parkCancel() const { return &closing_; }
    // Whether the machine bus adapter went (and maybe came back) since the job started. Whatever the job asked
    // meanwhile was lost, and a machine that restarted behind an adapter that is back again has forgotten the job
    // (its roller stands still, its axes are not homed): the job cannot go on, whatever the machine answers now.
    bool busLeftDuringJob() const;
    // Tells the operator that the job ended because the machine bus is gone.
    void showBusLost();
    // Whether the job was stopped (by the operator, a client or the application's close). The first look of a job
    // that finds it logs the wait it ends ("job stopped while waiting for the <during>").
    bool stopSeen(const char* during);
    // Sleeps `ms` of the job's clock, looking for a stop every 250 ms: false as soon as the job is stopped.
    bool jobSleep(int ms, const char* during);
    // Waits for the operator's answer to the question on the overlay; nothing when the job was stopped first.
    std::optional<int> waitAnswerUnlessStopped(const char* during);

    std::atomic<int> m_printLayer{0};
    std::atomic<int> m_cleanCnt{0};
    JobServices* services_ = nullptr;
    PromptRelay prompt_;
    JobRecord mark_;                       // print thread only
    bool markFailureShown_ = false;        // print thread only
    bool diskFullShown_ = false;           // print thread only: this job told the operator the disk is full
    std::optional<JobRecord> markOnDisk_;  // print thread only: the job's mark as last written
    std::uint64_t busPresenceAtStart_ = 0; // print thread only: the bus's presence count when the job started
    bool stopLogged_ = false;              // print thread only: the job's stop was logged
    WaitCancel closing_;                   // cancelled when the application closes
    // The job's name to the machine-action lock, which it holds for as long as its thread runs.
    const std::uint64_t machineOwner_ = MachineActionLock::newOwner();
    // Print thread only, for each job: the bound of the waits for the slicer, and the notices the operator closed.
    std::optional<SlicerPatience> slicerPatience_;
    WaitNotice doorNotice_;
    WaitNotice layerDoorNotice_; // the door's between two layers, for each time it is opened
    WaitNotice heaterNotice_;
    WaitNotice slicingNotice_;
    WaitNotice cardsNotice_;

private:
    // Steps of run() up to the layers; false when the job ended there (nothing more to do). *stopped is set when
    // the operator stopped the job while it waited for the ink-box door or the heaters: it then ends as stopped.
    bool prepareMachine(const QString& modelName, int* waitXTimeout, bool* stopped);
    // Takes the machine for the job, waiting (the operator told who holds it) while a remote client's action holds
    // it; false when the job was stopped first.
    bool takeMachine(const QString& modelName, std::optional<MachineActionLock::Claim>& hold);
    int checkPrintConfiguration();
    void endJob(int result);
    int longContact();
    // A wait inside the cleaning; false as soon as the operator stops the job.
    bool cleaningSleep(int ms);
    // The end of a cleaning stopped by the operator: the ink stack parked, the stop's result code.
    int stopCleaning();
    int putInkStackBack();
    bool showSlicingProgress(int layer, int mark, float z);
    // One poll of a wait that tells the operator what it waits for (see core/WaitNotice); the home page's tips show
    // it as well, also once the operator has closed the notice.
    // False when the job was stopped meanwhile.
    bool pollWithNotice(WaitNotice& notice, unsigned code, const QString& text, int icon, const char* during);
    // Whether the job goes on waiting for layer `layer`: past the slicer's bound without a layer the operator is
    // asked whether to wait on; false, with the job ended as stopped, when the operator says no or stops it.
    bool slicerAwaited(int layer, float z, bool liftZ);
    // Ends the job when the slicer's layer count does not fit the machine (false), as the model's own count is
    // checked before the job starts.
    bool slicedLayersFit(float z);
    // Writes the mark with the usage counters as they stand; tells the operator the first time it fails, and
    // renames a mark left behind stale. False when it failed.
    bool writeMark();
    // A job an earlier job of this run could not file (from memory), or a mark a start could not file: filed now;
    // false when it still cannot be (the operator is told and the new job does not start, since its mark would
    // take the place of the old one).
    bool filePendingMark();
    void refuseForUnfiledRecord();
    // The job's end as the operator reads it when something of it could not be saved: the end's own text (done,
    // stopped, failed), the files not written and why, then `news`.
    QString jobEndNote(int code, const QString& news) const;
    // Ends the job because the slicer ended before layer `layer` was sliced: the reason shown, Z lifted.
    void stopForEndedSlicer(int layer, float z);
};

// The text of an event code (the code itself when it has none).
QString printEventText(unsigned code);

// The encoder count of board 1, or -1 when the read fails.
int readEncoderPos();
