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
    QString title; // the icon title with the code, as shown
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

// The operator prompt a worker is handed, put straight on the overlay's page side: each message is shown with a
// blocking queued call, and the wait is the overlay's wait for its next release.
class MessageSender : public QObject, public OperatorPrompt {
    Q_OBJECT

public:
    explicit MessageSender(MsgForm& form);
    void showPrompt(const QString& title, const QString& text, int icon, int btn, const QString& key) override;
    int waitResult() override { return form_.waitResult(); }
    std::optional<int> waitResultFor(int ms) override { return form_.waitResultFor(ms); }
    // The titles sent so far (the event codes as eight hexadecimal digits).
    QStringList sentTitles() const;
    void withdraw(const QString& text, const QString& key) override
    {
        std::lock_guard<std::mutex> lock(titlesMutex_);
        withdrawn_ << key + QLatin1Char('|') + text;
    }
    // The messages taken down so far, as "key|text".
    QStringList withdrawn() const
    {
        std::lock_guard<std::mutex> lock(titlesMutex_);
        return withdrawn_;
    }

signals:
    void MessageFormShowSig(QString title, QString prompt, int icon, int btn, QString key);

private:
    MsgForm& form_;
    mutable std::mutex titlesMutex_;
    QStringList titles_;
    QStringList withdrawn_;
};

// Runs the work on a thread of its own and keeps the GUI thread's events going until it ends.
void runOnWorker(const std::function<void()>& work);
