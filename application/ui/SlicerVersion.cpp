/*
 * Runs the slicer program with "-V" and passes its output back to the caller.
 */
#include "ui/SlicerVersion.h"

#include "linux/ProgramOutput.h"

namespace {

constexpr char kSlicerProgram[] = "Plyweaver/plyweaver.exe";
constexpr int kSlicerWaitMs = 30000;

} // namespace

QByteArray slicerVersionOutput()
{
    return programOutput(kSlicerProgram, {"-V"}, kSlicerWaitMs);
}
