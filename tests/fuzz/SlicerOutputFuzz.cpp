// Fuzz target for the slicer's output lines: the input is the output. Read one byte per chunk, every chunk holds at
// most one whole line, so the result must equal reading it one whole line per chunk; a held line never holds a line
// end and never grows past the line limit. Run with long inputs (tests/fuzz/slicerOutput.options): a reader whose
// cost grows faster than its input shows as a time-out there. libFuzzer lengthens its inputs only a little at a
// time from the longest seed (a few kilobytes in a short run), so the length comes from the seeds: a 2 MB output
// drawn in place without a line end takes a linear reader a fraction of a second, a reader that searches all it
// has held for a line end (even with memchr) longer than the time-out.
#include "print/SlicerOutput.h"

#include <cstring>
#include <string>

namespace {
bool same(const SlicerCounters& a, const SlicerCounters& b)
{
    const float pa = a.progress.load(), pb = b.progress.load();
    return (pa == pb || (pa != pa && pb != pb)) && a.done.load() == b.done.load() && a.total.load() == b.total.load();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    SlicerCounters byBytes, byLines, whole;
    SlicerOutputReader bytes(byBytes), lines(byLines), all(whole);
    for (std::size_t i = 0; i < size; ++i) {
        bytes.read(text + i, 1);
        if (bytes.held().find('\n') != std::string::npos || bytes.held().size() > SlicerOutputReader::kMaxLineBytes)
            __builtin_trap();
    }
    std::size_t start = 0;
    while (start < size) {
        const char* end = static_cast<const char*>(std::memchr(text + start, '\n', size - start));
        const std::size_t length = end ? std::size_t(end - (text + start)) + 1 : size - start;
        lines.read(text + start, length);
        start += length;
    }
    all.read(text, size);
    bytes.finish();
    lines.finish();
    all.finish();
    if (!same(byBytes, byLines) || !bytes.held().empty())
        __builtin_trap();
    return 0;
}
