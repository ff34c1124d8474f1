// Items: value text, print lines, array layout, import by type, registration.
#include "TestSupport.h"
#include "headNv/items/headNvTemplates.h"

#include <functional>
#include <limits>

namespace tolm::test {
namespace {

// Copies the rendered text into a string before the 32-byte stack buffer goes away. A null format
// leaves the choice to the item's own format.
std::string textOf(const NvConvert& item, std::size_t index = 0, const char* format = nullptr)
{
    char text[32];
    item.toText(text, sizeof text, index, format);
    return text;
}

// The text is a callable, so each item is built, set and rendered inside its own lambda and no
// state passes from one case to the next.
struct TextCase {
    const char* what;
    std::function<std::string()> text;
    const char* expected;
};

TEST(NvItemText, ValuesEnumerationsAndFormats)
{
    const TextCase cases[] = {
        {"u32 max prints through %d",
         [] {
             NvItem<std::uint32_t> v(nullptr, "v");
             // All 32 bits are set, 4294967295, which %d reads as a signed int and shows as -1.
             v.value = std::numeric_limits<std::uint32_t>::max();
             return textOf(v);
         },
         "-1"},
        {"float default",
         [] {
             NvItem<float> v(nullptr, "v");
             v.value = 1.5f;
             return textOf(v);
         },
         "1.500000"},
        {"negative i16",
         [] {
             NvItem<std::int16_t> v(nullptr, "v");
             v.value = -5;
             return textOf(v);
         },
         "-5"},
        {"caller format",
         [] {
             NvItem<std::uint8_t> v(nullptr, "v");
             v.value = 10;
             // The caller's format takes the place of the default: 10 comes out as two hex digits,
             // 0a.
             return textOf(v, 0, "%02x");
         },
         "0a"},
        {"board 5 unknown",
         [] {
             NvItem<NvHeadBoard_t> v(nullptr, "v");
             // Board 4 still has a name (VOSK, checked after the loop), so 5 tests the upper end
             // of the lookup.
             v.value = static_cast<NvHeadBoard_t>(5);
             return textOf(v);
         },
         "UNKNOWN"},
        {"board -1 unknown",
         [] {
             NvItem<NvHeadBoard_t> v(nullptr, "v");
             // Tests the lower end: a lookup that compared only against the upper limit as a
             // signed number would index in front of its names.
             v.value = static_cast<NvHeadBoard_t>(-1);
             return textOf(v);
         },
         "UNKNOWN"},
        {"drift 3 unknown, padded",
         [] {
             NvItem<NvDriftComp_t> v(nullptr, "v");
             // Three spaces and seven letters: drift names are right-aligned in 10 columns, and
             // the fallback text is padded like a real name.
             v.value = static_cast<NvDriftComp_t>(3);
             return textOf(v);
         },
         "   UNKNOWN"},
        {"ink padded to 16",
         [] {
             NvItem<NvInk_t> v(nullptr, "v");
             v.value = NvInk_t::MESTIN;
             return textOf(v);
         },
         "          MESTIN"},
        {"signal",
         [] {
             NvItem<NvSignal_t> v(nullptr, "v");
             v.value = NvSignal_t::VSS;
             return textOf(v);
         },
         "VSS"},
        {"array index past the end reads element 0",
         [] {
             NvScalarArr<std::int16_t> a(nullptr, "a", 3);
             a.set(0, 11);
             a.set(2, 33);
             // Element 2 holds 33, so a clamp to the last element would show up as 33 instead of
             // the expected 11.
             return textOf(a, 7);
         },
         "11"},
        {"array text format",
         [] {
             NvScalarArr<std::uint8_t> a(nullptr, "a", 2);
             a.set(1, 255);
             // A format set on the array applies to later calls that pass none, as textOf does
             // here.
             a.setTextFormat("0x%02X");
             return textOf(a, 1);
         },
         "0xFF"},
        {"empty array writes nothing", [] { return textOf(NvScalarArr<std::uint8_t>(nullptr, "a")); }, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text(), c.expected) << c.what;

    EXPECT_STREQ(headBoardName(4), "VOSK");
    EXPECT_STREQ(inkTypeName(11), "UNKNOWN");
    EXPECT_STREQ(thermalControlTypeName(2), "TH_LOOKUP_46");
    EXPECT_STREQ(driftCompTypeName(1), "YDP");
}

TEST(NvItemText, BoundedWriteCutsLongText)
{
    NvItem<NvInk_t> ink(nullptr, "ink");
    ink.value = NvInk_t::GRAYSCALE_MESTIN;
    // Filled with x so that a missing terminator shows. Room for 4 takes G, R, A and the closing
    // zero; without that zero the comparison would read on into the x characters.
    char text[6] = "xxxxx";
    volatile std::size_t room = 4; // a size the compiler cannot see, as a caller's would be
    ink.toText(text, room, 0, "%s");
    EXPECT_STREQ(text, "GRA");
    ink.toText(nullptr, 4, 0, nullptr); // a null buffer is ignored
}

TEST(NvItemPrint, SingleItemLines)
{
    NvItem<float> speed(nullptr, "speed");
    speed.value = 1.5f;
    // The indent is capped: 30 columns are asked for and 24 spaces are printed.
    EXPECT_EQ(stdoutOf([&] { speed.print(0, 30); }), std::string(24, ' ') + "speed=1.500000\n");

    NvItem<std::uint8_t> unnamed(nullptr, nullptr);
    unnamed.value = 7;
    // Without a name the equals sign is dropped too, leaving the indent and the value.
    EXPECT_EQ(stdoutOf([&] { unnamed.print(0, 2); }), "  7\n");

    NvItem<NvBreak_t> brk(nullptr, "brk");
    brk.value = NvBreak_t::BREAK;
    // Index 5 has no effect on a single item and the indent of -3 counts as 0. The four spaces
    // after the equals sign belong to the value, BREAK right-aligned in nine columns.
    EXPECT_EQ(stdoutOf([&] { brk.print(5, -3); }), "brk=    BREAK\n");
}

TEST(NvItemPrint, ArrayLayout)
{
    NvScalarArr<std::uint8_t> empty(nullptr, "none");
    EXPECT_EQ(stdoutOf([&] { empty.print(0, 2); }), "  none[0] = {}\n");

    // Width 1 takes ", "; (80 - 2) / 3 = 26 is capped at 24, so a full line holds 25 elements.
    NvScalarArr<std::uint8_t> sevens(nullptr, "sevens", 30);
    for (auto& v : sevens.values())
        v = 7;
    std::string full = "  ";
    for (int i = 0; i < 25; ++i)
        full += i ? ", 7" : "7";
    // Thirty elements split into 25 and 5. A full line ends in a bare comma, without the space
    // used between elements, and element lines sit two columns deeper than the array name.
    const std::string expected = "sevens[30] = {\n" + full + ",\n  7, 7, 7, 7, 7\n} (end sevens)\n";
    EXPECT_EQ(stdoutOf([&] { sevens.print(0, 0); }), expected);

    // Wider elements take "," and n = (80 - 6) / (1 + 8) = 8, so 9 per line.
    NvScalarArr<float> floats(nullptr, "f", 10);
    for (auto& v : floats.values())
        v = 2.0f;
    // Six spaces are the indent of 4 plus 2 for elements. Nine values fill this line, so the tenth
    // stands alone on the next.
    std::string line = "      ";
    for (int i = 0; i < 9; ++i)
        line += i ? ",2.000000" : "2.000000";
    EXPECT_EQ(stdoutOf([&] { floats.print(0, 4); }), "    f[10] = {\n" + line + ",\n      2.000000\n    } (end f)\n");
}

// A single item answers true even when it refuses the source. Only the printed line and the
// unchanged value of 42 reveal the refusal, whereas the array import in the next test answers
// false for a wrong type.
TEST_F(NvFlagsTest, SingleItemImport)
{
    NvItem<std::int16_t> target(nullptr, "target");
    target.value = 42;
    NvItem<float> wrong(nullptr, "wrong");
    // Starts as the opposite of the expected answer, so the true checked below can only come from
    // import.
    bool answer = false;
    EXPECT_EQ(stdoutOf([&] { answer = target.import(&wrong); }), "target: Cannot import mismatched type\n");
    EXPECT_TRUE(answer);
    EXPECT_EQ(target.value, 42);
    EXPECT_EQ(stdoutOf([&] { answer = target.import(nullptr); }), "target: Cannot import null ptr\n");
    EXPECT_TRUE(answer);

    NvItem<std::int16_t> source(nullptr, "source");
    source.value = -9;
    EXPECT_TRUE(target.import(&source));
    EXPECT_EQ(target.value, -9);
}

TEST_F(NvFlagsTest, ArrayImport)
{
    NvScalarArr<std::uint8_t> target(nullptr, "target", 4);
    NvScalarArr<std::uint8_t> source(nullptr, "source", 10);
    for (std::size_t i = 0; i < 10; ++i)
        source.set(i, static_cast<std::uint8_t>(i * 3));
    // The target takes over the count of its source, growing from 4 to 10 here and shrinking to 2
    // with the next import.
    EXPECT_TRUE(target.import(&source));
    ASSERT_EQ(target.count(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(target.at(i), i * 3);

    NvNorm_t norms(nullptr, "norms", 2);
    norms.set(1, 77);
    EXPECT_TRUE(target.import(&norms)); // a derived array of the same element type passes
    EXPECT_EQ(target.count(), 2u);
    EXPECT_EQ(target.at(1), 77);

    NvScalarArr<std::int16_t> wrong(nullptr, "wrong", 2);
    bool answer = true;
    EXPECT_EQ(stdoutOf([&] { answer = target.import(&wrong); }), "target: Cannot import mismatched type\n");
    EXPECT_FALSE(answer);
    // Source and target are the same array. Only the answer is checked, not the contents
    // afterwards.
    EXPECT_TRUE(target.import(&target));
}

TEST(NvItemRegistration, MemberOrderWithoutDuplicates)
{
    NvCollection parent(nullptr, "p");
    NvItem<std::uint8_t> first(&parent, "first");
    NvScalarArr<float> second(&parent, "second", 1);
    // Both constructors have already registered their items with the parent, so this is a second
    // attempt for the first one. It must neither add an entry nor move the item behind the second.
    parent.addItem(&first);
    ASSERT_EQ(parent.items().size(), 2u);
    EXPECT_EQ(parent.items()[0], &first);
    EXPECT_EQ(parent.items()[1], &second);
    EXPECT_EQ(first.parent(), &parent);
}

TEST(NvItemDecode, FloatsBigEndianBounded)
{
    NvScalarArr<float> a(nullptr, "a", 2);
    // Two IEEE floats, high byte first: 0x3FC00000 is 1.5 and 0xC0200000 is -2.5.
    const std::uint8_t bytes[] = {0x3F, 0xC0, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00};
    EXPECT_EQ(a.decodeFloatsBE(bytes), 8u);
    EXPECT_EQ(a.at(0), 1.5f);
    EXPECT_EQ(a.at(1), -2.5f);
    // Two elements need 8 bytes. With 7 the answer is 0, not the 4 bytes that the first element
    // alone would account for.
    EXPECT_EQ(a.decodeFloatsBE(std::span(bytes).first(7)), 0u);
}

} // namespace
} // namespace tolm::test
