// A model's settings are judged once for everyone who uses them: what the check at the door accepts is exactly what
// the slicer slices, what the queue files, what the job takes and what the details page shows, and a text they
// could read differently is refused with its reason.
#include "ModelFiles.h"

#include "ModelSettings.h"
#include "LayerSource.h"

#include "core/ConfigAccessors.h"
#include "core/DatabaseSchema.h"
#include "core/PrintParamsCheck.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "jobs/PrintQueue.h"
#include "print/SliceToImage.h"
#include "ui/PrintInfoForm.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

class ModelSettingsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static QTemporaryDir folder;
        previous_ = QDir::currentPath();
        QDir(folder.path()).mkpath(QStringLiteral("run/model"));
        QDir::setCurrent(folder.filePath(QStringLiteral("run")));
        QDir().mkpath(QStringLiteral("config"));
        // ZStartPos 50000 and StartLayer 1, as a commissioned printer has them.
        QFile::copy(QStringLiteral(WAX_SOURCE_DIR "/scripts/run-config/config/Sys.json"),
                    QStringLiteral("config/Sys.json"));
        Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
    }
    static void TearDownTestSuite() { QDir::setCurrent(previous_); }

    static QString previous_;
};
QString ModelSettingsTest::previous_;

// The layers, the print mode and the material name the queue filed for `name`, as the job list shows them;
// empty without a row.
QString queuedRow(const QString& name)
{
    QSqlQuery query(Singleton<SqliteUtil>::instance()->connectionOfThisThread());
    query.prepare(QStringLiteral("SELECT SumLayer, PrintMode, modelMaterialName FROM PrintQueue WHERE ModelName = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        return {};
    return QStringLiteral("%1 %2 %3")
        .arg(query.value(0).toInt())
        .arg(query.value(1).toString(), query.value(2).toString());
}

// The layers and the print mode as the details page shows them.
QString shownRow(const QString& name)
{
    QWidget host;
    auto* page = new PrintInfoForm(&host);
    page->showModelInfo(name);
    const auto label = [page](const char* object) {
        return page->findChild<QLabel*>(QString::fromLatin1(object))->text();
    };
    return QStringLiteral("%1 %2").arg(label("label_modelLayer"), label("label_printModel"));
}

// From Z 50000 at 50 um a layer, the first 71 layers at the start position: 1900 more reach the end of the travel.
TEST_F(ModelSettingsTest, TheDoorsVerdictIsWhatEveryReaderTakes)
{
    const struct {
        const char* ini; // the whole ini text; "@" stands for fittingIni's lines without layerCnt, "^" for them
                         // without layerHeight too
        int layers;      // what the slicer and the queue use; 0 when the door refuses
        const char* named;
        bool readAlike = true; // false: a text readers could take differently, refused by the slicer too
        int pause = 0;         // the job's pause before each pass, milliseconds
        const char* mode = ""; // PrintModeName and modelMaterialName as filed and shown
    } cases[] = {
        {"@layerCnt=5\n", 5, nullptr},
        {"@layerCnt=1\n", 1, nullptr},
        {"@layerCnt=1971\n", 1971, nullptr},
        {"@layerCnt=1972\n", 0, "layerCnt"},
        {"@layerCnt=0\n", 0, "layerCnt"},
        {"@layerCnt=100000\n", 0, "layerCnt"},
        {"@layerCnt=5\nlayerCnt=100000\n", 0, "layerCnt", false},       // written twice
        {"@layerCnt=5\n[more]\nlayerCnt=100000\n", 0, "[more]", false}, // in a section
        {"@layerCnt=5\nlayer%43nt=100000\n", 0, "layer%43nt", false},   // escaped key
        {"@layerCnt=\"5\"\n", 0, "layerCnt", false},                    // quoted
        {"@layerCnt=5;100000\n", 0, "layerCnt", false},                 // inline comment
        {"@layerCnt=5,6\n", 0, "layerCnt", false},                      // a list
        {"@layerCnt=5\rlayerCnt=100000\n", 0, "layerCnt", false},       // a line break only one reader sees
        {"@layerCnt=5.5\n", 0, "layerCnt=5.5"},                         // fractional
        {"@layerCnt=1e1\n", 0, "layerCnt=1e1"},                         // exponent
        {"@layerCnt=-3\n", 0, "layerCnt"},
        {"@layerCnt=5\n; a comment\n\n", 5, nullptr},
        {"^layerCnt=5\nlayerHeight=145\n", 5, nullptr},           // at the Z travel
        {"^layerCnt=5\nlayerHeight=145.001\n", 0, "layerHeight"}, // past the Z travel
        {"^layerCnt=5\nlayerHeight=1000\n", 0, "layerHeight"},
        {"@layerCnt=5\nextentX=690\nextentY=2.7\nextentZ=145\n", 5, nullptr},
        {"@layerCnt=5\nextentX=5000\n", 0, "extentX"},
        {"@layerCnt=5\nextentY=5000\n", 0, "extentY"},
        {"@layerCnt=5\nextentZ=5000\n", 0, "extentZ"},
        {"@layerCnt=5\nextentZ=-1\n", 0, "extentZ"},
        {"@layerCnt=5\nextentX=wide\n", 0, "extentX"},
        // A comment holding a carriage return stays a comment for every reader.
        {"@layerCnt=5\n#\rlayerCnt=100000\n", 5, nullptr},
        {"@layerCnt=5\n;\rlayerCnt=100000\n", 5, nullptr},
        {"@layerCnt=5\n#\rwaitXTimeout=2147483647\n", 5, nullptr},
        // The pause is the whole number of milliseconds the door bounds.
        {"@layerCnt=5\nwaitXTimeout=60000\n", 5, nullptr, true, 60000},
        {"@layerCnt=5\nwaitXTimeout=1e4\n", 5, nullptr, true, 10000},
        {"@layerCnt=5\nwaitXTimeout=30.5\n", 5, nullptr, true, 30},
        {"@layerCnt=5\nwaitXTimeout=6e4\n", 5, nullptr, true, 60000},
        {"@layerCnt=5\nwaitXTimeout=60001\n", 0, "waitXTimeout"},
        {"@layerCnt=5\nwaitXTimeout=1e300\n", 0, "waitXTimeout"},
        {"@layerCnt=5\nwaitXTimeout=-0.5\n", 5, nullptr}, // no pause, as the job takes it
        // Names as written, in UTF-8.
        {"@layerCnt=5\nmodelMaterialName=蜡模\nPrintModeName=蜡模\n", 5, nullptr, true, 0, "蜡模"},
        {"@layerCnt=5\nmodelMaterialName=精细\nPrintModeName=精细\n", 5, nullptr, true, 0, "精细"},
    };
    PrintQueue queue;
    SliceToImage job;
    int n = 0;
    for (const auto& c : cases) {
        QByteArray ini = c.ini;
        ini.replace("@", fittingIni("layerCnt").mid(int(qstrlen("[General]\n"))));
        ini.replace("^", fittingIni("layerCnt\nlayerHeight").mid(int(qstrlen("[General]\n"))));
        const QString name = QStringLiteral("m%1.mrv").arg(++n);
        const QString path = QStringLiteral("model/") + name;
        writePictureModel(path, ini);

        const QString misfit = modelPrintParamsMisfit(path);
        ModelSettings slicer;
        std::string error;
        LayerSource layers;
        const bool sliced = slicer.load(path.toStdString(), error) && layers.configure(slicer, error);
        const bool loaded = job.loadModelParams(name) == 0;
        if (c.layers > 0) {
            EXPECT_TRUE(misfit.isEmpty()) << c.ini << misfit.toStdString();
            ASSERT_TRUE(sliced) << c.ini << error;
            EXPECT_EQ(layers.layerCount(), c.layers) << c.ini;
            ASSERT_TRUE(loaded) << c.ini;
            EXPECT_EQ(job.passPauseMs(), c.pause) << c.ini;
            ASSERT_TRUE(queue.addModelToQueue(path)) << c.ini;
            const QString mode = QString::fromUtf8(c.mode);
            const QString shown = QStringLiteral("%1 %2").arg(QString::number(c.layers), mode);
            EXPECT_EQ(queuedRow(name).toStdString(), (shown + QLatin1Char(' ') + mode).toStdString()) << c.ini;
            EXPECT_EQ(shownRow(name).toStdString(), shown.toStdString()) << c.ini;
            continue;
        }
        EXPECT_TRUE(misfit.contains(QLatin1String(c.named))) << c.ini << misfit.toStdString();
        // Started on such a model anyway, the slicer refuses the same text; it never slices a count the door read
        // otherwise.
        if (!c.readAlike) {
            EXPECT_FALSE(sliced) << c.ini;
            EXPECT_FALSE(loaded) << c.ini;
        }
    }
}

} // namespace
