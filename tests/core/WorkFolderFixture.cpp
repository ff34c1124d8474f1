/*
 * Gives each test its own temporary folder tree with the process's current folder inside it, plus
 * whole-file read and write helpers.
 */
#include "WorkFolderFixture.h"

#include <QDir>
#include <QFile>

void WorkFolderFixture::SetUp()
{
    ASSERT_TRUE(root_.isValid());
    previousFolder_ = QDir::currentPath();
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral("run/config")));
    ASSERT_TRUE(QDir(root_.path()).mkpath(QStringLiteral(".MerrowTemp/log")));
    ASSERT_TRUE(QDir::setCurrent(root_.path() + QStringLiteral("/run")));
}

void WorkFolderFixture::TearDown()
{
    // Leave the tree before root_ is destroyed and removes it; some platforms cannot delete a
    // current folder.
    QDir::setCurrent(previousFolder_);
}

QString WorkFolderFixture::path(const QString& relative) const
{
    // Purely textual: "../.MerrowTemp/log" becomes <root>/.MerrowTemp/log, whether or not it
    // exists.
    return QDir::cleanPath(root_.path() + QStringLiteral("/run/") + relative);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
