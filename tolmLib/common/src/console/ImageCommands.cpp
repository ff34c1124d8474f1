// Image commands: gathering image files for the heads of a print bar, the colour buffers (create, load,
// fill, draw text), packing for a print bar or into files, crops, hidden-jet hiding and the image lists.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include <cstdio>
#include <string>

namespace tolm::console {

namespace {

// The cap holds for each argument of drawText on its own, not for the joined text.
constexpr std::size_t kTextArgumentChars = 500;
// Highest print bar that clearAllImages counts as part of "all".
constexpr std::int32_t kMaxPrintBars = 20;

// These messages carry no operation name, as they always did.
bool validColour(std::int32_t colour)
{
    if (colour >= 1 && colour <= 4)
        return true;
    std::printf("error.....colorNum must be 1-%s\n", "4");
    return false;
}

// The colour buffers live in the library; they never outlive a gather or pack command.
struct GatherReset {
    ~GatherReset() { tolmResetGather(); }
};

} // namespace

// The position in names decides the colour: names[0] goes to colour 1, names[3] to colour 4. A
// null entry skips its colour without shifting the others. The first file that fails ends the
// loading and leaves the earlier colours loaded, so the callers hold a GatherReset to drop them.
bool Corvane::loadColourFiles(const char* const names[4])
{
    for (int colour = 1; colour <= 4; ++colour) {
        const char* name = names[colour - 1];
        if (!name)
            continue;
        if (tolmLoadImageFileX(colour, name, settings.forcedImageXResDpi, settings.forcedImageYResDpi, 0, 0, 0, 0, 0) !=
            tolmSuccess)
            return false;
    }
    return true;
}

// Loads the colour files once, then lets numHeads neighbouring heads gather from the same buffers,
// each at its own column offset. Returns -1 only when a file fails to load; a head position
// without a head ends the run early.
int Corvane::gatherImageFiles(std::int32_t printBarNum, std::int32_t headPosition, std::int32_t numHeads,
                              std::int32_t colOffset, const char* const names[4])
{
    // Clears what earlier commands left in the colour buffers, so that a colour without a name
    // here does not bring in an old image. The guard on the next line does the same on every way
    // out.
    tolmResetGather();
    GatherReset reset;
    if (!loadColourFiles(names))
        return -1;
    // Declared outside the loop because it carries a value from one head to the next: each gather
    // call gets its address, and the following pass works out its step from it. The first head
    // uses colOffset alone and does not need it.
    std::uint32_t jetsPerColour = 0;
    for (std::int32_t i = 0; i < numHeads; ++i) {
        Head* h = head(printBarNum, headPosition + i);
        if (!h)
            break;
        std::int32_t offset = colOffset;
        if (i >= 1) {
            // Heads of 2828 and 5654 columns per colour overlap their neighbours by 56 and 110 columns.
            const std::int32_t step = jetsPerColour == 2828   ? 2772
                                      : jetsPerColour == 5654 ? 5544
                                                              : static_cast<std::int32_t>(jetsPerColour);
            // The offset is counted from the first head, not from the previous one. With colOffset
            // 100 and 2828 columns per colour, the third head (i = 2) starts at 100 + 2772 * 2 =
            // 5644. The step comes from the head before, so the heads of one run are taken to be
            // equally wide.
            offset = colOffset + step * i;
        }
        h->gather(offset, 0, 0, 0, settings.reversePrint, &jetsPerColour);
    }
    return 0;
}

// Same reset, load and reset frame as gatherImageFiles, but the buffers go to the whole print bar
// in one pack call. The status is that of the pack call, which is made before the guard clears the
// buffers.
TolmStatus Corvane::packImageFiles(std::int32_t printBarNum, const char* const names[4])
{
    tolmResetGather();
    GatherReset reset;
    if (!loadColourFiles(names))
        return tolmFailure;
    return tolmPackImage(printBarNum, settings.printResDpi, settings.reversePrint);
}

// The first file name is required and the other three are optional. Names left out stay null, and
// loadColourFiles skips their colours.
int Corvane::gather(char*, int* argc, char** argv)
{
    const char* who = "Corvane::gather";
    std::int32_t printBarNum = 0, headPosition = 0, numHeads = 0, colOffset = 0;
    const char* names[4] = {};
    char* texts[4] = {};
    if (!decodeArgList(who, *argc, argv, 5,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(numHeads), reqInt(colOffset),
                        reqText(texts[0]), optText(texts[1]), optText(texts[2]), optText(texts[3])}))
        return -1;
    if (!validatePbHd(who, printBarNum, headPosition))
        return -1;
    if (numHeads < 1) {
        std::printf("error.....invalid numHeads: %d\n", numHeads);
        return -1;
    }
    for (int i = 0; i < 4; ++i)
        names[i] = texts[i];
    return gatherImageFiles(printBarNum, headPosition, numHeads, colOffset, names);
}

// Gathers for one head from the colour buffers as they stand, filled beforehand by createImage,
// loadImageFile, fillImage or drawText. Unlike gather it loads no files and makes no reset call
// itself, so resetGather is there to start afresh.
int Corvane::gatherImage(char*, int* argc, char** argv)
{
    const char* who = "Corvane::gatherImage";
    std::int32_t printBarNum = 0, headPosition = 0, colOffset = 0, firstCol = 0, lastCol = 0, yOffset = 0;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(colOffset), optInt(firstCol), optInt(lastCol),
                        optInt(yOffset)}))
        return -1;
    Head* found = nullptr;
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return -1;
    std::uint32_t jetsPerColour = 0;
    // Negative columns are raised to 0, while colOffset and yOffset are passed on with their sign.
    found->gather(colOffset, firstCol < 0 ? 0 : firstCol, lastCol < 0 ? 0 : lastCol, yOffset, settings.reversePrint,
                  &jetsPerColour);
    return 0;
}

int Corvane::resetGather(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::resetGather", *argc, argv, 0, {}))
        return -1;
    tolmResetGather();
    return 0;
}

// Width and height must be at least 1. The two resolutions are optional, start at 0 and go to the
// library unchecked.
int Corvane::createImage(char*, int* argc, char** argv)
{
    const char* who = "Corvane::createImage";
    std::int32_t colour = 0, width = 0, height = 0, xDpi = 0, yDpi = 0;
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(colour), reqInt(width), reqInt(height), optInt(xDpi), optInt(yDpi)}))
        return -1;
    if (!validColour(colour))
        return -1;
    if (width < 1 || height < 1) {
        std::printf("error.....invalid width or height \n");
        return -1;
    }
    tolmCreateImageBuffer(colour, width, height, xDpi, yDpi);
    return 0;
}

// Loads into one colour and leaves the other buffers alone, so an image can be built up colour by
// colour before gatherImage or packImage. The forced resolutions come from the settings, as in
// loadColourFiles; a negative mode is raised to 0.
int Corvane::loadImageFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::loadImageFile";
    std::int32_t colour = 0, mode = 0, xStart = 0, yStart = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(colour), reqText(fileName), optInt(mode), optInt(xStart), optInt(yStart)}))
        return -1;
    if (!validColour(colour))
        return -1;
    tolmLoadImageFileX(colour, fileName, settings.forcedImageXResDpi, settings.forcedImageYResDpi, mode < 0 ? 0 : mode,
                       xStart, yStart, 0, 0);
    return 0;
}

int Corvane::fillImage(char*, int* argc, char** argv)
{
    const char* who = "Corvane::fillImage";
    std::int32_t colour = 0, xStart = 0, yStart = 0, width = 0, height = 0, value = 0, mode = 0;
    if (!decodeArgList(who, *argc, argv, 6,
                       {reqInt(colour), reqInt(xStart), reqInt(yStart), reqInt(width), reqInt(height), reqInt(value),
                        optInt(mode)}))
        return -1;
    if (!validColour(colour))
        return -1;
    // The start may be 0, but the area must cover at least one column and one row.
    if (xStart < 0 || yStart < 0 || width < 1 || height < 1) {
        std::printf("error.....invalid xStart, yStart, width, or height \n");
        return -1;
    }
    // The cast keeps the low 8 bits of value, so 255 stays 255 and 256 becomes 0.
    tolmFillImage(colour, xStart, yStart, width, height, static_cast<std::uint8_t>(value), mode < 0 ? 0 : mode);
    return 0;
}

// Draws into colour 1 only; there is no colour argument. argv starts with the first argument and
// not with the command name, which is why the text begins at index 9.
int Corvane::drawText(char*, int* argc, char** argv)
{
    const char* who = "Corvane::drawText";
    std::int32_t x = 0, y = 0, font = 0, size = 0, weight = 0, orientation = 0, justification = 0, mirror = 0, mode = 0;
    // The decoder looks at nine arguments only; the text is everything after them.
    if (!decodeArgList(who, *argc < 9 ? *argc : 9, argv, 9,
                       {reqInt(x), reqInt(y), reqInt(font), reqInt(size), reqInt(weight), reqInt(orientation),
                        reqInt(justification), reqInt(mirror), reqInt(mode)}))
        return -1;
    // The remaining arguments are joined with nothing between them, each cut to 500 characters.
    // Null entries are skipped, and a result without characters is refused before anything is
    // drawn.
    std::string text;
    for (int i = 9; i < *argc; ++i)
        if (argv[i])
            text += std::string(argv[i]).substr(0, kTextArgumentChars);
    if (text.empty()) {
        std::printf("%s : No text provided to draw...\n", who);
        return -1;
    }
    tolmDrawText(1, x, y, orientation, justification, mirror, font, size, weight, text.c_str(), mode);
    std::printf("%s : %s\n", who, text.c_str());
    return 0;
}

// Packs from files: packImageFiles clears the colour buffers before loading and again afterwards,
// so an image prepared with createImage or loadImageFile is lost. packImage is the command that
// keeps to the prepared buffers.
int Corvane::pack(char*, int* argc, char** argv)
{
    const char* who = "Corvane::pack";
    std::int32_t printBarNum = 0;
    char* texts[4] = {};
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqText(texts[0]), optText(texts[1]), optText(texts[2]),
                        optText(texts[3])}))
        return -1;
    if (printBarNum < 1) {
        std::printf("%serror.....invalid printBarNum\n", who);
        return -1;
    }
    const char* names[4] = {texts[0], texts[1], texts[2], texts[3]};
    packImageFiles(printBarNum, names);
    return 0;
}

// Packs what the colour buffers hold now. No reset call is made here, before or after.
int Corvane::packImage(char*, int* argc, char** argv)
{
    const char* who = "Corvane::packImage";
    std::int32_t printBarNum = 0;
    if (!decodeArgList(who, *argc, argv, 1, {reqInt(printBarNum)}))
        return -1;
    if (printBarNum < 1) {
        std::printf("%s:error.....invalid printBarNum\n", who);
        return -1;
    }
    tolmPackImage(printBarNum, settings.printResDpi, settings.reversePrint);
    return 0;
}

int Corvane::packImageToFile(char*, int* argc, char** argv)
{
    const char* who = "Corvane::packImageToFile";
    std::int32_t printBarNum = 0;
    char* fileName = nullptr;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqText(fileName)}))
        return -1;
    if (printBarNum < 1) {
        std::printf("%serror.....invalid printBarNum\n", who);
        return -1;
    }
    tolmPackImageToFile(printBarNum, fileName, settings.printResDpi, settings.reversePrint);
    return 0;
}

// Shared body of the three packBmp commands, where files is the number of input images. The
// operator gives the inputs, then the output name, then the optional start and size, so files + 1
// arguments are required.
int Corvane::packBmpFiles(const char* who, int files, int argc, char** argv)
{
    // Slots 0 to 3 are the inputs and slot 4 is the output name whatever the number of inputs.
    // With two inputs the third argument still lands in slot 4, and slots 2 and 3 stay null.
    char* texts[5] = {};
    std::int32_t xStart = 0, yStart = 0, xSize = 0, ySize = 0;
    bool decoded = false;
    switch (files) {
    case 1:
        decoded = decodeArgList(who, argc, argv, 2,
                                {reqText(texts[0]), reqText(texts[4]), optInt(xStart), optInt(yStart), optInt(xSize),
                                 optInt(ySize)});
        break;
    case 2:
        decoded = decodeArgList(who, argc, argv, 3,
                                {reqText(texts[0]), reqText(texts[1]), reqText(texts[4]), optInt(xStart),
                                 optInt(yStart), optInt(xSize), optInt(ySize)});
        break;
    // Taken for four inputs. A new count needs a case of its own, because files is handed to the
    // library unchanged.
    default:
        decoded = decodeArgList(who, argc, argv, 5,
                                {reqText(texts[0]), reqText(texts[1]), reqText(texts[2]), reqText(texts[3]),
                                 reqText(texts[4]), optInt(xStart), optInt(yStart), optInt(xSize), optInt(ySize)});
        break;
    }
    if (!decoded)
        return -1;
    const char* names[4] = {texts[0], texts[1], texts[2], texts[3]};
    tolmPackBmpToFile(names, files, texts[4], settings.printResDpi, settings.bitsPerPixel, settings.reversePrint,
                      settings.forcedImageXResDpi, settings.forcedImageYResDpi, xStart, yStart, xSize, ySize);
    return 0;
}

int Corvane::packBmpToFile(char*, int* argc, char** argv)
{
    return packBmpFiles("Corvane::packBmpToFile", 1, *argc, argv);
}

int Corvane::packBmp2ToFile(char*, int* argc, char** argv)
{
    return packBmpFiles("Corvane::packBmp2ToFile", 2, *argc, argv);
}

int Corvane::packBmp4ToFile(char*, int* argc, char** argv)
{
    return packBmpFiles("Corvane::packBmp4ToFile", 4, *argc, argv);
}

// Keeps the crop in the settings and also sends it to boards 1 to numBoards at once. cropImage
// works the same way with its own pair of values.
int Corvane::cropMargins(char*, int* argc, char** argv)
{
    std::int32_t lead = 0, trail = 0;
    if (!decodeArgList("Corvane::cropMargins", *argc, argv, 2, {reqInt(lead), reqInt(trail)}))
        return -1;
    settings.marginCropLead = lead;
    settings.marginCropTrail = trail;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetMarginCrop(board, lead, trail);
    return 0;
}

int Corvane::cropImage(char*, int* argc, char** argv)
{
    std::int32_t lead = 0, trail = 0;
    if (!decodeArgList("Corvane::cropImage", *argc, argv, 2, {reqInt(lead), reqInt(trail)}))
        return -1;
    settings.imageCropLead = lead;
    settings.imageCropTrail = trail;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmSetImageCrop(board, lead, trail);
    return 0;
}

int Corvane::setPrintJobWidthCrop(char*, int* argc, char** argv)
{
    std::int32_t left = 0, right = 0;
    if (!decodeArgList("Corvane::setPrintJobWidthCrop", *argc, argv, 2, {reqInt(left), reqInt(right)}))
        return -1;
    settings.widthCropLeft = left;
    settings.widthCropRight = right;
    // Print bar 0 is every bar: a head on bar 3 of a one-board set-up is cropped too.
    tolmSetWidthCrop(0, left, right);
    return 0;
}

// Only the value 1 turns hiding on; 0, 2 or a negative number turns it off. The choice goes
// straight to the boards and is not kept in the settings.
int Corvane::hideHmj(char*, int* argc, char** argv)
{
    std::int32_t value = 0;
    if (!decodeArgList("Corvane::hideHmj", *argc, argv, 1, {reqInt(value)}))
        return -1;
    for (int board = 1; board <= settings.numBoards; ++board)
        tolmConfigHmjHiding(board, value == 1);
    return 0;
}

// Clears the gathered images of the selected heads, then the packed ones. Both arguments start at
// -1, and any value below 1 means no selection. A head must match both the bar and the position to
// be cleared.
int Corvane::clearAllImages(char*, int* argc, char** argv)
{
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList("Corvane::clearAllImages", *argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    // Goes through every head slot and not just boards 1 to numBoards, since the mapping decides
    // which heads count.
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (!h->isMapped())
            continue;
        // "All" covers every print bar the library has (1..20).
        const bool barSelected = printBarNum > 0 ? h->printBar == printBarNum
                                                 : h->printBar >= 1 && h->printBar <= kMaxPrintBars;
        const bool headSelected = headPosition > 0 ? h->headPos == headPosition : h->headPos >= 1 && h->headPos <= 9999;
        if (!barSelected || !headSelected)
            continue;
        h->repeatSeqStart = 1;
        h->repeatSeqStop = 0;
        tolmClearGatheredImages(h->tolmNum);
    }
    // Packed images are cleared by print bar alone. Naming bar 2 and head 3 clears the gathered
    // images of that head only, but the packed images of the whole of bar 2.
    tolmClearPackedImages(printBarNum > 0 ? printBarNum : 0);
    return 0;
}

// Lists the gathered images of each mapped head in slot order, then the packed images in one call.
int Corvane::showImageList(char*, int* argc, char** argv)
{
    if (!decodeArgList("Corvane::showImageList", *argc, argv, 0, {}))
        return -1;
    for (int number = 1; number <= kHeadSlots; ++number) {
        Head* h = headSlot(number);
        if (h->isMapped())
            tolmShowGatheredImages(h->tolmNum);
    }
    tolmShowPackedImages(0);
    return 0;
}

} // namespace tolm::console
