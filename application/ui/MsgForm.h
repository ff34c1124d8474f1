#pragma once
// The message overlay: the one dialog of the system, a full-window layer over the pages that shows one message at a
// time. The message belongs to the key that put it up; only that key may replace it, any requester may release it.
// It is shown and hidden by restacking (raise/lower) inside the main window, never by show()/hide().
//
// Who is waiting for what is one state under one mutex: a message is up or not, it has an owner key and a request
// number, and each release records the result of that request. Workers that ask through showPrompt() (the operator
// prompt) get a request of their own: refused while another message is up, it waits its turn, is shown when the
// overlay is free, and waitResult() returns the answer to that message. Taken down by anyone but the operator or
// its own key, a worker's message answers 0, never Yes. Which request goes up, waits or is answered at once, and
// which of a thread's waiting requests keep their turn when it asks again, is core/PromptTurns' rule.

#include "core/OperatorPrompt.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

class QEventLoop;
class QScrollArea;

namespace Ui {
class MsgForm;
}

class MsgForm : public QWidget, public OperatorPrompt {
    Q_OBJECT

public:
    explicit MsgForm(QWidget* parent = nullptr);
    ~MsgForm() override;

    // A worker's message: the worker's thread records its request and then waits (blocking, queued) until the
    // GUI thread has handled it.
    void showPrompt(const QString& title, const QString& text, int icon, int buttons, const QString& key) override;
    // For a worker thread: the answer to the worker's own last request when it came through showPrompt(); otherwise
    // the result of the next release (at once when no message is up).
    int waitResult() override;
    // The same wait with an end on the shared clock: nothing when the answer did not come within `ms`.
    std::optional<int> waitResultFor(int ms) override;
    // For the GUI thread: execMessageForm and showMessageForm.
    bool ask(const QString& title, const QString& text, int icon, int buttons, const QString& key) override
    {
        return execMessageForm(title, text, icon, buttons, key);
    }
    bool tell(const QString& title, const QString& text, int icon, int buttons, const QString& key) override
    {
        return showMessageForm(title, text, icon, buttons, key);
    }
    // From any thread: the message of `key` with this text goes, up or waiting its turn (done on the GUI thread).
    void withdraw(const QString& text, const QString& key) override;
    // Releases the overlay with the given result, whoever owns it.
    void closeWithResult(int value);
    // While the application ends nobody will answer: every worker waiting for the overlay (or about to) gets 0 at
    // once, so the worker threads can be joined from the GUI thread. The main window opens it again when made.
    void setClosing(bool closing);

    bool isUp() const;
    // The application ends: nobody will answer a message any more.
    bool isClosing() const;
    QString ownerKey() const;
    // The message up now (or the last one): its icon title, text and buttons.
    QString shownTitle() const { return shownTitle_; }
    QString shownText() const { return shownText_; }
    int shownButtons() const { return shownButtons_; }
    // Worker requests refused so far and not yet shown.
    int pendingWorkerRequests() const;
    // Whether a message of `key` is up, or a worker's message of it waits its turn.
    bool holdsMessageOf(const QString& key) const;

public slots:
    void on_pushButton_Yes_clicked();
    void on_pushButton_No_clicked();
    void on_pushButton_close_clicked();
    void MessageFormProgress(QString title, QString text, float value, float maxval, QString key);
    // Shows and waits in a loop of its own until the release; true when the answer is non-zero.
    bool execMessageForm(QString title, QString text, int icon, int btn, QString key);
    // Shows without waiting; true when the message was put up.
    bool showMessageForm(QString _title, QString info, int icon, int btn, QString key);

signals:
    // A message was put up or replaced: the icon title (with the code), the text, icon, buttons and key.
    void messageShown(QString title, QString text, int icon, int btn, QString key);
    void released(int result);

private slots:
    // GUI side: shows the worker request `id` now, or queues it until the overlay is free.
    void presentWorkerRequest(quint64 id);
    void withdrawOnGui(const QString& text, const QString& key);

private:
    // Shows `text` in the message area, in a smaller type when the usual one would run over the area, so that a
    // long text (a mail report) keeps its first line in view; one that even the smallest type cannot fit (the
    // reports of many damaged files) starts at the top and scrolls. A name too long for a line (a refused model's)
    // is wrapped wherever it must be, not run off both sides.
    void showText(const QString& text);

    struct WorkerRequest {
        quint64 id;
        QString title;
        QString prompt;
        int icon;
        int btn;
        QString key;
    };
    enum class Releaser { Operator, OwnKey, Other };

    // The worker's wait for its answer; ms < 0: without end.
    std::optional<int> waitAnswer(std::int64_t ms);
    bool accept(const QString& key);
    // logCode: a page's message, whose event code reaches the event log as it is shown.
    void present(QString title, const QString& info, int icon, int btn, const QString& key, bool logCode);
    void release(int result, Releaser by);
    void showNextPending();

    Ui::MsgForm* ui;
    QScrollArea* textScroller_; // holds the message's label: the area the form's layout gives the text
    mutable std::mutex m_ownerMutex;
    std::condition_variable freed_;
    bool up_ = false;
    QString m_ownerKey;
    quint64 shownRequest_ = 0;    // the worker request up now, 0 for a page's or a direct request
    WorkerRequest shownWorker_{}; // that worker request as it was asked
    quint64 nextRequest_ = 1;
    int m_result = 0;
    std::uint64_t releases_ = 0;
    QMap<quint64, int> answers_; // worker request -> its answer, until the worker has read it
    // Worker requests whose thread has not moved on: neither asked again nor read the answer.
    std::set<quint64> awaited_;
    std::deque<WorkerRequest> pending_;
    std::set<quint64> inFlight_; // worker requests handed to the GUI thread and not yet taken by it
    bool closing_ = false;
    QList<QEventLoop*> waitingLoops_; // the loops of the GUI requests waiting for a release

    QString shownPrompt_;     // the text the message up now was asked with, before any layout of it
    unsigned shownEvent_ = 0; // the event code of its title, 0 for none
    QString shownTitle_;
    QString shownText_;
    int shownButtons_ = 0;
    int shownIcon_ = 0; // PromptIcon: the higher, the graver
};
