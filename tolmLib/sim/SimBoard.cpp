// Register semantics of a simulated board.

#include "sim/SimBoard.h"

#include <algorithm>
#include <cmath>

namespace tolm::sim {

// Models how one simulated board answers register and head-word accesses and how its state moves
// with time. A host write lands in written_ and plain_ and may also act on the dot clock,
// interrupts and image data, while peek() mixes stored bits with live state. Dots enter through
// elapse(), advanceEncoder() or upstreamDots(), go through countDots() into the dot clock, and
// come back as pageLevel() and activeDots() calls. settle() has to follow a step so that waiting
// image data moves and an ended under-run drops its interrupt source. powerOn() rebuilds the
// registers from hardware_.
HeadFamily headFamilyOf(std::uint32_t headTypeCode)
{
    switch (headTypeCode) {
    case 0:
    case 0x11223344: return HeadFamily::Brantor;
    case 1: return HeadFamily::Quarlin;
    case 2: return HeadFamily::Velden;
    default: return HeadFamily::None;
    }
}

SimBoard::SimBoard(const SimBoardDescription& description, SimRequests& requests)
    : description_(description),
      images_(description, requests),
      processor_(description),
      amplifier_(description),
      head_(headFamilyOf(description.headTypeCode), description.headVersion, description.strictFlash,
            description.headFlashSectors),
      periphery_(description.periphery)
{
    headHeaters_ = {description.temperatures[0], description.temperatures[1]};
    if (headFamilyOf(description.headTypeCode) == HeadFamily::Brantor) {
        // Rounds to the nearest whole number and keeps 18 bits in two's complement, so -1 is
        // stored as 0x3FFFF.
        auto reading = [](double value) { return static_cast<std::uint32_t>(std::lround(value)) & 0x3FFFFu; };
        head_.write(port::kHeadSpace32, 0x10062, reading(description.headPressures[0]));
        head_.write(port::kHeadSpace32, 0x10082, reading(description.headPressures[1]));
        head_.write(port::kHeadSpace32, 12, description.headFaults);
        // These words come from the description, not from a change worth keeping, so the memory is
        // marked saved; left dirty, it would make the driver's saveImage() write the image file.
        head_.markSaved();
    }
    // Addresses are cut to their word, so 0x20003 lands in 0x20000. The version, type and date
    // words are stored afterwards and therefore win over a power-on entry for the same address.
    for (const auto& [address, value] : description.powerOnRegisters)
        hardware_[address & ~3u] = value;
    hardware_[reg::kBoardVersion] = description.boardVersion;
    hardware_[reg::kBoardBuildDate] = description.boardBuildDate;
    hardware_[reg::kHeadType] = description.headTypeCode;
    hardware_[reg::kHeadVersion] = description.headVersion;
    hardware_[reg::kHeadBuildDate] = description.headBuildDate;
    // plain_ has to mirror hardware_ before the first access, because plain() looks nowhere else.
    for (const auto& [address, value] : hardware_)
        plain_.set(address, value);
    // Head status and interrupt levels are answered from state of their own, not from plain_, so
    // their power-on values must be handed over separately.
    const auto status = description.powerOnRegisters.find(reg::kHeadStatus);
    headStatus_ = status == description.powerOnRegisters.end() ? 0 : status->second;
    const auto levels = description.powerOnRegisters.find(reg::kIrqStatus);
    if (levels != description.powerOnRegisters.end())
        interrupts_.setLevels(levels->second);
    applyPowerOnCounters();
}

// The dot clock holds the live counters, so their power-on values are copied out of plain_. Call
// it once plain_ is filled and, on a restart, after dotClock_.reset().
void SimBoard::applyPowerOnCounters()
{
    dotClock_.setDotCounter(plain(reg::kDotCounter));
    dotClock_.setAutofireCount(plain(reg::kAutofireCount));
}

std::uint32_t SimBoard::plain(std::uint32_t address) const
{
    return plain_.get(address);
}

// A phantom upstream makes the input look driven with no board there. Otherwise the neighbour's
// own drive bit decides: 0x800000 in its dot clock control makes this board read 0x1000000 in the
// same register.
bool SimBoard::chainInputDriven() const
{
    if (description_.phantomUpstream)
        return true;
    return upstream_ && (upstream_->plain(reg::kDotClockControl) & reg::kChainDriveBit) != 0;
}

std::uint32_t SimBoard::peek(std::uint32_t address) const
{
    address &= ~3u;
    switch (address) {
    case reg::kBoardVersion:
    case reg::kBoardBuildDate:
    case reg::kHeadType:
    case reg::kHeadVersion:
    // Answers from hardware_, so a host write to one of these words does not change what it reads
    // back. The constructor stores all five, hence at() finds them.
    case reg::kHeadBuildDate: return hardware_.at(address);
    case reg::kDotClockControl:
        return (plain(address) & ~reg::kChainInputBit) | (chainInputDriven() ? reg::kChainInputBit : 0);
    case reg::kWaveControl:
        return (plain(address) & ~reg::kWaveAmpFaultBit) | (waveAmpFault_ ? reg::kWaveAmpFaultBit : 0);
    // The busy bit comes from busyReads_ alone; the other bits come from headStatus_, which host
    // writes do not touch.
    case reg::kHeadStatus: return (headStatus_ & ~reg::kHeadBusyBit) | (busyReads_ > 0 ? reg::kHeadBusyBit : 0);
    case reg::kIrqStatus: return interrupts_.levels();
    case reg::kFifoCount: return (plain(address) & ~reg::kFifoCountMask) | images_.entries();
    case reg::kDotCounter: return dotClock_.dotCounter();
    case reg::kAutofireCount: return dotClock_.autofireCount();
    // The signal processor has first say on this register; the drive amplifier's converter reading
    // fills in when it offers no value.
    case reg::kAdc: return processor_.peek(address).value_or(converterCounts());
    default:
        if (const auto periphery = periphery_.peek(address))
            return *periphery;
        return processor_.peek(address).value_or(plain(address));
    }
}

// The periphery and the signal processor are asked through their own read() first, and peek()
// answers the rest. The busy count drops after the value is taken, so a count of 2 gives two busy
// status reads and the third reads ready.
std::uint32_t SimBoard::read(std::uint32_t address)
{
    address &= ~3u;
    if (const auto answer = periphery_.read(address))
        return *answer;
    if (const auto measured = processor_.read(address))
        return *measured;
    const std::uint32_t value = peek(address);
    if (address == reg::kHeadStatus && busyReads_ > 0)
        --busyReads_;
    return value;
}

void SimBoard::write(std::uint32_t address, std::uint32_t value)
{
    address &= ~3u;
    written_[address] = value;
    // Stored before the switch and the amplifier check below, since both work from plain() and
    // must see the new value.
    plain_.set(address, value);
    periphery_.write(address, value);
    switch (address) {
    case reg::kIrqArmRising:
    case reg::kIrqArmFalling: interrupts_.clearLatched(value); break;
    case reg::kDotCounter: dotClock_.setDotCounter(value); break;
    case reg::kAutofireCount: dotClock_.setAutofireCount(value); break;
    case reg::kPageStart:
        // The page-active source drops only when armPage() returns true.
        if (dotClock_.armPage())
            setSource(reg::kPageActiveSource, false);
        break;
    case reg::kImageDataControl:
        // Turning the image DMA on starts the head data module at the stream's first jet slot.
        if (value & reg::kDmaOnBit) {
            images_.drops().restart();
            images_.startPass();
        }
        break;
    default: break;
    }
    // A new wave table, or firing that stops, makes the amplifier settle anew.
    if ((address >= SimDriveAmplifier::kWaveTable && address < SimDriveAmplifier::kWaveTableEnd) || !amplifierFiring())
        amplifier_.restart();
}

// Three conditions must hold together: autofire active, the generator running and the dummy-jets
// bit set in the image data control register. write() restarts the amplifier's settling whenever
// one of them is missing.
bool SimBoard::amplifierFiring() const
{
    const DotClockSetup setup = dotClockSetup();
    return dotClock_.autofireActive(setup) && dotClock_.generatorRunning(setup) &&
           (plain(reg::kImageDataControl) & SimDriveAmplifier::kDummyJetsBit) != 0;
}

std::uint32_t SimBoard::converterCounts() const
{
    // Until the amplifier has settled the converter reads the counts for zero volts, even though
    // the table is already playing.
    if (!amplifierFiring() || !amplifier_.settled())
        return amplifier_.counts(0.0);
    return amplifier_.counts(driveAverage(true));
}

double SimBoard::driveAverage(bool firing) const
{
    if (!firing)
        return 0.0;
    // The generator adds the autofire word to a 36-bit phase every 15 ns; the final divider follows.
    const DotClockSetup setup = dotClockSetup();
    // 68719476736 is 2 to the power 36. An autofire word of 0x100000 advances the phase by 1/65536
    // per 15 ns step, about 1017 dots per second; a final divide of 1 halves that to about 509.
    const double dotsPerSecond = static_cast<double>(setup.autofireWord) / 68719476736.0 / 15e-9 /
                                 (static_cast<double>(setup.finalDivide) + 1.0);
    return amplifier_.averageVolts([this](std::uint32_t i) { return plain(SimDriveAmplifier::kWaveTable + 4 * i); },
                                   dotsPerSecond);
}

std::uint32_t SimBoard::readHead(std::uint32_t space, std::uint32_t word) const
{
    constexpr std::uint32_t kMeasureBlock = 0x10050;
    constexpr std::uint32_t kDummyJets = 0x40000;
    constexpr std::uint32_t kBiasRegister = 0x90004;
    auto reading = [](double value) { return static_cast<std::uint32_t>(std::lround(value)) & 0x3FFFFu; };
    if (headFamilyOf(description_.headTypeCode) != HeadFamily::Brantor)
        return head_.read(space, word);
    // Heater temperatures are live values in 1/512 degree: 25.0 degrees reads as 12800, and -1.0
    // as 0x3FE00.
    if (word == 0x10045 || word == 0x100C5)
        return reading(headHeaters_[word == 0x10045 ? 0 : 1] * 512.0);
    // Outside words 0x10050 to 0x1005A the head memory answers; inside, only offsets 2, 8 and 10
    // are computed.
    if (word < kMeasureBlock || word > kMeasureBlock + 10)
        return head_.read(space, word);
    switch (word - kMeasureBlock) {
    case 2: {
        // The head measures while autofire plays the table with its dummy-jet block set.
        bool dummyJets = false;
        // One nonzero word among the eleven is enough, so the loop stops at the first it finds.
        for (std::uint32_t k = 0; k < 11 && !dummyJets; ++k)
            dummyJets = head_.read(port::kHeadSpace32, kDummyJets + k) != 0;
        const DotClockSetup setup = dotClockSetup();
        const bool firing = dummyJets && dotClock_.autofireActive(setup) && dotClock_.generatorRunning(setup);
        // The low 12 bits set the bias: 0xFFF gives 19.8 V and 0x800 about 9.9 V, each then scaled
        // by biasGain.
        const double bias = static_cast<double>(plain(kBiasRegister) & 0xFFF) / 4095.0 * 19.8 * description_.biasGain;
        // One volt is 4096 counts, so a sum of 1.5 V reads as 6144.
        return reading(4096.0 * (description_.measureRefVolts + driveAverage(firing) + bias));
    }
    case 8: return static_cast<std::uint32_t>(description_.waveCalStatus) & 0x3FFFFu;
    case 10: return static_cast<std::uint32_t>(description_.refDac) & 0x3FFFFu;
    default: return head_.read(space, word);
    }
}

// Version words and live state go to the place peek() answers from. Other registers are offered to
// the periphery, then to the signal processor, and are stored as if written when neither takes
// them. Such stored values are lost at powerOn(), while forced version words stay in hardware_.
void SimBoard::force(std::uint32_t address, std::uint32_t value)
{
    address &= ~3u;
    switch (address) {
    case reg::kBoardVersion:
    case reg::kBoardBuildDate:
    case reg::kHeadType:
    case reg::kHeadVersion:
    case reg::kHeadBuildDate:
        hardware_[address] = value;
        // plain_ prefers a written value over the hardware's, so a word the host has written keeps
        // that value here.
        if (!written_.contains(address))
            plain_.set(address, value);
        break;
    case reg::kHeadStatus:
        headStatus_ = value;
        // With no busy reads left, the busy bit reads clear until head data is written again.
        busyReads_ = 0;
        break;
    case reg::kIrqStatus: interrupts_.setLevels(value); break;
    case reg::kFifoCount: images_.setEntries(value); break;
    case reg::kDotCounter: dotClock_.setDotCounter(value); break;
    case reg::kAutofireCount: dotClock_.setAutofireCount(value); break;
    default:
        if (!periphery_.force(address, value) && !processor_.force(address, value)) {
            written_[address] = value;
            plain_.set(address, value);
        }
        break;
    }
}

// Gives 0 both for a register not written since power-on and for one written with 0.
std::uint32_t SimBoard::written(std::uint32_t address) const
{
    const auto it = written_.find(address & ~3u);
    return it == written_.end() ? 0 : it->second;
}

// Built afresh from the registers for each use, so a control write takes effect at the next step
// without the dot clock holding a copy.
DotClockSetup SimBoard::dotClockSetup() const
{
    DotClockSetup setup;
    setup.control = plain(reg::kDotClockControl);
    setup.finalDivide = plain(reg::kFinalDivide);
    setup.pageControl = plain(reg::kPageControl);
    setup.pageStart = plain(reg::kPageStart);
    setup.pageStop = plain(reg::kPageStop);
    setup.autofireWord = plain(reg::kAutofireWord);
    setup.enabled = (plain(reg::kDotClockEnable) & 1) != 0;
    setup.waveFiring = (plain(reg::kWaveControl) & reg::kWaveFireBits) != 0;
    setup.dmaOn = dmaOn();
    return setup;
}

// Changes one source and leaves the other 31 as they are. The bit must lie in 0 to 31 for the
// shift to be defined.
void SimBoard::setSource(int bit, bool level)
{
    const std::uint32_t mask = 1u << bit;
    const std::uint32_t levels = interrupts_.levels();
    interrupts_.setLevels(level ? (levels | mask) : (levels & ~mask));
}

void SimBoard::pageLevel(bool active)
{
    setSource(reg::kPageActiveSource, active);
}

void SimBoard::activeDots(std::uint64_t dots)
{
    const bool dma = dmaOn();
    if (dma && (plain(reg::kWaveControl) & reg::kWaveFireBits) != 0)
        firedDots_ += dots;
    // In immediate mode no FIFO has to keep up with the page, so no under-run can arise here.
    if (!dma || images_.mode() == ImageWriteMode::Immediate)
        return;
    // The head asks for data on every dot of the page; an empty FIFO then is an under-run.
    bool supplied = false;
    if (images_.mode() == ImageWriteMode::Firing) {
        // The whole batch is asked for at once: 100 dots at 16 bytes per dot need 1600 bytes.
        supplied = images_.take(dots * description_.bytesPerDot, dma);
    } else {
        images_.flow(dma);
        supplied = !images_.empty();
    }
    // underrun_ lets the source be raised once per under-run; settle() or powerOn() ends it.
    if (!supplied && !underrun_) {
        underrun_ = true;
        setSource(reg::kDmaUnderrunSource, true);
    }
}

// The two counts differ only for an encoder running backwards: the page sees 5 dots while the dot
// counter steps by -5.
void SimBoard::countDots(std::uint64_t dots, std::int64_t counterStep)
{
    dotClock_.count(dots, counterStep, dotClockSetup(), *this);
}

std::uint64_t SimBoard::elapse(wax::Clock::Duration elapsed)
{
    std::array<std::uint32_t, SimSignalProcessor::kHeaters> setPoints{};
    for (std::size_t i = 0; i < setPoints.size(); ++i)
        setPoints[i] = plain(SimSignalProcessor::kSetPoint[i]);
    processor_.elapse(elapsed, setPoints);
    if (headFamilyOf(description_.headTypeCode) == HeadFamily::Brantor) {
        // A Brantor head regulates its own heaters to the set points in its words 0x1004A / 0x100CA (1/512 degree,
        // 18-bit); set point 0 is off, the heater then drifts back to where it started.
        constexpr std::uint32_t kSetPoint[2] = {0x1004A, 0x100CA};
        const double step = description_.heatingRate * std::chrono::duration<double>(elapsed).count();
        for (std::size_t h = 0; h < headHeaters_.size(); ++h) {
            std::uint32_t word = head_.read(port::kHeadSpace32, kSetPoint[h]) & 0x3FFFF;
            // Extends the sign of the 18-bit word: 0x3FE00 becomes 0xFFFFFE00, which is -512 or
            // -1.0 degree.
            if (word & 0x20000)
                word |= 0xFFFC0000;
            const double setPoint = static_cast<std::int32_t>(word) / 512.0;
            const double goal = setPoint != 0.0 ? setPoint : description_.temperatures[h];
            double& t = headHeaters_[h];
            // The step is clamped at the goal, so a heater at 29.5 with a goal of 30 and a step of
            // 1 stops at 30 rather than swinging around it.
            t = t < goal ? std::min(goal, t + step) : std::max(goal, t - step);
        }
    }
    if (description_.inkFillRate > 0.0)
        for (int solenoid = 1; solenoid <= 4; ++solenoid) {
            const double open =
                std::chrono::duration<double>(periphery_.solenoids().openFor(solenoid, elapsed)).count();
            if (open > 0.0)
                processor_.addInk(solenoid - 1, description_.inkFillRate * open);
        }
    if (description_.jetstackSampleMs > 0) {
        // The head takes a jetstack sample now and then; the host sees its counter move.
        constexpr std::uint32_t kJetstackCounter = 0x10004;
        const auto period = std::chrono::duration_cast<wax::Clock::Duration>(
            std::chrono::milliseconds(description_.jetstackSampleMs));
        jetstackSampleDue_ += elapsed;
        // Time beyond a full period is carried over: 2500 ms with a 1000 ms period gives two
        // samples and keeps 500 ms for later calls.
        while (jetstackSampleDue_ >= period) {
            jetstackSampleDue_ -= period;
            head_.write(port::kHeadSpace32, kJetstackCounter, head_.read(port::kHeadSpace32, kJetstackCounter) + 1);
        }
    }
    periphery_.elapse(elapsed);
    images_.drain(elapsed, dmaOn());

    const DotClockSetup setup = dotClockSetup();
    if (amplifierFiring())
        amplifier_.fired(elapsed);
    // Taken before generate() runs, so the dots are credited by the state at the start of the
    // step.
    const bool autofire = dotClock_.autofireActive(setup);
    const std::uint64_t dots = dotClock_.generate(elapsed, setup);
    if (dots == 0)
        return 0;
    if (autofire)
        firedDots_ += dots;
    countDots(dots, static_cast<std::int64_t>(dots));
    return dots;
}

// Nothing happens unless the encoder is the selected dot source. Three counts backwards are three
// dots but a counter step of -3; negating in unsigned arithmetic also keeps the lowest 64-bit
// value from overflowing.
std::uint64_t SimBoard::advanceEncoder(std::int64_t counts)
{
    if (SimDotClock::sourceOf(plain(reg::kDotClockControl)) != DotSource::Encoder || counts == 0)
        return 0;
    // The counter follows the encoder both ways; every count is a dot for the page.
    const std::uint64_t dots = counts < 0 ? 0 - static_cast<std::uint64_t>(counts) : static_cast<std::uint64_t>(counts);
    countDots(dots, counts);
    return dots;
}

// A return of 0 also ends the chain here, because the driver passes on only the dots returned.
std::uint64_t SimBoard::upstreamDots(std::uint64_t dots)
{
    if (SimDotClock::sourceOf(plain(reg::kDotClockControl)) != DotSource::Follower || dots == 0)
        return 0;
    countDots(dots, static_cast<std::int64_t>(dots));
    return dots;
}

// Data is moved before the under-run is judged, so a waiting write that refills the FIFO ends it
// in the same step. Turning DMA off ends it as well.
void SimBoard::settle()
{
    const bool dma = dmaOn();
    images_.flow(dma);
    if (underrun_ && (!dma || !images_.empty())) {
        underrun_ = false;
        setSource(reg::kDmaUnderrunSource, false);
    }
}

// Heater drift and jetstack samples alone do not count; only a running generator or a rate-limited
// transfer in progress does.
bool SimBoard::timeDriven() const
{
    return dotClock_.generatorRunning(dotClockSetup()) ||
           (images_.mode() == ImageWriteMode::Rate && dmaOn() && images_.busy());
}

// The page state is asked before dotClock_.reset(), and plain_ is refilled before the counters are
// taken from it; both orders matter. Head status, head memory, head heater temperatures and the
// fired-dot total are left alone.
void SimBoard::powerOn()
{
    // The board's own outputs drop with it; other source levels belong to the outside world.
    if (dotClock_.pageActive())
        setSource(reg::kPageActiveSource, false);
    if (underrun_)
        setSource(reg::kDmaUnderrunSource, false);
    underrun_ = false;
    written_.clear();
    plain_.clear();
    for (const auto& [address, value] : hardware_)
        plain_.set(address, value);
    amplifier_.restart();
    periphery_.powerOn();
    busyReads_ = 0;
    dotClock_.reset();
    applyPowerOnCounters();
    images_.clear();
    interrupts_.reset();
}

} // namespace tolm::sim
