// Fuzz target for the temperature profile file and the remote profile records. The input is taken as a file
// image; its bytes after the first 808 are a profile record. A file is either refused whole (tables untouched) or
// read whole, and then written back byte for byte; records of any profile number stay inside the tables, a stored
// record reads back with the same head row and data bytes, and the forced channel bytes survive it.
#include "service/TempTables.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TempTables tables;
    const std::size_t fileSize = size < TempTables::kFileBytes ? size : TempTables::kFileBytes;
    const bool read = tables.parseFile(data, fileSize);
    if (read) {
        if (tables.fileBytes() != std::vector<std::uint8_t>(data, data + fileSize))
            __builtin_trap();
    } else if (tables.fileBytes() != TempTables().fileBytes()) {
        __builtin_trap();
    }
    tables.forceChannelBytes();

    TempProfileBuffer record;
    const std::size_t rest = size - fileSize;
    std::memcpy(record.bytes.data(), data + fileSize,
                rest < TempProfileBuffer::kSize ? rest : TempProfileBuffer::kSize);
    const TempTables before = tables;
    const bool stored = storeProfileBuffer(tables, record);
    if (stored != writableProfile(record.profile()))
        __builtin_trap();
    if (!stored && tables.fileBytes() != before.fileBytes())
        __builtin_trap();

    TempProfileBuffer back;
    back.bytes[0] = record.profile();
    const bool filled = fillProfileBuffer(tables, back);
    if (filled != readableProfile(record.profile()))
        __builtin_trap();
    if (stored) {
        if (std::memcmp(&back.bytes[1], &record.bytes[1], TempTables::kHeadValues) != 0)
            __builtin_trap();
        for (int c = 0; c < TempTables::kUsedChannels; ++c) {
            const std::size_t at = 20 + 10 * static_cast<std::size_t>(c);
            if (std::memcmp(&back.bytes[at + 2], &record.bytes[at + 2], 7) != 0)
                __builtin_trap();
            if (back.bytes[at] != kHeaterChannels[static_cast<std::size_t>(c)].node ||
                back.bytes[at + 1] != kHeaterChannels[static_cast<std::size_t>(c)].setCommand)
                __builtin_trap();
        }
    }
    return 0;
}
