// The simulated boards as the board driver: decodes each request, lets the fault table have its say, and
// answers through the board's simulated blocks at once, later on the clock, or when cancelled.

#include "sim/SimBoardDriver.h"

#include "sim/SimBoard.h"
#include "sim/SimEncoderFollower.h"
#include "sim/SimFaults.h"
#include "sim/SimRequestLog.h"
#include "sim/SimRequests.h"

#include <clock/Clock.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace tolm::sim {
namespace {

// System errors of the simulated driver beyond those the seam names.
constexpr std::uint32_t kErrorInvalidFunction = 1;
// Given for a handle that belongs to no board.
constexpr std::uint32_t kErrorInvalidHandle = 6;
// Given when the image FIFO refuses data handed over by writeImageData().
constexpr std::uint32_t kErrorWriteFault = 29;
// Given by open() for a board described as in use by someone else.
constexpr std::uint32_t kErrorSharingViolation = 32;
constexpr std::uint32_t kErrorInvalidParameter = 87;
// Given to a second interrupt notification while the board still holds one.
constexpr std::uint32_t kErrorBusy = 170;
// Given while a restart has the board disabled; its handles remain in the table and work again
// after the enable call.
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// A device path is this prefix followed by the board's name; enumerateInterface() builds it and
// open() compares against the same text.
constexpr char kPathPrefix[] = "sim:";

// Restart steps, as the request log and the fault rules number them (the record's address).
enum RestartStep : std::uint32_t {
    kLocateRoot = 0,
    kReenumerate = 1,
    // From here on the steps concern one board and fail for an index without one; the two above
    // are run with device -1.
    kDisableParams = 2,
    kDisableCall = 3,
    kEnableParams = 4,
    kEnableCall = 5,
};

// An empty result makes control() log the request as unknown and fail it. Image writes have no
// code here, since they arrive through writeImageData().
std::optional<RequestKind> kindOfCode(std::uint32_t code)
{
    switch (code) {
    case port::IOCTL_TOLM_WRITE_HEAD_RAM: return RequestKind::WriteHead;
    case port::IOCTL_TOLM_READ_HEAD_RAM: return RequestKind::ReadHead;
    case port::IOCTL_TOLM_WRITE_REGS: return RequestKind::WriteRegs;
    case port::IOCTL_TOLM_READ_REGS: return RequestKind::ReadRegs;
    case port::IOCTL_TOLM_IRQ_NOTIFY: return RequestKind::IrqNotify;
    case port::IOCTL_TOLM_CANCEL_IMAGE_XFER: return RequestKind::CancelImage;
    case port::IOCTL_TOLM_SET_IRQ_MASK: return RequestKind::SetIrqMask;
    case port::IOCTL_TOLM_GET_VERSION: return RequestKind::GetVersion;
    default: return std::nullopt;
    }
}

std::int64_t clockMs()
{
    return wax::Clock::instance().milliseconds();
}

// Copies the bytes instead of casting the pointer, because the buffer need not be aligned for a
// 32-bit read. The caller must make sure that 4 * index + 4 bytes are there.
std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t index)
{
    std::uint32_t word = 0;
    std::memcpy(&word, bytes + 4 * index, 4);
    return word;
}

// Cuts the text to size - 1 characters so that a zero byte remains at the end: "12:30:45" in a
// 6-byte field becomes "12:30". The size must be at least 1, or size - 1 would wrap round.
void copyText(char* destination, std::size_t size, const std::string& text)
{
    std::memset(destination, 0, size);
    std::memcpy(destination, text.data(), std::min(text.size(), size - 1));
}

// A request as decoded at issue: its record for the log and the input the driver keeps a copy of.
struct Decoded {
    // Filled as far as decoding got, so a malformed request is still logged with the address and
    // length it carried.
    RequestRecord record;
    std::vector<std::uint8_t> input;           // bytes behind the request record (data words of writes)
    std::uint32_t error = port::kErrorSuccess; // nonzero: malformed, fails at issue
    std::uint32_t first = 0, last = 0;         // address span for the fault rules
};

} // namespace

// All state behind the driver, shared by its entry points under the mutex of requests. The members
// here take no lock themselves, apart from Step and the destructor, so they must be called with it
// held.
struct SimBoardDriver::Impl {
    explicit Impl(SimDescription d);
    ~Impl();

    // Gives null for an index out of range, including the -1 that stands for no board, and callers
    // test for that.
    SimBoard* board(int index)
    {
        return index >= 0 && static_cast<std::size_t>(index) < boards.size() ? boards[index].get() : nullptr;
    }
    // Several handles may be open on one board, so the table is searched by board; close() uses
    // this to notice the last one going.
    bool hasHandle(int boardIndex) const
    {
        for (const auto& [handle, index] : handles)
            if (index == boardIndex)
                return true;
        return false;
    }
    int boardOfHandle(port::DeviceHandle handle) const
    {
        const auto it = handles.find(handle);
        return it == handles.end() ? -1 : it->second;
    }

    // Logs the request as pending. The sequence number returned ties the record to its later
    // outcome, through log.finish() directly or through the observer set in the constructor.
    std::uint64_t logIssue(RequestRecord record)
    {
        record.timeMs = clockMs();
        record.systemError = port::kErrorIoPending;
        return log.append(std::move(record));
    }
    // For requests decided on the spot. It hands the error back so that a caller can log and
    // answer in one expression.
    std::uint32_t logNow(RequestRecord record, std::uint32_t systemError)
    {
        log.finish(logIssue(std::move(record)), systemError, {});
        return systemError;
    }

    Decoded decode(int boardIndex, std::uint32_t code, RequestKind kind, const void* in, std::uint32_t inBytes,
                   void* out, std::uint32_t outBytes);
    SimOutcome perform(int boardIndex, RequestKind kind, const Decoded& request, void* out);
    port::IoResult control(port::DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inBytes,
                           void* out, std::uint32_t outBytes);
    port::IoResult irqNotify(int boardIndex, std::uint64_t sequence, port::DeviceHandle handle, std::uint32_t sources,
                             void* out);
    port::IoResult answer(std::uint64_t sequence, int boardIndex, port::DeviceHandle handle, bool imageWrite,
                          const std::optional<FaultRule>& fault, std::function<SimOutcome()> work, bool atIssue);
    void completeReadyNotify(int boardIndex);
    // Brings every board up to the clock's present time, then settles it.
    void tick();
    // After a step: DMA moves waiting data, finished writes and ready notifications complete.
    void settle();
    bool timeDriven() const;
    // Dots a board made reach the boards that follow it down the chain.
    void passDownstream(int boardIndex, std::uint64_t dots, std::size_t depth = 0);

    // Every entry point holds the lock for its whole step, with time brought up to date at its start and the
    // boards settled at its end.
    class Step {
    public:
        // lock_ is initialised before the body runs, so tick() already works under the lock. The
        // mutex is not recursive: an entry point holding a Step must not call another entry point.
        explicit Step(Impl& impl) : impl_(impl), lock_(impl.requests->mutex()) { impl_.tick(); }
        // The body runs before lock_ is destroyed, so settling still happens under the lock, on
        // early returns too.
        ~Step() { impl_.settle(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        Impl& impl_;
        std::lock_guard<std::mutex> lock_;
    };
    std::uint32_t restartStep(int device, RestartStep step);
    bool saveImage(SimBoard& b, std::string& error);

    SimDescription description;
    // Made before the boards, which add their drops to it, and gone after them.
    std::unique_ptr<SimDropLink> dropLink;
    // Declared ahead of the boards because each takes a reference to it when built, and members
    // are destroyed in reverse order.
    std::shared_ptr<SimRequests> requests = std::make_shared<SimRequests>();
    // The position is the board number used throughout. The vector is filled in the constructor
    // and keeps its size afterwards, which lets boards point at one another.
    std::vector<std::unique_ptr<SimBoard>> boards;
    SimFaults faults;
    // Built with the description's log limit, so it must stay declared after description.
    SimRequestLog log;
    std::map<port::DeviceHandle, int> handles;
    // Counts up and is not set back, so a closed handle's number is not given to a later open().
    port::DeviceHandle nextHandle = 1;
    // The point in time the boards have been brought up to. It starts at construction, so clock
    // time before that is not simulated.
    wax::Clock::SteadyPoint lastTick = wax::Clock::instance().now();
};

// Trouble with a flash or head image file is printed and the board is kept, so a bad file does not
// stop the simulation from starting.
SimBoardDriver::Impl::Impl(SimDescription d) : description(std::move(d)), log(description.logLimit)
{
    // Needs both a link name and dot groups; without either one the pointer stays null and no
    // board is linked.
    if (!description.dotLink.empty() && !description.dotGroups.empty())
        dropLink = std::make_unique<SimDropLink>(description.dotLink);
    for (const auto& b : description.boards) {
        boards.push_back(std::make_unique<SimBoard>(b, *requests));
        // The board was just added, so its place is the new size minus one: the first board gets
        // place 0. Boards beyond the link's number of places run without it.
        if (dropLink && boards.size() <= SimDropLink::kPlaces)
            boards.back()->images().drops().linkTo(dropLink.get(), static_cast<int>(boards.size()) - 1);
        std::string error;
        if (!boards.back()->periphery().loadFlash(error))
            std::fprintf(stderr, "simulated board %s: %s; its FPGA flash starts erased\n", b.name.c_str(),
                         error.c_str());
        if (b.headImageFile.empty())
            continue;
        // A missing image that is to be saved starts blank and is created by the first save.
        const bool mayBeMissing = b.saveHeadImage && !std::ifstream(b.headImageFile);
        if (!mayBeMissing && !boards.back()->head().loadImage(b.headImageFile, error))
            std::fprintf(stderr, "simulated board %s: %s; its head memory starts blank\n", b.name.c_str(),
                         error.c_str());
    }
    // A separate pass, since a board may name an upstream board that comes later in the list. An
    // index out of range leaves the board without a neighbour.
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const int upstream = description.boards[i].upstream;
        if (upstream >= 0 && static_cast<std::size_t>(upstream) < boards.size())
            boards[i]->setUpstream(boards[static_cast<std::size_t>(upstream)].get());
    }
    for (const auto& rule : description.faults)
        faults.add(rule);
    // Records the outcome of requests that finish as operations. Those answered at issue do not
    // pass here and call log.finish() themselves.
    requests->setObserver([this](const SimOperation& operation) {
        log.finish(operation.sequence, operation.outcome.systemError, operation.outcome.loggedWords);
    });
    // Lets the requests object advance the simulation and ask whether time alone can change
    // something. Neither function takes the lock itself.
    requests->setTicker([this] { tick(); }, [this] { return timeDriven(); });
}

// requests is shared and may outlive this object, so the callbacks that capture it are removed.
// The observer goes last, after abort(), so that cancelled requests still get their outcome in the
// log. Images are saved once nothing is pending.
SimBoardDriver::Impl::~Impl()
{
    std::lock_guard<std::mutex> lock(requests->mutex());
    requests->setTicker(nullptr, nullptr);
    requests->abort([](const SimOperation&) { return true; });
    requests->setObserver(nullptr);
    for (auto& b : boards) {
        std::string error;
        if (!saveImage(*b, error))
            std::fprintf(stderr, "simulated board %s: %s\n", b->description().name.c_str(), error.c_str());
    }
}

// Saves the FPGA flash first and gives up if that fails, leaving the head image unwritten. Success
// also covers the case where there was nothing to save.
bool SimBoardDriver::Impl::saveImage(SimBoard& b, std::string& error)
{
    if (!b.periphery().saveFlash(error))
        return false;
    // The head image is written only if the description asks for it, names a file, and the memory
    // has changed since the last save.
    if (!b.description().saveHeadImage || b.description().headImageFile.empty() || !b.head().dirty())
        return true;
    if (!b.head().saveImage(b.description().headImageFile, error))
        return false;
    // Reached only after a successful save; after a failure the memory stays dirty and the next
    // close or shutdown tries again.
    b.head().markSaved();
    return true;
}

// Checks and copies a request without touching a board, so it also serves an unknown handle, where
// boardIndex is -1. The first rule broken sets the error and ends the decoding.
Decoded SimBoardDriver::Impl::decode(int boardIndex, std::uint32_t code, RequestKind kind, const void* in,
                                     std::uint32_t inBytes, void* out, std::uint32_t outBytes)
{
    Decoded d;
    d.record.board = boardIndex;
    d.record.kind = kind;
    d.record.code = code;
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    auto needInput = [&](std::uint32_t size) {
        if (inBytes < size || (size > 0 && !in)) {
            d.error = kErrorInvalidParameter;
            return false;
        }
        return true;
    };
    // A missing buffer is reported ahead of one that is too small. Asking for 0 bytes passes even
    // without a buffer.
    auto needOutput = [&](std::uint32_t size) {
        if (size > 0 && !out)
            d.error = port::kErrorInvalidUserBuffer;
        else if (outBytes < size)
            d.error = port::kErrorInsufficientBuffer;
        return d.error == port::kErrorSuccess;
    };
    // Copies the bytes so that a delayed write does not depend on the caller's input buffer, and
    // splits them into words for the record: 12 bytes give 3 words. The caller has checked the
    // length first.
    auto takeWords = [&](std::size_t offset, std::uint32_t byteCount) {
        d.input.assign(bytes + offset, bytes + offset + byteCount);
        for (std::size_t i = 0; i < byteCount / 4; ++i)
            d.record.data.push_back(wordAt(d.input.data(), i));
    };
    // Both ends are inclusive. Three registers from 0x20020 with a unit of 4 give 0x20020 to
    // 0x20028; with no units the span is just the first address. Kinds that do not call this keep
    // 0 to 0.
    auto span = [&](std::uint32_t first, std::uint32_t units, std::uint32_t unitSize) {
        d.first = first;
        d.last = units == 0 ? first : first + (units - 1) * unitSize;
    };

    switch (kind) {
    case RequestKind::ReadRegs:
    case RequestKind::WriteRegs: {
        if (!needInput(sizeof(port::TolmRegRequest)))
            return d;
        port::TolmRegRequest r{};
        // Copied out because the caller's buffer need not be aligned for the structure.
        std::memcpy(&r, in, sizeof r);
        d.record.address = r.address;
        d.record.byteCount = r.byteCount;
        span(r.address, r.byteCount / 4, 4);
        // Registers are moved as whole words, so a length of 6 is refused here, before the buffers
        // are looked at.
        if (r.byteCount % 4 != 0) {
            d.error = kErrorInvalidParameter;
            return d;
        }
        if (kind == RequestKind::ReadRegs) {
            needOutput(r.byteCount);
        } else if (needInput(sizeof r + r.byteCount)) {
            takeWords(sizeof r, r.byteCount);
        }
        return d;
    }
    case RequestKind::ReadHead:
    case RequestKind::WriteHead: {
        if (!needInput(sizeof(port::TolmHeadRamRequest)))
            return d;
        port::TolmHeadRamRequest r{};
        std::memcpy(&r, in, sizeof r);
        d.record.space = r.space;
        d.record.address = r.wordAddress;
        d.record.byteCount = r.byteCount;
        // Head addresses count words, not bytes, so the unit is 1: 8 bytes from word 0x10050 cover
        // 0x10050 and 0x10051.
        span(r.wordAddress, r.byteCount / 4, 1);
        if (r.byteCount % 4 != 0 || (r.space != port::kHeadSpace32 && r.space != port::kHeadSpace16)) {
            d.error = kErrorInvalidParameter;
            return d;
        }
        if (kind == RequestKind::ReadHead) {
            needOutput(r.byteCount);
        } else if (needInput(sizeof r + r.byteCount)) {
            takeWords(sizeof r, r.byteCount);
        }
        return d;
    }
    case RequestKind::IrqNotify:
        if (needInput(4) && needOutput(4)) {
            // The word is the set of sources to wait for. control() takes it from the record's
            // data, and it also stands in the address field so that the log shows it.
            takeWords(0, 4);
            d.record.address = d.record.data.front();
        }
        return d;
    case RequestKind::SetIrqMask:
        if (needInput(sizeof(port::TolmIrqMaskRequest)))
            takeWords(0, sizeof(port::TolmIrqMaskRequest));
        return d;
    case RequestKind::GetVersion: needOutput(sizeof(port::TolmDriverVersionRecord)); return d;
    default: return d;
    }
}

// Carries out a decoded request on its board. It relies on decode() having passed it and on a
// valid board index. For a delayed request it runs later from tick(), so out must stay valid until
// then.
SimOutcome SimBoardDriver::Impl::perform(int boardIndex, RequestKind kind, const Decoded& request, void* out)
{
    SimBoard& b = *boards[static_cast<std::size_t>(boardIndex)];
    const RequestRecord& r = request.record;
    SimOutcome outcome;
    auto* answer = static_cast<std::uint8_t*>(out);
    switch (kind) {
    case RequestKind::ReadRegs:
        // Reads go one register at a time in address order because a read can change state; each
        // value goes both to the caller's buffer and to the log.
        for (std::uint32_t i = 0; i < r.byteCount / 4; ++i) {
            const std::uint32_t value = b.read(r.address + 4 * i);
            std::memcpy(answer + 4 * i, &value, 4);
            outcome.loggedWords.push_back(value);
        }
        outcome.bytes = r.byteCount;
        break;
    case RequestKind::WriteRegs:
        // In address order: the order is part of what some register windows mean.
        for (std::uint32_t i = 0; i < r.byteCount / 4; ++i)
            b.write(r.address + 4 * i, r.data[i]);
        break;
    case RequestKind::ReadHead:
        // Uses readHead() rather than the memory itself, so a Brantor head's measured words are
        // computed at this moment.
        for (std::uint32_t i = 0; i < r.byteCount / 4; ++i) {
            const std::uint32_t value = b.readHead(r.space, r.address + i);
            std::memcpy(answer + 4 * i, &value, 4);
            outcome.loggedWords.push_back(value);
        }
        outcome.bytes = r.byteCount;
        break;
    case RequestKind::WriteHead:
        for (std::uint32_t i = 0; i < r.byteCount / 4; ++i)
            b.head().hostWrite(r.space, r.address + i, r.data[i]);
        // An empty write stores nothing and therefore does not make the head look busy.
        if (r.byteCount > 0)
            b.headDataWritten();
        break;
    case RequestKind::SetIrqMask: b.interrupts().setMasks(r.data[0], r.data[1]); break;
    case RequestKind::CancelImage:
        // Image writes from every handle on this board are cancelled, not just those of the
        // caller. They are aborted before the image state is cleared.
        requests->abort([&](const SimOperation& o) { return o.imageWrite && o.board == boardIndex; });
        b.images().clear();
        break;
    case RequestKind::GetVersion: {
        // Zero-initialised because the whole record is copied to the caller, including fields not
        // set here.
        port::TolmDriverVersionRecord version{};
        version.major = description.driverMajor;
        version.minor = description.driverMinor;
        copyText(version.date, sizeof version.date, description.driverDate);
        copyText(version.time, sizeof version.time, description.driverTime);
        copyText(version.text, 64, description.driverText);
        std::memcpy(out, &version, sizeof version);
        outcome.bytes = sizeof version;
        break;
    }
    default: break;
    }
    return outcome;
}

// Decides when a request's work runs and how it is answered: refused without running, done at
// issue, left pending for good, put off until a due time, or done now but reported as pending.
// Each path either finishes the log record here or leaves that to the observer.
port::IoResult SimBoardDriver::Impl::answer(std::uint64_t sequence, int boardIndex, port::DeviceHandle handle,
                                            bool imageWrite, const std::optional<FaultRule>& fault,
                                            std::function<SimOutcome()> work, bool atIssue)
{
    const bool faulty = fault.has_value();
    // Without a fault the value has no meaning; the tests below look at faulty before they use it.
    const FaultAction action = faulty ? fault->action : FaultAction::FailAtIssue;
    // The work is dropped unrun, so the board's state does not change.
    if (faulty && action == FaultAction::FailAtIssue) {
        log.finish(sequence, fault->systemError, {});
        return port::IoResult{fault->systemError, 0, nullptr};
    }
    // A ShortAnswer fault skips this branch even where answers at issue are wanted, so that its
    // result comes back through a pending request.
    if (!faulty && atIssue) {
        SimOutcome outcome = work();
        log.finish(sequence, outcome.systemError, std::move(outcome.loggedWords));
        return port::IoResult{outcome.systemError, outcome.bytes, nullptr};
    }
    auto operation = requests->add(sequence, boardIndex, handle);
    operation->imageWrite = imageWrite;
    // The work is discarded and the operation stays pending until something aborts it: closing or
    // cancelling the handle, disabling the board, or the end of the driver.
    if (faulty && action == FaultAction::NeverComplete)
        return port::IoResult{port::kErrorIoPending, 0, requests->pendingRequest(operation)};
    if (faulty && action == FaultAction::Delay) {
        // The board is not touched yet. completeDue() in a later tick() picks the operation up
        // once the clock has reached its due time.
        operation->perform = std::move(work);
        operation->due = wax::Clock::instance().now() + std::chrono::milliseconds(fault->delayMs);
        return port::IoResult{port::kErrorIoPending, 0, requests->pendingRequest(operation)};
    }
    // The work is already done when the caller sees the pending answer, so waiting on it finds a
    // finished request.
    SimOutcome outcome = work();
    if (faulty && action == FaultAction::ShortAnswer) {
        // Takes one word off the reported length: 16 bytes become 12, and less than 4 becomes 0.
        // The caller's buffer has still been filled in full.
        outcome.bytes = outcome.bytes >= 4 ? outcome.bytes - 4 : 0;
        outcome.systemError = fault->systemError;
    }
    requests->complete(*operation, std::move(outcome));
    return port::IoResult{port::kErrorIoPending, 0, requests->pendingRequest(operation)};
}

// The order of the checks decides which error wins: unknown code, bad handle, disabled board,
// malformed request, then head words out of range. Fault rules are consulted after these, so a
// rule cannot hide an invalid request.
port::IoResult SimBoardDriver::Impl::control(port::DeviceHandle handle, std::uint32_t code, const void* in,
                                             std::uint32_t inBytes, void* out, std::uint32_t outBytes)
{
    const int boardIndex = boardOfHandle(handle);
    const auto kind = kindOfCode(code);
    if (!kind) {
        RequestRecord record;
        record.board = boardIndex;
        record.kind = RequestKind::Unknown;
        record.code = code;
        return port::IoResult{logNow(std::move(record), kErrorInvalidFunction), 0, nullptr};
    }
    // Decoded before the handle is checked, so that a request on a bad handle is logged with its
    // address and data.
    Decoded request = decode(boardIndex, code, *kind, in, inBytes, out, outBytes);
    if (boardIndex < 0)
        return port::IoResult{logNow(std::move(request.record), kErrorInvalidHandle), 0, nullptr};
    if (!boards[static_cast<std::size_t>(boardIndex)]->enabled())
        return port::IoResult{logNow(std::move(request.record), kErrorDeviceNotConnected), 0, nullptr};
    if (request.error != port::kErrorSuccess)
        return port::IoResult{logNow(std::move(request.record), request.error), 0, nullptr};
    // The length is turned into words, as head addresses count words: 32 bytes ask for 8 words.
    if ((*kind == RequestKind::ReadHead || *kind == RequestKind::WriteHead) &&
        !boards[static_cast<std::size_t>(boardIndex)]->head().accepts(request.record.address,
                                                                      request.record.byteCount / 4))
        return port::IoResult{logNow(std::move(request.record), kErrorInvalidParameter), 0, nullptr};

    const auto fault = faults.match(boardIndex, *kind, request.first, request.last);
    // Logs a copy, because the request itself moves into the work below.
    const std::uint64_t sequence = logIssue(request.record);
    // A notification waits for an interrupt, not for work to run, so Delay and ShortAnswer rules
    // have no effect on it. FailAtIssue and NeverComplete go on to answer(), neither of which runs
    // the work.
    if (*kind == RequestKind::IrqNotify &&
        (!fault || fault->action == FaultAction::Delay || fault->action == FaultAction::ShortAnswer))
        return irqNotify(boardIndex, sequence, handle, request.record.data.front(), out);

    // These two are done at issue whatever answerAtIssue says, unless a fault rule matches.
    const bool synchronous = *kind == RequestKind::GetVersion || *kind == RequestKind::CancelImage;
    // The work owns the decoded request, as it may run after this call has returned. The output
    // pointer is captured as it stands, so the caller's buffer must live until the request
    // completes.
    auto work = [this, boardIndex, kind = *kind, request = std::move(request), out] {
        return perform(boardIndex, kind, request, out);
    };
    return answer(sequence, boardIndex, handle, false, fault, std::move(work),
                  synchronous || description.answerAtIssue);
}

// A board holds one notification at a time; a second is refused as busy and leaves the first in
// place.
port::IoResult SimBoardDriver::Impl::irqNotify(int boardIndex, std::uint64_t sequence, port::DeviceHandle handle,
                                               std::uint32_t sources, void* out)
{
    SimInterrupts& interrupts = boards[static_cast<std::size_t>(boardIndex)]->interrupts();
    if (interrupts.notifyPending()) {
        log.finish(sequence, kErrorBusy, {});
        return port::IoResult{kErrorBusy, 0, nullptr};
    }
    auto operation = requests->add(sequence, boardIndex, handle);
    interrupts.holdNotify(operation, sources, out);
    // A source that has already fired completes the request right here. The caller still gets a
    // pending answer, which is then finished when it looks.
    completeReadyNotify(boardIndex);
    return port::IoResult{port::kErrorIoPending, 0, requests->pendingRequest(operation)};
}

// Finishes the held notification if its sources have fired, and otherwise does nothing, so it can
// be called after any change that may move an interrupt. The answer is the 4-byte word of fired
// sources.
void SimBoardDriver::Impl::completeReadyNotify(int boardIndex)
{
    std::uint32_t fired = 0;
    if (auto operation = boards[static_cast<std::size_t>(boardIndex)]->interrupts().takeReadyNotify(fired))
        requests->complete(*operation, SimOutcome{port::kErrorSuccess, 4, {fired}});
}

// Boards advance first, then due requests run, then everything settles. A delayed read therefore
// sees the registers as of now and not as of the previous step.
void SimBoardDriver::Impl::tick()
{
    const auto now = wax::Clock::instance().now();
    const auto elapsed = now > lastTick ? now - lastTick : wax::Clock::Duration::zero();
    // Does not go back with the clock. With the last tick at 100, a reading of 90 gives no elapsed
    // time and keeps 100, so a following 110 counts 10 and not 20.
    lastTick = std::max(now, lastTick);
    // Boards advance in list order, and the dots of one go down the chain before the next board's
    // own time passes.
    if (elapsed > wax::Clock::Duration::zero())
        for (std::size_t i = 0; i < boards.size(); ++i)
            passDownstream(static_cast<int>(i), boards[i]->elapse(elapsed));
    requests->completeDue();
    settle();
}

// A board settles before its notification is looked at, so an interrupt change made by settling
// can complete the request in the same step.
void SimBoardDriver::Impl::settle()
{
    for (std::size_t i = 0; i < boards.size(); ++i) {
        boards[i]->settle();
        completeReadyNotify(static_cast<int>(i));
    }
    // A waiter asleep without a time limit must start looking at the clock.
    if (timeDriven())
        requests->wake();
}

bool SimBoardDriver::Impl::timeDriven() const
{
    for (const auto& b : boards)
        if (b->timeDriven())
            return true;
    return false;
}

// Follows the chain recursively; several boards may share one upstream. A branch ends where
// upstreamDots() returns 0, as for a board that does not follow the chain. With two boards cabled
// in a loop, the depth test stops it at depth 2.
void SimBoardDriver::Impl::passDownstream(int boardIndex, std::uint64_t dots, std::size_t depth)
{
    // A cabling loop must not send dots round for ever.
    if (dots == 0 || depth >= boards.size())
        return;
    for (std::size_t i = 0; i < boards.size(); ++i)
        if (description.boards[i].upstream == boardIndex)
            passDownstream(static_cast<int>(i), boards[i]->upstreamDots(dots), depth + 1);
}

// Runs one step of a device restart and logs it. Only the two call steps change the board; the
// others exist for the log and the fault rules.
std::uint32_t SimBoardDriver::Impl::restartStep(int device, RestartStep step)
{
    RequestRecord record;
    record.board = device;
    record.kind = RequestKind::Restart;
    record.address = step;
    const bool perDevice = step != kLocateRoot && step != kReenumerate;
    SimBoard* b = board(device);
    if (perDevice && !b)
        return logNow(std::move(record), port::kErrorFileNotFound);
    // Whatever action the rule names, the step fails at once with the rule's error and the board
    // stays as it was.
    if (const auto fault = faults.match(device, RequestKind::Restart, step, step))
        return logNow(std::move(record), fault->systemError);
    // Pending requests are aborted before the board is disabled. The device test above guarantees
    // that b is not null in this branch and the next.
    if (step == kDisableCall) {
        requests->abort([&](const SimOperation& o) { return o.board == device; });
        b->setEnabled(false);
    } else if (step == kEnableCall) {
        // Registers return to power-on values before requests are accepted again.
        b->powerOn();
        b->setEnabled(true);
    }
    return logNow(std::move(record), port::kErrorSuccess);
}

// The encoder follower is made only when a board is named for it and there is a machine link. Its
// callback uses the public advanceEncoder(), which takes the lock itself.
SimBoardDriver::SimBoardDriver(SimDescription description) : impl_(std::make_unique<Impl>(std::move(description)))
{
    const int board = impl_->description.encoderBoard;
    if (board >= 0 && !impl_->description.machineLink.empty())
        encoderFollower_ = std::make_unique<SimEncoderFollower>(impl_->description.machineLink,
                                                                [this, board](std::int64_t counts) {
                                                                    advanceEncoder(board, counts);
                                                                });
}

// The follower goes first, because its callback reaches into impl_ and must not run while that is
// being torn down.
SimBoardDriver::~SimBoardDriver()
{
    encoderFollower_.reset();
}

std::uint32_t SimBoardDriver::locateDeviceTreeRoot()
{
    Impl::Step step(*impl_);
    return impl_->restartStep(-1, kLocateRoot);
}

std::uint32_t SimBoardDriver::reenumerateDeviceTree()
{
    Impl::Step step(*impl_);
    return impl_->restartStep(-1, kReenumerate);
}

// Gives -1 when the description says there is no device set, which differs from a set with 0
// boards. Disabled boards are counted too.
int SimBoardDriver::presentDeviceCount()
{
    Impl::Step step(*impl_);
    return impl_->description.noDeviceSet ? -1 : static_cast<int>(impl_->boards.size());
}

// Logs the step and can be made to fail by a rule, but enables or disables nothing;
// callClassInstaller() does that.
std::uint32_t SimBoardDriver::setClassInstallParams(int device, bool enable)
{
    Impl::Step step(*impl_);
    return impl_->restartStep(device, enable ? kEnableParams : kDisableParams);
}

// Disabling cancels the board's pending requests and makes further ones fail; enabling restarts it
// from its power-on registers.
std::uint32_t SimBoardDriver::callClassInstaller(int device, bool enable)
{
    Impl::Step step(*impl_);
    return impl_->restartStep(device, enable ? kEnableCall : kDisableCall);
}

bool SimBoardDriver::openInterfaceSet()
{
    Impl::Step step(*impl_);
    return !impl_->description.noDeviceSet;
}

// Fault rules are asked before the index is judged, so a rule can decide the outcome even past the
// last board. The path is set only when a board is found, and a disabled board is still listed.
port::EnumerateOutcome SimBoardDriver::enumerateInterface(std::uint32_t index, std::string& path,
                                                          std::uint32_t& systemError)
{
    Impl::Step step(*impl_);
    RequestRecord record;
    record.kind = RequestKind::Discover;
    record.address = index;
    const bool present = index < impl_->boards.size();
    if (present)
        record.board = static_cast<int>(index);
    if (const auto fault = impl_->faults.match(record.board, RequestKind::Discover, index, index)) {
        systemError = impl_->logNow(std::move(record), fault->systemError);
        return fault->enumerateOutcome;
    }
    if (!present) {
        systemError = impl_->logNow(std::move(record), port::kErrorNoMoreItems);
        return port::EnumerateOutcome::NoMoreItems;
    }
    path = kPathPrefix + impl_->boards[index]->description().name;
    systemError = impl_->logNow(std::move(record), port::kErrorSuccess);
    return port::EnumerateOutcome::Found;
}

// Nothing to release, since openInterfaceSet() keeps no state.
void SimBoardDriver::closeInterfaceSet()
{
}

// Compares the full path, and with duplicate names the last board wins. An unknown or disabled
// board is reported ahead of a fault rule, and a rule ahead of the description's openFails and
// inUse. Each attempt is logged, successful or not.
port::DeviceHandle SimBoardDriver::open(const std::string& path, std::uint32_t& systemError)
{
    Impl::Step step(*impl_);
    RequestRecord record;
    record.kind = RequestKind::Open;
    for (std::size_t i = 0; i < impl_->boards.size(); ++i)
        if (path == kPathPrefix + impl_->boards[i]->description().name)
            record.board = static_cast<int>(i);
    SimBoard* b = impl_->board(record.board);
    const auto fault = impl_->faults.match(record.board, RequestKind::Open, 0, 0);
    if (!b || !b->enabled())
        systemError = port::kErrorFileNotFound;
    else if (fault)
        systemError = fault->systemError;
    else if (b->description().openFails)
        systemError = port::kErrorGenFailure;
    else if (b->description().inUse)
        systemError = kErrorSharingViolation;
    else
        systemError = port::kErrorSuccess;
    impl_->logNow(std::move(record), systemError);
    if (systemError != port::kErrorSuccess)
        return port::kInvalidHandle;
    const port::DeviceHandle handle = impl_->nextHandle++;
    impl_->handles[handle] = record.board;
    return handle;
}

// Requests of this handle are aborted before it is forgotten. Other handles on the same board keep
// theirs.
void SimBoardDriver::close(port::DeviceHandle handle)
{
    Impl::Step step(*impl_);
    RequestRecord record;
    record.kind = RequestKind::Close;
    record.board = impl_->boardOfHandle(handle);
    if (record.board < 0) {
        impl_->logNow(std::move(record), kErrorInvalidHandle);
        return;
    }
    impl_->requests->abort([&](const SimOperation& o) { return o.handle == handle; });
    impl_->handles.erase(handle);
    // Passed as a copy, because record.board is still needed below.
    impl_->logNow(record, port::kErrorSuccess);
    // With its last handle closed, the board's flash and changed head image are saved; a failure
    // is printed, as close() has no result to report it in.
    if (!impl_->hasHandle(record.board)) {
        std::string error;
        if (!impl_->saveImage(*impl_->boards[static_cast<std::size_t>(record.board)], error))
            std::fprintf(stderr, "simulated board %d: %s\n", record.board, error.c_str());
    }
}

port::IoResult SimBoardDriver::deviceControl(port::DeviceHandle handle, std::uint32_t code, const void* in,
                                             std::uint32_t inBytes, void* out, std::uint32_t outBytes)
{
    Impl::Step step(*impl_);
    return impl_->control(handle, code, in, inBytes, out, outBytes);
}

// Cancels what was issued on this handle alone and succeeds even if nothing was pending. The
// aborted requests get their outcomes before the cancel itself is logged.
bool SimBoardDriver::cancelIo(port::DeviceHandle handle)
{
    Impl::Step step(*impl_);
    RequestRecord record;
    record.kind = RequestKind::CancelIo;
    record.board = impl_->boardOfHandle(handle);
    if (record.board < 0) {
        impl_->logNow(std::move(record), kErrorInvalidHandle);
        return false;
    }
    impl_->requests->abort([&](const SimOperation& o) { return o.handle == handle; });
    impl_->logNow(std::move(record), port::kErrorSuccess);
    return true;
}

// Takes one of two ways. In immediate mode, or when a fault rule matches, the data goes through
// answer(); otherwise the write is queued and completes as the image FIFO takes it.
port::IoResult SimBoardDriver::writeImageData(port::DeviceHandle handle, const void* data, std::uint32_t bytes)
{
    Impl::Step step(*impl_);
    RequestRecord record;
    record.kind = RequestKind::ImageWrite;
    record.board = impl_->boardOfHandle(handle);
    record.byteCount = bytes;
    if (record.board < 0)
        return port::IoResult{impl_->logNow(std::move(record), kErrorInvalidHandle), 0, nullptr};
    SimBoard& b = *impl_->boards[static_cast<std::size_t>(record.board)];
    if (!b.enabled())
        return port::IoResult{impl_->logNow(std::move(record), kErrorDeviceNotConnected), 0, nullptr};
    if (bytes > 0 && !data)
        return port::IoResult{impl_->logNow(std::move(record), port::kErrorInvalidUserBuffer), 0, nullptr};
    const auto fault = impl_->faults.match(record.board, RequestKind::ImageWrite, 0, 0);
    const std::uint64_t sequence = impl_->logIssue(std::move(record));
    // Looked up again because the record, and the board number in it, has been moved into the log.
    const int boardIndex = impl_->boardOfHandle(handle);
    if (!fault && b.images().mode() != ImageWriteMode::Immediate) {
        // The board takes the data when its DMA and FIFO let it; the write waits until then.
        auto operation = impl_->requests->add(sequence, boardIndex, handle);
        operation->imageWrite = true;
        b.images().enqueue(operation, data, bytes);
        return port::IoResult{port::kErrorIoPending, 0, impl_->requests->pendingRequest(operation)};
    }
    // Holds the caller's data pointer and not a copy, so under a Delay rule the buffer must stay
    // valid until the write completes.
    auto work = [&b, data, bytes] {
        std::string error;
        if (!b.images().receive(data, bytes, error)) {
            std::fprintf(stderr, "simulated board %s: %s\n", b.description().name.c_str(), error.c_str());
            return SimOutcome{kErrorWriteFault, 0, {}};
        }
        return SimOutcome{port::kErrorSuccess, bytes, {}};
    };
    return impl_->answer(sequence, boardIndex, handle, true, fault, std::move(work), true);
}

// Even the const queries from here on make a Step, so asking a question also advances the
// simulation to the present time.
int SimBoardDriver::boardCount() const
{
    Impl::Step step(*impl_);
    return static_cast<int>(impl_->boards.size());
}

std::vector<RequestRecord> SimBoardDriver::requestLog() const
{
    Impl::Step step(*impl_);
    return impl_->log.snapshot();
}

void SimBoardDriver::clearRequestLog()
{
    Impl::Step step(*impl_);
    impl_->log.clear();
}

void SimBoardDriver::addFault(const FaultRule& rule)
{
    Impl::Step step(*impl_);
    impl_->faults.add(rule);
}

// Also removes the rules that came with the description. Requests already delayed or left pending
// by a rule are not changed.
void SimBoardDriver::clearFaults()
{
    Impl::Step step(*impl_);
    impl_->faults.clear();
}

// Goes through peek(), so looking at the head status does not use up one of its busy reads. An
// unknown board gives 0, as in the other queries.
std::uint32_t SimBoardDriver::reg(int board, std::uint32_t address) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->peek(address) : 0;
}

// Acts as the hardware and not as the host, so it skips the side effects of write(). Setting the
// interrupt status can fire a source, so a waiting notification is completed at once.
void SimBoardDriver::setReg(int board, std::uint32_t address, std::uint32_t value)
{
    Impl::Step step(*impl_);
    if (SimBoard* b = impl_->board(board)) {
        b->force(address, value);
        impl_->completeReadyNotify(board);
    }
}

// Shows what the head memory holds. For words a Brantor head measures live, this can differ from
// what a host read answers.
std::uint32_t SimBoardDriver::headWord(int board, std::uint32_t space, std::uint32_t wordAddress) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->head().read(space, wordAddress) : 0;
}

// Does not mark the head busy, unlike a head write by the host.
void SimBoardDriver::setHeadWord(int board, std::uint32_t space, std::uint32_t wordAddress, std::uint32_t value)
{
    Impl::Step step(*impl_);
    if (SimBoard* b = impl_->board(board))
        b->head().write(space, wordAddress, value);
}

void SimBoardDriver::setSourceLevel(int board, int bit, bool level)
{
    Impl::Step step(*impl_);
    SimBoard* b = impl_->board(board);
    // A bit outside 0 to 31 would make the shift below undefined, so the call is ignored.
    if (!b || bit < 0 || bit > 31)
        return;
    // Bit 4, for example, gives the mask 0x10; the levels of the other sources are kept.
    const std::uint32_t mask = 1u << bit;
    const std::uint32_t levels = b->interrupts().levels();
    b->interrupts().setLevels(level ? (levels | mask) : (levels & ~mask));
    impl_->completeReadyNotify(board);
}

// The board's dots go on to the boards that follow it within the same step. If the encoder is not
// its dot source, it makes 0 dots and nothing is passed down.
void SimBoardDriver::advanceEncoder(int board, std::int64_t counts)
{
    Impl::Step step(*impl_);
    if (SimBoard* b = impl_->board(board))
        impl_->passDownstream(board, b->advanceEncoder(counts));
}

std::uint64_t SimBoardDriver::firedDots(int board) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->firedDots() : 0;
}

// The heater number is checked here, before it reaches the signal processor; an unknown heater or
// board gives 0.0.
double SimBoardDriver::heaterTemperature(int board, int heater) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b && heater >= 0 && heater < SimSignalProcessor::kHeaters ? b->heaterTemperature(heater) : 0.0;
}

// The fault shows in bit 10 of the wave control register and lasts until it is cleared here; a
// device restart does not clear it.
void SimBoardDriver::setWaveAmpFault(int board, bool fault)
{
    Impl::Step step(*impl_);
    if (SimBoard* b = impl_->board(board))
        b->setWaveAmpFault(fault);
}

std::uint64_t SimBoardDriver::imageBytesReceived(int board) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->imageBytesReceived() : 0;
}

std::uint64_t SimBoardDriver::imagePassesReceived(int board) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->imagePassesReceived() : 0;
}

std::array<std::uint64_t, 4> SimBoardDriver::groupDrops(int board) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->images().drops().counts() : SimDropCounter::Counts{};
}

bool SimBoardDriver::isOpen(int board) const
{
    Impl::Step step(*impl_);
    return impl_->hasHandle(board);
}

int SimBoardDriver::pendingRequests(int board) const
{
    Impl::Step step(*impl_);
    return impl_->requests->pendingCount(board);
}

// Gives the stored word without the live bits that reg() mixes in, so it shows what was last put
// there. A restart empties it.
std::uint32_t SimBoardDriver::writtenReg(int board, std::uint32_t address) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->written(address) : 0;
}

// Covers the levels set from outside as well as the board's own page-active and under-run sources.
std::uint32_t SimBoardDriver::sourceLevels(int board) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return b ? b->interrupts().levels() : 0;
}

std::uint32_t SimBoardDriver::irqMask(int board, bool rising) const
{
    Impl::Step step(*impl_);
    const SimBoard* b = impl_->board(board);
    return !b ? 0 : rising ? b->interrupts().rising() : b->interrupts().falling();
}

// The function runs with the lock held, so it must not call back into the driver. For an unknown
// board it is not called.
void SimBoardDriver::withPeriphery(int board, const std::function<void(SimPeriphery&)>& use)
{
    Impl::Step step(*impl_);
    if (SimBoard* b = impl_->board(board))
        use(b->periphery());
}

// Stops at the first board that fails, with its message in error. Boards before it are saved, and
// those after it have not been tried.
bool SimBoardDriver::saveHeadImages(std::string& error)
{
    Impl::Step step(*impl_);
    for (auto& b : impl_->boards)
        if (!impl_->saveImage(*b, error))
            return false;
    return true;
}

} // namespace tolm::sim
