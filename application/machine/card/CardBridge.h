#pragma once
// The reader board's bridge: it routes the serial line to the reader chip of the channel selected last and carries
// single chip register reads and writes as three-byte frames. Every access waits for the board before it reads the
// answer, so register traffic is slow (about 20 ms an access) and answers that do not match are read again.

#include "machine/card/CardLink.h"

#include <cstdint>

// Routes the line to channel n. 0, or -1 when the board did not confirm it.
int selectChannel(CardPort* port, int n);

// A chip register's value; 0xF7 when no matching answer came (the link is then broken: see CardLink).
std::uint8_t readChipReg(CardLink& link, std::uint8_t reg);
// 0, or -9 when the board did not confirm the write (the link is then broken).
int writeChipReg(CardLink& link, std::uint8_t reg, std::uint8_t value);

// Read-modify-write helpers of the chip driver: one read, then one write.
void setChipBits(CardLink& link, std::uint8_t reg, std::uint8_t mask);
void clearChipBits(CardLink& link, std::uint8_t reg, std::uint8_t mask);
