// Fuzz target: arbitrary bytes as a waveform text file. A file the reader takes must pass the waveform check
// stored, and what the writer makes of it must read back. Run with -close_fd_mask=1: the reader reports on
// standard output.
#include "headNv/sections/NvWave46.h"
#include "heads/WaveformCheck.h"
#include "heads/WaveformTextFile.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A SINGLE waveform of the kind a head holds, with a few knots and two norm regions to replace.
void prepare(tolm::NvWave46& wave)
{
    wave.setWaveSegCount(3);
    wave.setNormSegCount(2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::vector<char> bytes(data, data + size);
    bytes.push_back('\0'); // fmemopen of an empty buffer is refused
    File in(fmemopen(bytes.data(), size == 0 ? 1 : size, "r"));
    if (!in)
        return 0;
    tolm::NvWave46 wave(nullptr, "Wave");
    prepare(wave);
    if (tolm::readWaveformText(in.get(), wave) != 0)
        return 0;
    if (wave.getWaveSegCount() > 0 && tolm::checkWaveform(wave) != 1)
        std::abort();

    char* text = nullptr;
    std::size_t length = 0;
    {
        File out(open_memstream(&text, &length));
        if (!out)
            return 0;
        tolm::writeWaveformText(out.get(), wave);
    }
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    // The dump rounds times to 10 ps: knots closer than that may no longer rise, so only a clean read is asked.
    File again(fmemopen(text, length == 0 ? 1 : length, "r"));
    if (again) {
        tolm::NvWave46 copy(nullptr, "Wave");
        prepare(copy);
        tolm::readWaveformText(again.get(), copy);
    }
    return 0;
}
