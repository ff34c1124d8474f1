#pragma once
// How the machine's services speak to the operator: through the prompt they are handed (the background service's
// own, which the main window points at the overlay), with the background service's key.

#include "core/OperatorPrompt.h"

#include <QString>

// The background service's name, the key its messages (and those of its parts) are shown under.
constexpr char kServicePromptKey[] = "BackgroundService";

class ServiceMessages {
public:
    // Not explicit: every part of the service is simply handed the prompt.
    ServiceMessages(OperatorPrompt& prompt) : prompt_(&prompt) {}

    void showMessage(unsigned code, const QString& text, int icon, int btn) const
    {
        prompt_->showCode(code, text, icon, btn, QString::fromLatin1(kServicePromptKey));
    }
    int wait() const { return prompt_->waitResult(); }
    // The same wait with an end: false when no answer came within `ms` (the message stays up).
    bool waitFor(int ms) const { return prompt_->waitResultFor(ms).has_value(); }

private:
    OperatorPrompt* prompt_;
};

// A text of the service's messages, translated in the service's context; callers mark the source with
// QT_TRANSLATE_NOOP("BackgroundService", ...) so the translation sources list it.
QString serviceText(const char* source);
