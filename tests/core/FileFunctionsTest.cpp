// Folder removal (links never followed, hidden entries kept, empty parents taken down but never the working
// folder), free space, the work-folder paths and the start-up clean-up of the work folders.
#include "WorkFolderFixture.h"

#include "core/FileFunctions.h"
#include "core/WorkFolders.h"
#include "core/WorkPaths.h"

#include <QDir>
#include <QFile>

namespace {

// Builds small folder trees with relative paths, calls the folder and path functions on them, and
// checks what is left on disk. The fixture's folder is the working folder, with .MerrowTemp beside
// it under root_, so "../" paths stay inside the test's own tree. The free-space case swaps in a
// message handler that collects in this list, global because the handler is a plain function.
QStringList g_warnings;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Keeps everything but debug output, information messages included.
    if (type != QtDebugMsg)
        g_warnings << message;
}

class FileFunctionsTest : public WorkFolderFixture {
protected:
    void makeFile(const QString& relative)
    {
        // A bare name such as "keep.txt" has the path ".", so the call also works for files
        // directly in the working folder.
        QDir().mkpath(QFileInfo(relative).path());
        writeAll(relative, "x");
    }
};

TEST_F(FileFunctionsTest, RemovesFoldersWithTheirContentAndRefusesAnEmptyPath)
{
    // To QDir an empty path means the current folder, so accepting one would clear the working
    // folder.
    EXPECT_FALSE(removeDirRecursive(QString()));
    // A folder that is already missing counts as removed.
    EXPECT_TRUE(removeDirRecursive(QStringLiteral("does-not-exist")));

    makeFile(QStringLiteral("job/a/b/c.txt"));
    makeFile(QStringLiteral("job/d.txt"));
    makeFile(QStringLiteral("keep.txt"));
    EXPECT_TRUE(removeDirRecursive(QStringLiteral("job")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("job")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("keep.txt")));
}

TEST_F(FileFunctionsTest, AHiddenEntryKeepsItsFolder)
{
    makeFile(QStringLiteral("job/.hidden"));
    makeFile(QStringLiteral("job/visible"));
    // False does not mean untouched: the visible file is gone, and only the hidden one and its
    // folder remain.
    EXPECT_FALSE(removeDirRecursive(QStringLiteral("job")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("job/.hidden")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("job/visible")));
}

TEST_F(FileFunctionsTest, LinksAreRemovedNeverFollowed)
{
    // The targets lie beside the working folder, out of reach unless a link is followed.
    const QString outside = root_.path() + QStringLiteral("/outside");
    writeAll(outside + QStringLiteral(".txt"), "precious");
    ASSERT_TRUE(QDir().mkpath(outside));
    writeAll(outside + QStringLiteral("/inner.txt"), "precious");

    ASSERT_TRUE(QDir().mkpath(QStringLiteral("job")));
    ASSERT_TRUE(QFile::link(outside, QStringLiteral("job/folder-link")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral(".txt"), QStringLiteral("job/file-link")));
    // This link is itself the path handed to the removal, unlike the two above, which are met
    // while going through a folder.
    ASSERT_TRUE(QFile::link(outside, QStringLiteral("top_mrv")));
    EXPECT_TRUE(removeDirRecursive(QStringLiteral("job")));
    EXPECT_TRUE(removeDirRecursive(QStringLiteral("top_mrv")));
    // Asks about the link itself; exists() follows links and would also say no for a link left
    // dangling after its target was deleted.
    EXPECT_FALSE(QFileInfo(QStringLiteral("top_mrv")).isSymLink());
    EXPECT_EQ(readAll(outside + QStringLiteral("/inner.txt")), QByteArray("precious"));
    EXPECT_EQ(readAll(outside + QStringLiteral(".txt")), QByteArray("precious"));
}

TEST_F(FileFunctionsTest, EmptyParentsGoButTheWorkingFolderStays)
{
    // model holds nothing but a, so removing a leaves it empty and it goes as well.
    makeFile(QStringLiteral("model/a/file"));
    EXPECT_TRUE(removeDirRecursive(QStringLiteral("model/a")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("model")));

    // The working folder holds only the removed folder now; it must survive, with its parent.
    QDir(QStringLiteral("config")).removeRecursively();
    // Once this folder is gone the working folder is empty too, so the climb through empty parents
    // has to stop there by rule, not because something is in the way.
    makeFile(QStringLiteral("only_mrv/file"));
    EXPECT_TRUE(removeDirRecursive(QStringLiteral("only_mrv")));
    EXPECT_TRUE(QDir(path(QStringLiteral("."))).exists());
    EXPECT_TRUE(QDir(root_.path()).exists());
}

TEST_F(FileFunctionsTest, StartUpRemovesLeftOverModelFoldersAndTheOldLogFolderOnly)
{
    // Folders ending in _mrv or .mrv are to go, in the working folder and in .MerrowTemp. mrvdata
    // only begins with those letters, m.mrv is a file inside model, and the log folder under
    // .MerrowTemp is the current one.
    for (const char* file :
         {"part1_mrv/layer1.png", "part1.mrv/sub/x", "mrvdata/keep", "model/m.mrv", "config/Sys.json", "log/old.log",
          "../.MerrowTemp/log/merrow.log", "../.MerrowTemp/cut.mrv/slice_m7", "../.MerrowTemp/HistoryIcon/{1}.jpg"})
        makeFile(QString::fromUtf8(file));
    makeFile(QStringLiteral("loose_mrv.txt"));
    // Removal first, then creation, so the check below also shows that createWorkFolders does not
    // bring the old log folder back.
    removeLeftOverWorkFolders();
    createWorkFolders();
    for (const char* gone : {"part1_mrv", "part1.mrv", "log", "../.MerrowTemp/cut.mrv"})
        EXPECT_FALSE(QFile::exists(QString::fromUtf8(gone))) << gone;
    for (const char* kept : {"mrvdata/keep", "model/m.mrv", "config/Sys.json", "../.MerrowTemp/log/merrow.log",
                             "loose_mrv.txt", "../.MerrowTemp/HistoryIcon/{1}.jpg"})
        EXPECT_TRUE(QFile::exists(QString::fromUtf8(kept))) << kept;
}

TEST_F(FileFunctionsTest, WorkFoldersAreCreatedWhenMissing)
{
    // Removed first so that a folder found below was made by the call; HistoryIcon and log also
    // need their missing parent made.
    QDir(root_.path() + QStringLiteral("/.MerrowTemp")).removeRecursively();
    QDir(QStringLiteral("config")).removeRecursively();
    createWorkFolders();
    for (const char* folder : {"model", "config", "../.MerrowTemp", "../.MerrowTemp/HistoryIcon", "../.MerrowTemp/log"})
        EXPECT_TRUE(QFileInfo(QString::fromUtf8(folder)).isDir()) << folder;
}

TEST_F(FileFunctionsTest, FreeSpaceOfAVolumeAndOfNothing)
{
    double total = -1, free = -1;
    const double available = GetDiskSpace(path(QStringLiteral(".")), &total, &free);
    EXPECT_GT(available, 0.0);
    // Free space can exceed what this user may take, through quotas or reserved blocks, so the
    // order is total, free, available.
    EXPECT_GE(total, free);
    EXPECT_GE(free, available);

    g_warnings.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    // Set back to -1 to show that a failed call returns 0 and leaves both outputs as they were.
    total = free = -1;
    EXPECT_EQ(GetDiskSpace(QStringLiteral("/no/such/drive"), &total, &free), 0.0);
    // Put back before the checks, so that their own output is not collected.
    qInstallMessageHandler(previous);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(free, -1);
    // Exactly one message per failure; as an ASSERT it also guards the index below.
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].endsWith(QStringLiteral("ERROR: Call to GetDiskFreeSpaceEx() failed.\"")));
}

TEST(WorkPathsTest, PathsJoinThePrefixAndTheNameAsTheyStand)
{
    EXPECT_EQ(modelFilePath(QStringLiteral("a.mrv")), QStringLiteral("model/a.mrv"));
    EXPECT_EQ(modelIniPath(QStringLiteral("a.mrv")), QStringLiteral("model/a.mrv.ini"));
    EXPECT_EQ(tempDirPath(QStringLiteral("a_mrv")), QStringLiteral("../.MerrowTemp/a_mrv"));
    EXPECT_EQ(historyIconPath(QStringLiteral("i.png")), QStringLiteral("../.MerrowTemp/HistoryIcon/i.png"));
    EXPECT_EQ(logFilePath(QStringLiteral("merrow.log")), QStringLiteral("../.MerrowTemp/log/merrow.log"));
    // Empty and dot names, and names with either kind of slash, could lead out of the folder a
    // prefix names; spaces and non-ASCII letters are fine.
    for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b"})
        EXPECT_FALSE(isPlainFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(isPlainFileName(QStringLiteral("零件 1.mrv")));
}

} // namespace
