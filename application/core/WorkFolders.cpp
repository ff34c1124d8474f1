#include "core/WorkFolders.h"

#include "core/FileFunctions.h"

#include <QDir>
#include <QStringList>

namespace {

void removeModelFoldersIn(const QString& parent)
{
    const QStringList folders = QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& folder : folders) {
        if (folder.contains(QLatin1String("_mrv")) || folder.contains(QLatin1String(".mrv")))
            removeDirRecursive(parent + QLatin1Char('/') + folder);
    }
}

} // namespace

void removeLeftOverWorkFolders()
{
    removeModelFoldersIn(QStringLiteral("."));
    // The slicing folders of jobs a power loss or a crash cut short: their jobs are filed from their marks, and a
    // new job of the model slices it again.
    removeModelFoldersIn(QStringLiteral("../.MerrowTemp"));
    removeDirRecursive(QStringLiteral("log"));
}

void createWorkFolders()
{
    const char* const folders[] = {"model", "config", "../.MerrowTemp/", "../.MerrowTemp/HistoryIcon",
                                   "../.MerrowTemp/log"};
    QDir here(QStringLiteral("."));
    for (const char* folder : folders) {
        if (!here.exists(QLatin1String(folder)))
            here.mkdir(QLatin1String(folder));
    }
}
