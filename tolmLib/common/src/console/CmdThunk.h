#pragma once
// Turns a Corvane operation into a table handler that runs it on the one console object.

#include "console/Corvane.h"

namespace tolm::console {

template <int (Corvane::*Handler)(char*, int*, char**)>
int thunk(char* cmdText, int* argc, char** argv)
{
    return (corvane()->*Handler)(cmdText, argc, argv);
}

} // namespace tolm::console
