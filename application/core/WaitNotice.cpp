#include "core/WaitNotice.h"

#include <clock/Clock.h>

#include <algorithm>
#include <chrono>

bool WaitNotice::poll(OperatorPrompt& prompt, const QString& title, const QString& text, int icon, const QString& key,
                      int pollMs, int lookMs, const std::function<bool()>& stopped)
{
    const wax::Clock& clock = wax::Clock::instance();
    const auto end = clock.now() + std::chrono::milliseconds(pollMs);
    // Without a stop to look for, the poll is one wait; with one, it is cut into looks.
    const int slice = stopped && lookMs > 0 ? std::min(lookMs, pollMs) : pollMs;
    const auto leftMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - clock.now()).count();
    };
    if (!closed_) {
        prompt.showPrompt(title, text, icon, PromptButton::kClose, key);
        // Answered means taken down: by the operator's close, or by the application's end.
        for (;;) {
            if (stopped && stopped())
                return false;
            const auto left = leftMs();
            if (left <= 0)
                break;
            if (prompt.waitResultFor(int(std::min<qint64>(left, slice))).has_value()) {
                closed_ = true;
                break;
            }
        }
    }
    for (;;) {
        if (stopped && stopped())
            return false;
        const auto left = leftMs();
        if (left <= 0)
            return true;
        clock.sleepMs(std::min<qint64>(left, slice));
    }
}
