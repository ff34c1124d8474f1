/*
 * Carries prompts from a worker thread to the overlay and a preset answer back. MessageSender's
 * emission holds the worker until the overlay's slot has run, while onShown records the message
 * and schedules the close. runOnWorker has to pump GUI events meanwhile, or a blocked worker would
 * never be released.
 */
#include "MessageAnswerer.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <thread>

MessageAnswerer::MessageAnswerer(MsgForm& form, int result) : form_(form), result_(result)
{
    connect(&form_, &MsgForm::messageShown, this, &MessageAnswerer::onShown);
}

void MessageAnswerer::onShown(QString title, QString text, int icon, int btn, QString key)
{
    shown_.append({title, text, icon, btn, key});
    const bool waitsForButton = (btn & PromptButton::kClose) || (btn & PromptButton::kYesNo) == PromptButton::kYesNo;
    // Closing is left to a later event-loop pass, so that the messageShown emission finishes
    // first.
    if (waitsForButton)
        QTimer::singleShot(0, &form_, [this] { form_.closeWithResult(result_); });
}

MessageSender::MessageSender(MsgForm& form) : form_(form)
{
    // The blocking connection deadlocks if the signal is emitted on the form's own thread.
    connect(this, &MessageSender::MessageFormShowSig, &form, &MsgForm::showMessageForm, Qt::BlockingQueuedConnection);
}

QStringList MessageSender::sentTitles() const
{
    std::lock_guard<std::mutex> lock(titlesMutex_);
    return titles_;
}

void MessageSender::showPrompt(const QString& title, const QString& text, int icon, int btn, const QString& key)
{
    {
        std::lock_guard<std::mutex> lock(titlesMutex_);
        titles_.append(title);
    }
    // Emitted with the lock released, so sentTitles() can run on the GUI thread while this thread
    // is blocked.
    emit MessageFormShowSig(title, text, icon, btn, key);
}

void runOnWorker(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    QCoreApplication::processEvents();
}
