#pragma once
// The operator, headless: watches the message overlay, records every message put up and answers those that wait
// for a button (close, or yes and no) with a chosen result, as a touch on the screen would. Lives on the GUI
// thread with the overlay.

#include "ui/MsgForm.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

struct ShownMessage {
    QString title;   // the icon title with the code, as shown
    QString text;
    int icon = 0;
    int btn = 0;
    QString key;
};

class MessageAnswerer : public QObject {
    Q_OBJECT

public:
    explicit MessageAnswerer(MsgForm& form, int result = 0);
    QList<ShownMessage> shown() const { return shown_; }
    void clear() { shown_.clear(); }

private:
    void onShown(QString title, QString text, int icon, int btn, QString key);

    MsgForm& form_;
    int result_;
    QList<ShownMessage> shown_;
};

// A worker's message side as the background service has it: the signal to the overlay and showMessage.
class MessageSender : public QObject {
    Q_OBJECT

public:
    // Connects the signal to the overlay the way the main window does (blocking, queued).
    explicit MessageSender(MsgForm& form, const QString& key = QStringLiteral("BackgroundService"));
    void showMessage(unsigned code, const QString& text, int icon, int btn);
    // The titles sent so far (the event codes as eight hexadecimal digits).
    QStringList sentTitles() const;

signals:
    void MessageFormShowSig(QString title, QString prompt, int icon, int btn, QString key);

private:
    mutable std::mutex titlesMutex_;
    QStringList titles_;
};

// Runs the work on a thread of its own and keeps the GUI thread's events going until it ends.
void runOnWorker(const std::function<void()>& work);
