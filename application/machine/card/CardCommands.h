#pragma once
// The card's transmission protocol (one block per command, card identifier 1, alternating block numbers) and the
// file-system commands the material cards answer. A command succeeds when the card ends its answer with 90 00.

#include "machine/card/CardLink.h"

#include <cstdint>

struct CardResponse {
    static constexpr int kCapacity = 64; // one reader-chip FIFO
    std::uint8_t bytes[kCapacity] = {};
    int length = 0;
    // Ends with the status words 90 00.
    bool ok() const { return length >= 2 && bytes[length - 2] == 0x90 && bytes[length - 1] == 0x00; }
};

// Sends one block with the APDU; the answer's data and status words (empty for an answer of two bytes or less).
void CPUTransceive(CardLink& link, const std::uint8_t* apdu, int length, CardResponse& response);

bool CPUSelectByData(CardLink& link, const std::uint8_t* data, int length, CardResponse& response);
bool CPUSelectFile(CardLink& link, std::uint16_t fileId, CardResponse& response);
bool CPUReadBinary(CardLink& link, std::uint16_t offset, std::uint8_t count, CardResponse& response);
bool CPUUpdateBinary(CardLink& link, std::uint16_t offset, const std::uint8_t* data, int length,
                     CardResponse& response);
// Stores the card's challenge in the link. sw: room for the status words, or null.
bool CPUGetChallenge(CardLink& link, std::uint8_t count, std::uint8_t* sw);
// Proves the key to the card with the stored challenge; sw receives the card's status words.
bool CPUExternalAuth(CardLink& link, std::uint8_t keyNumber, const std::uint8_t* key, int keyLength, std::uint8_t* sw);
