#pragma once
// The dot-clock module of one board: where its dots come from (its own frequency generator, the encoder input,
// or the board upstream in the chain), the dot counter, the autofire count, and the page signal framed by the
// page start and stop counts.

#include <clock/Clock.h>

#include <cstdint>

namespace tolm::sim {

// What the rest of the board sets for the module, read from the register file before each step.
struct DotClockSetup {
    std::uint32_t control = 0;      // 0x20000
    std::uint32_t finalDivide = 0;  // 0x20018: divider - 1
    std::uint32_t pageControl = 0;  // 0x20020
    std::uint32_t pageStart = 0;    // 0x20024
    std::uint32_t pageStop = 0;     // 0x20028
    std::uint32_t autofireWord = 0; // 0x20034
    bool enabled = false;           // 0x20030 bit 0
    bool waveFiring = false;        // 0x90000 bit 0 or 1
    bool dmaOn = false;             // 0xB0000 bit 0
};

enum class DotSource { Generator, Encoder, Follower };

// Told, in order, what the dots of one step did to the page.
class PageObserver {
public:
    virtual void pageLevel(bool active) = 0;
    virtual void activeDots(std::uint64_t dots) = 0;

protected:
    ~PageObserver() = default;
};

class SimDotClock {
public:
    static constexpr std::uint32_t kNoLimit = 0xFFFFFFFF;
    static constexpr std::uint32_t kPageLengthBit = 1u << 25;

    static DotSource sourceOf(std::uint32_t control);

    std::uint32_t dotCounter() const { return dotCounter_; }
    void setDotCounter(std::uint32_t value) { dotCounter_ = value; }
    std::uint32_t autofireCount() const { return autofireCount_; }
    void setAutofireCount(std::uint32_t value) { autofireCount_ = value; }
    bool pageActive() const { return pageActive_; }

    // Autofire: the generator fires the pattern while the image DMA is off and the count lasts.
    bool autofireActive(const DotClockSetup& setup) const;
    bool generatorRunning(const DotClockSetup& setup) const;
    // Dots the generator makes in `elapsed`; autofire runs its count down (unless it is all ones) and stops at 0.
    std::uint64_t generate(wax::Clock::Duration elapsed, const DotClockSetup& setup);

    // Dots from any source: moves the counter by `counterStep` and the page by `dots`.
    void count(std::uint64_t dots, std::int64_t counterStep, const DotClockSetup& setup, PageObserver& observer);
    // Page start count written: a new page begins counting; an active one ends. True when it was active.
    bool armPage();

    // Power-on.
    void reset();

private:
    std::uint32_t dotCounter_ = 0;
    std::uint32_t autofireCount_ = 0;
    // Generator: 36-bit phase accumulator on a 15 ns clock, then the final divider.
    std::uint64_t phase_ = 0;
    std::uint64_t divided_ = 0;
    std::int64_t leftoverNs_ = 0;
    // Page: armed by the page start count, active from the start count on for the stop count.
    bool pageArmed_ = false;
    bool pageActive_ = false;
    std::uint64_t pageDots_ = 0;
};

} // namespace tolm::sim
