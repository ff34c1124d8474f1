/*
 * Holds the program's single set of hooks, built on the first call so it exists whenever a caller
 * fills it.
 */
#include "ui/WorkerHooks.h"

WorkerHooks& workerHooks()
{
    static WorkerHooks hooks;
    return hooks;
}
