// Print-script keywords that compose and pack images, draw text, handle paper, run the motion print
// sequences, move the roll and stitch motors of a head, and a few utilities.

#include "console/ArgDecode.h"
#include "console/ConsoleFlags.h"
#include "console/Corvane.h"
#include "console/ExtensionLibraries.h"
#include "console/KvqKeywordActions.h"
#include "console/KvqScriptText.h"
#include "console/MotionSequences.h"

#include "clock/Clock.h"
#include "images/Gather.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace tolm::console {

namespace {

constexpr std::int32_t kDefaultImageWidth = 10200;
constexpr std::size_t kDrawTextTokenChars = 500;

bool decode(const KvqStatement& s, std::initializer_list<ArgSlot> slots)
{
    return decodeArgList(s.who, s.argc, s.argv, 0, slots);
}

// Resolution times length in inches, with the fraction cut off: 600 dpi and 8.5 inches give 5100
// rows. It uses the resolution in force when the statement runs, so an earlier PRINT_RES changes
// the default.
std::int32_t defaultImageHeight(const ConsoleSettings& settings)
{
    return static_cast<std::int32_t>(static_cast<float>(settings.printResDpi) * settings.imageLengthInches);
}

// Passing a null pointer to a %s format is undefined, so missing names are replaced before they
// are echoed.
const char* orNull(const char* text)
{
    return text ? text : "(null)";
}

void invalidFilename()
{
    std::printf("error.....invalid filename\n");
}

bool validColour(std::int32_t colour)
{
    if (colour >= 1 && colour <= 4)
        return true;
    std::printf("error.....colorNum must be 1-%d\n", 4);
    return false;
}

// The gather is reset before the four colour buffers are created; done afterwards, the reset would
// act on the new buffers. The four share one size and resolution.
int createImage(KvqStatement& s)
{
    std::int32_t width = kDefaultImageWidth, height = defaultImageHeight(s.console.settings), xRes = 1200, yRes = 1200;
    if (!decode(s, {optInt(width), optInt(height), optInt(xRes), optInt(yRes)}))
        return -1;
    kvqEcho(s, "CREATE_IMAGE %d, %d, %d, %d\n", width, height, xRes, yRes);
    const TolmStatus result = tolmResetGather();
    for (int colour = 1; colour <= 4; ++colour)
        tolmCreateImageBuffer(colour, width, height, xRes, yRes);
    return result;
}

// The colour and file name are checked before the echo and the load, so a refused statement leaves
// the images alone. The resolutions last stored by FORCE_IMAGE_FILE_RES go along with each load.
int loadImageFile(KvqStatement& s)
{
    std::int32_t colour = 1, mode = 0, x = 0, y = 0;
    char* file = nullptr;
    if (!decode(s, {optInt(colour), optText(file), optInt(mode), optInt(x), optInt(y)}))
        return -1;
    if (s.argc == 0) {
        invalidFilename();
        return -1;
    }
    if (!validColour(colour))
        return -1;
    if (!file) {
        invalidFilename();
        return -1;
    }
    // A negative mode is treated as 0, and the echo shows the corrected value.
    if (mode < 0)
        mode = 0;
    kvqEcho(s, "LOAD_IMAGE_FILE %d %s %d %d %d\n", colour, file, mode, x, y);
    const ConsoleSettings& settings = s.console.settings;
    return tolmLoadImageFileX(colour, file, settings.forcedImageXResDpi, settings.forcedImageYResDpi, mode, x, y, 0, 0);
}

int saveTiffFile(KvqStatement& s)
{
    std::int32_t colour = 1;
    char* file = nullptr;
    if (!decode(s, {optInt(colour), optText(file)}))
        return -1;
    if (s.argc == 0) {
        invalidFilename();
        return -1;
    }
    if (!validColour(colour))
        return -1;
    if (!file) {
        invalidFilename();
        return -1;
    }
    kvqEcho(s, "SAVE_TIFF_FILE %d %s\n", colour, file);
    return Gather::instance().saveToTiffFile(colour, file);
}

int fillImage(KvqStatement& s)
{
    std::int32_t colour = 1, x = 0, y = 0, width = kDefaultImageWidth, height = defaultImageHeight(s.console.settings),
                 value = 0, mode = 0;
    if (!decode(s, {optInt(colour), optInt(x), optInt(y), optInt(width), optInt(height), optInt(value), optInt(mode)}))
        return -1;
    if (!validColour(colour))
        return -1;
    // The start may be 0 but the area must be at least one pixel each way. This runs after
    // decoding, so it covers the default height too, which is 0 when the image length setting is
    // 0.
    if (x < 0 || y < 0 || width < 1 || height < 1) {
        std::printf("error.....invalid xStart, yStart, width, or height \n");
        return -1;
    }
    if (mode < 0)
        mode = 0;
    // Only the low eight bits of the value are used: 300 fills with 44 and -1 with 255, while the
    // echo shows the number as given.
    tolmFillImage(colour, x, y, width, height, static_cast<std::uint8_t>(value & 0xFF), mode);
    kvqEcho(s, "FILL_IMAGE %d %d %d %d %d %d %d\n", colour, x, y, width, height, value, mode);
    return 0;
}

int forceImageFileRes(KvqStatement& s)
{
    std::int32_t xRes = 1200, yRes = 1200;
    if (!decode(s, {optInt(xRes), optInt(yRes)}))
        return -1;
    kvqEcho(s, "FORCE_IMAGE_FILE_RES %d %d\n", xRes, yRes);
    ConsoleSettings& settings = s.console.settings;
    // Negative resolutions are stored as 0, though the echo shows what was given. The bare keyword
    // stores 1200 for both.
    settings.forcedImageXResDpi = xRes < 0 ? 0 : xRes;
    settings.forcedImageYResDpi = yRes < 0 ? 0 : yRes;
    return 0;
}

int setText(KvqStatement& s)
{
    // Decoded straight into the settings: on a failure the values decoded before it stay.
    KvqTextSettings& t = s.console.settings.kvqText;
    // Because the slots refer to the stored settings, an argument left out keeps the value from
    // the previous SET_TEXT instead of going back to a fixed default.
    if (!decode(s, {optInt(t.xOffset), optInt(t.yOffset), optInt(t.fontType), optInt(t.fontSizePts),
                    optInt(t.fontWeight), optInt(t.textOrientation), optInt(t.textJustification), optInt(t.textMirror),
                    optInt(t.textOverlayMode)}))
        return -1;
    kvqEcho(s, "SET_TEXT %d %d %d %d %d %d %d %d %d\n", t.xOffset, t.yOffset, t.fontType, t.fontSizePts, t.fontWeight,
            t.textOrientation, t.textJustification, t.textMirror, t.textOverlayMode);
    return 0;
}

bool startsWith(const char* text, const char* word)
{
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

// The $$ words of a DRAW_TEXT token (the tokenizer has already replaced those written in the statement; these
// come from script arguments). Answers the token's text.
std::string drawTextToken(const KvqStatement& s, const char* token)
{
    // A word that cannot be resolved gives back the token as written, so it shows up literally in
    // the drawn text. The tests look at the start of the token only, and whatever follows a
    // recognised word is dropped, except for the slot number after $$SERNUM.
    Corvane& console = s.console;
    if (startsWith(token, "$$SERNUM")) {
        std::int32_t slot = 1;
        // The keyword is eight characters long, so anything from position 8 on is the slot number:
        // $$SERNUM3 asks for slot 3, and the bare word for slot 1.
        if (token[8] != '\0') {
            auto read = readInt(token + 8);
            if (!read)
                return token;
            slot = *read;
        }
        // The range is checked before the slot is fetched, since the number comes from script
        // text.
        if (slot < 1 || slot > kHeadSlots)
            return token;
        Head* h = console.headSlot(slot);
        if (!h->isMapped())
            return token;
        char* serial = nullptr;
        h->getSerialNumber(&serial);
        return serial ? serial : token;
    }
    if (startsWith(token, "$$DATE_TIME")) {
        const std::time_t now = static_cast<std::time_t>(wax::Clock::instance().wallSeconds());
        std::tm local{};
        // The _r variant fills the local structure; plain localtime uses a static buffer that
        // other threads could overwrite.
        localtime_r(&now, &local);
        char text[40] = {};
        std::strftime(text, sizeof text, "%c", &local);
        return text;
    }
    if (startsWith(token, "$$PRINTER"))
        return console.settings.printerName;
    if (startsWith(token, "$$FIRE_RATE")) {
        // Starts at 0, so the text has a defined value even if the call does not fill it in.
        u32 headRate = 0;
        tolmGetFireRate(1, 1, &headRate);
        std::int32_t rate = static_cast<std::int32_t>(headRate);
        kvqEcho(s, "fireRate %d\n", rate);
        kvqEcho(s, "_kvqFireRate %d\n", console.settings.kvqFireRate);
        // A rate set by the script takes precedence over the one read from the head; 0 or less
        // means that none is set. A rate of 24000 is drawn as "24.000 KHz".
        if (console.settings.kvqFireRate > 0)
            rate = console.settings.kvqFireRate;
        char text[40] = {};
        std::snprintf(text, sizeof text, "%.3f KHz", rate / 1000.0);
        return text;
    }
    return token;
}

// Joins the resolved tokens without separators and draws them with the settings left by SET_TEXT.
// When nothing remains to draw, the statement succeeds without an echo or a library call.
int drawText(KvqStatement& s)
{
    std::string text;
    for (int i = 0; i < s.argc; ++i) {
        if (!s.argv[i])
            continue;
        const std::string piece = drawTextToken(s, s.argv[i]);
        // The limit of 500 characters applies to each token after its replacement, not to the
        // whole text; shorter pieces are appended complete.
        text.append(piece, 0, kDrawTextTokenChars);
    }
    if (text.empty())
        return 0;
    kvqEcho(s, "DRAW_TEXT: %s\n", text.c_str());
    const KvqTextSettings& t = s.console.settings.kvqText;
    tolmDrawText(1, t.xOffset, t.yOffset, t.textOrientation, t.textJustification, t.textMirror, t.fontType,
                 t.fontSizePts, t.fontWeight, text.c_str(), t.textOverlayMode);
    return 0;
}

// PACK_MULTIPLE and SKIP_UNLOAD: a value above 0 turns the switch on; the echo shows the value given.
int setSwitch(KvqStatement& s, bool ConsoleSettings::*flag, const char* echo)
{
    // The default of 0 means that the bare keyword turns the switch off, as do negative values.
    std::int32_t value = 0;
    if (!decode(s, {optInt(value)}))
        return -1;
    s.console.settings.*flag = value > 0;
    kvqEcho(s, "%s %d\n", echo, value);
    return 0;
}

int packImage(KvqStatement& s)
{
    std::int32_t printBar = 1;
    if (!decode(s, {optInt(printBar)}))
        return -1;
    kvqEcho(s, "PACK_IMAGE %d\n", printBar);
    const ConsoleSettings& settings = s.console.settings;
    // Unless multiple packing is on, the images packed earlier for this bar are dropped first, so
    // that only the new one remains. The clearing has to come before the packing or it would
    // remove the new image too.
    if (!settings.kvqPackMultiple)
        tolmClearPackedImages(printBar);
    const TolmStatus result = tolmPackImage(printBar, settings.printResDpi, settings.reversePrint);
    if (result != tolmSuccess)
        std::printf("PACK_IMAGE::tolmPackImage() failed...\n");
    return result;
}

int pack(KvqStatement& s)
{
    std::int32_t printBar = 1;
    char* files[4] = {};
    if (!decode(s, {optInt(printBar), optText(files[0]), optText(files[1]), optText(files[2]), optText(files[3])}))
        return -1;
    // The echo comes before the file check, so even the first name may be missing here.
    kvqEcho(s, "PACK %d %s %s %s %s\n", printBar, orNull(files[0]), orNull(files[1]), orNull(files[2]),
            orNull(files[3]));
    // Only the first file is required; the other three may be null and are passed on that way. The
    // check comes before the clearing, so a statement without a file name leaves the packed images
    // in place.
    if (!files[0]) {
        invalidFilename();
        return -1;
    }
    if (!s.console.settings.kvqPackMultiple)
        tolmClearPackedImages(printBar);
    const char* const names[4] = {files[0], files[1], files[2], files[3]};
    return s.console.packImageFiles(printBar, names);
}

int clearPackedImages(KvqStatement& s)
{
    std::int32_t printBar = 0;
    if (!decode(s, {optInt(printBar)}))
        return -1;
    kvqEcho(s, "CLEAR_PACKED_IMAGES %d\n", printBar);
    // Negative numbers are passed as 0, which is also what the bare keyword sends.
    tolmClearPackedImages(printBar > 0 ? printBar : 0);
    return 0;
}

int landscape(KvqStatement& s)
{
    std::int32_t value = 0;
    if (!decode(s, {optInt(value)}))
        return -1;
    // A nonzero argument stores 2 and 0 stores 1, so the bare keyword, which decodes to 0, stores
    // 1.
    s.console.settings.kvqOrientation = value != 0 ? 2 : 1;
    kvqEcho(s, "LANDSCAPE \n");
    return 0;
}

int skipLoad(KvqStatement& s)
{
    // The argument is still decoded so that a malformed one fails the statement; the value is then
    // just echoed.
    std::int32_t value = 0;
    if (!decode(s, {optInt(value)}))
        return -1;
    kvqEcho(s, "SKIP_LOAD %d .......ignored\n", value);
    return 0;
}

// Records that paper is loaded only when the motion command answers exactly 1 and no stop was
// requested in the meantime. PRINT later reads that flag.
int loadPaper(KvqStatement& s)
{
    kvqEcho(s, "LOAD_PAPER \n");
    // The command is a function pointer that may be unset. The substitute result 0 then leads to
    // the failure message below instead of a call through null.
    const int result = mcCmds().mcLoadPaper ? mcCmds().mcLoadPaper() : 0;
    if (result == 1 && stopFlag.load() == 0) {
        s.console.settings.kvqPaperLoaded = true;
        return 0;
    }
    std::printf("mcLoadPaper failed: %d\n", result);
    return -1;
}

int print(KvqStatement& s)
{
    std::int32_t copies = 0;
    if (!decode(s, {optInt(copies)}))
        return -1;
    kvqEcho(s, "PRINT %d\n", copies > 0 ? copies : 1);
    ConsoleSettings& settings = s.console.settings;
    // The sequence is told whether paper is already in place and whether to leave it there
    // afterwards, both as 0 or 1.
    const int result = kz4PrintSequence(s.console, 0.0f, settings.kvqPaperLoaded ? 1 : 0,
                                        settings.kvqSkipUnload ? 1 : 0, settings.kvqFireRate);
    // Paper stays in place only if unloading was skipped. With SKIP_UNLOAD 1 the next PRINT is
    // told that paper is loaded; with 0 it is told that it is not. The flag is updated even when
    // the sequence fails.
    settings.kvqPaperLoaded = settings.kvqSkipUnload;
    if (result != 0)
        std::printf("PRINT::kz4Print() failed...\n");
    return result;
}

int printDropMass(KvqStatement& s)
{
    std::int32_t limitSeconds = 45, trayOffsetUm = 0;
    if (!decode(s, {optInt(limitSeconds), optInt(trayOffsetUm)}))
        return -1;
    kvqEcho(s, "PRINT_DROP_MASS %d, %d\n", limitSeconds, trayOffsetUm);
    return dropMassPrint(s.console, s.console.settings.kvqFireRate, limitSeconds, trayOffsetUm);
}

// Leaves the paper flag as it is, unlike PRINT and PRINT_IWM_POST, which both derive it from the
// unload switch.
int printIwm(KvqStatement& s)
{
    std::int32_t limitSeconds = 0;
    if (!decode(s, {optInt(limitSeconds)}))
        return -1;
    kvqEcho(s, "PRINT_IWM %d\n", limitSeconds);
    return iwmPrint(s.console, limitSeconds);
}

int printIwmPost(KvqStatement& s)
{
    kvqEcho(s, "PRINT_IWM_POST\n");
    ConsoleSettings& settings = s.console.settings;
    const int result = iwmPostPrint(s.console, settings.kvqSkipUnload ? 1 : 0);
    settings.kvqPaperLoaded = settings.kvqSkipUnload;
    return result;
}

// Moves the roll or stitch motor of one head, waiting for the move, after adding the amount to the sums the
// run undoes at its end.
int adjustMotor(KvqStatement& s, bool stitch)
{
    // The amount must be given; the head defaults to position 1 on print bar 1.
    std::int32_t amount = 0, headPos = 1, printBar = 1;
    if (!decode(s, {reqInt(amount), optInt(headPos), optInt(printBar)}))
        return -1;
    Corvane& console = s.console;
    // Checked before the undo table is indexed, because indexing creates an entry for a pair it
    // does not hold yet.
    if (!console.validatePbHd("Corvane::executeKvqCmd", printBar, headPos))
        return -1;
    KvqMoveUndo& undo = console.settings.kvqMoveUndo[{printBar, headPos}];
    std::int32_t& sum = stitch ? undo.stitchUm : undo.rollUr;
    // Added up as double so that the sum cannot overflow a 32-bit integer before it is clamped.
    // Moves of 30 and -10 leave 20 to undo. The sum is updated before the move, so the record
    // exists even if the run breaks off during it.
    sum = clampToInt32(static_cast<double>(sum) + amount);
    std::printf(stitch ? "ADJUST_X_STITCH_UM %d\n" : "ADJUST_ROLL_UR %d\n", amount);
    // The head is uncapped before the motor moves, so this call must stay ahead of both
    // adjustments.
    unCapHead(console);
    Head* h = console.head(printBar, headPos);
    if (stitch)
        h->adjustStitch(amount, false);
    else
        h->adjustRoll(amount, false);
    return 0;
}

int sleepMs(KvqStatement& s)
{
    std::int32_t ms = 0;
    if (!decode(s, {optInt(ms)}))
        return -1;
    kvqEcho(s, "SLEEP_MS %d\n", ms);
    // A negative time counts as 0.
    sleepUnlessLineEnds(ms > 0 ? ms : 0);
    return 0;
}

// The working directory belongs to the whole process, so the change affects relative file names in
// later statements and in other threads as well. The path is a required argument, unlike those of
// most keywords here.
int setWorkingDir(KvqStatement& s)
{
    char* path = nullptr;
    if (!decodeArgList(s.who, s.argc, s.argv, 1, {reqText(path)}))
        return -1;
    kvqEcho(s, "SET_WD %s\n", path);
    if (::chdir(path) != 0) {
        // Not reported: the run goes back to its own folder at its end.
    }
    return 0;
}

int setNumColors(KvqStatement& s)
{
    std::int32_t colours = 1;
    if (!decode(s, {optInt(colours)}))
        return -1;
    kvqEcho(s, "SET_NUM_COLORS %d\n", colours);
    s.console.headSlot(1)->setNumColors(colours);
    return 0;
}

// Prints directly instead of through kvqEcho, so the text appears even in a quiet statement. The
// tokens are written without spaces between them, and null ones are skipped.
int echo(KvqStatement& s)
{
    for (int i = 0; i < s.argc; ++i)
        if (s.argv[i])
            std::printf("%s", s.argv[i]);
    std::printf("\n");
    return 0;
}

int showArgs(KvqStatement& s)
{
    // The script arguments are numbered from 1, so entry 0 of the table is not shown.
    for (int k = 1; k <= 9; ++k) {
        const char* value = s.console.kvqArgs[static_cast<std::size_t>(k)];
        std::printf("$_%d = %s\n", k, value ? value : "NULL");
    }
    return 0;
}

} // namespace

bool runKvqPrintKeyword(std::int32_t id, KvqStatement& s, int& result)
{
    switch (id) {
    case kwCreateImage: result = createImage(s); break;
    // The library's own status becomes the statement's result here, as it does for several other
    // image keywords, so a failure need not be -1.
    case kwClearImage:
        kvqEcho(s, "CLEAR_IMAGE\n");
        result = tolmResetGather();
        break;
    case kwLoadImageFile: result = loadImageFile(s); break;
    case kwSaveTiffFile: result = saveTiffFile(s); break;
    case kwFillImage: result = fillImage(s); break;
    case kwForceImageFileRes: result = forceImageFileRes(s); break;
    case kwSetText: result = setText(s); break;
    case kwDrawText: result = drawText(s); break;
    case kwPackMultiple: result = setSwitch(s, &ConsoleSettings::kvqPackMultiple, "PRINT_MULTIPLE"); break;
    case kwPackImage: result = packImage(s); break;
    case kwPack: result = pack(s); break;
    case kwClearPackedImages: result = clearPackedImages(s); break;
    case kwLandscape: result = landscape(s); break;
    case kwSkipLoad: result = skipLoad(s); break;
    case kwSkipUnload: result = setSwitch(s, &ConsoleSettings::kvqSkipUnload, "SKIP_UNLOAD"); break;
    case kwLoadPaper: result = loadPaper(s); break;
    case kwPrint: result = print(s); break;
    case kwPrintDropMass: result = printDropMass(s); break;
    case kwPrintIwm: result = printIwm(s); break;
    case kwPrintIwmPost: result = printIwmPost(s); break;
    case kwAdjustRollUr: result = adjustMotor(s, false); break;
    case kwAdjustXStitchUm: result = adjustMotor(s, true); break;
    case kwSleepMs: result = sleepMs(s); break;
    case kwSetWd: result = setWorkingDir(s); break;
    case kwSetNumColors: result = setNumColors(s); break;
    case kwEcho: result = echo(s); break;
    case kwShowArgs: result = showArgs(s); break;
    default: return false;
    }
    return true;
}

} // namespace tolm::console
