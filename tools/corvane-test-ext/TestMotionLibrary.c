/* A motion library for console tests. Every entry logs its call as "MC: name(args)" (floats "%.3f") and
 * answers 1 unless a test set another result with mcTestResult. Its own commands steer it:
 *   mcTestResult <entry>,<value>   the result of an entry from now on
 *   mcTestPos <mm>                 what mcYaGetPos reports
 *   mcTestPlatform <n>             what mcGetPlatformType answers
 *   mcTestInterrupt <entry>        that entry raises SIGINT while it runs (once)
 *   mcTestExec <line>              runs a console line through the console's callback, with echo
 *   mcTestMove <mm>                calls mcYaMoveTo(mm, 100, 0, true)
 * Inside tolmconsole-simtest a Y move turns the encoder of simulated board 0 by the distance moved, at the
 * console's initial encoder resolution (quadrature counts). */

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "CorvaneExtension.h"

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Entries print their call and take their return value from resultOf, while the test commands in
   table change the static variables that the entries read. The console gets the commands through
   mcLoadCmds and hands over its callback through mcRegisterCallbacks, which must come before
   mcTestExec can run a line. The variables have no lock and keep their values between calls.
   Default visibility lets the entries be found by name even in a build that hides symbols. */
#define EXPORT __attribute__((visibility("default")))

/* Names are compared whole, so one cut at 63 characters would match only an entry name of that
   same length. */
typedef struct Override {
    char entry[64];
    int result;
} Override;

/* Rows are only ever appended; setting an entry again uses another row. */
static Override overrides[64];
static int overrideCount;
/* An empty string means no interrupt is armed. */
static char interruptEntry[64];
/* Set by mcTestPos alone. Moves do not change it; they keep their own position in yMovedToMm. */
static float yPosMm;
static int platformType = 1;
static CorvaneExecCmdCb execCmd;
static float yMovedToMm;

typedef void (*MoveEncoderFn)(int board, long long counts);

/* 467.552734375 lines per inch, four counts per line. */
static const double kCountsPerMm = 467.552734375 * 4.0 / 25.4;

/* Passes on a relative distance in whole counts, with the fraction cut off towards zero: 25.4 mm
   gives about 1870.2 and so 1870 counts. Moving back gives a negative number. */
static void turnSimulatedEncoder(float fromMm, float toMm)
{
    /* The symbol is looked up in the running process, so outside the simulator the pointer is null
       and the move turns nothing. Storing through a void pointer avoids a direct cast from object
       to function pointer, which ISO C does not define. */
    MoveEncoderFn move;
    *(void**)&move = dlsym(RTLD_DEFAULT, "corvaneSimTestMoveEncoder");
    if (move)
        move(0, (long long)((toMm - fromMm) * kCountsPerMm));
}

static int resultOf(const char* entry)
{
    int result = 1;
    /* The loop does not stop at a match, so the newest row wins: after 0 and then 5 for one entry,
       the result is 5. */
    for (int i = 0; i < overrideCount; ++i)
        if (strcmp(overrides[i].entry, entry) == 0)
            result = overrides[i].result;
    /* Disarmed before the signal is raised, so a handler that calls the same entry does not set it
       off again. The handler runs before raise returns, while the console is still inside the
       entry. */
    if (interruptEntry[0] && strcmp(interruptEntry, entry) == 0) {
        interruptEntry[0] = '\0';
        raise(SIGINT);
    }
    /* Stdout is fully buffered when it goes to a file or pipe; flushing keeps the log in step with
       the calls. */
    fflush(stdout);
    return result;
}

/* The comma operator prints first and then yields the result. The name must be spelled like the
   function, since mcTestResult and mcTestInterrupt match on it. */
#define LOG0(name) (printf("MC: %s()\n", name), resultOf(name))

/* The entries the console calls, with the arguments it passes. */
EXPORT int mcXaMoveToPrint(float xMm, int zero)
{
    printf("MC: mcXaMoveToPrint(%.3f,%d)\n", xMm, zero);
    return resultOf("mcXaMoveToPrint");
}
/* The whole distance is turned at once, whatever speed and wait say, and even when the result is
   overridden. A move to 10 and then to 4 passes -6 mm the second time, which is -441 counts. */
EXPORT int mcYaMoveTo(float targetMm, float speed, float zero, bool wait)
{
    printf("MC: mcYaMoveTo(%.3f,%.3f,%.3f,%d)\n", targetMm, speed, zero, wait ? 1 : 0);
    turnSimulatedEncoder(yMovedToMm, targetMm);
    yMovedToMm = targetMm;
    return resultOf("mcYaMoveTo");
}
EXPORT int mcYaGetPos(float* yMm)
{
    printf("MC: mcYaGetPos()\n");
    /* The position is filled in even when the entry is set to report another result. */
    if (yMm)
        *yMm = yPosMm;
    return resultOf("mcYaGetPos");
}
EXPORT int mcUnLoadPaper(int mode)
{
    printf("MC: mcUnLoadPaper(%d)\n", mode);
    return resultOf("mcUnLoadPaper");
}
EXPORT int mcGetPlatformType(int* a, int* b, int* c)
{
    printf("MC: mcGetPlatformType()\n");
    if (a)
        *a = 0;
    if (b)
        *b = 0;
    if (c)
        *c = 0;
    int result = resultOf("mcGetPlatformType");
    /* The platform number takes the place of the normal result 1. Any other result set for this
       entry is returned as it is and hides the platform number. */
    return result == 1 ? platformType : result;
}
EXPORT int mcMoveHeadToDropMass(int toTrayOrOffset)
{
    printf("MC: mcMoveHeadToDropMass(%d)\n", toTrayOrOffset);
    return resultOf("mcMoveHeadToDropMass");
}
/* The stubs stay one to a line. */
/* clang-format off */
EXPORT int mcLoadPaper(void) { return LOG0("mcLoadPaper"); }
EXPORT int mcGetDropMassTrayStatus(void) { return LOG0("mcGetDropMassTrayStatus"); }
EXPORT int mcMoveHeadToIwm(void) { return LOG0("mcMoveHeadToIwm"); }
EXPORT int mcUnCapHead(void) { return LOG0("mcUnCapHead"); }

/* Entries the console finds but never calls. */
EXPORT int mcXaHome(void) { return LOG0("mcXaHome"); }
EXPORT int mcXaMoveTo(void) { return LOG0("mcXaMoveTo"); }
EXPORT int mcXaMoveRel(void) { return LOG0("mcXaMoveRel"); }
EXPORT int mcXaGetPos(void) { return LOG0("mcXaGetPos"); }
EXPORT int mcYaHome(void) { return LOG0("mcYaHome"); }
EXPORT int mcYaDisable(void) { return LOG0("mcYaDisable"); }
EXPORT int mcYaEnable(void) { return LOG0("mcYaEnable"); }
EXPORT int mcYaMoveRel(void) { return LOG0("mcYaMoveRel"); }
EXPORT int mcYaMoveToIdle(void) { return LOG0("mcYaMoveToIdle"); }
EXPORT int mcGetByteCounters(void) { return LOG0("mcGetByteCounters"); }
EXPORT int mcMoveHeadToGap(void) { return LOG0("mcMoveHeadToGap"); }
EXPORT int mcZaHome(void) { return LOG0("mcZaHome"); }
EXPORT int mcZaMoveTo(void) { return LOG0("mcZaMoveTo"); }
EXPORT int mcZaMoveRel(void) { return LOG0("mcZaMoveRel"); }
EXPORT int mcZaGetPos(void) { return LOG0("mcZaGetPos"); }
EXPORT int mcEnableUnLoadPaper(void) { return LOG0("mcEnableUnLoadPaper"); }
EXPORT int mcCapHead(void) { return LOG0("mcCapHead"); }
EXPORT int mcWipeHead(void) { return LOG0("mcWipeHead"); }
EXPORT int mcReqPurge(void) { return LOG0("mcReqPurge"); }
EXPORT int mcConnectToPrinter(void) { return LOG0("mcConnectToPrinter"); }
EXPORT int mcPlatenVac(void) { return LOG0("mcPlatenVac"); }
EXPORT int mcSetPlatenStatus(void) { return LOG0("mcSetPlatenStatus"); }
EXPORT int mcCapTimer(void) { return LOG0("mcCapTimer"); }
EXPORT int mcTolmPower(void) { return LOG0("mcTolmPower"); }
EXPORT int mcUnLoadScanner(void) { return LOG0("mcUnLoadScanner"); }
EXPORT int mcOpenScannerLid(void) { return LOG0("mcOpenScannerLid"); }
EXPORT int mcShowSystemStatus(void) { return LOG0("mcShowSystemStatus"); }
EXPORT int mcUvSpeed(void) { return LOG0("mcUvSpeed"); }
EXPORT int mcUvCycle(void) { return LOG0("mcUvCycle"); }
EXPORT int mcUvLight(void) { return LOG0("mcUvLight"); }
/* clang-format on */

static int mcTestResult(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    /* The arguments start at argv[0], without the command name. A full table is answered with the
       usage line as well. */
    if (*argc != 2 || overrideCount >= 64) {
        printf("mcTestResult: <entry>,<value>\n");
        return -1;
    }
    snprintf(overrides[overrideCount].entry, sizeof overrides[0].entry, "%s", argv[0]);
    /* Text that is not a number gives 0. */
    overrides[overrideCount].result = atoi(argv[1]);
    ++overrideCount;
    return 0;
}

static int mcTestPos(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    if (*argc != 1) {
        printf("mcTestPos: <mm>\n");
        return -1;
    }
    /* Leaves yMovedToMm alone, so the next move still starts from the last target. */
    yPosMm = strtof(argv[0], NULL);
    return 0;
}

static int mcTestPlatform(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    if (*argc != 1) {
        printf("mcTestPlatform: <n>\n");
        return -1;
    }
    platformType = atoi(argv[0]);
    return 0;
}

static int mcTestInterrupt(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    if (*argc != 1) {
        printf("mcTestInterrupt: <entry>\n");
        return -1;
    }
    /* The name is not checked against the entries; an unknown one stays armed until another
       replaces it. */
    snprintf(interruptEntry, sizeof interruptEntry, "%s", argv[0]);
    return 0;
}

static int mcTestExec(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    /* The callback is null until the console has registered it. */
    if (*argc != 1 || !execCmd) {
        printf("mcTestExec: <line>\n");
        return -1;
    }
    /* The line may itself call entries or test commands, whose output then comes before this
       result. A failing line shows only in the printed number; the command still returns 0. */
    int result = execCmd(argv[0], true);
    printf("mcTestExec: %d\n", result);
    return 0;
}

static int mcTestMove(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    if (*argc != 1) {
        printf("mcTestMove: <mm>\n");
        return -1;
    }
    /* Goes through the real entry, so the move is logged, turns the encoder and obeys a set
       result. Its log line appears before this one because arguments are evaluated before printf
       runs. */
    printf("mcTestMove: %d\n", mcYaMoveTo(strtof(argv[0], NULL), 100.0f, 0.0f, true));
    return 0;
}

/* Static storage, because mcLoadCmds hands out a pointer to these rows and not a copy. */
static CmdEntry table[] = {
    {"mcTestResult", " <entry>,<value>", mcTestResult, 1},
    {"mcTestPos", " <mm>", mcTestPos, 1},
    {"mcTestPlatform", " <n>", mcTestPlatform, 1},
    {"mcTestInterrupt", " <entry>", mcTestInterrupt, 1},
    {"mcTestExec", " <line>", mcTestExec, 1},
    {"mcTestMove", " <mm>", mcTestMove, 1},
};

EXPORT int mcLoadCmds(CmdEntry** tableOut, int* rowCount)
{
    *tableOut = table;
    *rowCount = (int)(sizeof table / sizeof table[0]);
    return 1;
}

/* Writes through every pointer, so none may be null. The strings are literals and stay valid as
   long as the library is loaded. */
EXPORT int mcGetVersion(uint32_t* major, uint32_t* minor, const char** date, const char** time, const char** text)
{
    *major = 2;
    *minor = 5;
    *date = "Jan  1 2025";
    *time = "00:00:00";
    *text = "TEST";
    return 1;
}

/* Reports "set" only when all four callbacks are present and the three unused slots are null. Only
   exec is kept, and it is stored even if the set is incomplete. */
EXPORT int mcRegisterCallbacks(CorvaneExecCmdCb exec, CorvaneReadCb readTolm, void* unused1, CorvaneReadCb readHead,
                               void* unused2, CorvaneReadCb readHead16, void* unused3)
{
    (void)readTolm;
    (void)readHead;
    (void)readHead16;
    printf("MC: mcRegisterCallbacks(%s)\n",
           exec && readTolm && readHead && readHead16 && !unused1 && !unused2 && !unused3 ? "set" : "incomplete");
    execCmd = exec;
    return 1;
}
