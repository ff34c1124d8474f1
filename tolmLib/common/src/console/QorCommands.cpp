// The ink-delivery unit (QOR) commands: each hands its arguments to one of the board library's QOR procedures
// and then shows what the unit reports through showQorSettings; the procedures' results are not looked at.

#include "console/ArgDecode.h"
#include "console/Corvane.h"

#include "board/CTolmArray.h"

#include <cstdio>
#include <initializer_list>
#include <type_traits>

namespace tolm::console {

namespace {

// Console commands that take typed arguments to an ink-delivery unit and print its answer. A
// command decodes its words with decodeArgList, turns print bar and head position into a board
// number through forQorHeads, and runs a lambda for that board. The configuring commands then read
// the settings back with showQorConfiguration and add a reminder banner; filling, removing,
// starting, stopping and purging print the status word the procedure wrote. Throughout the display
// code -1 marks a value that is not there, so a section whose value is -1 is left out. Nothing is
// kept here between two commands.
constexpr const char* kErrorLabels[11] = {
    "                      Vacuum stuck low : ", // bit 0
    "                     Vacuum stuck high : ", "         Vacuum setpoint out of bounds : ",
    "              Purge pressure stuck low : ", "             Purge pressure stuck high : ",
    " Purge pressure setpoint out of bounds : ", "         Reservoir temperature too low : ",
    "        Reservoir temperature too high : ", "               Heater current too high : ",
    "                      Ink fill failure : ",
    "                  Ink in safety bottle : ", // bit 10
};

// The shift is done on an unsigned word, so bit 31 brings in no sign bits. With word 0xC001, bits
// 15, 14 and 0 give "true" and bit 13 gives "false".
const char* trueFalse(std::uint32_t word, int bit)
{
    return ((word >> bit) & 1u) ? "true" : "false";
}

// Serves both the status word and the interrupt word, which use the same bit for the same
// condition, so a change to kErrorLabels alters both listings.
void printErrorLines(std::uint32_t word)
{
    // Runs from the highest bit down, so the safety bottle line comes first and the low vacuum
    // line last. The start value 10 has to stay the last index of kErrorLabels; a new label needs
    // both changed.
    for (int bit = 10; bit >= 0; --bit)
        std::printf("%s%s\n", kErrorLabels[bit], trueFalse(word, bit));
}

// Takes the array by reference with its length in the type, so a settings field with other than
// four channels does not compile. The first value lands under head 1 of the heading that
// showQorSettings prints.
template <typename T>
void printChannelLine(const char* label, const T (&values)[4])
{
    std::printf("%s", label);
    for (int channel = 0; channel < 4; ++channel) {
        // Chosen at compile time from the field's type: printf needs a format that fits its
        // argument, and the casts bring float to double and narrower integers to 32 bits. Four
        // values 1.5, 2, 2, 2 print as 1.5, 2, 2, 2 with tabs between them.
        if constexpr (std::is_floating_point_v<T>)
            std::printf(channel ? "\t%g" : "%g", static_cast<double>(values[channel]));
        else
            std::printf(channel ? "\t%d" : "%d", static_cast<std::int32_t>(values[channel]));
    }
    std::printf("\n");
}

void printBanner(std::initializer_list<const char*> lines)
{
    // The line break goes before each line, so a banner begins with an empty line when the cursor
    // already stands at the start of one, as it does after showQorSettings.
    for (const char* line : lines)
        std::printf("\n%s", line);
    std::printf("\n");
}

void printHeightBanner()
{
    printBanner({"****************************************************************",
                 "** Please verify head to QOR height delta before continuing! **",
                 "** Measure bottom of head to bottom of QOR unit in mm.       **",
                 "** If the height value entered was not accepted it was out   **",
                 "** of range for what the vacuum/restrictor combination can   **",
                 "** regulate to. Allowed height deltas are shown below...     **",
                 "**    No Restrictor #0                 : -95 to 406  mm      **",
                 "**  Blue Restrictor #1 (22GA - 0.016\") : 102 to 1422 mm      **",
                 "***************************************************************",
                 "** Please verify QOR reservoir setpoint is at or above       **",
                 "** ambient operating temperature before continuing!          **",
                 "***************************************************************"});
}

void printInkFillBanner()
{
    printBanner(
        {"**************************************************", "** Please verify all your QOR ink fill settings **",
         "** before continuing with any ink fill process! **", "**************************************************"});
}

void printPurgeBanner()
{
    printBanner(
        {"**************************************************", "** Please verify all your QOR purge settings    **",
         "** before continuing with any ink fill process! **", "**************************************************"});
}

// The status word a procedure wrote, as showQorSettings takes it (-1: not written).
std::int32_t statusShown(std::uint32_t status)
{
    return static_cast<std::int32_t>(status);
}

} // namespace

// Prints only the sections whose arguments are present: a null qor drops the settings, and -1
// drops a word, a reading or a setpoint. Callers therefore pass -1 for what they did not ask for,
// and a genuine value of -1 is not shown either.
void Corvane::showQorSettings(std::int32_t tolmNum, std::int32_t status, std::int32_t interruptWord,
                              std::int32_t vacuumPa, std::int32_t pressurePa, float reservoirC,
                              std::int32_t vacuumSetpointPa, std::int32_t pressureSetpointPa, float reservoirSetpointC,
                              const QorSettings* qor)
{
    std::printf("\nCurrent QOR settings...          TOLM # : %d\n", tolmNum);
    if (qor) {
        std::printf("\n                           initialized : %d\n", static_cast<std::int32_t>(qor->initialized));
        // A unit that reports itself as not initialized ends the listing here, even if the caller
        // also passed a status word or readings. The flush is repeated because this return skips
        // the one at the end.
        if (qor->initialized == 0) {
            std::fflush(stdout);
            return;
        }
        std::printf("                               version : %d\n", static_cast<std::int32_t>(qor->version));
        std::printf("                             headCount : %d\n", static_cast<std::int32_t>(qor->headCount));
        std::printf("                         totalHeightMM : %d\n", static_cast<std::int32_t>(qor->totalHeightMM));
        std::printf("                         vacuumPascals : %d\n", static_cast<std::int32_t>(qor->vacuumPascals));
        std::printf("                   restrictorInstalled : %d\n",
                    static_cast<std::int32_t>(qor->restrictorInstalled));
        std::printf("           reservoirTemperatureCelcius : %g\n",
                    static_cast<double>(qor->reservoirTemperatureCelcius));
        std::printf("                        interruptMasks : %d\n", static_cast<std::int32_t>(qor->interruptMasks));
        std::printf("\n                                 Heads : 1\t2\t3\t4\n");
        printChannelLine("             initialFillTimeoutSeconds : ", qor->initialFillTimeoutSeconds);
        printChannelLine("          subsequentFillTimeoutSeconds : ", qor->subsequentFillTimeoutSeconds);
        printChannelLine("                  manifoldPurgePascals : ", qor->manifoldPurgePascals);
        printChannelLine("                  jetstackPurgePascals : ", qor->jetstackPurgePascals);
        printChannelLine("              purgeRecoveryTimeSeconds : ", qor->purgeRecoveryTimeSeconds);
        printChannelLine("   manifoldPurgePressureTimeoutSeconds : ", qor->manifoldPurgePressureTimeoutSeconds);
        printChannelLine("   jetstackPurgePressureTimeoutSeconds : ", qor->jetstackPurgePressureTimeoutSeconds);
    }
    // As an unsigned word -1 has all 32 bits set, which is the start value the commands give their
    // status variable. For 0x9001 the lines show QOR enabled true, pump false, safety catch false,
    // reservoir full true, and among the errors only low vacuum true.
    if (status != -1) {
        const auto word = static_cast<std::uint32_t>(status);
        std::printf("\n                           QOR enabled : %s\n", trueFalse(word, 15));
        std::printf("                      Ink pump enabled : %s\n", trueFalse(word, 14));
        std::printf("                   Ink in safety catch : %s\n", trueFalse(word, 13));
        std::printf("                    Ink reservoir full : %s\n", trueFalse(word, 12));
        std::printf("\nCurrent error conditions...\n");
        printErrorLines(word);
    }
    if (interruptWord != -1) {
        const auto word = static_cast<std::uint32_t>(interruptWord);
        // The two upper bytes hold the timeouts in tenths, so neither can exceed 25.5. A word of
        // 0x1E0A0001 prints 3 for the initial fill, 1 for the subsequent one, and then the low
        // vacuum interrupt as true.
        std::printf("\n              Initial ink fill timeout : %g\n", static_cast<double>((word >> 24) & 0xFF) / 10.0);
        std::printf("           Subsequent ink fill timeout : %g\n", static_cast<double>((word >> 16) & 0xFF) / 10.0);
        std::printf("\nInterrupt enabled for error conditions...\n");
        printErrorLines(word);
    }
    // The reading and its setpoint share one empty line above them, printed once if either is
    // present; the pressure and temperature groups below work the same way.
    if (vacuumPa != -1 || vacuumSetpointPa != -1) {
        std::printf("\n");
        if (vacuumPa != -1)
            std::printf("                         vacuumPascals : %d\n", vacuumPa);
        if (vacuumSetpointPa != -1)
            std::printf("                 vacuumSetpointPascals : %d\n", vacuumSetpointPa);
    }
    if (pressurePa != -1 || pressureSetpointPa != -1) {
        std::printf("\n");
        if (pressurePa != -1)
            std::printf("                       pressurePascals : %d\n", pressurePa);
        if (pressureSetpointPa != -1)
            std::printf("               pressureSetpointPascals : %d\n", pressureSetpointPa);
    }
    // Comparing floats exactly is sound here because -1 has an exact float representation and
    // callers pass that very literal for an absent value.
    if (reservoirC != -1.0f || reservoirSetpointC != -1.0f) {
        std::printf("\n");
        if (reservoirC != -1.0f)
            std::printf("           reservoirTemperatureCelcius : %g\n", static_cast<double>(reservoirC));
        if (reservoirSetpointC != -1.0f)
            std::printf("   reservoirTemperatureSetpointCelcius : %g\n", static_cast<double>(reservoirSetpointC));
    }
    std::fflush(stdout);
}

// Shows the board number and, unless the word is still all ones, the status and error lines. Every
// other argument is the absent marker, so no settings or readings appear.
void Corvane::showQorStatusWord(std::int32_t tolmNum, std::uint32_t status)
{
    showQorSettings(tolmNum, statusShown(status), -1, -1, -1, -1.0f, -1, -1, -1.0f, nullptr);
}

// Reads the settings back from the unit after a configuring procedure, so the user sees what the
// unit holds and not merely what was typed. The result says whether the board was found, and the
// callers print their banner only then.
bool Corvane::showQorConfiguration(std::int32_t tolmNum)
{
    // Checked before the read so that an unknown board gives a message instead of a listing of
    // zeros.
    if (!lookupBoard(tolmNum)) {
        std::printf("Unable to read QOR status...\n");
        std::fflush(stdout);
        return false;
    }
    // Zeroed first: if the procedure writes nothing into it, initialized reads 0 and
    // showQorSettings stops after that line rather than print indeterminate values.
    QorSettings qor{};
    tolmQORStatus(tolmNum, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &qor);
    showQorSettings(tolmNum, -1, -1, -1, -1, -1.0f, -1, -1, -1.0f, &qor);
    return true;
}

// Runs the action for one head's board or, where allowEvery permits it, for the boards of all head
// slots. It returns the action's result; over several boards that is the result of the last one
// visited, and tolmSuccess if no slot had a board.
template <typename Action>
TolmStatus Corvane::forQorHeads(const char* who, std::int32_t printBarNum, std::int32_t headPosition, bool allowEvery,
                                Action&& action)
{
    TolmStatus last = tolmSuccess;
    // One -1 is enough to select all boards: print bar 2 with head position -1 visits every slot,
    // not just those of bar 2. Without allowEvery a -1 goes to getValidHead like any other number.
    if (allowEvery && (printBarNum == -1 || headPosition == -1)) {
        for (int number = 1; number <= kHeadSlots; ++number) {
            const Head* h = headSlot(number);
            // Slots whose board number is below 1 are passed over, so the action is handed only
            // numbers from 1 up.
            if (h && h->tolmNum >= 1)
                last = action(h->tolmNum);
        }
        return last;
    }
    Head* found = nullptr;
    // The pointer is used only after this check succeeds; with an invalid pair the action does not
    // run at all.
    if (!getValidHead(who, printBarNum, headPosition, &found))
        return tolmFailure;
    return action(found->tolmNum);
}

// Height is required, while temperature, head count, restrictor and masks keep the start values
// below when left out. The return value reports only whether the arguments could be decoded.
int Corvane::qorConfigure(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorConfigure";
    std::int32_t printBarNum = 0, headPosition = 0, heightMm = 0, headCount = 1, restrictor = 1, masks = 0;
    float reservoirC = 0.0f;
    // The number 3 matches the three required entries, which stand ahead of the optional ones. The
    // other commands keep the same pairing, so adding or removing a required argument means
    // changing both.
    if (!decodeArgList(who, *argc, argv, 3,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(heightMm), optFloat(reservoirC),
                        optInt(headCount), optInt(restrictor), optInt(masks)}))
        return -1;
    // The false keeps this to a single head, so a typed -1 cannot spread one head's height and
    // restrictor over all boards.
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        tolmQORConfigure(tolmNum, heightMm, reservoirC, headCount, restrictor, masks);
        if (showQorConfiguration(tolmNum))
            printHeightBanner();
        return tolmSuccess;
    });
    return 0;
}

// Sets both fill timeouts of one channel and then lists the settings of all four, so the changed
// column can be compared with its neighbours.
int Corvane::qorConfigureInkFill(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorConfigureInkFill";
    std::int32_t printBarNum = 0, headPosition = 0, channel = 0;
    float initial = 0.0f, subsequent = 0.0f;
    if (!decodeArgList(who, *argc, argv, 5,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(channel), reqFloat(initial),
                        reqFloat(subsequent)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        tolmQORConfigureInkFill(tolmNum, channel, initial, subsequent);
        if (showQorConfiguration(tolmNum))
            printInkFillBanner();
        return tolmSuccess;
    });
    return 0;
}

// All eight values are required, so no purge setting is silently replaced by a default when the
// user types too few.
int Corvane::qorConfigurePurge(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorConfigurePurge";
    std::int32_t printBarNum = 0, headPosition = 0, channel = 0, manifoldPa = 0, jetstackPa = 0, recoveryS = 0,
                 manifoldTimeoutS = 0, jetstackTimeoutS = 0;
    if (!decodeArgList(who, *argc, argv, 8,
                       {reqInt(printBarNum), reqInt(headPosition), reqInt(channel), reqInt(manifoldPa),
                        reqInt(jetstackPa), reqInt(recoveryS), reqInt(manifoldTimeoutS), reqInt(jetstackTimeoutS)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        tolmQORConfigurePurge(tolmNum, channel, manifoldPa, jetstackPa, recoveryS, manifoldTimeoutS, jetstackTimeoutS);
        if (showQorConfiguration(tolmNum))
            printPurgeBanner();
        return tolmSuccess;
    });
    return 0;
}

int Corvane::qorInitialInkFill(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorInitialInkFill";
    // These start values are the defaults for the optional words; the lambda passes on whatever
    // they hold after decoding.
    std::int32_t printBarNum = 0, headPosition = 0, pressurePa = 20684, purges = 3, pressureTimeoutS = 10,
                 fillTimeoutS = 30;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(pressurePa), optInt(purges),
                        optInt(pressureTimeoutS), optInt(fillTimeoutS)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        // All ones becomes -1 in statusShown, so if the procedure does not write the word, only
        // the board number is printed. Starting from 0 would instead show every condition as
        // false, as if the unit had reported it.
        u32 status = 0xFFFFFFFF;
        tolmQORInitialInkFill(tolmNum, &status, pressurePa, purges, pressureTimeoutS, fillTimeoutS);
        showQorStatusWord(tolmNum, status);
        return tolmSuccess;
    });
    return 0;
}

// Uses the same default pressure and pressure timeout as qorInitialInkFill, but takes neither a
// purge count nor a fill timeout.
int Corvane::qorRemoveInk(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorRemoveInk";
    std::int32_t printBarNum = 0, headPosition = 0, pressurePa = 20684, pressureTimeoutS = 10;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(pressurePa), optInt(pressureTimeoutS)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        u32 status = 0xFFFFFFFF;
        tolmQORRemoveInk(tolmNum, &status, pressurePa, pressureTimeoutS);
        showQorStatusWord(tolmNum, status);
        return tolmSuccess;
    });
    return 0;
}

// Common body of qorStart and qorStop; who carries the command's own name into the messages.
int Corvane::qorStartOrStop(const char* who, int argc, char** argv, bool start)
{
    std::int32_t printBarNum = 0, headPosition = 0;
    if (!decodeArgList(who, argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition)}))
        return -1;
    // All boards may be addressed, but both numbers are required, so the user has to type -1 on
    // purpose to start or stop every unit.
    forQorHeads(who, printBarNum, headPosition, true, [&](std::int32_t tolmNum) {
        u32 status = 0xFFFFFFFF;
        if (start)
            tolmQORStart(tolmNum, &status);
        else
            tolmQORStop(tolmNum, &status);
        showQorStatusWord(tolmNum, status);
        return tolmSuccess;
    });
    return 0;
}

int Corvane::qorStart(char*, int* argc, char** argv)
{
    return qorStartOrStop("Corvane::qorStart", *argc, argv, true);
}

int Corvane::qorStop(char*, int* argc, char** argv)
{
    return qorStartOrStop("Corvane::qorStop", *argc, argv, false);
}

// With no arguments both numbers stay -1 and every board is listed in turn.
int Corvane::qorStatus(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorStatus";
    std::int32_t printBarNum = -1, headPosition = -1;
    if (!decodeArgList(who, *argc, argv, 0, {optInt(printBarNum), optInt(headPosition)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, true, [&](std::int32_t tolmNum) {
        // Started at 0, not at the absent marker, because this command asks for everything: each
        // section is printed unless the procedure itself delivers -1.
        u32 status = 0, interruptWord = 0;
        std::int32_t vacuumPa = 0, pressurePa = 0, vacuumSetpointPa = 0, pressureSetpointPa = 0;
        float reservoirC = 0.0f, reservoirSetpointC = 0.0f;
        QorSettings qor{};
        tolmQORStatus(tolmNum, &status, &interruptWord, &vacuumPa, &pressurePa, &reservoirC, &vacuumSetpointPa,
                      &pressureSetpointPa, &reservoirSetpointC, &qor);
        showQorSettings(tolmNum, statusShown(status), static_cast<std::int32_t>(interruptWord), vacuumPa, pressurePa,
                        reservoirC, vacuumSetpointPa, pressureSetpointPa, reservoirSetpointC, &qor);
        return tolmSuccess;
    });
    return 0;
}

// Prints no status afterwards. Unlike the other commands here it returns the procedure's own
// result, for several boards that of the last one.
int Corvane::qorClearErrors(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorClearErrors";
    // The default mask of -1 has every bit set; a typed mask replaces it.
    std::int32_t printBarNum = -1, headPosition = -1, masks = -1;
    if (!decodeArgList(who, *argc, argv, 2, {reqInt(printBarNum), reqInt(headPosition), optInt(masks)}))
        return -1;
    return forQorHeads(who, printBarNum, headPosition, true,
                       [&](std::int32_t tolmNum) { return tolmQORClearErrors(tolmNum, masks); });
}

// Common body of the manifold and jetstack purges, which differ only in the procedure called. Only
// one head can be addressed, since allowEvery is false.
int Corvane::qorRunPurge(const char* who, int argc, char** argv, bool jetstack)
{
    // Left out, the recovery time is passed on as -1 and the head mask as 0; this code does not
    // interpret either value.
    std::int32_t printBarNum = 0, headPosition = 0, count = 1, headMask = 0, recoveryS = -1;
    if (!decodeArgList(who, argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(count), optInt(headMask), optInt(recoveryS)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        u32 status = 0xFFFFFFFF;
        if (jetstack)
            tolmQORRunJetstackPurge(tolmNum, &status, count, headMask, recoveryS);
        else
            tolmQORRunManifoldPurge(tolmNum, &status, count, headMask, recoveryS);
        showQorStatusWord(tolmNum, status);
        return tolmSuccess;
    });
    return 0;
}

int Corvane::qorRunManifoldPurge(char*, int* argc, char** argv)
{
    return qorRunPurge("Corvane::qorRunManifoldPurge", *argc, argv, false);
}

int Corvane::qorRunJetstackPurge(char*, int* argc, char** argv)
{
    return qorRunPurge("Corvane::qorRunJetstackPurge", *argc, argv, true);
}

// Takes separate counts for the manifold and the jetstack purges, three each by default. The hours
// stand before the recovery time both in the typed order and in the call, so the two must not be
// swapped in only one of them.
int Corvane::qorRunRecoveryPurge(char*, int* argc, char** argv)
{
    const char* who = "Corvane::qorRunRecoveryPurge";
    std::int32_t printBarNum = 0, headPosition = 0, countManifold = 3, countJetstack = 3, headMask = 0, recoveryS = -1;
    float hours = 0.0f;
    if (!decodeArgList(who, *argc, argv, 2,
                       {reqInt(printBarNum), reqInt(headPosition), optInt(countManifold), optInt(countJetstack),
                        optInt(headMask), optFloat(hours), optInt(recoveryS)}))
        return -1;
    forQorHeads(who, printBarNum, headPosition, false, [&](std::int32_t tolmNum) {
        u32 status = 0xFFFFFFFF;
        tolmQORRunRecoveryPurge(tolmNum, &status, countManifold, countJetstack, headMask, hours, recoveryS);
        showQorStatusWord(tolmNum, status);
        return tolmSuccess;
    });
    return 0;
}

} // namespace tolm::console
