#pragma once
// Which head family a board reports, and the head object for it.

#include <cstdint>
#include <memory>

namespace tolm {

class CHead;
class CTolm;

// 0 and 0x11223344 Brantor, 1 Quarlin, 2 Velden, anything else none (-1).
std::int32_t headTypeFromCode(std::uint32_t typeCode);
std::unique_ptr<CHead> createHead(std::int32_t headType, CTolm* board);

} // namespace tolm
