// One waveform section per image format, written out byte by byte from the stored layout, with the values it must
// decode to stated here. Neither the library nor the image generator wrote these bytes, so a fault that the
// encoder and decoder share cannot hide from them; encoding the decoded waveform must give the same bytes back.
#include "TestSupport.h"
#include "WaveTestSupport.h"

#include "headNv/sections/HeadNvram46.h"
#include "headNv/codec/NvByteStream.h"

#include <span>
#include <vector>

namespace tolm::test {
namespace {

template <typename T>
std::vector<T> valuesOf(const NvScalarArr<T>& array)
{
    return {array.values().begin(), array.values().end()};
}

// A model of 5 jets, 2 jet rows and 3 thermal control channels holding one waveform, for the section to decode into.
class StoredWaveTest : public NvFlagsTest {
protected:
    NvWave46& decoded(int format, const std::vector<std::uint8_t>& section)
    {
        gen::WaveRecipe placeholder;
        placeholder.type = gen::WaveType::Single;
        fillWaveModel(model, format, {placeholder}, 5);
        NvWave46& wave = *waves(model).wave(0);
        std::size_t consumed = 0;
        const std::string printed = stdoutOf([&] { consumed = wave.decode(&model, format, section); });
        EXPECT_EQ(consumed, section.size()) << printed;
        return wave;
    }

    std::vector<std::uint8_t> encoded(NvWave46& wave, int format)
    {
        std::vector<std::uint8_t> bytes(1024);
        NvStreamWriter out(bytes);
        std::size_t size = 0;
        stdoutOf([&] { size = wave.encode(format, out); });
        bytes.resize(size);
        return bytes;
    }

    HeadNvram46 model{realWaveCatalog()};
};

TEST_F(StoredWaveTest, Format45SingleWaveform)
{
    const std::vector<std::uint8_t> section = {
        0x00,                                           // type SINGLE
        0x02, 0x58, 0x01, 0x2C,                         // norm resolution 600 x 300
        0x03, 0,    0,    0,    0,    0,    0,    0,    // reserved
        0x06,                                           // jet norms 6 bits wide
        0x3F, 0x10, 0x80, 0x05,                         //   63, 0, 1, 32, 5, least significant bit first
        0x07, 0x80, 0x07, 0xD0, 0x08, 0x20,             // ready set points 120, 125, 130 C in 1/16 C
        0x00, 0x00, 0x4E, 0x20,                         // 20000 Hz
        0x41,                                           // Y-norm reserved byte
        0x01, 0x01, 0x02, 0x02,                         // row information
        0xFE, 0x01,                                     // row shifts -2, 1
        0x07,                                           // reserved
        0x04,                                           // jet shifts 4 bits wide
        0x78, 0x0F, 0x03,                               //   -8, 7, -1, 0, 3
        0x01, 0x02, 0x03, 0x04,                         // waveform id
        0x03,                                           // three segments
        0x03, 0xE8, 0x14, 0x80,                         //   1000 ns, 20.5 V
        0x09, 0xC4, 0x1E, 0x40,                         //   2500 ns, 30.25 V
        0x0F, 0xA0, 0x00, 0x00,                         //   4000 ns, 0 V
        0x00, 0x00, 0x00, 0x02,                         // drive: segment 1 on VSS
        0x00, 0x00, 0x00, 0x04,                         // connect: segment 2 on VSS
        0x00, 0x00, 0x00, 0x02,                         // scalable: segment 1
        0x01,                                           // reference knot
        0x00, 0x00, 0xFF,                               // norm regions 0, 0, none
        0x01,                                           // one norm region
        0xFF, 0xEC, 0x04, 0xE2,                         //   first delay -20 ns, every delay 1250 ps
        0x28, 0x80,                                     // largest voltage 40.5 V in 1/256 V
        0x3F,                                           // largest norm 63
        0x14, 0x01,                                     // drop mass 5121 (1/256)
        0x00,                                           // drift compensation TIMEatTEMP, in format 45 here
        0x3F, 0x00, 0x00, 0x00,                         //   time factor 0.5
        0x00, 0x00, 0x00, 0x64, 0x00, 0xC8,             //   interval starts 0, 100, 200
        0x3E, 0x80, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, //   slopes 0.25, 0.5,
        0x3F, 0x80, 0x00, 0x00,                         //   1.0
        0x02, 0x80,                                     //   largest change 2.5 V in 1/256 V
        0x6E, 0x00, 0x5A, 0x00,                         // drop mass limits 110 % and 90 % (1/256)
        0x19, 0x00, 0x32, 0x00, 0x4B, 0x00,             // size bins 25, 50, 75 % (the last is not stored)
    };
    NvWave46& w = decoded(45, section);
    EXPECT_EQ(w.waveType.value, 0);
    EXPECT_EQ(w.normResX.value, 600);
    EXPECT_EQ(w.normResY.value, 300);
    EXPECT_EQ(valuesOf(w.reserved1), (std::vector<std::uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w.waveTypeSize.value, 0);
    EXPECT_EQ(w.jetNormPrecision.value, 6);
    EXPECT_EQ(valuesOf<std::uint8_t>(w.jetNorm), (std::vector<std::uint8_t>{63, 0, 1, 32, 5}));
    EXPECT_EQ(valuesOf<std::uint8_t>(w.jetNorm2), (std::vector<std::uint8_t>{63, 0, 1, 32, 5}));
    EXPECT_EQ(valuesOf(w.readySP), (std::vector<std::uint16_t>{1920, 2000, 2080}));
    EXPECT_EQ(w.jetFreq.value, 20000u);
    EXPECT_EQ(w.yNormReserved1.value, 0x41);
    EXPECT_EQ(valuesOf(w.row_info), (std::vector<std::uint16_t>{0x0101, 0x0202}));
    EXPECT_EQ(valuesOf(w.row_delay), (std::vector<std::int8_t>{-2, 1}));
    EXPECT_EQ(w.reserved2.value, 7);
    EXPECT_EQ(w.yNormPrecision.value, 4);
    EXPECT_EQ(valuesOf(w.jet_delay), (std::vector<std::int8_t>{-8, 7, -1, 0, 3}));
    EXPECT_EQ(w.waveformID.value, 0x01020304u);
    ASSERT_EQ(w.getWaveSegCount(), 3u);
    const float times[] = {1000e-9f, 2500e-9f, 4000e-9f};
    const float volts[] = {20.5f, 30.25f, 0.0f};
    const NvSignal_t drives[] = {NvSignal_t::VPP, NvSignal_t::VSS, NvSignal_t::VPP};
    const NvSignal_t connects[] = {NvSignal_t::VPP, NvSignal_t::VPP, NvSignal_t::VSS};
    const NvScaleable_t scalable[] = {NvScaleable_t::NOSCALE, NvScaleable_t::SCALE, NvScaleable_t::NOSCALE};
    const std::uint8_t regions[] = {0, 0, 255};
    for (std::uint8_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(static_cast<int>(i));
        const NvWaveSegment46& s = *w.getWaveSeg(i);
        EXPECT_FLOAT_EQ(s.time.value, times[i]);
        EXPECT_EQ(s.volt.value, volts[i]);
        EXPECT_EQ(s.drive.value, drives[i]);
        EXPECT_EQ(s.connect.value, connects[i]);
        EXPECT_EQ(s.scalable.value, scalable[i]);
        EXPECT_EQ(s.normRegion.value, regions[i]);
    }
    EXPECT_EQ(w.refVKnot.value, 1);
    EXPECT_EQ(w.getRefVKnotVolt(), 30.25f);
    ASSERT_EQ(w.getNormSegCount(), 1);
    const NvNormSegment46& region = *w.getNormSeg(0);
    EXPECT_EQ(region.delay0.value, -20);
    for (const float d : region.delay.values())
        EXPECT_FLOAT_EQ(d, 1.25f);
    EXPECT_EQ(w.maxVoltage.value, 40.5f);
    EXPECT_EQ(w.maxNormValue.value, 63);
    EXPECT_EQ(w.dropMass.value, 5121);
    EXPECT_EQ(w.driftCompType.value, NvDriftComp_t::TIMEatTEMP);
    EXPECT_EQ(w.driftCompSize.value, 24);
    const DriftCompensationPlot* plot = w.ownDriftPlot();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->driftPoints.value, 3);
    EXPECT_EQ(plot->timeFactor.value, 0.5f);
    EXPECT_EQ(valuesOf(plot->timeStart), (std::vector<std::uint16_t>{0, 100, 200}));
    EXPECT_EQ(valuesOf(plot->slope), (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(plot->maxDeltaV.value, 2.5f);
    EXPECT_EQ(w.dropMassPctHigh.value, 110 * 256);
    EXPECT_EQ(w.dropMassPctLow.value, 90 * 256);
    EXPECT_EQ(valuesOf(w.dropMassPctSize), (std::vector<std::uint16_t>{6400, 12800, 19200, 25600}));

    EXPECT_EQ(encoded(w, 45), section);
}

TEST_F(StoredWaveTest, Format46VersionTwoWaveform)
{
    const std::vector<std::uint8_t> section = {
        0x02, 0x58, 0x01, 0x2C,                                        // norm resolution 600 x 300
        0x01, 0,    0,    0,    0,    0,    0, 0,                      // reserved
        0x03,                                                          // type SINGLE_V2
        0x00, 0x77,                                                    // body of 119 bytes
        0x01,                                                          // norm delays two to a byte
        0x02,                                                          // two jet norm sets
        0x10, 0x20, 0x30, 0x40, 0x3F,                                  //   set 1
        0x01, 0x02, 0x03, 0x04, 0x05,                                  //   set 2
        0x07, 0x80, 0x07, 0xD0, 0x08, 0x20,                            // ready set points 120, 125, 130 C in 1/16 C
        0x00, 0x00, 0x61, 0xA8,                                        // 25000 Hz
        0x42,                                                          // Y-norm reserved byte (no row information)
        0x03, 0xFD,                                                    // row shifts 3, -3
        0x09,                                                          // reserved
        0x02,                                                          // jet shifts 2 bits wide
        0xC6, 0x01,                                                    //   -2, 1, 0, -1, 1
        0x0A, 0x0B, 0x0C, 0x0D,                                        // waveform id
        0x02,                                                          // two segments
        0x05, 0xDC, 0x19, 0x00, 0x10,                                  //   1500 ns, 25 V, VPP/VPP, scalable, region 0
        0x0B, 0xB8, 0x00, 0x00, 0x6F,                                  //   3000 ns, 0 V, VSS/VSS, region 15 (none)
        0x00,                                                          // reference knot
        0x01,                                                          // one norm region
        0x00, 0x0F,                                                    //   in steps of 15 ns
        0x12,                                                          //   first delay 2 steps, delay 0 one step
        0x43,                                                          //   delays 1 and 2: 3 and 4 steps
        0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, //   delays 3 to 60: none
        0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,    //
        0x1F,                                                          //   delays 61 and 62: 15 and 1 steps
        0x23, 0x00,                                                    // largest voltage 35 V in 1/256 V
        0x3F,                                                          // largest norm 63
        0x0C, 0x80,                                                    // drop mass 3200 (1/256)
        0x6E, 0x00, 0x5A, 0x00,                                        // drop mass limits 110 % and 90 % (1/256)
        0x19, 0x00, 0x32, 0x00, 0x4B, 0x00,                            // size bins 25, 50, 75 %
        0x02,                                     // drift compensation TIMEatTEMP46, last in format 46
        0x00, 0x15,                               //   of 21 bytes
        0x02,                                     //   two points
        0x00, 0x00, 0x01, 0xF4,                   //   interval starts 0, 500
        0x00, 0x00, 0x19, 0x99,                   //   slopes 0 and 6553 / 65535
        0x80, 0x00,                               //   time factor 32768 / 65535
        0x02, 0x80,                               //   largest change 2.5 V in 1/256 V
        0xAB, 0,    0,    0,    0,    0,    0, 0, //   reserved
    };
    NvWave46& w = decoded(46, section);
    EXPECT_EQ(w.waveType.value, 3);
    EXPECT_EQ(w.waveTypeSize.value, 119);
    EXPECT_EQ(valuesOf(w.reserved1), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w.UNK.value, 1);
    EXPECT_EQ(w.jetNormCount.value, 2);
    EXPECT_EQ(w.jetNormPrecision.value, 8);
    EXPECT_EQ(valuesOf<std::uint8_t>(w.jetNorm), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x40, 0x3F}));
    EXPECT_EQ(valuesOf<std::uint8_t>(w.jetNorm2), (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(valuesOf(w.readySP), (std::vector<std::uint16_t>{1920, 2000, 2080}));
    EXPECT_EQ(w.jetFreq.value, 25000u);
    EXPECT_EQ(w.yNormReserved1.value, 0x42);
    EXPECT_EQ(valuesOf(w.row_delay), (std::vector<std::int8_t>{3, -3}));
    EXPECT_EQ(w.reserved2.value, 9);
    EXPECT_EQ(w.yNormPrecision.value, 2);
    EXPECT_EQ(valuesOf(w.jet_delay), (std::vector<std::int8_t>{-2, 1, 0, -1, 1}));
    EXPECT_EQ(w.waveformID.value, 0x0A0B0C0Du);
    ASSERT_EQ(w.getWaveSegCount(), 2u);
    const NvWaveSegment46& first = *w.getWaveSeg(0);
    EXPECT_FLOAT_EQ(first.time.value, 1500e-9f);
    EXPECT_EQ(first.volt.value, 25.0f);
    EXPECT_EQ(first.drive.value, NvSignal_t::VPP);
    EXPECT_EQ(first.connect.value, NvSignal_t::VPP);
    EXPECT_EQ(first.scalable.value, NvScaleable_t::SCALE);
    EXPECT_EQ(first.normRegion.value, 0);
    const NvWaveSegment46& second = *w.getWaveSeg(1);
    EXPECT_FLOAT_EQ(second.time.value, 3000e-9f);
    EXPECT_EQ(second.volt.value, 0.0f);
    EXPECT_EQ(second.drive.value, NvSignal_t::VSS);
    EXPECT_EQ(second.connect.value, NvSignal_t::VSS);
    EXPECT_EQ(second.scalable.value, NvScaleable_t::NOSCALE);
    EXPECT_EQ(second.normRegion.value, 255);
    EXPECT_EQ(w.refVKnot.value, 0);
    EXPECT_EQ(w.normDelayUnit, 15);
    ASSERT_EQ(w.getNormSegCount(), 1);
    const NvNormSegment46& region = *w.getNormSeg(0);
    EXPECT_EQ(region.delay0.value, 30);
    std::vector<float> delays(63, 0.0f);
    delays[0] = 15;
    delays[1] = 45;
    delays[2] = 60;
    delays[61] = 225;
    delays[62] = 15;
    EXPECT_EQ(valuesOf(region.delay), delays);
    EXPECT_EQ(w.maxVoltage.value, 35.0f);
    EXPECT_EQ(w.maxNormValue.value, 63);
    EXPECT_EQ(w.dropMass.value, 3200);
    EXPECT_EQ(w.dropMassPctHigh.value, 110 * 256);
    EXPECT_EQ(w.dropMassPctLow.value, 90 * 256);
    EXPECT_EQ(valuesOf(w.dropMassPctSize), (std::vector<std::uint16_t>{6400, 12800, 19200, 25600}));
    EXPECT_EQ(w.driftCompType.value, NvDriftComp_t::TIMEatTEMP46);
    EXPECT_EQ(w.driftCompSize.value, 21);
    const DriftCompensationPlot* plot = w.ownDriftPlot();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->driftPoints.value, 2);
    EXPECT_EQ(valuesOf(plot->timeStart), (std::vector<std::uint16_t>{0, 500}));
    EXPECT_EQ(valuesOf(plot->slope), (std::vector<float>{0.0f, 6553.0f / 65535.0f}));
    EXPECT_EQ(plot->timeFactor.value, 32768.0f / 65535.0f);
    EXPECT_EQ(plot->maxDeltaV.value, 2.5f);
    EXPECT_EQ(valuesOf(plot->reserved), (std::vector<std::uint8_t>{0xAB, 0, 0, 0, 0, 0, 0, 0}));

    EXPECT_EQ(encoded(w, 46), section);
}

} // namespace
} // namespace tolm::test
