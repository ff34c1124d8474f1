#pragma once
// What the service tests share: a working folder of their own, and the operator's side of the messages.

#include "core/OperatorPrompt.h"
#include "service/ServiceMessages.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <mutex>
#include <ostream>

// A fresh working folder for the object's life (<temp>/run; "../.MerrowTemp" lands in <temp>).
class ScopedWorkFolder {
public:
    ScopedWorkFolder();
    ~ScopedWorkFolder();
    QString path(const QString& relative) const;
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;
    bool exists(const QString& relative) const;

private:
    QTemporaryDir root_;
    QString previous_;
};

// Records every message as "<title>|<icon>|<buttons>|<text>" and answers every wait at once.
class RecordedMessages : public OperatorPrompt {
public:
    // What the service's parts are handed.
    OperatorPrompt& messages() { return *this; }
    void showPrompt(const QString& title, const QString& text, int icon, int btn, const QString& key) override;
    int waitResult() override;
    QStringList shown() const;
    int waits() const;
    void clear();

private:
    mutable std::mutex mutex_;
    QStringList shown_;
    int waits_ = 0;
};

void PrintTo(const QString& text, std::ostream* out);

// The board library as a recorder: the calls made through the lock layer, and the values it answers.
namespace RecordedBoards {
void install();   // installs the recorder and clears it (no calls, every value 0, three boards)
void uninstall(); // puts the library's table back
QStringList calls();
void clearCalls();
void setHeaterTemp(int board, int heater, float degrees);
void setInkLevels(int board, unsigned support, unsigned structure, int status = 0);
// Called as each board's levels are read (inside the board library's lock, as the library's own call runs).
void onInkLevelsRead(std::function<void(int board)> hook);
void setBoardCount(unsigned count, int status = 0);
} // namespace RecordedBoards
