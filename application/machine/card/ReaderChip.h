#pragma once
// The reader chip of one antenna channel, driven register by register through the bridge: set-up, command
// execution with interrupt polling, CRC from the chip's coprocessor, and the card-level steps of detection,
// anticollision, selection, halt and activation.

#include "machine/card/CardLink.h"

#include <cstdint>

namespace chipreg {
constexpr std::uint8_t CommandReg = 0x01, ComIEnReg = 0x02, ComIrqReg = 0x04, DivIrqReg = 0x05, ErrorReg = 0x06,
                       Status2Reg = 0x08, FIFODataReg = 0x09, FIFOLevelReg = 0x0A, ControlReg = 0x0C,
                       BitFramingReg = 0x0D, CollReg = 0x0E, ModeReg = 0x11, TxModeReg = 0x12, RxModeReg = 0x13,
                       TxControlReg = 0x14, TxASKReg = 0x15, TxSelReg = 0x16, RxSelReg = 0x17, MfRxReg = 0x1D,
                       CRCResultRegH = 0x21, CRCResultRegL = 0x22, ModWidthReg = 0x24, RFCfgReg = 0x26, GsNReg = 0x27,
                       CWGsPReg = 0x28, ModGsPReg = 0x29, TModeReg = 0x2A, TPrescalerReg = 0x2B, TReloadRegH = 0x2C,
                       TReloadRegL = 0x2D;
}
namespace chipcmd {
constexpr std::uint8_t Idle = 0x00, CalcCRC = 0x03, Transceive = 0x0C, MFAuthent = 0x0E, SoftReset = 0x0F;
}

// Results of PcdCommand.
constexpr std::uint8_t kPcdOk = 0x00;
constexpr std::uint8_t kPcdNoAnswer = 0xFF;
constexpr std::uint8_t kPcdError = 0xFE;
// Bytes PcdCommand stores at most.
constexpr int kPcdMaxAnswer = 18;

void PcdReset(CardLink& link);
void PcdAntennaSetup(CardLink& link);
// 0, or -2 when a write of the configuration list failed.
int TagConfig(CardLink& link, int value);

// Runs a chip command; for Transceive the answer goes to `out` (kPcdMaxAnswer bytes) and its length in bits to
// *outBits. kPcdOk, kPcdNoAnswer (the chip's timer ran out) or kPcdError.
std::uint8_t PcdCommand(CardLink& link, std::uint8_t command, const std::uint8_t* data, int length, std::uint8_t* out,
                        unsigned* outBits);
// The CRC_A of `data` from the chip: low byte, then high byte.
void PcdCalculateCrc(CardLink& link, const std::uint8_t* data, int length, std::uint8_t crc[2]);

// 0; -7 bad arguments, -4 no answer to the request, -5 anticollision failed, -6 selection failed.
// atqa: 2 bytes; uid: 5 bytes (four UID bytes and their check byte).
int PcdFindCard(CardLink& link, std::uint8_t requestCode, std::uint8_t* atqa, std::uint8_t* uid);
// 0 when the card answered the selection with its SAK; -6 otherwise.
int PcdSelect(CardLink& link, const std::uint8_t* uid);
void PcdHalt(CardLink& link);
// Activation of the card's transmission protocol. The number of answer bytes stored (at most answerSize).
int PcdRats(CardLink& link, std::uint8_t* answer, int answerSize);

// Moves the block number on, as before every activation and every block.
void nextBlockNumber(CardLink& link);
