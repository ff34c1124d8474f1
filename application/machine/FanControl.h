#pragma once
// The head fans and the top fan: direct settings and the curves that follow the temperatures the
// nodes report.

#include <QString>

#include <cstdint>

bool setFanStatus(std::uint8_t f1, std::uint8_t f2, std::uint8_t f3, std::uint8_t f4);
// An argument 0 keeps that byte as it was last sent.
bool setTopFan(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t e);

// The curve value of one fan ("Nozzle1Fan", ..., "TopFan") for a temperature.
std::uint8_t fanRpmByTemp(const QString& fan, std::uint8_t temperature);
// Sets the three nozzle fans and the top fan from the temperatures of nodes 6 and 5.
void adjustFans();
