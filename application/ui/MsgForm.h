#pragma once
// The message overlay: the one way workers and pages talk to the operator. One message at a time, owned by the key
// that put it up; only that key may replace it, any requester may release it, and a worker waits for the release
// in waitResult.
//
// This is the overlay's request and release logic without its widgets: it records what it would show (title,
// text, icon, buttons, key) and tells listeners through messageShown, so the machine's workers and a headless
// answerer in tests can use it before the pages exist.

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>

class MsgForm : public QObject {
    Q_OBJECT

public:
    // Buttons: the bit values of the standard message-box buttons.
    static constexpr int kOk = 0x400;
    static constexpr int kYes = 0x4000;
    static constexpr int kNo = 0x10000;
    static constexpr int kClose = 0x200000;

    MsgForm();

    // For a worker thread: returns the result of the next release (at once when no message is up).
    int waitResult();
    // Releases the overlay with the given result, whoever owns it.
    void closeWithResult(int value);

    bool isUp() const;
    QString ownerKey() const { return m_ownerKey; }
    // The message up now (or the last one): its icon title, text and buttons.
    QString shownTitle() const { return shownTitle_; }
    QString shownText() const { return shownText_; }
    int shownButtons() const { return shownButtons_; }

public slots:
    void on_pushButton_Yes_clicked() { release(1); }
    void on_pushButton_No_clicked() { release(0); }
    void on_pushButton_close_clicked() { release(0); }
    // Shows without waiting; true when the message was put up.
    bool showMessageForm(QString _title, QString info, int icon, int btn, QString key);

signals:
    // A message was put up or replaced: the icon title (with the code), the text, icon, buttons and key.
    void messageShown(QString title, QString text, int icon, int btn, QString key);
    void released(int result);

private:
    void release(int result);

    // Held while a message is up: what a worker waits on.
    mutable std::mutex m_ownerMutex;
    std::condition_variable freed_;
    bool up_ = false;
    QString m_ownerKey;
    int m_result = 0;
    QString shownTitle_;
    QString shownText_;
    int shownButtons_ = 0;
};
