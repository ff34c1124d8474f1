#pragma once
// The machine's housekeeping thread. At start it opens the card reader and the machine bus, updates controller
// firmware when files wait for it, measures the X encoder, sends the feeding and air parameters, starts the head
// boards, checks the bus, sends the machine defaults and temperature profile 0, and starts the two feeding
// workers and the card watch. Then it loops every 500 ms: full levels, the daily report, the bus check, the air
// log while printing, the temperature log. It ends, with its workers, when the application quits.
//
// The service never shows anything itself: it and its parts ask the operator through the prompt the main window
// hands it (the overlay); without one nobody answers, and an unanswered question is 0, never Yes.

#include "machine/MaterialBottles.h"
#include "machine/card/CpuCard.h"
#include "service/HeadBoards.h"
#include "service/HeadFeeding.h"
#include "service/ServiceMessages.h"
#include "service/StopFlag.h"

#include <QJsonObject>
#include <QThread>

#include <cstdint>

#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

class LogFile;

class BackgroundService : public QThread {
    Q_OBJECT

public:
    BackgroundService();
    ~BackgroundService() override;

    void showMessage(unsigned code, QString text, int icon, int btn);

    // Who answers the service's questions (nobody until set; nullptr: nobody again).
    void setPrompt(OperatorPrompt* prompt) { prompt_.setTarget(prompt); }
    // The card reader's open (a negative result is a failure), the bottles the feeding works with and their card
    // watch (the service's own unless replaced), the report mail: tests replace them.
    void setCardReaderOpener(std::function<int()> open) { openCardReader_ = std::move(open); }
    void setBottles(FeedingBottles* bottles, std::function<void(StopFlag&)> cardWatchService);
    void setReportMailer(std::function<void(const QString& subject, const QString& body)> mailer)
    {
        mailer_ = std::move(mailer);
    }

    // Asks the loop and the workers to end, without waiting for them.
    void requestStop() { stop_.stop(); }
    // Ends the loop and the workers and waits for all of them.
    void stopService();

    // Operations of the service's parts, on the one object.
    bool updateStm32();
    int discoverDralo() { return heads_.discoverDralo(); }
    void setWaveForm() { heads_.setWaveForm(); }
    void initEncoderResolution() { heads_.initEncoderResolution(); }
    float getEncoderResolution() const { return heads_.getEncoderResolution(); }
    void readHeadInkLevels() { heads_.readHeadInkLevels(); }
    bool checkHeadInkLevels() { return heads_.checkHeadInkLevels(); }
    QString lowHeadsText() const { return heads_.lowHeadsText(); }
    void getHeadInkLevels(QJsonObject& out) const { heads_.getHeadInkLevels(out); }
    HeadFeeding* feeding() { return feeding_.get(); }
    HeadBoards& headBoards() { return heads_; }
    MaterialBottles& materialBottles() { return bottles; }

    bool testCan();
    // Tells the operator of the probe's lost nodes once, keeps it among the active events while it lasts, and takes
    // both down when every node answers again.
    void reportBusLoss(const QString& lost, bool adapterSilent);
    void logAirPressure();
    void sendDailyReport();
    // One pass of the main loop without its sleep.
    void mainLoopPass();

protected:
    void run() override;

private:
    ServiceMessages messages();
    void startWorkers();
    void joinWorkers();

    // Declared first: every part below is handed it.
    PromptRelay prompt_;
    // The material cards and the four bottles (what the card watch and the feeding book against).
    CpuCard cardReader{1};
    MaterialBottles bottles;
    std::unique_ptr<FeedingBottles> ownBottles_;

    std::function<int()> openCardReader_;
    std::function<void(StopFlag&)> cardWatchService_;
    std::function<void(const QString&, const QString&)> mailer_;
    FeedingBottles* bottles_ = nullptr;

    NozzleFullValues nozzleFullValues;
    HeadBoards heads_;
    std::unique_ptr<HeadFeeding> feeding_;
    StopFlag stop_;
    std::vector<std::thread> workers_;

    // Service thread only.
    bool reportArmed = true;
    // The calendar minute last turned into a time of day, and whether that was the report's minute.
    std::int64_t reportCheckedMinute_ = std::numeric_limits<std::int64_t>::min();
    bool inReportMinute_ = false;
    int testCanPass = 0;
    std::uint64_t probedPresence = 0; // the adapter's presence changes seen by the last probe
    bool probedOpen = false;          // and whether the bus was open then
    bool testCanFirstPass = true;
    // The nodes the bus message now up names, and the text it was shown with (empty: none up).
    QString shownBusLoss_;
    QString shownBusText_;
    std::unique_ptr<LogFile> airLog;
};
