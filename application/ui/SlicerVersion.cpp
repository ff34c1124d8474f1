#include "ui/SlicerVersion.h"

#include <QProcess>
#include <QString>

namespace {

constexpr char kSlicerProgram[] = "Plyweaver/plyweaver.exe";
constexpr int kSlicerWaitMs = 30000;

} // namespace

QByteArray slicerVersionOutput()
{
    QProcess slicer;
    slicer.start(QString::fromLatin1(kSlicerProgram), {QStringLiteral("-V")});
    slicer.waitForStarted(kSlicerWaitMs);
    slicer.waitForFinished(kSlicerWaitMs);
    return slicer.readAllStandardOutput();
}
