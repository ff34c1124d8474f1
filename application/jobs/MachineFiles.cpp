/*
 * Finds the first machine file that stands in the way of a print and words the refusal for the
 * operator. Each configuration object reports its own problem as text, where empty means usable,
 * and the check stops at the first problem. The overload without arguments passes in the process's
 * own objects.
 */
#include "jobs/MachineFiles.h"

#include "core/ConfigAccessors.h"
#include "service/TempCtl.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QStringList>

namespace {

QString filesText(const char* text)
{
    return QCoreApplication::translate("MachineFiles", text);
}

} // namespace

std::optional<UnusableFile> firstUnusableMachineFile(JsonConfig& sys, JsonConfig& ink, const TempCtl* temperatures)
{
    if (const QString sysProblem = sys.problem(); !sysProblem.isEmpty())
        return UnusableFile{sys.fileName(), sysProblem};
    QString inkProblem = ink.problem();
    // Full levels are looked for only when the file has no problem of its own, so that problem is
    // the one reported.
    if (inkProblem.isEmpty())
        inkProblem = missingFullLevels(ink);
    if (!inkProblem.isEmpty())
        return UnusableFile{ink.fileName(), inkProblem};
    // A null controller skips this file, and the first two decide alone.
    if (temperatures)
        if (const QString tempProblem = temperatures->fileProblem(); !tempProblem.isEmpty())
            return UnusableFile{QStringLiteral("config/temp.bin"), tempProblem};
    return std::nullopt;
}

std::optional<UnusableFile> firstUnusableMachineFile()
{
    return firstUnusableMachineFile(*Singleton<SysConfig>::instance(), *Singleton<InkConfig>::instance(),
                                    Singleton<TempCtl>::ifMade());
}

QString startRefusalText(const UnusableFile& file)
{
    return filesText(QT_TRANSLATE_NOOP("MachineFiles", "不能打印：文件 %1 无法使用（%2）"))
        .arg(file.file, file.problem);
}
