// Whole images made of the real section codecs: every section in its place in both formats, read back to the
// same image, the heater lookup of a decoded model, a refused section failing the encode, and the text report.
#include "SectionModels.h"
#include "TestSupport.h"
#include "headNv/sections/NvAnnex.h"
#include "headNv/sections/NvInkInfo46.h"
#include "headNv/sections/NvPrinterVars.h"
#include "headNv/sections/NvTBDStructs.h"
#include "headNv/sections/NvThermal46.h"

#include <gmock/gmock.h>

#include <vector>

namespace tolm::test {
namespace {

using testing::HasSubstr;

class SectionModelTest : public NvFlagsTest {
protected:
    static std::vector<std::uint8_t> imageOf(int format)
    {
        HeadNvram46 model(realSectionsCatalog());
        std::vector<std::uint8_t> image;
        stdoutOf([&] {
            fillSectionModel(model, format);
            image = encodeImage(model);
        });
        return image;
    }
};

TEST_F(SectionModelTest, ImagesRoundTripInBothFormats)
{
    for (const int format : {46, 45}) {
        SCOPED_TRACE(format);
        const auto image = imageOf(format);
        ASSERT_FALSE(image.empty());
        // Decode gets a copy, so the comparison at the end uses the bytes the encoder wrote even
        // if decoding changes its input.
        auto copy = image;
        HeadNvram46 model(realSectionsCatalog());
        int status = 0;
        const std::string printed = stdoutOf([&] { status = model.Decode(copy); });
        ASSERT_EQ(status, kNvDecoded) << printed;

        const auto& ink = *model.sectionAs<NvInkInfo46>(NvSectionSlot::Ink);
        EXPECT_EQ(ink.inkType.value, NvInk_t::SELBRIN);
        ASSERT_NE(ink.ilsT2(), nullptr);
        EXPECT_EQ(ink.ilsT2()->senseType(), format == 46 ? 2 : 0);
        // Entry i is filled with 3 * i + 1, so entry 1 holds 4.
        EXPECT_EQ(ink.rowColorNdx.at(1), 4);
        auto& thermal = *model.sectionAs<NvThermal46>(NvSectionSlot::Thermal);
        ASSERT_EQ(thermal.channelCount(), 3u);
        // Setpoint k of channel i is filled with 1000 * (k + 1) + i, here 1000 * 3 + 2; the
        // channel number in the last digit exposes mixed-up channels.
        EXPECT_EQ(thermal.control(2)->setpoints.at(2), 3002);
        // Only channel 1 of a format-46 model is filled as a curve; in format 45 each channel has
        // a thermistor table and curve() gives null.
        EXPECT_EQ(thermal.control(1)->curve() != nullptr, format == 46);
        EXPECT_EQ(thermal.control(0)->thermistor()->tblTemps.at(2), 3200);
        const auto& vars = *model.sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);
        EXPECT_EQ(vars.reservedByte(NvPrinterVars::WaveformBias), 13);
        // The fill disables jet 17 in both formats, but only a format-46 image is expected to
        // bring that back.
        EXPECT_EQ(vars.jetDisabled(17), format == 46);
        EXPECT_EQ(model.sectionAs<NvAnnex>(NvSectionSlot::Annex)->skip.at(2), 0x7F);
        const auto& record = model.sectionAs<NvTBDStructs>(NvSectionSlot::Reserved)->headRamRecord();
        EXPECT_EQ(record.patternRam[1], format == 46 ? 0x1234 : 0) << "no reserved structures in format 45";

        std::vector<std::uint8_t> again;
        stdoutOf([&] { again = encodeImage(model); });
        // Covers the stored fields not checked by name above: a value lost or altered by decoding
        // changes the second image.
        EXPECT_EQ(again, image);
    }
}

TEST_F(SectionModelTest, DecodedModelFindsTheChannelOfAHeater)
{
    auto image = imageOf(46);
    HeadNvram46 model(realSectionsCatalog());
    // Taken before the decode and used after it, so the section object has to stay in place while
    // Decode refills it.
    auto& thermal = *model.sectionAs<NvThermal46>(NvSectionSlot::Thermal);
    EXPECT_EQ(thermal.getControlForHeater(1), nullptr); // before the first decode
    stdoutOf([&] { model.Decode(image); });
    // Channel types {1, 2, 0}: the left jet stack is channel 1, the reservoir channel 3.
    EXPECT_EQ(thermal.getControlForHeater(1), thermal.control(0));
    EXPECT_EQ(thermal.getControlForHeater(0), thermal.control(2));
    // The channel at index 2 was filled with stableHigh 1600 + 2, which shows that the lookup
    // leads to decoded values.
    EXPECT_EQ(thermal.getControlForHeater(0)->stableHigh.value, 1602);
}

TEST_F(SectionModelTest, ASectionThatCannotBeWrittenFailsTheEncode)
{
    HeadNvram46 model(realSectionsCatalog());
    std::vector<std::uint8_t> buffer(kNvMaxPages * kNvPageBytes);
    int status = 0;
    const std::string printed = stdoutOf([&] {
        fillSectionModel(model, 45);
        // The format-45 fill gives the section channel type 1 and each control type 1; changing
        // one control to 0 makes the two disagree.
        model.sectionAs<NvThermal46>(NvSectionSlot::Thermal)->control(0)->setControlType(0);
        status = model.encode(buffer);
    });
    EXPECT_EQ(status, kNvSectionError);
    EXPECT_THAT(printed, HasSubstr("does not match the format-45 channel type 1"));
}

TEST_F(SectionModelTest, ReportHasEverySection)
{
    auto image = imageOf(46);
    HeadNvram46 model(realSectionsCatalog());
    stdoutOf([&] { model.Decode(image); });
    const std::string all = stdoutOf([&] { model.printAll(); });
    // Each piece is searched for on its own, so the order of the sections in the report is not
    // checked.
    for (const char* part :
         {"Ink type = SELBRIN\n", "Printer Vars :\n", "Thermal setpoints for purge ready:\n",
          "Power control parameters complete\n", "\nAnnex Data:\nVersion number: 0\nSkip Count = 3\n\n",
          " tbdStructs {\n }  (end tbdStructs)\n"})
        EXPECT_THAT(all, HasSubstr(part));
    const std::string reserved = stdoutOf([&] { model.printReserved(); });
    for (const char* label : {"inkReserved: ", "InkLevelSense(2) Reserved: ", "thermReserved: ",
                              "thermControlReserved: ", "pwrReserved1: ", "pwrReserved2: ", "varReserved: "})
        EXPECT_THAT(reserved, HasSubstr(label));
}

} // namespace
} // namespace tolm::test
