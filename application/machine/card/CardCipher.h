#pragma once
// The cryptogram of the card's external authentication: two-key triple DES (encrypt with K1, decrypt with K2,
// encrypt with K1) in ECB mode over the data padded with zero bytes to the next whole block. A length that is
// already a whole number of blocks gains one zero block.

#include <cstdint>

// key: 8 or 16 bytes (K1, then K2; an 8-byte key has a zero K2). *outLength: room in `out` on entry, the
// cryptogram's length on success (0 when the room was too small).
bool CPU3DESencrypt(const std::uint8_t* data, int length, std::uint8_t* out, int* outLength, const std::uint8_t* key,
                    int keyLength);
