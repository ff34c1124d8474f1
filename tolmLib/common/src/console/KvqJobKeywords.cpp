// Print-script keywords that set the print job up: resolutions, the pass table and its per-pass offsets, the
// x-axis scale, the fire-rate override, hidden jets, non-fire insertion, y delays, crops and the packed image
// sequence with its repeat loop. Most hand the new values to the board library at once.

#include "console/ArgDecode.h"
#include "console/Corvane.h"
#include "console/KvqKeywordActions.h"
#include "console/KvqScriptText.h"

#include <cstdio>
#include <vector>

namespace tolm::console {

namespace {

// The minimum count is 0, so an argument left out keeps the value its variable was given before
// the call. Those initial values are therefore the defaults of the keywords.
bool decode(const KvqStatement& s, std::initializer_list<ArgSlot> slots)
{
    return decodeArgList(s.who, s.argc, s.argv, 0, slots);
}

const char* token(const KvqStatement& s, int index)
{
    return s.argv[index] ? s.argv[index] : "";
}

// A negative pass count becomes 0; cast directly to an unsigned size it would turn into a huge
// table length.
std::size_t passCount(const ConsoleSettings& settings)
{
    return static_cast<std::size_t>(settings.numPasses > 0 ? settings.numPasses : 0);
}

// Given tokens that fall within the pass table: those the echo line shows.
std::size_t echoedPasses(const KvqStatement& s, std::size_t passes)
{
    const auto given = static_cast<std::size_t>(s.argc > 0 ? s.argc : 0);
    return given < passes ? given : passes;
}

// Per pass a value read from the token of that pass; passes after the last token, and tokens that do not
// read, repeat the value before. Tokens beyond the pass table are ignored.
template <typename T, typename Read, typename Store>
void fillPasses(const KvqStatement& s, std::vector<T>& table, T start, Read read, Store store)
{
    const std::size_t passes = passCount(s.console.settings);
    // The table is cut or extended to exactly the current number of passes, so a pass list should
    // come after the statement that sets that number.
    table.resize(passes);
    // The value is carried from pass to pass unconverted, and store() changes only the copy that
    // goes into the table. That keeps a factor from being applied twice: tokens 5 7 with four
    // passes and a factor of 2 give 10 14 14 14.
    T value = start;
    for (std::size_t pass = 0; pass < passes; ++pass) {
        if (static_cast<int>(pass) < s.argc)
            read(token(s, static_cast<int>(pass)), value);
        table[pass] = store(value);
    }
}

// Leaves the value alone when the text does not read as a number, which is what makes a bad token
// repeat the one before it.
void readIntToken(const char* text, std::int32_t& value)
{
    if (auto read = readInt(text))
        value = *read;
}

void readFloatToken(const char* text, float& value)
{
    if (auto read = readFloat(text))
        value = static_cast<float>(*read);
}

// Fills the caller's settings table and then calls printJobCall, which takes no arguments, so the
// table has to be complete by then. The echo shows just the tokens given, not the repeated values.
int intPassList(KvqStatement& s, const char* echo, std::vector<std::int32_t>& table)
{
    fillPasses<std::int32_t>(s, table, 0, readIntToken, [](std::int32_t v) { return v; });
    kvqEcho(s, "%s", echo);
    for (std::size_t pass = 0; pass < echoedPasses(s, table.size()); ++pass)
        kvqEcho(s, " %d", table[pass]);
    kvqEcho(s, "\n");
    s.console.printJobCall();
    return 0;
}

int reversePassList(KvqStatement& s)
{
    std::vector<std::int32_t> values;
    // Values above 0 become 1 and the others 0. They are built in a list of plain integers first,
    // and the assignment then converts them to the element type of the settings table.
    fillPasses<std::int32_t>(s, values, 0, readIntToken, [](std::int32_t v) { return v > 0 ? 1 : 0; });
    auto& table = s.console.settings.passReverse;
    table.assign(values.begin(), values.end());
    kvqEcho(s, "REVERSE_PRINT");
    for (std::size_t pass = 0; pass < echoedPasses(s, table.size()); ++pass)
        kvqEcho(s, " %d", table[pass]);
    kvqEcho(s, "\n");
    s.console.printJobCall();
    return 0;
}

// The head position offsets feed only the motion sequences: nothing is handed to the print bars.
int headPosPassList(KvqStatement& s, const char* echo, float umPerUnit)
{
    auto& table = s.console.settings.passHeadPosOffsetUm;
    fillPasses<float>(s, table, 0.0f, readFloatToken, [umPerUnit](float v) { return v * umPerUnit; });
    kvqEcho(s, "%s", echo);
    for (std::size_t pass = 0; pass < echoedPasses(s, table.size()); ++pass)
        kvqEcho(s, " %.2f", static_cast<double>(table[pass]));
    kvqEcho(s, "\n");
    return 0;
}

// One number per token for the packed image sequence or counts; a first token that does not read fails the
// statement, later ones repeat the number before.
bool readNumberList(const KvqStatement& s, std::vector<int>& numbers)
{
    // For the tokens 4 x 6 the result is 4 4 6. If the first token is the unreadable one there is
    // no number to repeat, hence the failure.
    std::int32_t value = 0;
    for (int i = 0; i < s.argc; ++i) {
        if (i == 0) {
            if (!decodeArg(s.who, 1, s.argv[0], optInt(value)))
                return false;
        } else {
            readIntToken(token(s, i), value);
        }
        numbers.push_back(value);
    }
    return true;
}

// The whole list is read before the echo and the library call, so a failing statement hands
// nothing over. Without tokens the list is empty and the call is made with a count of 0.
int numberList(KvqStatement& s, const char* echo, bool counts)
{
    std::vector<int> numbers;
    if (!readNumberList(s, numbers))
        return -1;
    kvqEcho(s, "%s", echo);
    for (int number : numbers)
        kvqEcho(s, " %d", number);
    kvqEcho(s, "\n");
    const int n = static_cast<int>(numbers.size());
    if (counts)
        tolmSetPackedImageCount(0, numbers.data(), n);
    else
        tolmSetPackedImageSequence(0, numbers.data(), n);
    return 0;
}

// Serves three keywords: the member pointer selects which setting is replaced.
int repeatLoop(KvqStatement& s, std::int32_t ConsoleSettings::*member, std::int32_t initial, const char* echo)
{
    std::int32_t value = initial;
    if (!decode(s, {optInt(value)}))
        return -1;
    ConsoleSettings& settings = s.console.settings;
    settings.*member = value;
    kvqEcho(s, "%s %d\n", echo, value);
    // The library call takes start, stop and count together, so each keyword sends its new value
    // along with the other two as last stored. The three may come in any order; the last one sends
    // the complete set.
    tolmSetPackedSeqRepeatCount(0, static_cast<u32>(settings.repeatCount), settings.repeatSeqStart,
                                settings.repeatSeqStop, 0, 0);
    return 0;
}

using CropCall = TolmStatus (*)(int, int, int);

// The two amounts are stored in the settings and then passed to boards 1 to numBoards. Both
// default to 0, so the bare keyword sets both amounts to 0.
int crop(KvqStatement& s, std::int32_t ConsoleSettings::*lead, std::int32_t ConsoleSettings::*trail, CropCall call,
         const char* echo)
{
    std::int32_t first = 0, second = 0;
    if (!decode(s, {optInt(first), optInt(second)}))
        return -1;
    ConsoleSettings& settings = s.console.settings;
    settings.*lead = first;
    settings.*trail = second;
    for (int board = 1; board <= settings.numBoards; ++board)
        call(board, first, second);
    kvqEcho(s, "%s %d, %d\n", echo, first, second);
    return 0;
}

int printRes(KvqStatement& s)
{
    std::int32_t dpi = 1200;
    if (!decode(s, {optInt(dpi)}))
        return -1;
    // Every micrometre-to-dot conversion of the print sequences divides by it.
    if (dpi <= 0) {
        std::printf("%s:error.....invalid printResDpi: %d S/B > 0\n", s.who, dpi);
        return -1;
    }
    // The value goes to the console settings and to the heads mapped at this moment. Slots that
    // are not mapped are left alone, and printJobCall is not made here.
    Corvane& console = s.console;
    console.settings.printResDpi = dpi;
    for (int number = 1; number <= kHeadSlots; ++number)
        if (Head* h = console.headSlot(number); h->isMapped())
            h->headPrintResDpi = dpi;
    kvqEcho(s, "PRINT_RES %d\n", dpi);
    return 0;
}

int printJobRes(KvqStatement& s, float ConsoleSettings::*member, const char* echo)
{
    float dpi = 0.0f;
    if (!decode(s, {optFloat(dpi)}))
        return -1;
    // Stored before printJobCall because that call takes no arguments and can get the new
    // resolution only from the settings.
    s.console.settings.*member = dpi;
    s.console.printJobCall();
    kvqEcho(s, "%s %f\n", echo, static_cast<double>(dpi));
    return 0;
}

int numPasses(KvqStatement& s)
{
    std::int32_t passes = 1;
    if (!decode(s, {optInt(passes)}))
        return -1;
    // The count is checked before configPrintJob receives it, so an unusable one leaves the pass
    // settings as they were. The echo prints the stored number, not the argument.
    if (!Corvane::passCountUsable(s.who, 1, token(s, 0), passes))
        return -1;
    s.console.configPrintJob(passes);
    kvqEcho(s, "NUM_PASSES %d\n", s.console.settings.numPasses);
    return 0;
}

// The factor multiplies the saved scale, not the current one, so repeated statements do not build
// on each other: with a saved scale of 2, factors 1.5 and then 0.5 give 3 and then 1.
int headPosScale(KvqStatement& s)
{
    float factor = 1.0f;
    if (!decode(s, {optFloat(factor)}))
        return -1;
    ConsoleSettings& settings = s.console.settings;
    settings.xaPosScale = factor * settings.kvqSaved.xaPosScale;
    kvqEcho(s, "HEAD_POS_SCALE %g\n", static_cast<double>(factor));
    return 0;
}

// Places the reverse start at the given distance from the forward start, on the side where it
// already lies. With forward 1000 and offset 50, a reverse start of 400 becomes 950 and one of
// 1600 becomes 1050. When both are equal the offset is added.
int overrideRevStart(KvqStatement& s)
{
    std::int32_t offsetUm = 0;
    if (!decode(s, {optInt(offsetUm)}))
        return -1;
    kvqEcho(s, "OVERRIDE_REV_START_OFFSET_UM %d\n", offsetUm);
    ConsoleSettings& settings = s.console.settings;
    settings.printStartRevUm = settings.printStartFwdUm > settings.printStartRevUm
                                   ? settings.printStartFwdUm - offsetUm
                                   : settings.printStartFwdUm + offsetUm;
    return 0;
}

int fireRate(KvqStatement& s)
{
    std::int32_t rateHz = 0;
    if (!decode(s, {optInt(rateHz)}))
        return -1;
    // Only remembered here: the print statements pass it to the print sequences when they run.
    s.console.settings.kvqFireRate = rateHz;
    std::printf("FIRE_RATE %d\n", rateHz); // also in the quiet preamble
    return 0;
}

int hideHmj(KvqStatement& s)
{
    std::int32_t hide = 0;
    if (!decode(s, {optInt(hide)}))
        return -1;
    kvqEcho(s, "HIDE_HMJ %d\n", hide);
    // Exactly 1 turns hiding on. Another number, such as 2, is echoed as given but switches it
    // off.
    for (int board = 1; board <= s.console.settings.numBoards; ++board)
        tolmConfigHmjHiding(board, hide == 1);
    return 0;
}

int doNonFire(KvqStatement& s)
{
    // The switch defaults to 1, so the bare keyword turns insertion on with the four limits at 0.
    // As with the hiding switch, only the value 1 counts as on.
    std::int32_t insert = 1, minPixel = 0, maxPixel = 0, minNf = 0, maxNf = 0;
    if (!decode(s, {optInt(insert), optInt(minPixel), optInt(maxPixel), optInt(minNf), optInt(maxNf)}))
        return -1;
    kvqEcho(s, "DO_NON_FIRE %d\n", insert);
    for (int board = 1; board <= s.console.settings.numBoards; ++board)
        tolmConfigNonFire(board, insert == 1, minPixel, maxPixel, minNf, maxNf);
    return 0;
}

int ignoreYdelays(KvqStatement& s)
{
    std::int32_t ignore = 0;
    if (!decode(s, {optInt(ignore)}))
        return -1;
    kvqEcho(s, "IGNORE_YDELAYS %d\n", ignore);
    // The number is passed through unchanged, not reduced to on or off as in the two functions
    // above.
    for (int board = 1; board <= s.console.settings.numBoards; ++board)
        tolmIgnoreYdelays(board, ignore);
    return 0;
}

} // namespace

// Sets result only when the id belongs to this family. For another id it returns false and leaves
// result untouched, so the caller can offer the statement elsewhere.
bool runKvqJobKeyword(std::int32_t id, KvqStatement& s, int& result)
{
    ConsoleSettings& settings = s.console.settings;
    switch (id) {
    case kwPrintRes: result = printRes(s); break;
    case kwPrintXRes: result = printJobRes(s, &ConsoleSettings::printJobImagingResDpi, "PRINT_X_RES"); break;
    case kwHeadPrintRes: result = printJobRes(s, &ConsoleSettings::printJobHeadResDpi, "HEAD_PRINT_RES"); break;
    case kwNumPasses: result = numPasses(s); break;
    case kwReversePrint: result = reversePassList(s); break;
    case kwImageColOffset: result = intPassList(s, "IMAGE_COL_OFFSET", settings.passImgColOffset); break;
    case kwHeadColOffset: result = intPassList(s, "HEAD_COL_OFFSET", settings.passHeadColOffset); break;
    case kwHeadPosOffsetUm: result = headPosPassList(s, "HEAD_POS_OFFSET_UM", 1.0f); break;
    // The pixel pitch is read when the statement runs and the table keeps micrometres, so the
    // offsets are not converted again if the pitch changes later.
    case kwHeadPosOffsetPixel:
        result = headPosPassList(s, "HEAD_POS_OFFSET_PIXEL-um", s.console.passPixelPitchUm());
        break;
    case kwHeadPosScale: result = headPosScale(s); break;
    case kwOverrideRevStartOffsetUm: result = overrideRevStart(s); break;
    case kwFireRate: result = fireRate(s); break;
    case kwShowFireRate:
        std::printf("FIRE_RATE %d\n", settings.kvqFireRate);
        result = 0;
        break;
    case kwHideHmj: result = hideHmj(s); break;
    case kwDoNonFire: result = doNonFire(s); break;
    case kwIgnoreYdelays: result = ignoreYdelays(s); break;
    case kwCropImage:
        result = crop(s, &ConsoleSettings::imageCropLead, &ConsoleSettings::imageCropTrail, &tolmSetImageCrop,
                      "CROP_IMAGE");
        break;
    case kwCropMargins:
        result = crop(s, &ConsoleSettings::marginCropLead, &ConsoleSettings::marginCropTrail, &tolmSetMarginCrop,
                      "CROP_MARGINS");
        break;
    case kwCropImageWidth:
        result = crop(s, &ConsoleSettings::widthCropLeft, &ConsoleSettings::widthCropRight, &tolmSetWidthCrop,
                      "CROP_IMAGE_WIDTH");
        break;
    case kwSetImageSequence: result = numberList(s, "IMAGE_SEQUENCE", false); break;
    case kwSetImageCount: result = numberList(s, "IMAGE_COUNT", true); break;
    // The third argument is what the bare keyword stores: 1 for start and count, 0 for stop.
    case kwSetRepeatStart: result = repeatLoop(s, &ConsoleSettings::repeatSeqStart, 1, "REPEAT_START"); break;
    case kwSetRepeatStop: result = repeatLoop(s, &ConsoleSettings::repeatSeqStop, 0, "REPEAT_STOP"); break;
    case kwSetRepeatCount: result = repeatLoop(s, &ConsoleSettings::repeatCount, 1, "REPEAT_COUNT"); break;
    default: return false;
    }
    return true;
}

} // namespace tolm::console
