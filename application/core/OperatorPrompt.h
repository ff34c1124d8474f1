#pragma once
// How a worker thread asks the operator: a message put up on the overlay and the wait for its answer. The overlay
// on the screens implements it and the main window hands it to every worker it starts (the background service,
// its feeding and bottles, the print engine); a worker nobody handed one asks nobody and hears 0, never Yes.
//
// The codes are those of the overlay: the buttons are the bit values of the standard message-box buttons.

#include <QString>

#include <atomic>
#include <optional>

namespace PromptIcon {
constexpr int kNone = 0;
constexpr int kInformation = 1;
constexpr int kWarning = 2;
constexpr int kError = 3;
} // namespace PromptIcon

namespace PromptButton {
constexpr int kNone = 0;
constexpr int kOk = 0x400; // alone: takes the asker's own message down without showing anything
constexpr int kYes = 0x4000;
constexpr int kNo = 0x10000;
constexpr int kClose = 0x200000;
constexpr int kYesNo = kYes | kNo;
} // namespace PromptButton

class OperatorPrompt {
public:
    virtual ~OperatorPrompt() = default;

    // Puts the message up for `key` (the asker's name); returns once the overlay has taken it. The title is an
    // event code as eight hexadecimal digits, or empty.
    virtual void showPrompt(const QString& title, const QString& text, int icon, int buttons, const QString& key) = 0;
    // Blocks until the message this thread put up last is answered: 1 for Yes, 0 for No, a close or nobody.
    virtual int waitResult() = 0;
    // The same wait with an end: nothing when no answer came within `ms` of the shared clock, and the message stays
    // up. A prompt that cannot wait with an end answers at once, as waitResult does.
    virtual std::optional<int> waitResultFor(int ms)
    {
        (void)ms;
        return waitResult();
    }

    // Takes down the message `key` put up with this text, whichever of its threads asked, once it is no longer
    // true; a worker waiting for it hears 0. A message not up (answered, replaced) or still waiting its turn is
    // simply dropped. A prompt that shows nothing has nothing to take down.
    virtual void withdraw(const QString& text, const QString& key)
    {
        (void)text;
        (void)key;
    }

    // The same with an event code (EventHandler's eight digits); the message goes to the event log now.
    void showCode(unsigned code, const QString& text, int icon, int buttons, const QString& key);

    // From the thread that shows the screens, which must go on drawing while the operator reads: `ask` puts the
    // message up and returns the answer once it is released (true for a non-zero answer, false when the message
    // could not go up); `tell` puts it up and returns at once (false when it could not go up). A worker thread
    // uses showPrompt and waitResult instead; by default these two ask that way.
    virtual bool ask(const QString& title, const QString& text, int icon, int buttons, const QString& key)
    {
        showPrompt(title, text, icon, buttons, key);
        return waitResult() != 0;
    }
    virtual bool tell(const QString& title, const QString& text, int icon, int buttons, const QString& key)
    {
        showPrompt(title, text, icon, buttons, key);
        return true;
    }
};

// The text a prompt shows: the member "text" of a prompt written as a JSON object (with its buttons' words), else the
// prompt itself.
QString promptText(const QString& prompt);

// Nobody to ask: shows nothing and answers 0.
OperatorPrompt& noOperator();

// What a worker hands its parts before anyone answers: it passes everything on to the prompt set last (nobody at
// first), so the one who answers can be set, or changed, while the parts keep their reference.
class PromptRelay : public OperatorPrompt {
public:
    void setTarget(OperatorPrompt* target) { target_ = target ? target : &noOperator(); }
    void showPrompt(const QString& title, const QString& text, int icon, int buttons, const QString& key) override
    {
        target_.load()->showPrompt(title, text, icon, buttons, key);
    }
    int waitResult() override { return target_.load()->waitResult(); }
    std::optional<int> waitResultFor(int ms) override { return target_.load()->waitResultFor(ms); }
    void withdraw(const QString& text, const QString& key) override { target_.load()->withdraw(text, key); }

private:
    std::atomic<OperatorPrompt*> target_{&noOperator()};
};
