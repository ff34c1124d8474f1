#include "WaveTestSupport.h"

namespace tolm::test {

void fillWaveModel(HeadNvram46& model, int format, const std::vector<gen::WaveRecipe>& recipes, std::uint16_t jets,
                   const char* version)
{
    NvHdrInfo46& h = model.header();
    h.format.value = static_cast<std::uint8_t>(format);
    h.serialNumLen.value = 12;
    for (std::size_t i = 0; i < 12; ++i)
        h.serialNum.set(i, static_cast<std::uint8_t>("W00000000042"[i]));
    h.waveCnt.value = static_cast<std::uint8_t>(recipes.size());
    h.jetCount.value = jets;
    for (std::size_t i = 0; i < 5; ++i)
        h.headVersion.set(i, static_cast<std::uint8_t>(version[i]));
    h.rowCount.value = 2;
    h.jetYoffsets.resize(2);
    h.jetXoffsets.resize(2);
    h.inkChnlCount.value = 4;
    h.thCtrlChnlCount.value = 3;
    h.controlChnlTypes.resize(3);
    for (std::uint8_t i = 0; i < 3; ++i)
        h.controlChnlTypes.set(i, static_cast<std::uint8_t>(2 - i));
    for (std::size_t s = 0; s < kNvSectionSlots; ++s)
        if (auto* blob = model.sectionAs<FakeBlobSection>(static_cast<NvSectionSlot>(s))) {
            blob->blob.resize(3);
            blob->blob.set(1, static_cast<std::uint8_t>(s));
        }
    h.countVarsDecoded = true;
    model.allocateCountArrays();
    for (std::size_t i = 0; i < recipes.size(); ++i)
        gen::fillWaveform(*waves(model).wave(i), recipes[i], format);
}

} // namespace tolm::test
