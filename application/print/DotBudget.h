#pragma once
// The dots a job fires, counted layer by layer: the support wax's total against its budget (the support feeding
// starts it again) and the model mass each head has fired since its last cleaning.

#include "print/LayerStore.h"

#include <QtGlobal>

#include <atomic>

class DotBudget {
public:
    static constexpr double kSupportDotBudget = 4.5e9;

    // Installs the handler of the machine's support-wax feeding, which starts the support total again.
    DotBudget();
    ~DotBudget();
    DotBudget(const DotBudget&) = delete;
    DotBudget& operator=(const DotBudget&) = delete;

    // Adds a layer's images: the support dots to the total; with a `topMass`, the model's masses to the heads'.
    // True when a head has gone past `topMass` (the masses then start again).
    bool countLayer(const LayerImages& images, float topMass);
    void clearHeadMass();
    // The budget rule itself: true while a support total stays below 4.5e9 dots.
    static bool supportBudgetLeft(quint64 total) { return static_cast<double>(total) < kSupportDotBudget; }
    bool checkTotalPot() const { return supportBudgetLeft(totalPot_.load()); }
    void initTotalPot();
    quint64 totalPot() const { return totalPot_.load(); }
    double headMass(int head) const { return headMass_[head - 1]; }

private:
    double headMass_[3] = {0, 0, 0};
    std::atomic<quint64> totalPot_{0};
};
