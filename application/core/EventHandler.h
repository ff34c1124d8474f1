#pragma once
// The registry of event codes: their texts, the events active now (first and last time, count, message), and the
// event log "event.csv". Workers raise and clear events from any thread; the registry's thread is told once a second
// when the set of active events may have changed.

#include "core/ClockTimer.h"
#include "core/LogFile.h"

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

using EventCode = std::uint32_t;

// The machine bus or a node on it is gone; the text names the node that did not answer.
constexpr EventCode kBusLostEvent = 2;

class EventHandler : public QObject {
    Q_OBJECT

public:
    EventHandler();
    ~EventHandler() override;

    // Makes the code active or counts it again; the new count modulo 256, or 0 for a code not in the table. The
    // message is the code's text with its placeholders (%1, %2, ...) filled from `args` in order, followed by
    // `extra`; a placeholder without its argument is left out, never recorded as it stands.
    static std::uint8_t raiseEvent(EventCode code, QString extra, const QStringList& args = {});
    static void clearEvent(EventCode code);
    static bool isEventActive(EventCode code);
    static int eventCount(EventCode code);
    // The code's text, or the code as eight hexadecimal digits when it has none.
    static QString eventText(EventCode code);
    static QString describeEvent(EventCode code);
    static QMap<EventCode, QString> activeEvents();
    // Raises the code when the value is more than `tolerance` away from the set point, clears it otherwise.
    static void checkRange(int value, int setPoint, EventCode code, int tolerance);
    // Writes one event log line unless the code is active (its first raise is already recorded).
    static void logEvent(EventCode code, QString message);

    // Eight lowercase hexadecimal digits with leading zeros.
    static QString codeText(EventCode code);
    // Every code of the table.
    static QList<EventCode> codes();
    // The text with its placeholders filled from `args`, and those without an argument left out.
    static QString filledText(const QString& text, const QStringList& args);
    // True while the once-a-second check sleeps with nothing left to do (ClockTimer::caughtUp).
    static bool checkCaughtUp();

signals:
    void eventsChanged();

private:
    static EventHandler& registry();
    void writeLogLine(EventCode code, const QString& message);

    QMap<EventCode, QString> active_;
    QMutex lock_;
    LogFile eventLog_;
    QMap<EventCode, QString> texts_;
    std::atomic<bool> changed_{true};
    ClockTimer tick_;
};
