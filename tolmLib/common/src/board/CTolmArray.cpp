/*
 * Holds the single board registry and works out where each board sits in the daisy chain. Boards
 * are stored by driver index, and mapTolmMasterSlaveOrder fills chainOrder, which turns a chain
 * number back into that index for boardByNumber and lookupBoard. Boards must be added before the
 * mapping runs, and until it has run the lookups return null.
 */
#include "board/CTolmArray.h"

#include <cstdio>

namespace tolm {

namespace {
constexpr const char* kChainCaller = "CTolmArray::mapTolmMasterSlaveOrder";
constexpr std::uint32_t kChainDriveAndListen = 0xC00000; // bits 22 and 23
constexpr std::uint32_t kChainListen = 0x400000;         // bit 22
constexpr std::uint32_t kChainInputDriven = 1u << 24;

std::unique_ptr<CTolmArray>& instanceSlot()
{
    static std::unique_ptr<CTolmArray> instance;
    return instance;
}

// True when nothing upstream drives the board's chain input: it heads a chain.
bool chainInputIdle(CTolm& board)
{
    std::uint32_t value = 0;
    if (board.readRegs(reg::kDotClockControl, &value, 1, kChainCaller) != tolmSuccess)
        return false;
    return (value & kChainInputDriven) == 0;
}

void writeChainControl(CTolm& board, std::uint32_t value)
{
    board.writeRegs(reg::kDotClockControl, &value, 1, kChainCaller);
}
} // namespace

CTolmArray& CTolmArray::getInstance()
{
    auto& slot = instanceSlot();
    if (!slot)
        slot.reset(new CTolmArray());
    return *slot;
}

void CTolmArray::destroyInstance()
{
    // Frees the boards along with the registry, so references and CTolm pointers handed out
    // earlier must no longer be used.
    instanceSlot().reset();
}

CTolm* CTolmArray::boardByNumber(int tolmNum) const
{
    if (tolmNum < 1 || tolmNum > static_cast<int>(kMaxBoards))
        return nullptr;
    int index = chainOrder[static_cast<std::size_t>(tolmNum - 1)];
    if (index < 0 || index >= boardCount)
        return nullptr;
    return boards[static_cast<std::size_t>(index)].get();
}

void CTolmArray::addBoard(std::unique_ptr<CTolm> board)
{
    boards[static_cast<std::size_t>(boardCount)] = std::move(board);
    ++boardCount;
}

CTolm* lookupBoard(int tolmNum)
{
    return CTolmArray::getInstance().boardByNumber(tolmNum);
}

int CTolmArray::mapTolmMasterSlaveOrder(bool masterPcFlag)
{
    const int count = boardCount;
    // Every board must be driving before the first input is read: a board with an upstream
    // neighbour then sees a driven input, and only chain heads look idle.
    for (int i = 0; i < count; ++i)
        writeChainControl(*boards[i], kChainDriveAndListen);

    bool placed[kMaxBoards] = {};
    int masters = 0;
    for (int i = 0; i < count; ++i) {
        CTolm& board = *boards[i];
        board.masterPc = masterPcFlag;
        if (!chainInputIdle(board))
            continue;
        ++masters;
        if (masters == 1) {
            std::printf("Found a master TOLM in the chain (driver index %d) Chain number: %d\n", i, 1);
            masterIndex = i;
            board.chainMaster = 1;
        } else {
            std::printf("Error: Multiple daisy chains found: %d\n", masters);
        }
        placed[i] = true;
    }
    // A copy of the heads alone, because placed also gains slaves during the walk, and a slave
    // taken for a head would be numbered twice.
    bool chainHead[kMaxBoards] = {};
    for (int i = 0; i < count; ++i)
        chainHead[i] = placed[i];

    int numbered = 0;
    for (int h = 0; h < count; ++h) {
        if (!chainHead[h])
            continue;
        CTolm& head = *boards[h];
        // Once a numbered board only listens, the next one downstream sees an idle input and can
        // be recognised. With boards wired 2, 0, 1 the walk gives chainOrder {2, 0, 1}, so tolmNum
        // 1 is driver index 2.
        writeChainControl(head, kChainListen);
        if (masters > 1) {
            masterIndex = -1;
            head.chainMaster = 0;
        }
        chainOrder[static_cast<std::size_t>(numbered)] = h;
        ++numbered;
        head.tolmNum.store(numbered);
        for (int step = 0; step < count; ++step) {
            // Restarts at index 0 after each find, since the next board in the chain may have a
            // lower driver index.
            for (int j = 0; j < count; ++j) {
                if (placed[j] || !chainInputIdle(*boards[j]))
                    continue;
                std::printf("Found a slave TOLM in the chain (driver index %d) Chain number: %d\n", j, numbered + 1);
                placed[j] = true;
                chainOrder[static_cast<std::size_t>(numbered)] = j;
                boards[j]->tolmNum.store(numbered + 1);
                writeChainControl(*boards[j], kChainListen);
                ++numbered;
                break;
            }
        }
    }

    if (masterIndex == -1) {
        std::printf("Error: no master TOLM was found in the daisy chain\n");
        return -1;
    }
    // A board whose reads keep failing counts as driven, stays unplaced and shows up here as a
    // shortfall.
    if (numbered != count) {
        std::printf("Error: There are %d TOLMs, but only %d%s located in the daisy chain\n", count, numbered,
                    numbered == 1 ? " was" : " were");
        return -1;
    }
    return 0;
}

} // namespace tolm
