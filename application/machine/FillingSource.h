#pragma once
// The bottle a valve-island filling draws from, fixed as its wax starts to flow: the filling is booked to this card
// when it ends, whatever the operator chose or the door let in meanwhile.

#include <QByteArray>

#include <cstdint>

struct FillingSource {
    std::uint8_t entry = 0;   // the card table's entry of the bottle (2 to 5)
    QByteArray serial;        // the card the bottle held (empty: a card without one)
    std::uint32_t amount = 0; // what its record held then
    bool known = false;       // its amount was known: only then is the filling booked
};
