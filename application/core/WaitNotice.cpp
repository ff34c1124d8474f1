#include "core/WaitNotice.h"

#include <clock/Clock.h>

#include <chrono>

void WaitNotice::poll(OperatorPrompt& prompt, const QString& title, const QString& text, int icon, const QString& key,
                      int pollMs)
{
    const wax::Clock& clock = wax::Clock::instance();
    const auto start = clock.now();
    if (!closed_) {
        prompt.showPrompt(title, text, icon, PromptButton::kClose, key);
        // Answered means taken down: by the operator's close, or by the application's end.
        closed_ = prompt.waitResultFor(pollMs).has_value();
    }
    const auto left = std::chrono::milliseconds(pollMs) - (clock.now() - start);
    if (left > std::chrono::milliseconds(0))
        clock.sleepFor(left);
}
