#pragma once
// The notice of a wait that tells the operator what it waits for (a door, the heaters, the slicer). It is put up
// again at each poll with its latest figures until the operator closes it; from then on it stays down for the rest
// of that wait, so the overlay is free for what the operator does next, the stop's question above all: a notice put
// up again every few seconds would take the overlay back before the stop could ask.

#include "core/OperatorPrompt.h"

#include <QString>

#include <functional>

class WaitNotice {
public:
    // Shows the notice (unless it was closed) and waits one poll of `pollMs` on the shared clock, whatever the
    // operator does meanwhile. `stopped` (when given) is looked at every `lookMs` of it: the wait ends as soon as it
    // holds, and poll returns false.
    bool poll(OperatorPrompt& prompt, const QString& title, const QString& text, int icon, const QString& key,
              int pollMs, int lookMs = 0, const std::function<bool()>& stopped = {});
    // Whether the operator (or the application's end) took it down.
    bool closed() const { return closed_; }
    // A new wait: the notice is shown again.
    void reset() { closed_ = false; }

private:
    bool closed_ = false;
};
