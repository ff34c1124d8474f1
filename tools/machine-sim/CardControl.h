#pragma once
// The control channel's "card ..." commands: cards in and out of the channels, their keys and files, and the
// failure switches of the reader board and its cards.

#include "CardReaderBoard.h"

#include <optional>
#include <string>
#include <vector>

namespace machinesim {

// `words` starts with "card". The answer line ("ok ...", "error ...").
std::string executeCardCommand(CardReaderBoard* board, const std::vector<std::string>& words);

// 32 hexadecimal digits (K1, then K2); nothing for anything else.
std::optional<ContactlessCard::Key> parseCardKey(const std::string& text);
// The key in the first line of a file.
ContactlessCard::Key readCardKeyFile(const std::string& path);

} // namespace machinesim
