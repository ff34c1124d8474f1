/* A printer library for console tests. Its commands:
 *   kz4TestRead <tolm|head|head16>,<pb>,<hp>,<addr>,<count>   reads through the console's callback and prints
 *                                                             the status and the words
 *   kz4TestExec <line>                                        runs a console line through the callback
 * Built with CORVANE_TEST_WITHOUT_TABLE it offers no table entry (the console then reports it not loaded). */

#include "CorvaneExtension.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static CorvaneExecCmdCb execCmd;
static CorvaneReadCb readTolm;
static CorvaneReadCb readHead;
static CorvaneReadCb readHead16;

static int kz4TestRead(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    if (*argc != 5) {
        printf("kz4TestRead: <tolm|head|head16>,<pb>,<hp>,<addr>,<count>\n");
        return -1;
    }
    CorvaneReadCb read = strcmp(argv[0], "tolm") == 0     ? readTolm
                         : strcmp(argv[0], "head") == 0   ? readHead
                         : strcmp(argv[0], "head16") == 0 ? readHead16
                                                          : NULL;
    unsigned long count = strtoul(argv[4], NULL, 0);
    if (!read || count > 64) {
        printf("kz4TestRead: unknown space or more than 64 words\n");
        return -1;
    }
    uint32_t words[64] = {0};
    int status = read(atoi(argv[1]), atoi(argv[2]), (uint32_t)strtoul(argv[3], NULL, 0), words, (uint32_t)count);
    printf("kz4TestRead: %d", status);
    for (unsigned long i = 0; i < count; ++i)
        printf(" 0x%08x", words[i]);
    printf("\n");
    return 0;
}

static int kz4TestExec(char* cmd, int* argc, char** argv)
{
    (void)cmd;
    if (*argc != 1 || !execCmd) {
        printf("kz4TestExec: <line>\n");
        return -1;
    }
    printf("kz4TestExec: %d\n", execCmd(argv[0], true));
    return 0;
}

#ifndef CORVANE_TEST_WITHOUT_TABLE
static CmdEntry table[] = {
    {"kz4TestRead", " <tolm|head|head16>,<pb>,<hp>,<addr>,<count>", kz4TestRead, 1},
    {"kz4TestExec", " <line>", kz4TestExec, 1},
};

EXPORT int kz4LoadCmds(CmdEntry** tableOut, int* rowCount)
{
    *tableOut = table;
    *rowCount = (int)(sizeof table / sizeof table[0]);
    return 1;
}
#else
/* Keeps the handlers referenced in the variant without a table. */
EXPORT CmdHandler kz4TestHandlers[] = {kz4TestRead, kz4TestExec};
#endif

EXPORT int kz4GetVersion(uint32_t* major, uint32_t* minor, const char** date, const char** time, const char** text)
{
    *major = 3;
    *minor = 1;
    *date = "Feb  2 2025";
    *time = "01:02:03";
    *text = "KZ4TEST";
    return 1;
}

EXPORT int kz4RegisterCallbacks(CorvaneExecCmdCb exec, CorvaneReadCb tolm, void* unused1, CorvaneReadCb head,
                                void* unused2, CorvaneReadCb head16, void* unused3)
{
    (void)unused1;
    (void)unused2;
    (void)unused3;
    execCmd = exec;
    readTolm = tolm;
    readHead = head;
    readHead16 = head16;
    printf("KZ4: kz4RegisterCallbacks()\n");
    return 1;
}
