#pragma once
// How the machine's services reach the operator: a message put up on the overlay (it returns once the overlay has
// taken it) and the wait for the overlay's release. The background service fills both in; tests answer headless.

#include <QString>

#include <functional>

namespace MessageIcon {
constexpr int kInformation = 1;
constexpr int kWarning = 2;
constexpr int kError = 3;
} // namespace MessageIcon

namespace MessageButtons {
constexpr int kNone = 0;
constexpr int kOk = 0x400;
constexpr int kClose = 0x200000;
} // namespace MessageButtons

struct ServiceMessages {
    std::function<void(unsigned code, const QString& text, int icon, int btn)> show;
    std::function<int()> waitResult;

    void showMessage(unsigned code, const QString& text, int icon, int btn) const
    {
        if (show)
            show(code, text, icon, btn);
    }
    int wait() const { return waitResult ? waitResult() : 0; }
};

// A text of the service's messages, translated in the service's context.
QString serviceText(const char* source);
