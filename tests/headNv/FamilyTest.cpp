// Family memory classes through a fake head: reading the image and the disabled-jet partition, the misc record,
// the constant tables, the setting bytes and the waveform bias.
#include "TestSupport.h"
#include "WaveTestSupport.h"

#include "headNv/models/CBrantorNv.h"
#include "headNv/models/CQuarlinNv.h"
#include "headNv/models/CVeldenNv.h"

#include <gmock/gmock.h>

#include <map>
#include <vector>

namespace tolm::test {
namespace {

using testing::HasSubstr;

// Head memory as a family class reads it: the image bytes, and raw memory by head word.
class FakeHead : public HeadNvAccess {
public:
    // The call is counted before the failure test, so a failed read shows in hcdReads too. Bytes
    // past the end of the image read as 0xFF, which lets a test supply just the first few bytes.
    std::int32_t readHeadHcd(std::uint8_t* buffer, std::int32_t offset, std::uint32_t count) override
    {
        ++hcdReads;
        if (failHcd)
            return -1;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t at = static_cast<std::size_t>(offset) + i;
            buffer[i] = at < image.size() ? image[at] : 0xFF;
        }
        return 0;
    }
    std::int32_t readHeadNvram(std::uint8_t* buffer, std::uint32_t address, std::int32_t count) override
    {
        ++nvramReads;
        // The map's index operator makes a zero byte for an address not stored before, so unset
        // memory reads as 0.
        for (std::int32_t i = 0; i < count; ++i)
            buffer[i] = memory[address + static_cast<std::uint32_t>(i)];
        return 0;
    }
    void setStrobeLatency(std::int32_t latency) override { latencies.push_back(latency); }

    // A disabled-jet partition holding the given bitmap bytes (as stored, before the bit permutation).
    void storePartition(const std::vector<std::uint8_t>& stored, bool sound = true)
    {
        std::uint8_t hmj[144] = {};
        std::size_t n = 0;
        // Every sixteenth byte is left at 0, which leaves 120 usable places in the first 128. With
        // the unused leading byte, that is room for 119 bitmap bytes.
        for (std::size_t i = 0; i < 128 && n < stored.size() + 1; ++i)
            if (i % 16 != 15) {
                // Position 0 takes the filler, 1 to 14 take stored[0] to stored[13], 15 is skipped
                // and 16 takes stored[14].
                hmj[i] = n == 0 ? 0x5A : stored[n - 1]; // compacted byte 0 is not a bitmap byte
                ++n;
            }
        // The check value covers all 128 bytes, the skipped ones included, so it has to be
        // computed after they are filled.
        std::uint16_t value = headNvCheckValue(std::span<const std::uint8_t>(hmj, 128));
        // Flipping a bit before the copies are written keeps the three copies equal to each other
        // but wrong for the data.
        if (!sound)
            value ^= 1;
        // Three copies of the value, high byte first, fill bytes 138 to 143.
        for (std::size_t at = 138; at < 144; at += 2) {
            hmj[at] = static_cast<std::uint8_t>(value >> 8);
            hmj[at + 1] = static_cast<std::uint8_t>(value);
        }
        for (std::size_t i = 0; i < 144; ++i)
            memory[28270 + static_cast<std::uint32_t>(i)] = hmj[i];
    }

    std::vector<std::uint8_t> image;
    std::map<std::uint32_t, std::uint8_t> memory;
    std::vector<std::int32_t> latencies;
    bool failHcd = false;
    int hcdReads = 0;
    int nvramReads = 0;
};

gen::WaveRecipe greyWave(std::uint8_t grey)
{
    gen::WaveRecipe r;
    r.type = gen::WaveType::Single;
    r.drift = gen::DriftKind::TimeAtTemp;
    r.greyScale = grey;
    return r;
}

// A format-45 image of an 880-jet head with the given version text.
std::vector<std::uint8_t> quarlinImage(const char* version, std::uint16_t jets = 880)
{
    // Also serves the Velden tests, with 1236 jets: the model class that later reads the image
    // need not be the one it is named after.
    HeadNvram46 model(realWaveCatalog());
    fillWaveModel(model, 45, {greyWave(3)}, jets, version);
    std::vector<std::uint8_t> image;
    // Encoding runs inside stdoutOf only to keep its messages out of the test output; the captured
    // text is dropped.
    stdoutOf([&] { image = encodeImage(model); });
    return image;
}

class FamilyTest : public NvFlagsTest {
protected:
    template <typename Model>
    int readAndDecode(Model& model, FakeHead& head, std::string* text = nullptr)
    {
        int status = 0;
        const std::string out = stdoutOf([&] {
            std::uint8_t* image = nullptr;
            std::uint32_t size = 0;
            // Decode runs only after a read that answered 1; after a refused read the status stays
            // 0.
            if (model.readHcdImage(head, &image, &size) == 1)
                status = model.Decode(std::span(image, size));
        });
        if (text)
            *text = out;
        return status;
    }
};

TEST_F(FamilyTest, MiscRecordOfEachFamily)
{
    struct Case {
        const char* name;
        std::unique_ptr<CHeadNv> model;
        const char* version;
        std::uint16_t jets;
        int rowCount, rowDpi, jetsPerRow;
        std::array<int, 4> slotRow, slotJetOffset;
    };
    // The jets per row are the jets divided by the rows: 880 / 4 = 220 and 1236 / 2 = 618. With
    // one row the four slots share row 0 and differ only in jet offset, while four rows give each
    // slot its own row and offset 0.
    Case cases[] = {
        {"Quarlin, four rows",
         std::make_unique<CQuarlinNv>(realWaveCatalog()),
         "E0400",
         880,
         4,
         75,
         220,
         {0, 1, 2, 3},
         {0, 0, 0, 0}},
        {"Quarlin, serial A",
         std::make_unique<CQuarlinNv>(realWaveCatalog()),
         "A0000",
         880,
         1,
         300,
         880,
         {0, 0, 0, 0},
         {0, 2, 1, 3}},
        {"Velden, two rows",
         std::make_unique<CVeldenNv>(realWaveCatalog()),
         "D0200",
         1236,
         2,
         75,
         618,
         {0, 0, 1, 1},
         {0, 1, 0, 1}},
    };
    // Not const, because each case's model is decoded into.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHead head;
        head.image = quarlinImage(c.version, c.jets);
        ASSERT_EQ(readAndDecode(*c.model, head), kNvDecoded);
        HeadMiscInfo info{};
        info.firstWaveDropSize = 77; // not a Quarlin or Velden field: left as it was
        EXPECT_EQ(c.model->getHcdMiscInfo(&info), 1);
        EXPECT_STREQ(info.serial, "W00000000042");
        EXPECT_EQ(info.usesJetCorrections, 1);
        EXPECT_EQ(info.jetCount, c.jets);
        EXPECT_EQ(info.rowCount, c.rowCount);
        EXPECT_EQ(info.rowDpi, c.rowDpi);
        EXPECT_EQ(info.jetsPerRow, c.jetsPerRow);
        EXPECT_EQ(info.greyScaleMode, 3);
        EXPECT_EQ(info.bitsPerPixel, 1);
        EXPECT_EQ(info.miscValue, 3);
        EXPECT_EQ(info.waveformCount, 1);
        EXPECT_EQ(info.firstWaveDropSize, 77);
        // The plain arrays are copied into std::array to be compared by value. The outer
        // parentheses stop the macro from splitting the braced list at its commas.
        EXPECT_EQ((std::array<int, 4>{info.slotRow[0], info.slotRow[1], info.slotRow[2], info.slotRow[3]}), c.slotRow);
        EXPECT_EQ((std::array<int, 4>{info.slotJetOffset[0], info.slotJetOffset[1], info.slotJetOffset[2],
                                      info.slotJetOffset[3]}),
                  c.slotJetOffset);
    }
}

TEST_F(FamilyTest, ModelWithoutRowsGivesADefinedRecord)
{
    // Never decoded: no row count to divide by. The head counts as one row.
    CQuarlinNv quarlin(realWaveCatalog());
    CVeldenNv velden(realWaveCatalog());
    for (CHeadNv* model : {static_cast<CHeadNv*>(&quarlin), static_cast<CHeadNv*>(&velden)}) {
        // Only the jet count is set, so with the single assumed row all 880 jets must land in it.
        model->header().jetCount.value = 880;
        HeadMiscInfo info{};
        EXPECT_EQ(model->getHcdMiscInfo(&info), 1);
        EXPECT_EQ(info.rowCount, 1);
        EXPECT_EQ(info.jetsPerRow, 880);
        EXPECT_GT(info.rowDpi, 0);
    }
}

TEST_F(FamilyTest, BrantorRecordFollowsColoursAndGreyScale)
{
    CBrantorNv model(realWaveCatalog());
    HeadMiscInfo info{};
    model.getHcdMiscInfo(&info);
    EXPECT_EQ(info.usesJetCorrections, 0);
    EXPECT_EQ(info.rowCount, 2); // NumColors 0 counts as two colours
    EXPECT_EQ(info.rowDpi, 600);
    EXPECT_EQ(info.jetsPerRow, 2828);
    EXPECT_EQ(info.firstWaveDropSize, 1);
    EXPECT_EQ(info.secondWaveDropSize, 2);
    EXPECT_EQ(info.miscValue, 2);
    std::uint32_t length = 0;
    EXPECT_EQ(model.getRowOrder(&length)[1], 15u);
    EXPECT_EQ(length, 24u);

    FakeHead head;
    HeadMiscInfo set{};
    // Nineteen characters, three more than the model keeps, to exercise the cut.
    std::snprintf(set.serial, sizeof set.serial, "%s", "BR0123456789ABCDEFG");
    set.greyScaleMode = 1;
    set.firstWaveDropSize = 2;
    set.secondWaveDropSize = 4;
    set.rowCount = 1;
    set.miscValue = 9;
    EXPECT_EQ(model.setHcdMiscInfo(&head, &set), 1);
    EXPECT_STREQ(set.serial, "BR0123456789ABCD"); // cut at 16 in the caller's record
    EXPECT_EQ(model.header().serialNumLen.value, 16);
    EXPECT_EQ(model.header().serialText(), "BR0123456789ABCD");
    // Setting the record also sends one strobe latency to the head. It equals the grey scale mode,
    // 1 here and 0 in the Quarlin test.
    EXPECT_EQ(head.latencies, std::vector<std::int32_t>{1});
    EXPECT_EQ(model.headBitsPerPixel(), 2);

    // Read back into a fresh record, so the values must come from the model and not from the
    // record that was passed in.
    HeadMiscInfo after{};
    model.getHcdMiscInfo(&after);
    EXPECT_EQ(after.greyScaleMode, 1);
    EXPECT_EQ(after.firstWaveDropSize, 2);
    EXPECT_EQ(after.secondWaveDropSize, 4);
    EXPECT_EQ(after.rowCount, 1);
    EXPECT_EQ(after.rowDpi, 1200);
    // Going from two rows to one doubles the dpi from 600 to 1200, but the jets per row are not
    // exactly doubled: 2 x 2828 is 5656, not 5654.
    EXPECT_EQ(after.jetsPerRow, 5654);
    EXPECT_EQ(after.bitsPerPixel, 2);
    EXPECT_EQ(after.miscValue, 9);
    EXPECT_EQ((std::array<int, 4>{after.slotJetOffset[0], after.slotJetOffset[1], after.slotJetOffset[2],
                                  after.slotJetOffset[3]}),
              (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(model.getRowOrder(&length)[1], 21u);
}

TEST_F(FamilyTest, JetMapsAndHeaterNames)
{
    CBrantorNv brantor(realWaveCatalog());
    // Counts entries up to the closing 9999, so it may only be given a list that is not null and
    // has that end mark.
    const auto count = [](const std::uint32_t* list) {
        std::size_t n = 0;
        while (list[n] != 9999)
            ++n;
        return n;
    };
    EXPECT_EQ(count(brantor.getJetMap(1)), 56u); // two colours: list L2
    EXPECT_EQ(brantor.getJetMap(1)[6], 2773u);
    EXPECT_EQ(count(brantor.getJetMap(2)), 56u);
    // An unknown map number gives null, unlike the Quarlin head below, which gives a list holding
    // nothing but the end mark.
    EXPECT_EQ(brantor.getJetMap(3), nullptr);
    // The lists depend on the colour setting: with one colour, map 1 grows from 56 to 110 entries.
    brantor.setPrinterVarByte(CHeadNv::NumColors, 1);
    EXPECT_EQ(count(brantor.getJetMap(1)), 110u);
    // The last entry is the highest jet number counted from 0, one below the 5654 jets of a
    // one-colour row.
    EXPECT_EQ(brantor.getJetMap(1)[109], 5653u);

    CQuarlinNv quarlin(realWaveCatalog());
    EXPECT_EQ(quarlin.getJetMap(7)[0], 9999u);
    std::uint32_t heaters = 0;
    // The position of a heater differs by family: the left jetstack is entry 1 of three here and
    // entry 0 of two on the Brantor head. Callers need the returned count.
    EXPECT_STREQ(quarlin.getHeaterNames(&heaters)[1], "Left Jetstack");
    EXPECT_EQ(heaters, 3u);
    EXPECT_STREQ(brantor.getHeaterNames(&heaters)[0], "Left Jetstack");
    EXPECT_EQ(heaters, 2u);
    EXPECT_EQ(quarlin.getHcdImageSize(), 32768u);
    EXPECT_EQ(brantor.getHcdImageSize(), 65536u);
}

TEST_F(FamilyTest, QuarlinSetsItsRowsVersionAndSerial)
{
    CQuarlinNv model(realWaveCatalog());
    FakeHead head;
    head.image = quarlinImage("E0100");
    ASSERT_EQ(readAndDecode(model, head), kNvDecoded);
    HeadMiscInfo set{};
    // Fifteen characters, of which the model keeps the first thirteen; the Brantor model keeps
    // sixteen.
    std::snprintf(set.serial, sizeof set.serial, "%s", "Q12345678901234");
    set.rowCount = 2;
    set.greyScaleMode = 0;
    set.miscValue = 5;
    EXPECT_EQ(model.setHcdMiscInfo(&head, &set), 1);
    // The row count is stored through the version text: asking for two rows turns E0100 into
    // E0200, and headRowCount then answers 2.
    EXPECT_EQ(model.header().headVersionText(), "E0200");
    EXPECT_EQ(model.headRowCount(), 2);
    EXPECT_EQ(model.header().serialText(), "Q123456789012");
    EXPECT_EQ(head.latencies, std::vector<std::int32_t>{0});
    std::uint32_t length = 0;
    EXPECT_EQ(model.getRowOrder(&length)[1], 9u);
}

TEST_F(FamilyTest, DisabledJetPartitionIsReadFromTheFirstStart)
{
    // Decision: the partition belongs to the image, so a Quarlin model reads it on its first read too.
    FakeHead head;
    head.image = quarlinImage("A0000");
    // One bit per jet: 880 / 8 = 110 bytes. The first, second and last bytes are set so that a
    // shift or a short read would show.
    std::vector<std::uint8_t> stored(110, 0);
    stored[0] = 0x12;
    stored[1] = 0x0F;
    stored[109] = 0x80;
    head.storePartition(stored);

    CQuarlinNv model(realWaveCatalog());
    ASSERT_EQ(readAndDecode(model, head), kNvDecoded);
    EXPECT_GT(head.nvramReads, 0);
    auto& vars = *model.sectionAs<FakePrinterVars>(NvSectionSlot::PrinterVars);
    ASSERT_EQ(vars.disabledJets.count(), 110u);
    // The stored bits are rearranged within the byte: 0x12 becomes 0x41, while 0x0F and 0x80 come
    // out the same.
    EXPECT_EQ(vars.disabledJets.at(0), 0x41);
    EXPECT_EQ(vars.disabledJets.at(1), 0x0F);
    EXPECT_EQ(vars.disabledJets.at(109), 0x80);
    EXPECT_EQ(vars.disabledJetsRef.at(0), 0x41);

    // A later read takes the partition again; a partition that fails its check clears both bitmaps.
    head.storePartition(stored, false);
    std::string text;
    // The same model is read again on purpose: its bitmaps still hold the bits of the first read,
    // so the zeros below prove that they were cleared.
    ASSERT_EQ(readAndDecode(model, head, &text), kNvDecoded);
    EXPECT_THAT(text, HasSubstr("HMJ partition of head is invalid, clearing disabledJetList.\n"));
    EXPECT_EQ(vars.disabledJets.at(0), 0);
    EXPECT_EQ(vars.disabledJetsRef.at(109), 0);

    // Velden heads have no partition.
    FakeHead velden;
    velden.image = quarlinImage("A0000", 1236);
    CVeldenNv veldenModel(realWaveCatalog());
    ASSERT_EQ(readAndDecode(veldenModel, velden), kNvDecoded);
    // A head of its own keeps the Quarlin reads out of this count, which must stay at 0.
    EXPECT_EQ(velden.nvramReads, 0);
}

TEST_F(FamilyTest, ImageReadRefusesWhatIsNoImage)
{
    struct Case {
        std::vector<std::uint8_t> first;
        bool failRead;
        const char* message;
    };
    // The first byte is the format and the next two are the page count, high byte first: 0x08,
    // 0x01 is 2049. The last case has an acceptable start, so only the failed read can refuse it.
    const Case cases[] = {
        {{47, 0, 2}, false, "error...........invalid hcdImage format: 47\n"},
        {{45, 0, 0}, false, "error...........invalid hcdImage pageCnt: 0\n"},
        {{45, 0x08, 0x01}, false, "error...........invalid hcdImage pageCnt: 2049\n"}, // beyond 32768 bytes
        {{45, 0, 2}, true, "error...............readHeadHcd returns error: -1\n"},
    };
    for (const Case& c : cases) {
        FakeHead head;
        head.image = c.first;
        head.failHcd = c.failRead;
        CQuarlinNv model(realWaveCatalog());
        std::uint8_t* image = reinterpret_cast<std::uint8_t*>(&head);
        std::uint32_t size = 7;
        // Starts at 1, so the 0 expected below has to come from the call.
        int answer = 1;
        EXPECT_THAT(stdoutOf([&] { answer = model.readHcdImage(head, &image, &size); }), HasSubstr(c.message));
        EXPECT_EQ(answer, 0) << c.message;
        // Each refusal must come after the first read, before more of the image is asked for.
        EXPECT_EQ(head.hcdReads, 1);
    }
}

TEST_F(FamilyTest, ImageWriteHandsOutTheEncodedPages)
{
    CQuarlinNv model(realWaveCatalog());
    FakeHead head;
    head.image = quarlinImage("A0000");
    // The model has to be filled by a decode first, as the write encodes what the model holds.
    ASSERT_EQ(readAndDecode(model, head), kNvDecoded);
    std::uint8_t* image = nullptr;
    std::uint32_t size = 0;
    int answer = 0;
    EXPECT_THAT(stdoutOf([&] { answer = model.writeHcdImage(&image, &size); }),
                HasSubstr("...................HcdImage format 45 pageCnt"));
    ASSERT_EQ(answer, 1);
    // A full round trip: reading and writing without changes must give back the same bytes and the
    // same size.
    EXPECT_EQ(std::vector<std::uint8_t>(image, image + size), head.image);
}

TEST_F(FamilyTest, WaveformBiasAndFeatureVersion)
{
    CBrantorNv model(realWaveCatalog());
    model.setPrinterVarByte(CHeadNv::FeatureVersion, 3);
    model.setPrinterVarByte(CHeadNv::WaveformBias, 99);
    // At feature version 3 the stored byte 99 is not used as tenths, which would give 9.9; the
    // answer is 15.0.
    EXPECT_FLOAT_EQ(model.getWaveformBiasParam(), 15.0f);
    model.setPrinterVarByte(CHeadNv::FeatureVersion, 4);
    EXPECT_EQ(model.setWaveformBiasParam(1.26f), 1);
    // The bias is stored in tenths, rounded: 1.26 becomes 13 and reads back as 1.3. Setting it
    // also raises the feature version from 4 to 5.
    EXPECT_EQ(model.printerVarByte(CHeadNv::WaveformBias), 13);
    EXPECT_EQ(model.printerVarByte(CHeadNv::FeatureVersion), 5);
    EXPECT_FLOAT_EQ(model.getWaveformBiasParam(), 1.3f);
}

} // namespace
} // namespace tolm::test
