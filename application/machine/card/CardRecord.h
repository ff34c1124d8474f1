#pragma once
// One material card as the machine keeps it: the card's base information and its remaining weight, in the byte
// layout that the bottle table, the material page and the remote protocol share.

#include <cstddef>
#include <cstdint>

struct CardRecord {
    char typeCode[9]; // 8 ASCII characters and a terminating 0
    std::uint8_t unused[3];
    std::int32_t nominalWeight; // grams: the bottle's full weight
    char serial[16];            // 15 ASCII characters and a terminating 0
    std::int32_t date;          // as stored on the card
    std::uint32_t rest_weight;  // grams left in the bottle
};

static_assert(sizeof(CardRecord) == 40, "a card record is 40 bytes");
static_assert(offsetof(CardRecord, nominalWeight) == 12 && offsetof(CardRecord, serial) == 16 &&
                  offsetof(CardRecord, date) == 32 && offsetof(CardRecord, rest_weight) == 36,
              "card record fields sit where the readers of the table expect them");
