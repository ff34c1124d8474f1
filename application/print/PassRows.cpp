#include "print/PassRows.h"

#include <cstring>

namespace {

// The bits of each byte of a 64-bit word in reverse order (first pixel from bit 7 to bit 0).
inline std::uint64_t reverseBitsInBytes(std::uint64_t v)
{
    v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
    v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
    return v;
}

inline std::uint8_t reverseBits(std::uint8_t b)
{
    return static_cast<std::uint8_t>(reverseBitsInBytes(b));
}

} // namespace

void convertRow(const std::uint8_t* layerRow, std::uint8_t* lineRow, std::size_t bytesPerLine, bool forward)
{
    std::size_t i = 0;
    if (forward) {
        for (; i + 8 <= bytesPerLine; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, layerRow + i, 8);
            word = reverseBitsInBytes(word);
            std::memcpy(lineRow + i, &word, 8);
        }
        for (; i < bytesPerLine; ++i)
            lineRow[i] = reverseBits(layerRow[i]);
        return;
    }
    // Mirrored: line byte j is layer byte (n - 1 - j) with its bits as they are.
    for (; i + 8 <= bytesPerLine; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, layerRow + bytesPerLine - i - 8, 8);
        word = __builtin_bswap64(word);
        std::memcpy(lineRow + i, &word, 8);
    }
    for (; i < bytesPerLine; ++i)
        lineRow[i] = layerRow[bytesPerLine - 1 - i];
}

void cutPassRows(const std::uint8_t* layer, int layerRows, std::uint8_t* line, int lineRows,
                 std::size_t bytesPerLine, const PassCut& cut)
{
    if (cut.passCount < 1 || layerRows < 1)
        return;
    const int rowsInPass = layerRows / cut.passCount;
    for (int k = 0; k < rowsInPass; ++k) {
        const long long lineRow = static_cast<long long>(cut.startRow) + k;
        const long long layerRow = static_cast<long long>(cut.sourceRow) + static_cast<long long>(k) * cut.passCount;
        if (lineRow >= lineRows || layerRow >= layerRows)
            break;
        if (lineRow < 0 || layerRow < 0)
            continue;
        convertRow(layer + static_cast<std::size_t>(layerRow) * bytesPerLine,
                   line + static_cast<std::size_t>(lineRow) * bytesPerLine, bytesPerLine, cut.forward);
    }
}
