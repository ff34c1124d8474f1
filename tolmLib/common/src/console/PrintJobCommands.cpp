// Print-job commands: reverse print, image gap, start offset and length, platen size, non-fire set-up,
// image sequences and their repeat loop, and the multi-pass table.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include <cstdio>
#include <vector>

namespace tolm::console {

namespace {

// The list commands read every argument as "%i"; a text that does not read repeats the previous value.
std::vector<int> readIntList(int argc, char** argv)
{
    std::vector<int> values;
    // Starts at zero, so an unreadable first text gives 0. The texts 5, x, 7 give the list 5, 5,
    // 7, which keeps one entry per argument.
    int value = 0;
    for (int i = 0; i < argc; ++i) {
        if (auto read = readInt(argv[i] ? argv[i] : ""))
            value = *read;
        values.push_back(value);
    }
    return values;
}

} // namespace

int Corvane::setReversePrint(char*, int* argc, char** argv)
{
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::setReversePrint", *argc, argv, 1, {reqInt(value)}))
        return -1;
    settings.reversePrint = value > 0;
    // A single-pass job takes its direction from a one-entry table, so configPrintJob rebuilds
    // that table from the new setting and zeroes its offsets. With more passes the table keeps the
    // flags it has, and setPassRevPrint changes them.
    if (settings.numPasses <= 1)
        configPrintJob(1);
    return 0;
}

int Corvane::setImageGap(char*, int* argc, char** argv)
{
    std::int32_t gap = 0;
    if (!decodeArgList("Corvane::setImageGap", *argc, argv, 1, {reqInt(gap)}))
        return -1;
    // Kept in the settings as well as sent to the boards, because printMultiPassPos adds the gap
    // to each mapped head's page length.
    settings.imageGapPixels = gap;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetImageGap(board, static_cast<u32>(gap));
    return 0;
}

int Corvane::setImageStartOffset(char*, int* argc, char** argv)
{
    std::int32_t offset = 0;
    if (!decodeArgList("Corvane::setImageStartOffset", *argc, argv, 1, {reqInt(offset)}))
        return -1;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetImageStartOffset(board, offset);
    return 0;
}

// Shared by setImageLength and setPlatenSize, so that a new length and the reset of the crop
// always go together.
void Corvane::applyImageLength(float inches)
{
    settings.imageLengthInches = inches;
    // A trail of zero tells printMultiPassPos that no crop is set. It then works out a new one
    // from the length stored here; a crop left from the old length would cut the next image
    // wrongly.
    settings.imageCropLead = settings.imageCropTrail = 0;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetImageCrop(board, 0, 0);
}

int Corvane::setImageLength(char*, int* argc, char** argv)
{
    float inches = 0.0f;
    if (!decodeArgList("Corvane::setImageLength", *argc, argv, 1, {reqFloat(inches)}))
        return -1;
    applyImageLength(inches);
    return 0;
}

int Corvane::setPlatenSize(char*, int* argc, char** argv)
{
    float width = 0.0f, length = 0.0f;
    if (!decodeArgList("Corvane::setPlatenSize", *argc, argv, 2, {reqFloat(width), reqFloat(length)}))
        return -1;
    // The length takes the same path as in setImageLength, so a new platen size also clears the
    // crop.
    applyImageLength(length);
    return 0;
}

int Corvane::configNonFire(char*, int* argc, char** argv)
{
    // The optional limits start at zero, which is what the boards receive for those the operator
    // leaves out.
    std::int32_t enable = 0, minPixel = 0, maxPixel = 0, minNf = 0, maxNf = 0;
    if (!decodeArgList("Corvane::configNonFire", *argc, argv, 1,
                       {reqInt(enable), optInt(minPixel), optInt(maxPixel), optInt(minNf), optInt(maxNf)}))
        return -1;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmConfigNonFire(board, enable > 0, minPixel, maxPixel, minNf, maxNf);
    return 0;
}

int Corvane::setImageSequence(char*, int* argc, char** argv)
{
    std::vector<int> list = readIntList(*argc, argv);
    const int n = static_cast<int>(list.size());
    // Head numbers start at 1. The mapping test comes before tolmNum is used, so slots without a
    // mapped head are passed over.
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            tolmSetImageSequence(h->tolmNum, list.data(), n);
    }
    // The packed sequence is separate from the per-head ones and gets the same list, even when no
    // head is mapped.
    tolmSetPackedImageSequence(0, list.data(), n);
    return 0;
}

int Corvane::setImageCount(char*, int* argc, char** argv)
{
    std::vector<int> list = readIntList(*argc, argv);
    const int n = static_cast<int>(list.size());
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            tolmSetImageCount(h->tolmNum, list.data(), n);
    }
    tolmSetPackedImageCount(0, list.data(), n);
    return 0;
}

// Sends count, start and stop together, because the library calls take all three at once. The
// repeat commands therefore store their one value first and then call this, which resends the
// other two unchanged. Mapped heads use their own copies, the packed sequence uses those in the
// settings.
void Corvane::applyRepeatLoop()
{
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            tolmSetSeqRepeatCountX(h->tolmNum, static_cast<u32>(h->repeatCount), h->repeatSeqStart, h->repeatSeqStop);
    }
    tolmSetPackedSeqRepeatCount(0, static_cast<u32>(settings.repeatCount), settings.repeatSeqStart,
                                settings.repeatSeqStop, 0, 0);
}

int Corvane::setRepeatCount(char*, int* argc, char** argv)
{
    std::int32_t count = 0;
    if (!decodeArgList("Corvane::setRepeatCount", *argc, argv, 1, {reqInt(count)}))
        return -1;
    settings.repeatCount = count;
    // The heads' copies must be updated before applyRepeatLoop, which reads them and not the
    // settings for the per-head calls.
    for (int number = 1; number <= kHeadSlots; ++number)
        if (Head* h = headSlot(number); h->isMapped())
            h->repeatCount = count;
    applyRepeatLoop();
    return 0;
}

int Corvane::setRepeatSequenceStart(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setRepeatSequenceStart";
    std::int32_t start = 0;
    if (!decodeArgList(who, *argc, argv, 1, {reqInt(start)}))
        return -1;
    // The start counts from 1, whereas setRepeatSequenceStop also accepts 0. The test comes before
    // anything is stored, so a refused value leaves the loop as it was.
    if (start < 1) {
        std::printf("%s:error..........bad repeatSequenceStart: %d S/B >= 1\n", who, start);
        return -1;
    }
    settings.repeatSeqStart = start;
    for (int number = 1; number <= kHeadSlots; ++number)
        if (Head* h = headSlot(number); h->isMapped())
            h->repeatSeqStart = start;
    applyRepeatLoop();
    return 0;
}

int Corvane::setRepeatSequenceStop(char*, int* argc, char** argv)
{
    const char* who = "Corvane::setRepeatSequenceStop";
    std::int32_t stopAt = 0;
    if (!decodeArgList(who, *argc, argv, 1, {reqInt(stopAt)}))
        return -1;
    if (stopAt < 0) {
        std::printf("%s:error..........bad repeatSequenceStop: %d S/B >= 0\n", who, stopAt);
        return -1;
    }
    settings.repeatSeqStop = stopAt;
    for (int number = 1; number <= kHeadSlots; ++number)
        if (Head* h = headSlot(number); h->isMapped())
            h->repeatSeqStop = stopAt;
    applyRepeatLoop();
    return 0;
}

int Corvane::setPrintJobNumPasses(char*, int* argc, char** argv)
{
    std::int32_t passes = 0;
    if (!decodeArgList("Corvane::setPrintJobNumPasses", *argc, argv, 1, {reqInt(passes)}))
        return -1;
    // Only the upper limit is tested here, before the tables are sized by this number. A count
    // below 1 passes and becomes 1 in configPrintJob.
    if (!passCountUsable("Corvane::setPrintJobNumPasses", 1, argv[0], passes))
        return -1;
    // This resets all per-pass tables, so the commands that fill them have to come after the pass
    // count is set.
    configPrintJob(passes);
    return 0;
}

// Fills one per-pass table from the arguments and sends the whole job again. Missing or unreadable
// arguments repeat the previous value, so a single argument serves all passes: with 3 passes, the
// argument 8 gives 8, 8, 8. As flags, positive values become 1 and the rest 0.
template <typename T>
void Corvane::fillPerPass(std::vector<T>& table, int argc, char** argv, bool asFlag)
{
    const auto passes = static_cast<std::size_t>(settings.numPasses > 0 ? settings.numPasses : 0);
    // The table must hold exactly one entry per pass, since printJobCall hands the library a bare
    // pointer together with the pass count.
    table.resize(passes);
    std::int32_t value = 0;
    for (std::size_t pass = 1; pass <= passes; ++pass) {
        if (static_cast<int>(pass) <= argc)
            if (auto read = readInt(argv[pass - 1] ? argv[pass - 1] : ""))
                value = *read;
        table[pass - 1] = static_cast<T>(asFlag ? (value > 0 ? 1 : 0) : value);
    }
    printJobCall();
}

int Corvane::setPassImgColOffset(char*, int* argc, char** argv)
{
    fillPerPass(settings.passImgColOffset, *argc, argv, false);
    return 0;
}

int Corvane::setPassHeadColOffset(char*, int* argc, char** argv)
{
    fillPerPass(settings.passHeadColOffset, *argc, argv, false);
    return 0;
}

int Corvane::setPassRevPrint(char*, int* argc, char** argv)
{
    fillPerPass(settings.passReverse, *argc, argv, true);
    return 0;
}

int Corvane::setPrintJobHeadPrintRes(char*, int* argc, char** argv)
{
    float dpi = 0.0f;
    if (!decodeArgList("Corvane::setPrintJobHeadPrintRes", *argc, argv, 1, {reqFloat(dpi)}))
        return -1;
    // Besides going to the library, this value is the fallback head resolution in
    // passPixelPitchUm, which ignores it unless it is positive.
    settings.printJobHeadResDpi = dpi;
    printJobCall();
    return 0;
}

int Corvane::setPrintJobImagingRes(char*, int* argc, char** argv)
{
    float dpi = 0.0f;
    if (!decodeArgList("Corvane::setPrintJobImagingRes", *argc, argv, 1, {reqFloat(dpi)}))
        return -1;
    // passPixelPitchUm looks at this value first. Pixel offsets already stored in micrometres are
    // not converted again when it changes.
    settings.printJobImagingResDpi = dpi;
    printJobCall();
    return 0;
}

} // namespace tolm::console
