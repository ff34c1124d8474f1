#ifndef CORVANE_EXTENSION_H
#define CORVANE_EXTENSION_H
/* The interface between the console and its extension libraries (the printer library "corvaneKz4.dll" and
 * the motion library "corvaneMc.dll"). Plain C, shared by both sides, so the layout and the calling
 * conventions cannot drift apart. Every extension entry is looked up by its unmangled name. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Command text, address of the argument count, argument vector; the result is not read by anyone. */
typedef int (*CmdHandler)(char* cmdText, int* argc, char** argv);

/* One row of a command table. A library's table stays owned by the library and valid until the process ends. */
typedef struct CmdEntry {
    const char* name;
    const char* usage; /* printed right behind the name by help; carries its own leading blank */
    CmdHandler handler;
    int32_t level; /* help hides rows above the requested level; built-in rows are 1 */
} CmdEntry;

/* Callbacks the console hands to each library. execCmd runs a console line and answers 0; the read callbacks
 * read `count` words of the board (registers), of head memory (32-bit words) or of head memory (16-bit words,
 * one per 32-bit word) belonging to the head at (printBar, headPos) and answer 0 or -1. */
typedef int (*CorvaneExecCmdCb)(const char* line, bool echo);
typedef int (*CorvaneReadCb)(int printBar, int headPos, uint32_t address, uint32_t* data, uint32_t count);

/* The entries every library may offer (kz4* in the printer library, mc* in the motion library). */
typedef int (*CorvaneLoadCmdsFn)(CmdEntry** table, int* rowCount);
typedef int (*CorvaneGetVersionFn)(uint32_t* major, uint32_t* minor, const char** date, const char** time,
                                   const char** text);
/* The seven callbacks, in this order: exec, readTolm, (none), readHead, (none), readHead16, (none). */
typedef int (*CorvaneRegisterCallbacksFn)(CorvaneExecCmdCb execCmd, CorvaneReadCb readTolm, void* unused1,
                                          CorvaneReadCb readHead, void* unused2, CorvaneReadCb readHead16,
                                          void* unused3);

/* The motion entries the console calls; 1 means success. */
typedef int (*McXaMoveToPrintFn)(float xMm, int zero);
typedef int (*McYaMoveToFn)(float targetMm, float speed, float zero, bool wait);
typedef int (*McYaGetPosFn)(float* yMm);
typedef int (*McVoidFn)(void);
typedef int (*McUnLoadPaperFn)(int mode);
typedef int (*McGetPlatformTypeFn)(int* a, int* b, int* c);
typedef int (*McMoveHeadToDropMassFn)(int toTrayOrOffset);

#ifdef __cplusplus
}
#endif

#endif
