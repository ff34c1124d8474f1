/*
 * Turns the text of a print script into keyword rows and statements, and holds the keyword table
 * and the statements run ahead of each script. The executor passes a line to the splitter, whose
 * callback matches the keyword, cuts the rest into tokens and then has script arguments put in
 * their place. Nothing is copied on the way: statements, rest and tokens are pointers into the
 * caller's line, so that buffer must be writable and outlive the callback. The id in a table row
 * is the only link to the action that runs, so a row can move without its id changing.
 */
#include "console/KvqScriptText.h"

#include <cstring>

namespace tolm::console {

// Row order matters: the first matching row wins and kvqHelp lists them in this order.
const KvqKeyword kKvqKeywords[kKvqKeywordCount] = {
    {"PRINT_RES", " <yPrintingResDpi>", "", 32},
    {"PRINT_X_RES", " <xPrintingResDpi>", "", 33},
    {"HEAD_PRINT_RES", " <yPrintingResDpi>[,<xPrintingResDpi>]", "", 34},
    {"NUM_PASSES", " [<numPassesForEachPrint>]", "1", 25},
    {"REVERSE_PRINT", " <pass1RevPrint>[,<pass2RevPrint>]...[,<passNRevPrint>]", "0", 31},
    {"IMAGE_COL_OFFSET", " <pass1ImgColOffset>[,<pass2ImgColOffset>]...[,<passNImgColOffset>]", "0", 26},
    {"HEAD_COL_OFFSET", " <pass1HdColOffset>[,<pass2HdColOffset>]...[,<passNHdColOffset>]", "0", 27},
    {"HEAD_POS_OFFSET_UM", " <pass1HdPosOffset>[,<pass2HdPosOffset>]...[,<passNHdPosOffset>]", "0", 28},
    {"HEAD_POS_OFFSET_PIXEL", " <pass1HdPosOffset>[,<pass2HdPosOffset>]...[,<passNHdPosOffset>]", "0", 29},
    {"HEAD_POS_SCALE", " <xAxisScaleFactor>", "1.0000", 30},
    {"FIRE_RATE", "", "0", 0},
    {"SHOW_FIRE_RATE", " ", "", 1},
    {"SHOW_ARGS", " ", "", 2},
    {"HIDE_HMJ", " <hideState>", "0", 3},
    {"DO_NON_FIRE", " <insertState>", "1", 4},
    {"IGNORE_YDELAYS", " <ignoreState>", "0", 5},
    {"CREATE_IMAGE", " <width>, <height>, <xResDPI>, <yResDPI>", "", 14},
    {"CLEAR_IMAGE", "", "", 19},
    {"CLEAR_PACKED_IMAGES", " [<printBarNum>]", "0", 43},
    {"LOAD_IMAGE_FILE", " <colorNum>, <bmpFile> [,[0:OR|1:overwrite|2:XOR|3:AND][,[<xOffset>][,<yOffset>]]]", "", 15},
    {"SAVE_TIFF_FILE", " <colorNum>, <tifFile>", "", 16},
    {"FILL_IMAGE", " <colorNum>,<xOffset>,<yOffset>,<width>,<height>,<fillValue>[,0:OR|1:overwrite|2:XOR|3:AND]", "",
     17},
    {"SET_TEXT",
     " <xOffset>,<yOffset>,<fontType>,<fontSizePts>,<fontWeight>,<textOrientation>,<textJustification>,"
     "<textMirror>,<textOverlayMode>",
     "", 23},
    {"DRAW_TEXT", " <textString1>[,<textString2>]...[,<textStringN>]", "", 24},
    {"FORCE_IMAGE_FILE_RES", " <xResDpi>, <yResDpi>", "", 18},
    {"PACK_IMAGE", " <printBarNum>", "", 21},
    {"PACK", " <printBarNum>,<filename1>[,<filename2>[,<filename3>,<filename4>]]", "", 22},
    {"PACK_MULTIPLE", " 1=multipleImage | 0=single", "", 20},
    {"SKIP_LOAD", " <skipState>", "0", 7},
    {"LANDSCAPE", " 1=landscape | 0=portrait", "0", 6},
    {"SKIP_UNLOAD", " <skipState>", "0", 8},
    {"LOAD_PAPER", "", "", 9},
    {"CROP_IMAGE", " <leadImagePixel>, <trailImagePixel>", "0,0", 35},
    {"CROP_MARGINS", " <leadMarginCrop>, <trailMarginCrop>", "0,0", 36},
    {"CROP_IMAGE_WIDTH", " <leadMarginCrop>, <trailMarginCrop>", "0,0", 37},
    {"SET_IMAGE_SEQUENCE", " <imgNum> [,<imgNum>]...[,<imgNum>]", "", 38},
    {"SET_IMAGE_COUNT", " <count> [,<count>]...[,<count>]", "", 39},
    {"SET_REPEAT_START", " <imgSeqNum>", "", 40},
    {"SET_REPEAT_STOP", " <imgSeqNum>", "", 41},
    {"SET_REPEAT_COUNT", " <count>", "", 42},
    {"PRINT", " [<numCopies>]", "", 10},
    {"PRINT_DROP_MASS", " [<timeLimitSeconds>][,<dmTrayYOffsetUm>]", "45,0", 11},
    {"PRINT_IWM", " <timeLimitSeconds>", "0", 12},
    {"PRINT_IWM_POST", "", "", 13},
    {"SLEEP_MS", " <sleepTimeMs>", "", 44},
    {"SET_WD", " <newWorkingDirPath>", "", 45},
    {"SET_NUM_COLORS", " [<numColors>]", "1", 46},
    {"ECHO", " <string1> [,<string2>]...[,<stringN>]", "", 47},
    {"OVERRIDE_REV_START_OFFSET_UM", " <reverseOffsetOverrideUm>", "", 48},
    {"ADJUST_ROLL_UR", " <rollUR>[,<headPos> = 1][,<pBarNum> = 1]", "", 49},
    {"ADJUST_X_STITCH_UM", " <xStitchUm>[,<headPos> = 1][,<pBarNum> = 1]", "", 50},
};

// kvqPrint runs these before it opens the script, each from a std::string copy, because splitting
// writes string ends into the text and a literal must not be written to. It ignores their results,
// so a failing statement would skip only the rest of its own line.
const char* const kKvqPreamble[3] = {
    "NUM_PASSES 1;REVERSE_PRINT 0;IMAGE_COL_OFFSET 0;HEAD_COL_OFFSET 0;HEAD_POS_OFFSET_UM 0.0;FIRE_RATE 0;",
    "HIDE_HMJ 0;DO_NON_FIRE 1;IGNORE_YDELAYS 0;SKIP_UNLOAD 0;FORCE_IMAGE_FILE_RES 0,0;",
    "SKIP_LOAD 0;LANDSCAPE 0; CLEAR_IMAGE; CROP_IMAGE_WIDTH 0,0;SET_NUM_COLORS 1",
};

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool onlyBlanks(const char* text)
{
    while (isBlank(*text))
        ++text;
    return *text == '\0';
}

} // namespace

const KvqKeyword* matchKvqKeyword(const char* statement, const char** rest)
{
    for (const KvqKeyword& row : kKvqKeywords) {
        const std::size_t n = std::strlen(row.keyword);
        // Equal prefixes prove that the statement has at least n characters, so reading
        // statement[n] below stays within the string. For "CROP_IMAGE_WIDTH 0,0" the CROP_IMAGE
        // row passes here but is dropped at statement[10], which is '_'; the longer row then
        // matches with n = 16.
        if (std::strncmp(statement, row.keyword, n) != 0)
            continue;
        // Only the end or a blank ends a keyword: PRINT_IWM_POST is not PRINT followed by text.
        if (statement[n] != '\0' && statement[n] != ' ')
            continue;
        // The rest starts at the blank or string end itself, not at the first argument: " 0,0" in
        // that example.
        if (rest)
            *rest = statement + n;
        return &row;
    }
    return nullptr;
}

int splitKvqLine(char* text, const std::function<int(char*)>& execute)
{
    char* remaining = text;
    for (;;) {
        // Blanks after the last ';' (with or without a line end) are not a failed statement.
        if (onlyBlanks(remaining))
            return 0;
        // Quotes and '#' mean nothing here, so a ';' behind either still cuts. A line end counts
        // only once no ';' remains.
        char* separator = std::strchr(remaining, ';');
        if (!separator)
            separator = std::strchr(remaining, '\n');
        // Also covers the null separator, so the step past it below is reached only when there is
        // one.
        const bool last = !separator || separator[1] == '\0';
        if (separator)
            *separator = '\0';
        char* statement = remaining;
        while (isBlank(*statement))
            ++statement;
        // Can be an empty string, as between the two separators of "A;;B"; the callback has to
        // accept that.
        const int result = execute(statement);
        if (result != 0 || last)
            return result;
        remaining = separator + 1;
    }
}

void substituteKvqArgs(int argc, char** argv, const char* const args[10])
{
    for (int i = 0; i < argc; ++i) {
        char* token = argv[i];
        // The tests run left to right and stop at the string end, so short tokens are not read
        // past it.
        if (!token || token[0] != '$' || token[1] != '_' || token[2] < '0' || token[2] > '9')
            continue;
        const int slot = token[2] - '0';
        // Only null counts as not given; an empty argument still replaces the token. With
        // "$_2=600", argument 2 as "300" gives "300", and without it token + 4 gives "600"; a bare
        // "$_2" would stay as written. Only the pointer changes, so the argument strings must
        // outlive the use of argv.
        if (args[slot])
            argv[i] = const_cast<char*>(args[slot]);
        else if (token[3] == '=')
            argv[i] = token + 4;
    }
}

} // namespace tolm::console
