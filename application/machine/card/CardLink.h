#pragma once
// The state of one card operation: how the reader chip is reached, the port, the last challenge and the block
// numbering of the card's transmission protocol. Created at the start of an operation, gone at its end.

#include "machine/card/CardPort.h"

#include <atomic>
#include <cstdint>

struct CardLink {
    // 1: chip registers through the reader board's bridge frames; 0: the line is wired to one chip's own UART.
    int bridgeMode = 1;
    CardPort* port = nullptr;
    std::uint8_t challenge[16] = {};
    std::uint8_t challengeLength = 0;
    std::uint8_t pcb = 0x0A; // protocol control byte of the last block sent
    std::uint8_t cid = 1;    // card identifier in the activation and every block
    // Set by the first register access that got no confirmed answer (or when the owner stops): the chip's state
    // is unknown from then on, so every later access fails at once without touching the line. A silent or
    // garbled board thus costs one port time-out per operation, and no half-built command is ever started.
    bool broken = false;
    // The owner's stop request, or null.
    const std::atomic<bool>* cancel = nullptr;
};
