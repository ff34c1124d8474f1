#pragma once
// The operator's main page: the model that prints next (or prints now) with its picture, the remaining time, start
// and expected end, a progress ring, the two bottle gauges, the temperature state and the number of active events;
// the buttons start, pause, resume and stop a print, lock the front door and open the warning page.
//
// The page never drives the print itself: its buttons go to the job control (jobs/JobControl), which starts,
// pauses, resumes and stops the job; the page follows it through the print status ("PrintStatus") and the
// engine's signals.

#include "ui/IMsgForm.h"
#include "ui/ModelPictureLoader.h"

#include "core/ClockTimer.h"
#include "jobs/JobControl.h"

#include <QIcon>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace Ui {
class HomeForm;
}

class DiscoveryResponder;
class PrintService;

// One bottle gauge of the home page: the card's nominal and remaining weight in grams.
struct BottleGauge {
    std::uint32_t nominal = 0;
    std::uint32_t remaining = 0;
};

class HomeForm : public QWidget, public IMsgForm {
    Q_OBJECT

public:
    // engine: the print engine whose jobs the page starts and follows (the process's print engine when null);
    // platformCheck: whether the platform is in place (the machine bus's platformState when empty).
    explicit HomeForm(QWidget* parent = nullptr, PrintService* engine = nullptr,
                      std::function<PlatformState()> platformCheck = {});
    ~HomeForm() override;

    // "hh:mm" of a remaining time in seconds (hours not limited to two digits).
    static QString leftTimeText(int seconds);
    // A gauge's range maximum and shown value for a card: 3600 for a card without a nominal weight; a nearly empty
    // bottle shows one hundredth of the range.
    static std::pair<int, int> gaugeReading(const BottleGauge& card);

    // True when a print may start: the working folder is not on a refused volume and 80 GiB or more are free.
    bool checkDiskSpace() { return jobs_.checkDiskSpace(); }
    // Opens the network discovery responder (it lives as long as the page).
    void udpServer();
    // The temperature profile's text (0 warming up, 1 printing, 2 keeping warm; others change nothing), or the
    // paused text while the job is paused.
    void setTempStatusText(std::uint8_t state);
    float progressAngle() const { return progressAngle_; }
    // Starts printing `name` from an idle printer, as the start button does (the detail page's start). False, with a
    // message naming the model and the reason, when that model cannot be the one that prints.
    bool startModel(const QString& name);
    ModelPictureLoader& pictures() { return pictures_; }

public slots:
    // The temperature profiles' state (the main window connects it).
    void onTempStatus(int profile) { setTempStatusText(std::uint8_t(profile)); }
    void on_pushButton_printImage_clicked();
    void on_pushButton_printStop_clicked();
    void on_pushButton_lock_clicked();
    void on_pushButton_warning_clicked();
    void msecEvent();
    void stopPrintSlots();
    void showStatus();
    // The print service's pausePrintSingals: pauses a running print, nothing else.
    void pauseFromPrintService();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showTempStatus();
    void showTips(const QString& tips);
    // The button's look for a paused (or ended) print.
    void showPaused();
    void onJobThreadFinished();
    // The overlay let a message go: once the end of the job is no longer on it, the page goes back to idle.
    void onOverlayReleased();
    // Fills the page for an idle printer: the first waiting model, its print time, no job texts, no ring.
    void showIdle();
    void showModel(const QString& name);
    // The gauges show the cards of the bottles in use once their amounts are known, and nothing before: an unread
    // card is not an empty bottle.
    void showGauges();
    Ui::HomeForm* ui;
    PrintService* engine_;
    JobControl jobs_;
    DiscoveryResponder* discovery_ = nullptr;
    // Every 5 s of the shared clock, so a simulated printer running faster is followed as closely.
    std::optional<ClockTimer> refresh_;
    float progressAngle_ = 0;
    // The temperature profile last reported.
    std::uint8_t tempProfile_ = 0;
    // The angle the ring was last drawn with.
    float paintedAngle_ = 0;
    // The model a start from an idle printer prints: the one the page shows.
    QString startModel_;
    bool doorLocked_ = false;
    bool windowDisabledForStop_ = false;
    // A job has ended and its end is on the overlay (up, or waiting behind another worker's word on the same
    // fault): the page still names that job (its model, picture, layers and times) until the operator closes it.
    bool showingEndedJob_ = false;
    // The model whose picture the page shows (or waits for), and the decodes of its picture.
    QString pictureOf_;
    ModelPictureLoader pictures_;
    // The buttons' pictures, made once: Qt keeps what it derives from an icon (the picture at the button's size,
    // greyed when disabled) in its pixmap cache under the icon's picture, so an icon made anew at every change of
    // state added new derived pictures to that cache at every job, until the cache was full.
    QIcon lockIcon_;
    QIcon unlockIcon_;
    QIcon pauseIcon_;
    QIcon resumeIcon_;
};
