#pragma once
// The temperature profiles: the set points of the three heads (three heaters each, through the head boards) and
// of the controllers' heater channels (nodes 3, 5 and 6). Profile 0 is sent at start-up, 1 while a job prints,
// 2 afterwards. Readings come back every pass of the background service, raise or clear the temperature events,
// and reach "temp.csv" once a minute.
//
// Callers run on several threads (the service, the feeding threads, the print thread, the remote control). One
// operation lock keeps a profile from being changed or applied while another thread applies it or logs; it is
// always taken before the bus exchange or the board-library lock, never inside them. The tables themselves sit
// behind a second, short lock that is never held across any call out.

#include "service/TempTables.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

class TempCtl : public QObject {
    Q_OBJECT

public:
    TempCtl();
    ~TempCtl() override;

    int getTempFile();
    int saveTempFile();
    // Refuses numbers other than 0, 1, 2 (3 would send the readings as set points).
    void applyTempProfile(std::uint8_t p);
    int getTempProfileIndex() const;
    // Fills the record for the number in its byte 0; false for a number above 3.
    bool getTempProfile(TempProfileBuffer& buffer);
    // Stores, saves and (when in force) applies the profile; false for the readings or a number above.
    bool setTempProfile(const TempProfileBuffer& buffer);
    void checkHeadTemps();
    bool isTempReady() const;
    void logTemperatures();

    // A copy of the tables (tests, diagnostics).
    TempTables tables() const;
    // Why the set points are not the machine's own, in the operator's words: the file was missing or damaged at
    // the last load and nothing has been saved since (every set point is then 0 and nothing ever warms up); empty
    // when they came from the file or were stored since.
    QString fileProblem() const;

signals:
    void tempStatus(int profile);

private:
    void applyLocked(std::uint8_t p);
    void checkHeadTempsLocked();

    mutable std::mutex operationMutex_; // apply, set, log, head reads: one at a time
    mutable std::mutex tablesMutex_;    // the tables and the profile index; never held across a call out
    TempTables tables_;
    int profileIndex_ = 0;
    QString fileProblem_;

    std::optional<std::chrono::steady_clock::time_point> lastCsvWrite_;
    std::optional<std::chrono::steady_clock::time_point> inProfileZeroSince_;
};
