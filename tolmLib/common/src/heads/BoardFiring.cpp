/*
 * Ends a hold on wave firing with a single register write.
 */
#include "heads/BoardFiring.h"

#include "board/CTolm.h"

namespace tolm {

void restoreWaveFire(CTolm& board)
{
    board.writeReg(0x90000, board.waveGenControl, "CTolm::restoreWaveFire");
}

} // namespace tolm
