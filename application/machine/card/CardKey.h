#pragma once
// The card issuer's external-authentication key: 16 bytes (K1, then K2) written as 32 hexadecimal digits in the
// file "CardKey" of the working folder. The key is a secret of the issuer: the file is used only when no one but
// its owner can read it, the key is never printed or logged, and the caller wipes it after one authentication.

#include <cstdint>
#include <string>

constexpr int kCardKeyLength = 16;

// The file's name in the working folder.
const char* cardKeyFileName();

// true with the key in `key`; false with the reason (naming the file, never its content) in *problem.
bool loadCardKey(std::uint8_t (&key)[kCardKeyLength], std::string* problem);

// Overwrites the key where it lies.
void wipeCardKey(std::uint8_t (&key)[kCardKeyLength]);
