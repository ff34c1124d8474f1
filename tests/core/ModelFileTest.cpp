// Model files: a good file made by the generator below, and short, oversized, negative and garbage ones; the ini
// text written beside the model (and a failed write reported); the picture scaled with black made transparent.
#include "ModelFiles.h"
#include "SmallDisk.h"
#include "WorkFolderFixture.h"

#include "core/ConfigAccessors.h"
#include "core/FileFunctions.h"
#include "core/ModelFile.h"
#include "core/MrvHeader.h"
#include "core/PrintParamsCheck.h"
#include "linux/AtomicFileWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>

#include <zlib.h>
#include <sys/stat.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

QStringList g_warnings;
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        g_warnings << message;
}

QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int x = 0; x < 10; ++x)
        image.setPixel(x, 0, qRgb(0, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A model file: header, small picture, view picture, ini text, in that order.
struct ModelFile {
    QByteArray smallPicture;
    QByteArray viewPicture;
    QByteArray ini;
    MrvHeader header;

    QByteArray bytes()
    {
        header.smallPictureOffset = kMrvHeaderSize;
        header.smallPictureSize = smallPicture.size();
        header.viewPictureOffset = header.smallPictureOffset + smallPicture.size();
        header.viewPictureSize = viewPicture.size();
        header.iniOffset = header.viewPictureOffset + viewPicture.size();
        header.iniSize = ini.size();
        return withHeader(header);
    }
    QByteArray withHeader(const MrvHeader& h) const
    {
        std::uint8_t raw[kMrvHeaderSize];
        encodeMrvHeader(h, raw);
        return QByteArray(reinterpret_cast<const char*>(raw), kMrvHeaderSize) + smallPicture + viewPicture + ini;
    }
};

ino_t inodeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

class ModelFileTest : public WorkFolderFixture {
protected:
    void SetUp() override
    {
        WorkFolderFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("model")));
        g_warnings.clear();
        previousHandler_ = qInstallMessageHandler(captureWarnings);
        model_.smallPicture = pngOf(100, 50);
        model_.viewPicture = pngOf(300, 300);
        model_.ini = "[Print]\nLayerCount=120\nMaterial=蜡\n";
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        WorkFolderFixture::TearDown();
    }
    QString modelPath() const { return QStringLiteral("model/part.mrv"); }

    ModelFile model_;
    QtMessageHandler previousHandler_ = nullptr;
};

TEST_F(ModelFileTest, AGoodFileGivesItsIniTextAndItsScaledPicture)
{
    writeAll(modelPath(), model_.bytes());
    QPixmap pixmap(80, 80);
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), &pixmap), 0);
    EXPECT_EQ(readAll(QStringLiteral("model/part.mrv.ini")), model_.ini);
    EXPECT_EQ(pixmap.size(), QSize(80, 40));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // black became transparent
    EXPECT_EQ(image.pixel(40, 20), qRgb(255, 0, 0));
    EXPECT_EQ(readModelViewPicture(modelPath()), model_.viewPicture);
    EXPECT_TRUE(g_warnings.isEmpty());
    EXPECT_TRUE(QDir(QStringLiteral("model")).entryList(QDir::Hidden | QDir::Files).filter(".tmp-").isEmpty());
}

// The ini text is whole and in place when the call returns, but its trip to the disk is left to the syncing
// thread: the caller (the screen's thread, after an import) does not wait for the disk.
std::mutex g_syncedMutex;
std::vector<std::pair<std::string, std::thread::id>> g_synced;
void recordSync(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    g_synced.emplace_back(path, std::this_thread::get_id());
}

TEST_F(ModelFileTest, TheIniTextIsSyncedToDiskByAThreadOfItsOwn)
{
    writeAll(modelPath(), model_.bytes());
    // Syncs the tests before this one left on their way are not this call's.
    merrow::waitForLaterSyncs();
    merrow::setLaterSyncObserver(recordSync);
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    EXPECT_EQ(readAll(QStringLiteral("model/part.mrv.ini")), model_.ini) << "whole at once";
    merrow::waitForLaterSyncs();
    merrow::setLaterSyncObserver(nullptr);
    std::lock_guard<std::mutex> lock(g_syncedMutex);
    ASSERT_EQ(g_synced.size(), 1u);
    EXPECT_EQ(g_synced[0].first, "model/part.mrv.ini");
    EXPECT_NE(g_synced[0].second, std::this_thread::get_id());
    g_synced.clear();
}

TEST_F(ModelFileTest, AHeaderOnlyFileWithAnEmptyIniGivesAnEmptyIniFile)
{
    model_ = ModelFile{};
    writeAll(modelPath(), model_.bytes().left(kMrvHeaderSize));
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    EXPECT_TRUE(QFile::exists(QStringLiteral("model/part.mrv.ini")));
    EXPECT_TRUE(readAll(QStringLiteral("model/part.mrv.ini")).isEmpty());
}

struct IniCase {
    const char* name;
    std::int64_t offset; // relative to the good offset when `relative`
    std::int64_t size;
    bool relative;
    const char* message;
};

TEST_F(ModelFileTest, IniSectionsOutsideTheFileOrAbsurdlyLargeAreRefused)
{
    const QByteArray good = model_.bytes();
    const std::int64_t fileSize = good.size();
    const std::int64_t iniOffset = model_.header.iniOffset;
    const IniCase cases[] = {
        {"negative size", 0, -1, true, "fread size != sizeof(m_PrintInfo) "},
        {"negative offset", -iniOffset - 1, 10, true, "fread size != sizeof(m_PrintInfo) "},
        {"one byte past the end", 0, fileSize - iniOffset + 1, true, "fread size != sizeof(m_PrintInfo) "},
        {"offset past the end", fileSize + 1, 0, false, "fread size != sizeof(m_PrintInfo) "},
        {"largest size", 0, std::numeric_limits<std::int64_t>::max(), true, "fread size != sizeof(m_PrintInfo) "},
        {"largest offset", std::numeric_limits<std::int64_t>::max(), 1, false, "fread size != sizeof(m_PrintInfo) "},
    };
    for (const IniCase& c : cases) {
        MrvHeader header = model_.header;
        header.iniOffset = c.relative ? iniOffset + c.offset : c.offset;
        header.iniSize = c.size;
        writeAll(modelPath(), model_.withHeader(header));
        QFile::remove(QStringLiteral("model/part.mrv.ini"));
        g_warnings.clear();
        EXPECT_EQ(GetModelBmpAndIni(modelPath(), nullptr), -1) << c.name;
        EXPECT_FALSE(QFile::exists(QStringLiteral("model/part.mrv.ini"))) << c.name;
        ASSERT_EQ(g_warnings.size(), 1) << c.name;
        EXPECT_TRUE(g_warnings[0].endsWith(QString::fromUtf8(c.message) + QLatin1Char('"'))) << c.name;
    }
}

TEST_F(ModelFileTest, AnIniLargerThanAnyPrintParametersIsRefusedEvenWhenTheFileHoldsIt)
{
    MrvHeader header = model_.header;
    model_.bytes();
    header = model_.header;
    header.iniSize = kMrvMaxIniBytes + 1;
    writeAll(modelPath(), model_.withHeader(header));
    QFile file(modelPath());
    ASSERT_TRUE(file.resize(header.iniOffset + header.iniSize)); // sparse: costs no disk
    EXPECT_EQ(GetModelBmpAndIni(modelPath(), nullptr), -1);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("larger than allowed")));
}

TEST_F(ModelFileTest, ShortOrBrokenHeadersAndFilesAreRefused)
{
    EXPECT_EQ(GetModelBmpAndIni(QStringLiteral("model/none.mrv"), nullptr), -1);
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("open file=model/none.mrv error=")));

    for (int length : {0, 1, 83}) {
        g_warnings.clear();
        writeAll(modelPath(), model_.bytes().left(length));
        QPixmap pixmap(20, 20);
        EXPECT_EQ(GetModelBmpAndIni(modelPath(), &pixmap), -1) << length;
        EXPECT_EQ(pixmap.toImage().pixel(5, 5), qRgb(255, 255, 255));
        ASSERT_EQ(g_warnings.size(), 1);
        EXPECT_TRUE(g_warnings[0].endsWith(QStringLiteral("Read MrvHeader error\"")));
        EXPECT_TRUE(readModelViewPicture(modelPath()).isEmpty());
    }
}

TEST_F(ModelFileTest, ABadPictureLeavesThePixmapWhiteButTheIniIsStillRead)
{
    const QByteArray good = model_.bytes();
    const MrvHeader base = model_.header;
    struct PictureCase {
        const char* name;
        std::int64_t offset;
        std::int32_t size;
    } cases[] = {{"negative size", base.smallPictureOffset, -5},
                 {"past the end", base.smallPictureOffset, static_cast<std::int32_t>(good.size())},
                 {"largest size", base.smallPictureOffset, std::numeric_limits<std::int32_t>::max()},
                 {"negative offset", -1, 10},
                 {"garbage bytes", 0, 84}}; // the header itself is no picture
    for (const PictureCase& c : cases) {
        MrvHeader header = base;
        header.smallPictureOffset = c.offset;
        header.smallPictureSize = c.size;
        writeAll(modelPath(), model_.withHeader(header));
        QPixmap pixmap(40, 40);
        EXPECT_EQ(GetModelBmpAndIni(modelPath(), &pixmap), 0) << c.name;
        EXPECT_EQ(pixmap.size(), QSize(40, 40)) << c.name;
        EXPECT_EQ(pixmap.toImage().pixel(20, 20), qRgb(255, 255, 255)) << c.name;
        EXPECT_EQ(readAll(QStringLiteral("model/part.mrv.ini")), model_.ini) << c.name;
    }
}

// A picture is decoded only when its own header gives a size the screen could use: larger ones leave the pixmap
// white and are named in the log, however few bytes they take.
TEST_F(ModelFileTest, PicturesLargerThanTheScreenCouldShowAreRefusedBeforeDecoding)
{
    // A small PNG whose header says 20000 x 20000 (big-endian width and height, then the header's CRC).
    QByteArray hugePng = pngOf(4, 4);
    for (int at : {16, 20})
        for (int i = 0; i < 4; ++i)
            hugePng[at + i] = char((20000 >> (8 * (3 - i))) & 0xff);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(hugePng.constData() + 12), 17));
    for (int i = 0; i < 4; ++i)
        hugePng[29 + i] = char((crc >> (8 * (3 - i))) & 0xff);
    struct Case {
        const char* name;
        QByteArray picture;
        bool shown;
    };
    const Case cases[] = {{"at the limit", pngOf(2048, 1024), true},
                          {"a side too long", pngOf(2049, 10), false},
                          {"too many pixels", pngOf(1500, 1500), false},
                          {"a header of 20000 x 20000", hugePng, false}};
    for (const Case& c : cases) {
        g_warnings.clear();
        model_.smallPicture = c.picture;
        writeAll(modelPath(), model_.bytes());
        QPixmap pixmap(40, 40);
        EXPECT_EQ(GetModelBmpAndIni(modelPath(), &pixmap), 0) << c.name;
        const QRgb middle = pixmap.toImage().pixel(20, pixmap.height() / 2);
        EXPECT_EQ(middle, c.shown ? qRgb(255, 0, 0) : qRgb(255, 255, 255)) << c.name;
        EXPECT_EQ(!g_warnings.filter(QStringLiteral("refused")).isEmpty(), !c.shown) << c.name;
    }
    EXPECT_EQ(1, g_warnings.filter(QStringLiteral("20000 x 20000")).size()) << g_warnings.join("|").toStdString();
}

TEST_F(ModelFileTest, AFailedIniWriteIsReportedAndThePictureStillLoads)
{
    writeAll(modelPath(), model_.bytes());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("model/part.mrv.ini/blocked")));
    QPixmap pixmap(80, 80);
    EXPECT_EQ(GetModelBmpAndIni(modelPath(), &pixmap), -1);
    EXPECT_EQ(pixmap.size(), QSize(80, 40));
    ASSERT_EQ(g_warnings.size(), 1);
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("init model/part.mrv error ")));
    EXPECT_TRUE(QDir(QStringLiteral("model")).entryList(QDir::Hidden | QDir::Files).filter(".tmp-").isEmpty());
}

// Every print parameter is checked against the machine (the Z axis's travel for the layers, the resolutions and
// passes it prints, the heads' rows per pass, the platform's length, the images' memory) from the file alone,
// before anything is sized or sliced by them; a refusal names the parameter.
TEST_F(ModelFileTest, PrintParametersTheMachineCannotPrintAreRefusedByName)
{
    QDir().mkpath(QStringLiteral("config"));
    writeAll(QStringLiteral("config/Sys.json"), "{\"ZStartPos\": 50000, \"StartLayer\": 1}");
    Singleton<SysConfig>::instance()->Init(QStringLiteral("config/Sys.json"));
    const auto misfitOf = [&](const QByteArray& ini) {
        model_.ini = ini;
        writeAll(modelPath(), model_.bytes());
        return modelPrintParamsMisfit(modelPath());
    };
    for (const UnprintableParams& c : kUnprintableParams) {
        const QString misfit = misfitOf(fittingIni(c.change));
        EXPECT_TRUE(misfit.contains(QLatin1String(c.named))) << c.change << ": " << misfit.toStdString();
    }
    // From Z 50000 at 50 um a layer, the first 71 layers at the start position: 1900 more reach Z 145000.
    const struct {
        const char* change;
        bool fits;
    } cases[] = {
        {"", true},
        {"layerCnt=1", true},
        {"layerCnt=1971", true},
        {"layerCnt=1972", false},
        {"layerHeight=0.1\nlayerCnt=1021", true},
        {"layerHeight=0.1\nlayerCnt=1022", false},
        {"layerCnt=2.9", false}, // a count is a whole number, as the queue files it
        {"layerCnt=inf", false},
        {"passCnt=19", true},
        {"passCnt=3", false},
        {"dpiX=25400", true},
        {"dpiX=25401", false},
        {"extraBlankPixel", true}, // no margin
        {"pixelsY=5280", true},    // four passes of 1320 rows
        {"passCnt=8\npixelsY=10560", true},
        {"pixelsX=1000\nextraBlankPixel=16\npixelsY=1000", true},
        {"pixelsX=16299\npixelsY=100", true}, // 689.99 mm
        {"pixelsX=100000\npixelsY=100000", false},
        {"pixelsX=100000000\npixelsY=10", false},
        {"pixelsX=nan", false},
        {"pixelsX=inf", false},
        {"pixelsX=wide", false},
        {"waitXTimeout=60000", true}, // a minute's pause before each pass
        {"waitXTimeout=60001", false},
        {"waitXTimeout=2147483647", false},
    };
    EXPECT_TRUE(misfitOf(fittingIni("waitXTimeout=2147483647")).contains(QLatin1String("waitXTimeout")));
    for (const auto& c : cases)
        EXPECT_EQ(c.fits, misfitOf(fittingIni(c.change)).isEmpty()) << c.change;
    EXPECT_FALSE(misfitOf(QByteArray()).isEmpty());
    EXPECT_FALSE(modelPrintParamsMisfit(QStringLiteral("model/none.mrv")).isEmpty());
    EXPECT_FALSE(QFile::exists(modelPath() + QStringLiteral(".ini"))) << "nothing is written beside the model";

    // A machine whose layers start lower reaches more of them; one that starts past its travel, none.
    EXPECT_EQ(printableLayers(0.05, ZReach{0, 1}), 2971);
    EXPECT_EQ(printableLayers(0.05, ZReach{150000, 1}), 0);
    EXPECT_EQ(printableLayers(0, ZReach{0, 1}), 0);
}

TEST_F(ModelFileTest, TheIniBesideTheModelIsWrittenOnceAndLeftAloneWhileItHoldsTheText)
{
    writeAll(modelPath(), model_.bytes());
    const QString ini = QStringLiteral("model/part.mrv.ini");
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    const ino_t written = inodeOf(ini);
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    EXPECT_EQ(inodeOf(ini), written) << "rewritten though it held the text";

    // Another ini text in the model: the file follows it.
    model_.ini = "[Print]\nLayerCount=7\n";
    writeAll(modelPath(), model_.bytes());
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    EXPECT_EQ(readAll(ini), model_.ini);
}

TEST_F(ModelFileTest, OnAFullDiskAModelWhoseIniIsThereStillLoadsAndAMissingIniIsCalledADiskFull)
{
    SmallDisk disk(path(QStringLiteral("model")), 64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    writeAll(modelPath(), model_.bytes());
    ASSERT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    // The ini's later sync holds the file open: its room is given back only when that sync is done, so the disk is
    // filled after it, or a removed ini's room would come free after the filling.
    merrow::waitForLaterSyncs();
    disk.fill();
    EXPECT_EQ(GetModelBmpAndIni(modelPath(), nullptr), 0);
    EXPECT_EQ(modelIniWriteError(), 0);

    ASSERT_TRUE(QFile::remove(QStringLiteral("model/part.mrv.ini")));
    disk.fill();
    EXPECT_EQ(GetModelBmpAndIni(modelPath(), nullptr), -1);
    EXPECT_TRUE(isDiskFullError(modelIniWriteError())) << modelIniWriteError();
}

TEST_F(ModelFileTest, AThumbnailIsReadWithoutWritingBesideTheModel)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("stick")));
    writeAll(QStringLiteral("stick/part.mrv"), model_.bytes());
    QPixmap pixmap(80, 80);
    EXPECT_TRUE(loadModelThumbnail(QStringLiteral("stick/part.mrv"), pixmap));
    EXPECT_EQ(pixmap.size(), QSize(80, 40));
    EXPECT_EQ(QDir(QStringLiteral("stick")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("part.mrv")});
    writeAll(QStringLiteral("stick/broken.mrv"), "short");
    EXPECT_FALSE(loadModelThumbnail(QStringLiteral("stick/broken.mrv"), pixmap));
}

TEST(MrvHeaderTest, FieldsSitAtTheirOffsetsLittleEndian)
{
    MrvHeader header;
    header.smallPictureOffset = 84;
    header.smallPictureSize = 100;
    header.viewPictureOffset = 184;
    header.viewPictureSize = 200;
    header.iniOffset = 384;
    header.iniSize = 50;
    std::uint8_t raw[kMrvHeaderSize];
    encodeMrvHeader(header, raw);
    const std::uint8_t expected[kMrvHeaderSize] = {0, 0,    0,    0, 0, 0, 0, 0,    0, 0,    0, 0,    0, 0, 0, 0, 0x54,
                                                   0, 0,    0,    0, 0, 0, 0, 0x64, 0, 0,    0, 0xB8, 0, 0, 0, 0, 0,
                                                   0, 0,    0xC8, 0, 0, 0, 0, 0,    0, 0,    0, 0,    0, 0, 0, 0, 0,
                                                   0, 0x80, 0x01, 0, 0, 0, 0, 0,    0, 0x32, 0, 0,    0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(raw, expected, kMrvHeaderSize));
    const MrvHeader back = decodeMrvHeader(raw);
    EXPECT_EQ(back.iniOffset, 384);
    EXPECT_EQ(back.viewPictureSize, 200);
    raw[27] = 0xFF; // sign bit of the small picture's size
    EXPECT_LT(decodeMrvHeader(raw).smallPictureSize, 0);
}

} // namespace
