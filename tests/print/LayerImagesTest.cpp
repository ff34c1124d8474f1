// Layer files and pass images: decoding (every failure with its log text, both inflaters), keeping the work folder
// small, substituting a layer that cannot be read, the pass rows against a reference written from the rules (line
// row R = layer row band + p(R - S), first pixel in the low bit, mirrored on reverse passes), the test patterns,
// and the dot counts with the support budget.
#include "PrintTestSupport.h"

#include "core/ConfigAccessors.h"
#include "machine/MachineHooks.h"
#include "print/PassRows.h"
#include "print/SideWorker.h"
#include "print/SliceToImage.h"

#include <QDir>
#include <QFile>

#include <cstring>

#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

QByteArray randomBytes(int size, unsigned seed, int density = 2)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& b : bytes) {
        unsigned v = 0xFF;
        for (int i = 1; i < density; ++i)
            v &= random();
        b = char(v & random());
    }
    return bytes;
}

QByteArray bitsOf(const QImage& image)
{
    return QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
}

class LayerImagesTest : public WorkFolderFixture {
protected:
    // A model of W = pixelsX + 2 x extra padded, `rows` rows, `passCnt`.
    void loadModel(int pixelsX, int extra, int rows, int passCnt = 4)
    {
        // A model without passes has no passCnt at all. That also keeps its ini's size apart from a model with
        // passes: Qt's settings cache takes a file of the same size and time stamp for the one it read before, and
        // two inis written within the same millisecond share their time stamp.
        QString ini = QStringLiteral("pixelsX=%1\nextraBlankPixel=%2\npixelsY=%3\n").arg(pixelsX).arg(extra).arg(rows);
        if (passCnt != 0)
            ini += QStringLiteral("passCnt=%1\n").arg(passCnt);
        writeModelFile(QStringLiteral("m"), ini.toUtf8());
        ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("m")), 0);
        QDir().mkpath(QStringLiteral("../.MerrowTemp/m"));
    }
    int bytesPerLine() const { return slicer_.modelLayerImage().bytesPerLine(); }
    void writeLayer(int n, const QByteArray& model, const QByteArray& support)
    {
        writeAll(slicer_.modelLayerPath(n), layerFile(bottomFirst(model, bytesPerLine())));
        writeAll(slicer_.supportLayerPath(n), layerFile(bottomFirst(support, bytesPerLine())));
    }

    SliceToImage slicer_;
};

TEST_F(LayerImagesTest, DecodingFailuresAreLoggedAndRefused)
{
    const int bpl = 8, rows = 16; // a 64 x 16 image
    const QByteArray image = randomBytes(bpl * rows, 1);
    const QByteArray stored = bottomFirst(image, bpl);
    struct Case {
        const char* what;
        QByteArray file;
        const char* log; // empty: decodes
    };
    QByteArray shortMid = layerFile(stored);
    const Case cases[] = {
        {"good", layerFile(stored), ""},
        {"nineteen bytes", layerFile(stored).left(19), "read layer error "},
        {"compLen past the end", layerFile(stored, 1), "read data  error "},
        {"compLen of 4 GiB", QByteArray(12, 'h') + le32(0xFFFFFFFFu) + le32(100) + "xyz",
         "read data  error 4294967295!=readlen"},
        {"midLen above any stream of the image", layerFile(stored, 0, 1 << 20), "read  data  error -4"},
        {"midLen short", layerFile(stored, 0, -1), "read  data  error -5"},
        {"damaged outer stream",
         [&] {
             QByteArray f = layerFile(stored);
             f[30] = char(f[30] ^ 0x55);
             return f;
         }(),
         "read  data  error -"},
        {"inner stream larger than the image", layerFile(stored + QByteArray(9, '\1')), "uncompress  data  error "},
        {"inner stream not zlib",
         QByteArray(12, 'h') + le32(quint32(zlibOf("plain").size())) + le32(5) + zlibOf("plain"),
         "uncompress  data  error "},
    };
    for (InflateEngine engine : {InflateEngine::Zlib, InflateEngine::Libdeflate})
        for (const Case& c : cases) {
            writeAll(path("layer"), c.file);
            QImage decoded(64, rows, QImage::Format_Mono);
            decoded.fill(0);
            LogCapture log;
            const bool ok = binary2Image(QStringLiteral("layer"), &decoded, engine);
            EXPECT_EQ(ok, *c.log == '\0') << c.what;
            if (ok)
                EXPECT_EQ(bitsOf(decoded), image) << c.what;
            else
                EXPECT_TRUE(log.contains(QLatin1String(c.log)))
                    << c.what << ": " << log.lines().join('|').toStdString();
        }

    LogCapture log;
    QImage image2(64, rows, QImage::Format_Mono);
    EXPECT_FALSE(binary2Image(QString(), &image2));
    EXPECT_TRUE(log.contains(QStringLiteral("file name is null")));
    EXPECT_FALSE(binary2Image(QStringLiteral("absent"), &image2));
    EXPECT_TRUE(log.contains(QStringLiteral("open absent error ")));
}

TEST_F(LayerImagesTest, ShortDataLeavesTheRestAndIsMirrored)
{
    QImage decoded(64, 4, QImage::Format_Mono);
    decoded.fill(0);
    std::memset(decoded.scanLine(3), 0xAB, 8);
    // Two stored rows: the file's first row is the image's bottom row once mirrored.
    writeAll(path("layer"), layerFile(QByteArray(8, '\x01') + QByteArray(8, '\x02')));
    ASSERT_TRUE(binary2Image(QStringLiteral("layer"), &decoded));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded.constScanLine(3)), 8), QByteArray(8, '\x01'));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded.constScanLine(2)), 8), QByteArray(8, '\x02'));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(decoded.constScanLine(0)), 8), QByteArray(8, '\xAB'));
}

TEST_F(LayerImagesTest, ACopiedLayerDecodesEqualToItsRawInput)
{
    installSlicer();
    const QString raw = path(QStringLiteral("raw"));
    QDir().mkpath(raw);
    // 100 + 2 x 7 = 114 pixels, padded to 128: 16 bytes a row.
    const QByteArray model1 = randomBytes(16 * 40, 11), support1 = randomBytes(16 * 40, 12);
    const QByteArray model2 = randomBytes(16 * 40, 13);
    writeAll(raw + "/m1.raw", model1);
    writeAll(raw + "/s1.raw", support1);
    writeAll(raw + "/m2.raw", model2);
    writeModelFile(QStringLiteral("copy"),
                   "pixelsX=100\nextraBlankPixel=7\npixelsY=40\npassCnt=4\nplyweaverLayers=" + raw.toUtf8() + "\n");
    ASSERT_EQ(slicer_.loadModelParams(QStringLiteral("copy")), 0);
    ASSERT_TRUE(slicer_.waitForStarted());
    ASSERT_TRUE(processEventsUntil([&] { return slicer_.processState() == QProcess::NotRunning; }));
    EXPECT_EQ(slicer_.sumLayers(), 2);
    for (InflateEngine engine : {InflateEngine::Zlib, InflateEngine::Libdeflate}) {
        slicer_.setInflateEngine(engine);
        ASSERT_TRUE(slicer_.getLayerImage(1));
        EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), model1);
        EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), support1);
        ASSERT_TRUE(slicer_.getLayerImage(2));
        EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), model2);
        EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), QByteArray(16 * 40, '\0'));
    }
}

TEST_F(LayerImagesTest, ReadingALayerRemovesTheOneThirtyBefore)
{
    loadModel(64, 0, 8);
    const QByteArray blank(8 * 8, '\0');
    writeLayer(10, blank, blank);
    writeLayer(40, blank, blank);
    writeLayer(20, blank, blank);
    EXPECT_TRUE(slicer_.loadLayer(40));
    EXPECT_FALSE(QFile::exists(slicer_.modelLayerPath(10)));
    EXPECT_FALSE(QFile::exists(slicer_.supportLayerPath(10)));
    EXPECT_TRUE(slicer_.loadLayer(20));
    EXPECT_TRUE(QFile::exists(slicer_.modelLayerPath(20)));
    // A layer with one file missing fails, but the other file is still decoded.
    QFile::remove(slicer_.modelLayerPath(20));
    writeAll(slicer_.supportLayerPath(20), layerFile(QByteArray(64, '\xFF')));
    EXPECT_FALSE(slicer_.loadLayer(20));
    EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), QByteArray(64, '\xFF'));
}

TEST_F(LayerImagesTest, ALayerReadStartsFromBlankImages)
{
    loadModel(64, 0, 8);
    const QByteArray full = randomBytes(64, 8, 1);
    writeLayer(1, full, full);
    ASSERT_TRUE(slicer_.loadLayer(1));
    ASSERT_EQ(bitsOf(slicer_.modelLayerImage()), full);
    // Two stored rows only: the bottom two rows hold them, the rest is blank, not what layer 1 left.
    writeAll(slicer_.modelLayerPath(2), layerFile(QByteArray(8, '\x0F') + QByteArray(8, '\xF0')));
    writeAll(slicer_.supportLayerPath(2), layerFile(QByteArray()));
    ASSERT_TRUE(slicer_.loadLayer(2));
    EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), QByteArray(48, '\0') + QByteArray(8, '\xF0') + QByteArray(8, '\x0F'));
    EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), QByteArray(64, '\0'));
    // A failed read leaves blank images.
    ASSERT_TRUE(slicer_.loadLayer(1));
    writeAll(slicer_.modelLayerPath(3), "damaged");
    writeAll(slicer_.supportLayerPath(3), layerFile(bottomFirst(full, 8) + QByteArray(1, '\1')));
    EXPECT_FALSE(slicer_.loadLayer(3));
    EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), QByteArray(64, '\0'));
    EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), QByteArray(64, '\0'));
}

TEST_F(LayerImagesTest, EachFileOfALayerKeepsItsOwnOutcomeAndItsOwnLogLine)
{
    // The two files of a layer are decoded at the same time: what goes wrong with one is logged for it alone, in
    // file order (support first), and only its image is left blank.
    loadModel(64, 0, 8);
    const QByteArray model = randomBytes(64, 31), support = randomBytes(64, 32);
    const QByteArray goodModel = layerFile(bottomFirst(model, 8)), goodSupport = layerFile(bottomFirst(support, 8));
    const QByteArray outerDamaged = layerFile(bottomFirst(model, 8), 0, -1);                  // "read  data  error -5"
    const QByteArray innerTooLong = layerFile(bottomFirst(support, 8) + QByteArray(9, '\1')); // "uncompress ..."
    const QString outerLog = QStringLiteral("read  data  error -5"),
                  innerLog = QStringLiteral("uncompress  data  error ");
    struct Case {
        const char* what;
        QByteArray modelFile, supportFile;
        QStringList logs; // in order; empty: the layer decodes
    };
    const Case cases[] = {
        {"both good", goodModel, goodSupport, {}},
        {"model damaged", outerDamaged, goodSupport, {outerLog}},
        {"support damaged", goodModel, innerTooLong, {innerLog}},
        {"both damaged", outerDamaged, innerTooLong, {innerLog, outerLog}},
        {"model missing", QByteArray(), innerTooLong, {innerLog, QStringLiteral("open ")}},
    };
    int layer = 1;
    for (const Case& c : cases) {
        for (InflateEngine engine : {InflateEngine::Zlib, InflateEngine::Libdeflate}) {
            slicer_.setInflateEngine(engine);
            ++layer;
            if (!c.modelFile.isEmpty())
                writeAll(slicer_.modelLayerPath(layer), c.modelFile);
            writeAll(slicer_.supportLayerPath(layer), c.supportFile);
            LogCapture log;
            EXPECT_EQ(slicer_.loadLayer(layer), c.logs.isEmpty()) << c.what;
            const bool modelGood = c.modelFile == goodModel, supportGood = c.supportFile == goodSupport;
            EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), modelGood ? model : QByteArray(64, '\0')) << c.what;
            EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), supportGood ? support : QByteArray(64, '\0')) << c.what;
            QStringList errors;
            for (const QString& line : log.lines())
                if (line.contains(QLatin1String("error")))
                    errors << line;
            ASSERT_EQ(errors.size(), c.logs.size()) << c.what << ": " << errors.join('|').toStdString();
            for (int k = 0; k < errors.size(); ++k)
                EXPECT_TRUE(errors[k].contains(c.logs[k])) << c.what << ": " << errors.join('|').toStdString();
        }
    }
}

TEST_F(LayerImagesTest, AnUnreadableLayerIsReplacedAtMostOnceInAHundred)
{
    loadModel(64, 0, 8);
    const QByteArray previous = randomBytes(64, 5);
    writeLayer(149, previous, previous);
    writeAll(slicer_.modelLayerPath(150), "damaged layer file");
    writeAll(slicer_.supportLayerPath(150), "damaged layer file");
    LogCapture log;
    EXPECT_TRUE(slicer_.getLayerImage(150));
    EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), previous);
    EXPECT_TRUE(log.contains(QStringLiteral("m_misLayer=-10000 _layer=150")));

    writeLayer(199, previous, previous);
    writeAll(slicer_.modelLayerPath(200), "damaged layer file");
    writeAll(slicer_.supportLayerPath(200), "damaged layer file");
    EXPECT_FALSE(slicer_.getLayerImage(200));
    // Only one of the two files there: the caller waits.
    writeLayer(300, previous, previous);
    QFile::remove(slicer_.modelLayerPath(301));
    writeAll(slicer_.supportLayerPath(301), "damaged layer file");
    EXPECT_FALSE(slicer_.getLayerImage(301));
    EXPECT_TRUE(slicer_.getLayerImage(300));
}

// Line pixel x of line row `row`, first pixel in the low bit of each byte.
int linePixel(const QImage& line, int x, int row)
{
    return (line.constScanLine(row)[x >> 3] >> (x & 7)) & 1;
}

int layerPixel(const QImage& layer, int x, int row)
{
    return (layer.constScanLine(row)[x >> 3] >> (7 - (x & 7))) & 1;
}

TEST_F(LayerImagesTest, PassRowsMatchTheReference)
{
    // 96 pixels (12 bytes a row, not a whole number of 8-byte words); 5280 rows, the most four passes of the heads
    // reach, so a shifted pass of passCnt 4 reaches past line row 1319.
    for (int passCnt : {4, 8}) {
        loadModel(96, 0, 5280, passCnt);
        const int bpl = bytesPerLine();
        ASSERT_EQ(bpl, 12);
        writeLayer(1, randomBytes(bpl * 5280, 21, 3), randomBytes(bpl * 5280, 22, 3));
        ASSERT_TRUE(slicer_.loadLayer(1));
        const QImage& model = slicer_.modelLayerImage();
        const QImage& support = slicer_.supportLayerImage();
        const int W = model.width(), H = model.height();
        for (int shift = 0; shift <= 8; ++shift)
            for (int band : {0, 1, passCnt - 1})
                for (bool forward : {true, false}) {
                    QImage outModel, outSupport;
                    ASSERT_TRUE(slicer_.renderPass(&outModel, &outSupport, band, shift, forward));
                    ASSERT_EQ(outModel.height(), 1320);
                    int mismatches = 0;
                    for (int r = 0; r < 1320; ++r) {
                        const int k = r - shift;
                        const bool copied = k >= 0 && k < H / passCnt;
                        for (int x = 0; x < W; ++x) {
                            const int source = forward ? x : W - 1 - x;
                            const int m = copied ? layerPixel(model, source, band + passCnt * k) : 0;
                            const int s = copied ? layerPixel(support, source, band + passCnt * k) : 0;
                            mismatches += (linePixel(outModel, x, r) != m) + (linePixel(outSupport, x, r) != s);
                        }
                    }
                    EXPECT_EQ(mismatches, 0) << "passCnt " << passCnt << " shift " << shift << " band " << band
                                             << (forward ? " forward" : " reverse");
                }
    }
}

TEST_F(LayerImagesTest, PassRowsExamplesAndNoPasses)
{
    loadModel(64, 0, 16, 4);
    QByteArray model(8 * 16, '\0');
    model[1 * 8] = char(0x40);     // layer row 1, pixel 1
    model[5 * 8 + 7] = char(0x01); // layer row 5, pixel 63
    writeLayer(1, model, QByteArray(8 * 16, '\0'));
    ASSERT_TRUE(slicer_.loadLayer(1));
    QImage outModel, outSupport;
    slicer_.renderPass(&outModel, &outSupport, 1, 3, true);
    EXPECT_EQ(outModel.constScanLine(3)[0], 0x02); // line row 3 <- layer row 1, pixel 1 in bit 1
    EXPECT_EQ(outModel.constScanLine(4)[7], 0x80); // line row 4 <- layer row 5, pixel 63 in bit 7 of byte 7
    EXPECT_EQ(outModel.format(), QImage::Format_MonoLSB);
    EXPECT_EQ(outModel.pixelIndex(1, 3), 1);
    slicer_.renderPass(&outModel, &outSupport, 1, 3, false);
    EXPECT_EQ(outModel.pixelIndex(62, 3), 1); // mirrored
    EXPECT_EQ(outModel.pixelIndex(0, 4), 1);

    loadModel(64, 0, 16, 0); // no passCnt: nothing is cut
    writeLayer(1, QByteArray(8 * 16, '\xFF'), QByteArray(8 * 16, '\xFF'));
    ASSERT_TRUE(slicer_.loadLayer(1));
    slicer_.renderPass(&outModel, &outSupport, 0, 0, true);
    EXPECT_EQ(bitsOf(outModel), QByteArray(8 * 1320, '\0'));
}

TEST_F(LayerImagesTest, BeforeAnyModelNothingIsCutOrCounted)
{
    QImage outModel, outSupport;
    EXPECT_TRUE(slicer_.renderPass(&outModel, &outSupport, 0, 0, false));
    EXPECT_TRUE(outModel.isNull());
    EXPECT_FALSE(slicer_.calcDotCount(5.0f));
    EXPECT_EQ(slicer_.totalPot(), 0u);
    EXPECT_FALSE(slicer_.loadLayer(1));
    EXPECT_FALSE(slicer_.lineToLayerImage(0xFF, 0, 10));
}

TEST_F(LayerImagesTest, TestPatterns)
{
    LogCapture log;
    EXPECT_FALSE(slicer_.getLineImage(0xFF, 0xFF));
    EXPECT_TRUE(log.contains(QStringLiteral("m_fileNmae is null")));

    loadModel(200, 10, 6); // W = 224
    EXPECT_FALSE(slicer_.lineToLayerImage(0xFF, 0x00, 0));
    const QImage support = slicer_.supportLayerImage(); // a copy: the images are the store's
    for (int x = 0; x < 224; ++x)
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(layerPixel(support, x, y), int(x == 10 || x == 110 || x == 210)) << x;
    EXPECT_EQ(bitsOf(slicer_.modelLayerImage()), QByteArray(28 * 6, '\0'));
    EXPECT_FALSE(slicer_.lineToLayerImage(0x01, 0x00, -5)); // a negative step draws every 100 columns too
    EXPECT_EQ(layerPixel(slicer_.modelLayerImage(), 110, 3), 1);

    EXPECT_TRUE(slicer_.getLineImage(0xFF, 0x0F));
    for (int x = 0; x < 224; ++x) {
        EXPECT_EQ(layerPixel(slicer_.supportLayerImage(), x, 5), int(x >= 10 && x < 214)) << x;
        EXPECT_EQ(layerPixel(slicer_.modelLayerImage(), x, 0), int(x >= 10 && x < 214 && (x & 7) >= 4)) << x;
    }

    // While a job prints (or pauses) from these images, the patterns leave them alone.
    const QByteArray before = bitsOf(slicer_.supportLayerImage());
    for (PrintState status : {PrintState::Printing, PrintState::Paused}) {
        slicer_.setPrintStatusReader([status] { return status; });
        EXPECT_FALSE(slicer_.getLineImage(0x00, 0x00));
        EXPECT_FALSE(slicer_.lineToLayerImage(0xFF, 0x00, 3));
        EXPECT_EQ(bitsOf(slicer_.supportLayerImage()), before);
    }
}

TEST_F(LayerImagesTest, DotCountsAndTheSupportBudget)
{
    loadModel(64, 0, 1001);
    ASSERT_TRUE(slicer_.getLineImage(0xFF, 0xFF)); // both layers solid
    // Bands of 333 rows, 167 counted rows each, 64 dots a row; rows 999 and 1000 belong to no band.
    const quint64 perLayer = 3ull * 167 * 64;
    EXPECT_FALSE(slicer_.calcDotCount(0));
    EXPECT_EQ(slicer_.totalPot(), perLayer);
    EXPECT_EQ(slicer_.headMass(1), 0.0); // no masses without a limit

    Singleton<SysConfig>::instance()->insert(QStringLiteral("DotDropMass"), 1e6);
    LogCapture log;
    EXPECT_FALSE(slicer_.calcDotCount(20.0f)); // 10.688 each
    EXPECT_DOUBLE_EQ(slicer_.headMass(3), 167 * 64 * 1e6 / 1e9);
    EXPECT_TRUE(slicer_.calcDotCount(20.0f));
    EXPECT_EQ(slicer_.headMass(1), 0.0);
    EXPECT_EQ(slicer_.totalPot(), 3 * perLayer);
    EXPECT_TRUE(log.contains(QStringLiteral("[func: CheckDropMass line:")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("]m_head1Mass=21.376, m_head2Mass=21.376,m_head3mass=21.376,dotDropMass=1e+06,topmass=20")));

    // Only the support image counts for the budget.
    slicer_.getLineImage(0x00, 0xFF);
    slicer_.calcDotCount(0);
    EXPECT_EQ(slicer_.totalPot(), 3 * perLayer);

    EXPECT_TRUE(SliceToImage::supportBudgetLeft(4499999999ull));
    EXPECT_FALSE(SliceToImage::supportBudgetLeft(4500000000ull));
    EXPECT_TRUE(slicer_.checkTotalPot());

    // A support feeding starts the total again.
    notifySupportWaxFed();
    EXPECT_EQ(slicer_.totalPot(), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("[func: initTotalPot line:")));
}

} // namespace

namespace {

TEST(SideWorker, RunsThePiecesOnTwoThreadsAndHandsBackWhatTheWorkersPieceThrew)
{
    SideWorker worker;
    const std::thread::id caller = std::this_thread::get_id();
    for (int round = 0; round < 3; ++round) {
        std::thread::id firstOn, secondOn;
        worker.together([&] { firstOn = std::this_thread::get_id(); }, [&] { secondOn = std::this_thread::get_id(); });
        EXPECT_NE(firstOn, caller) << round;
        EXPECT_EQ(secondOn, caller) << round;
    }
    // The caller's piece still runs, and the worker's failure reaches the caller once both are done.
    bool secondRan = false;
    EXPECT_THROW(worker.together([] { throw std::runtime_error("first"); }, [&] { secondRan = true; }),
                 std::runtime_error);
    EXPECT_TRUE(secondRan);
    // A failure of the caller's piece waits for the worker's piece before it leaves.
    std::atomic<bool> secondThrowing{false}, firstDone{false};
    EXPECT_THROW(worker.together(
                     [&] {
                         while (!secondThrowing.load())
                             std::this_thread::yield();
                         firstDone = true;
                     },
                     [&] {
                         secondThrowing = true;
                         throw std::runtime_error("second");
                     }),
                 std::runtime_error);
    EXPECT_TRUE(firstDone.load());
    // And the worker serves the next call after both.
    int sum = 0;
    worker.together([&] { sum += 1; }, [&] { sum += 2; });
    EXPECT_EQ(sum, 3);
}

TEST(PassRowConversion, VectorFormEqualsThePortableForm)
{
    std::mt19937 random(9);
    for (std::size_t length : {0u, 1u, 7u, 8u, 31u, 32u, 33u, 100u, 1024u, 1031u}) {
        std::vector<std::uint8_t> in(length), vector(length), portable(length);
        for (auto& b : in)
            b = std::uint8_t(random());
        for (bool forward : {true, false}) {
            convertRow(in.data(), vector.data(), length, forward);
            convertRowPortable(in.data(), portable.data(), length, forward);
            EXPECT_EQ(vector, portable) << length << (forward ? " forward" : " reverse");
        }
    }
}

} // namespace
