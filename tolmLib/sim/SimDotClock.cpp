// Dot sources, the autofire count and the page signal of one simulated board.

#include "sim/SimDotClock.h"

#include <algorithm>

namespace tolm::sim {
namespace {

using Wide = unsigned __int128;

// Time is counted in whole ticks of this length; generate() carries what is left over.
constexpr std::int64_t kGeneratorTickNs = 15;
// The frequency word has 32 bits, so one tick adds less than a sixteenth of the accumulator's
// 36-bit range.
constexpr unsigned kPhaseBits = 36;
constexpr std::uint32_t kGeneratorBits = 0x60;
constexpr std::uint32_t kEncoderBit = 0x01;
constexpr std::uint32_t kFollowerBit = 0x10;

} // namespace

DotSource SimDotClock::sourceOf(std::uint32_t control)
{
    // Both generator bits must be set: 0x20 alone falls through to Encoder. The encoder bit
    // outranks the follower bit, so 0x10 gives Follower but 0x11 gives Encoder.
    if ((control & kGeneratorBits) == kGeneratorBits)
        return DotSource::Generator;
    if ((control & kFollowerBit) != 0 && (control & kEncoderBit) == 0)
        return DotSource::Follower;
    return DotSource::Encoder;
}

bool SimDotClock::autofireActive(const DotClockSetup& setup) const
{
    return sourceOf(setup.control) == DotSource::Generator && setup.waveFiring && !setup.dmaOn && autofireCount_ != 0;
}

bool SimDotClock::generatorRunning(const DotClockSetup& setup) const
{
    return sourceOf(setup.control) == DotSource::Generator && setup.autofireWord != 0 &&
           (setup.enabled || autofireActive(setup));
}

std::uint64_t SimDotClock::generate(wax::Clock::Duration elapsed, const DotClockSetup& setup)
{
    // Time spent stopped earns no ticks later. The phase and the divider remainder are kept.
    if (!generatorRunning(setup) || elapsed <= wax::Clock::Duration::zero()) {
        leftoverNs_ = 0;
        return 0;
    }
    // With 40 ns, 2 ticks run and 10 ns stay; another 20 ns then makes 30 ns, again 2 ticks.
    const std::int64_t ns = leftoverNs_ + elapsed.count();
    const auto ticks = static_cast<std::uint64_t>(ns / kGeneratorTickNs);
    leftoverNs_ = ns % kGeneratorTickNs;
    // The accumulator adds the frequency word every tick; each carry out of 36 bits is one pulse.
    const Wide phase = Wide(phase_) + Wide(ticks) * setup.autofireWord;
    phase_ = static_cast<std::uint64_t>(phase & ((Wide(1) << kPhaseBits) - 1));
    const Wide pulses = Wide(divided_) + (phase >> kPhaseBits);
    // Widened before the addition, so a register of all ones cannot wrap the divider to 0.
    const std::uint64_t divider = std::uint64_t(setup.finalDivide) + 1;
    // Pulses short of a full dot wait for the next call: a divider of 4 turns 10 pulses into 2
    // dots and keeps 2.
    divided_ = static_cast<std::uint64_t>(pulses % divider);
    auto dots = static_cast<std::uint64_t>(std::min<Wide>(pulses / divider, Wide(UINT64_MAX)));

    // The cut to the remaining count keeps the subtraction from wrapping. At 0 autofire is over,
    // and the generator goes on only if it is enabled.
    if (autofireActive(setup) && autofireCount_ != kNoLimit) {
        dots = std::min<std::uint64_t>(dots, autofireCount_);
        autofireCount_ -= static_cast<std::uint32_t>(dots);
    }
    return dots;
}

void SimDotClock::count(std::uint64_t dots, std::int64_t counterStep, const DotClockSetup& setup,
                        PageObserver& observer)
{
    // A negative step wraps modulo 2^32, so the counter can run backwards. It moves whether or not
    // a page is armed.
    dotCounter_ += static_cast<std::uint32_t>(counterStep);
    while (dots > 0 && pageArmed_) {
        if (!pageActive_) {
            // The page starts on the start count's dot (on the first dot when the count is 0).
            const std::uint64_t start = std::max<std::uint64_t>(setup.pageStart, 1);
            if (pageDots_ + dots < start) {
                pageDots_ += dots;
                return;
            }
            // With a start of 3, 1 dot already counted and 5 new ones, 2 reach the start and 3 go
            // on into the active page. From here pageDots_ counts active dots.
            dots -= start - pageDots_;
            pageDots_ = 0;
            pageActive_ = true;
            observer.pageLevel(true);
            continue;
        }
        // Without a page length the page lasts until the next page start count.
        if ((setup.pageControl & kPageLengthBit) == 0) {
            observer.activeDots(dots);
            return;
        }
        // The clamp gives 0 instead of wrapping when the stop count was lowered below the dots
        // already counted; the page then ends below.
        const std::uint64_t left = setup.pageStop - std::min<std::uint64_t>(pageDots_, setup.pageStop);
        const std::uint64_t take = std::min(dots, left);
        if (take > 0)
            observer.activeDots(take);
        pageDots_ += take;
        dots -= take;
        if (pageDots_ >= setup.pageStop) {
            pageActive_ = false;
            // Disarming leaves the loop, so further dots touch no page until armPage() is called.
            pageArmed_ = false;
            observer.pageLevel(false);
        }
    }
}

bool SimDotClock::armPage()
{
    // No observer is told here, so the caller learns only from the result that an active page was
    // ended.
    const bool wasActive = pageActive_;
    pageArmed_ = true;
    pageActive_ = false;
    pageDots_ = 0;
    return wasActive;
}

void SimDotClock::reset()
{
    *this = SimDotClock{};
}

} // namespace tolm::sim
