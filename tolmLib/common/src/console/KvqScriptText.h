#pragma once
// Print-script text (".kvq"): the keyword table, the statement splitter and the keyword match. Nothing here
// touches the console's state, so the splitting and matching rules can be exercised on their own.

#include <cstdint>
#include <functional>

namespace tolm::console {

// Keyword ids, what the executor dispatches on (not in table order).
enum KvqId : std::int32_t {
    kwFireRate = 0,
    kwShowFireRate = 1,
    kwShowArgs = 2,
    kwHideHmj = 3,
    kwDoNonFire = 4,
    kwIgnoreYdelays = 5,
    kwLandscape = 6,
    kwSkipLoad = 7,
    kwSkipUnload = 8,
    kwLoadPaper = 9,
    kwPrint = 10,
    kwPrintDropMass = 11,
    kwPrintIwm = 12,
    kwPrintIwmPost = 13,
    kwCreateImage = 14,
    kwLoadImageFile = 15,
    kwSaveTiffFile = 16,
    kwFillImage = 17,
    kwForceImageFileRes = 18,
    kwClearImage = 19,
    kwPackMultiple = 20,
    kwPackImage = 21,
    kwPack = 22,
    kwSetText = 23,
    kwDrawText = 24,
    kwNumPasses = 25,
    kwImageColOffset = 26,
    kwHeadColOffset = 27,
    kwHeadPosOffsetUm = 28,
    kwHeadPosOffsetPixel = 29,
    kwHeadPosScale = 30,
    kwReversePrint = 31,
    kwPrintRes = 32,
    kwPrintXRes = 33,
    kwHeadPrintRes = 34,
    kwCropImage = 35,
    kwCropMargins = 36,
    kwCropImageWidth = 37,
    kwSetImageSequence = 38,
    kwSetImageCount = 39,
    kwSetRepeatStart = 40,
    kwSetRepeatStop = 41,
    kwSetRepeatCount = 42,
    kwClearPackedImages = 43,
    kwSleepMs = 44,
    kwSetWd = 45,
    kwSetNumColors = 46,
    kwEcho = 47,
    kwOverrideRevStartOffsetUm = 48,
    kwAdjustRollUr = 49,
    kwAdjustXStitchUm = 50,
};

struct KvqKeyword {
    const char* keyword;  // as written in scripts
    const char* usage;    // shown by kvqHelp; begins with a blank when not empty
    const char* defaults; // shown by kvqHelp only
    std::int32_t id;      // what the executor dispatches on
};

inline constexpr int kKvqKeywordCount = 51;
extern const KvqKeyword kKvqKeywords[kKvqKeywordCount];

// The three lines run quietly before every script.
extern const char* const kKvqPreamble[3];

// The first row whose keyword begins the statement and is followed by its end or a blank; null when none.
// `rest` is set to the text after the keyword.
const KvqKeyword* matchKvqKeyword(const char* statement, const char** rest);

// Splits a line into statements at ';' and hands each, without its leading blanks and TABs, to `execute`;
// stops at the first non-zero result and returns it. A line or a remainder of blanks only succeeds.
// The text is cut in place.
int splitKvqLine(char* text, const std::function<int(char*)>& execute);

// Replaces the tokens that begin "$_<digit>" by script argument <digit> (args[0..9], null when not given),
// or, when it was not given, by the text after "$_<digit>=". Other tokens stay.
void substituteKvqArgs(int argc, char** argv, const char* const args[10]);

} // namespace tolm::console
