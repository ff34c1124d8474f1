#include "core/WorkFolders.h"

#include "core/FileFunctions.h"

#include <QDir>
#include <QStringList>

void removeLeftOverWorkFolders()
{
    const QStringList folders = QDir(QStringLiteral(".")).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                                     QDir::Unsorted);
    for (const QString& folder : folders) {
        if (folder.contains(QLatin1String("_mrv")) || folder.contains(QLatin1String(".mrv")))
            removeDirRecursive(folder);
    }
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
