#pragma once
// A fresh working folder per test: <temp>/run is the working folder, so "../.MerrowTemp" lands in <temp> too.
// The previous working folder is restored and everything is removed at the end.

#include <gtest/gtest.h>

#include <QByteArray>
#include <ostream>
#include <QString>
#include <QTemporaryDir>

class WorkFolderFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Absolute path of a path relative to the working folder.
    QString path(const QString& relative) const;

    QTemporaryDir root_;
    QString previousFolder_;
};

QByteArray readAll(const QString& path);
// Readable failure messages for Qt strings.
void PrintTo(const QString& text, std::ostream* out);
void writeAll(const QString& path, const QByteArray& bytes);
