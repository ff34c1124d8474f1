// The whole printer in one process: the real main window with its service, print engine and remote server,
// machine-sim behind the machine bus and the card reader, three simulated head boards that capture the image data
// they receive, and the slicer stand-in. A model arrives on a USB disk and is started the operator's way; another
// arrives by remote upload. Every board's bytes are compared, pass by pass, with what the slicer's layer files
// predict. Time is the manual clock, moved with the machine in small steps by a pump thread, so the outcome
// depends on the machine's state and never on how fast the computer is.
#include "ClockPump.h"
#include "PassPrediction.h"
#include "PrintTestSupport.h"
#include "WholePrinter.h"

#include "SimProcess.h"

#include "clock/Clock.h"
#include "core/ConfigAccessors.h"
#include "core/DatabaseSchema.h"
#include "core/EventHandler.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "core/WorkFolders.h"
#include "machine/MachineCommands.h"
#include "machine/MachineRequest.h"
#include "machine/Usb2Can.h"
#include "machine/MaterialBottles.h"
#include "machine/card/CardPort.h"
#include "boards/BoardApi.h"
#include "print/DraloControl.h"
#include "print/SliceToImage.h"
#include "remote/CTcpServer.h"
#include "remote/RemoteCommandSet.h"
#include "ui/AddFileForm.h"
#include "ui/FileForm.h"
#include "ui/HomeForm.h"
#include "ui/MainWindow.h"
#include "ui/MsgForm.h"
#include "ui/PrintInfoForm.h"

#include "ModelFiles.h"

#include <tolmapi.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

namespace {

using prediction::LayerImage;

constexpr int kWidth = 256;   // 236 pixels and 10 blank ones each side
constexpr int kHeight = 5280; // four passes of 1320 nozzle rows: every head prints
using wholeprinter::kPumpStepMs;
using wholeprinter::le;
using wholeprinter::remoteFrame;
// Real time allowed for a step of the job: only a net against a hung test, never what decides it. Two busy cores
// running the rest of the suite's builds beside it have taken over two minutes for a job that takes 45 s alone.
constexpr int kStepNetMs = 600000;
// Only keeps a run whose held time is never let go from hanging.
constexpr auto kTimeHeldNet = std::chrono::seconds(60);

// ---- models ----

struct Drop {
    bool structure;
    int x;
    int y;
};

// Layer 1 of the USB model: single drops, each alone in its pass and board (see the table in the test).
const Drop kSingleDrops[] = {
    {false, 10, 386}, {true, 245, 784},   {false, 10, 1985}, {true, 245, 2387},
    {true, 10, 3986}, {false, 245, 4784}, {true, 245, 25},   {false, 10, 5247},
};

// Sparse drops that differ from layer to layer and are not symmetric: a dot every few rows, moving along X.
LayerImage scatteredLayer(int layer, bool structure)
{
    LayerImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth / 8) * kHeight, 0)};
    std::uint32_t state = 2654435761u * std::uint32_t(layer * 2 + (structure ? 1 : 0) + 1);
    for (int y = 0; y < kHeight; y += 3) {
        state = state * 1664525u + 1013904223u;
        const int x = 10 + int(state >> 8) % 236;
        if ((state >> 4) % 3 == 0)
            continue;
        image.bits[std::size_t(y) * (kWidth / 8) + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
    return image;
}

LayerImage dropsLayer(bool structure)
{
    LayerImage image{kWidth, kHeight, std::vector<std::uint8_t>(std::size_t(kWidth / 8) * kHeight, 0)};
    for (const Drop& d : kSingleDrops)
        if (d.structure == structure)
            image.bits[std::size_t(d.y) * (kWidth / 8) + d.x / 8] |= std::uint8_t(0x80 >> (d.x % 8));
    return image;
}

void writeRaw(const QString& path, const LayerImage& image)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(image.bits.data()), qint64(image.bits.size()));
}

QByteArray modelIni(int layers, const QString& layerFolder, int pixelsX = kWidth - 20, int pixelsY = kHeight)
{
    return "[General]\nlayerHeight=0.05\ndpiX=600\ndpiY=600\npixelsX=" + QByteArray::number(pixelsX) +
           "\nextraBlankPixel=10\npixelsY=" + QByteArray::number(pixelsY) +
           "\npassCnt=4\nmodelMaterial=12.5\nsupportMaterial=3.25\nextentX=10.5\nextentY=20\nextentZ=0.3\n"
           "PrintModeName=fine\nmodelMaterialName=wax\nmachineType=Merrow400\nlayerCnt=" +
           QByteArray::number(layers) + "\nplyweaverLayers=" + layerFolder.toUtf8() + "\n";
}

// ---- the fixture ----

class WholeMachineTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        previousFolder_ = QDir::currentPath();
        const QDir root(root_.path());
        wholeprinter::layRunFolder(root, {"usb", "layers", "slices"});

        // One time for the application, its boards and the machine, moved by the pump.
        clock_ = std::make_unique<wax::ManualClock>(wax::Clock::ManualSleeps::Wait);
        startMachine();
        wholeprinter::describeBoards(root, [this](int board) {
            return QStringLiteral("capture = %1\n").arg(capturePath(board));
        });
        startClockPump();
        wholeprinter::openMainWindow(window_);
        ASSERT_NE(window_, nullptr);
        connect();
    }

    void TearDown() override
    {
        if (window_) {
            window_->close();
            delete window_;
        }
        // The boards' close pauses on the test's clock: the pump still runs.
        tolmCloseAllBoards();
        pump_.reset();
        machine_.reset();
        clock_.reset();
        wax::Clock::instance().setScale(1.0);
        QDir::setCurrent(previousFolder_);
    }

    // machine-sim on the same links as ever: the card reader and the board link at their paths in the test's
    // folder, and the adapter behind the stable name "adapter" there, as a USB adapter keeps its name whichever
    // device the system gives it.
    void startMachine()
    {
        machine_ = std::make_unique<wiretest::SimProcess>(wholeprinter::machineArguments(QDir(root_.path())), true,
                                                          wiretest::SimProcess::Device::LeaveToHost);
        const QString fresh = path("adapter.new");
        QFile::remove(fresh);
        ASSERT_TRUE(QFile::link(QString::fromStdString(machine_->linkPath()), fresh));
        ASSERT_EQ(::rename(fresh.toUtf8().constData(), path("adapter").toUtf8().constData()), 0);
    }

    // The machine restarted while the application runs: the old program ends (its pseudo-terminals hang up) and
    // a new one starts on the same links, with a machine that knows nothing of the old one. The clock stands
    // still meanwhile: the pump shares the control channel, which is replaced under its lock.
    void restartMachine()
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        machine_.reset();
        startMachine();
    }

    QString path(const QString& relative) const { return QDir(root_.path()).filePath(relative); }
    QString path(const char* relative) const { return path(QString::fromLatin1(relative)); }

    QString capturePath(int board) const { return path(QStringLiteral("board%1.bin").arg(board)); }

    // The machine first, then the application's clock (see wholeprinter::clockPump), except while time is held.
    void startClockPump()
    {
        pump_ = wholeprinter::clockPump([this] {
            waitWhileTimeHeld();
            if (control("advance " + std::to_string(kPumpStepMs)) != "ok")
                return false;
            clock_->advanceMs(kPumpStepMs);
            return true;
        });
    }

    // While time is held the pump takes no step. The hold has a net of real time, so that a run in which nothing
    // lets it go still ends (and fails on what it finds).
    void holdTime(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(holdMutex_);
            timeHeld_ = held;
        }
        holdChanged_.notify_all();
    }
    void waitWhileTimeHeld()
    {
        std::unique_lock<std::mutex> lock(holdMutex_);
        holdChanged_.wait_for(lock, kTimeHeldNet, [this] { return !timeHeld_; });
    }

    // One control command; the pump and the test share the simulator's control channel.
    std::string control(const std::string& command)
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        return machine_->control(command);
    }

    // Answers every question of the overlay with the real Yes button (or the close button); a card write's failure
    // waits while the operator is away.
    void connect()
    {
        wholeprinter::answerEveryQuestion(
            window_, [this](const QString&, const QString& text) { shown_ << text; },
            [this](const QString& text) {
                return (holdCardWriteAnswers_ && text.startsWith(QStringLiteral("卡片写入失败"))) ||
                       (holdBusAnswers_ &&
                        text.startsWith(EventHandler::eventText(kBusLostEvent).section(QStringLiteral("%1"), 0, 0)));
            });
    }

    static void click(QWidget* page, const char* name)
    {
        auto* button = page->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static void clickCell(QWidget* page, int row, int column)
    {
        auto* view = page->findChild<QTableView*>(QStringLiteral("tableView"));
        ASSERT_NE(view, nullptr);
        const QModelIndex index = view->model()->index(row, column);
        ASSERT_TRUE(index.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // The model file (pictures, print parameters, layer images for the slicer's copy mode) under `folder`.
    QString makeModel(const QString& name, int layers, bool singleDropsFirst, const QByteArray& moreIni = {})
    {
        const QString layerFolder = path(QStringLiteral("layers/") + name);
        QDir().mkpath(layerFolder);
        for (int k = 1; k <= layers; ++k)
            for (bool structure : {false, true}) {
                const LayerImage image = (k == 1 && singleDropsFirst) ? dropsLayer(structure)
                                                                      : scatteredLayer(k, structure);
                writeRaw(QStringLiteral("%1/%2%3.raw").arg(layerFolder).arg(structure ? 'm' : 's').arg(k), image);
            }
        const QString file = path(QStringLiteral("layers/") + name + QStringLiteral(".mrv"));
        writePictureModel(file, modelIni(layers, layerFolder) + moreIni);
        return file;
    }

    // A model of many small layers (64 x 264 pixels, a few drops each), for a long job that costs little disk.
    QString makeSmallModel(const QString& name, int layers)
    {
        constexpr int kSmallWidth = 64, kSmallHeight = 264;
        const QString layerFolder = path(QStringLiteral("layers/") + name);
        QDir().mkpath(layerFolder);
        for (int k = 1; k <= layers; ++k)
            for (bool structure : {false, true}) {
                LayerImage image{kSmallWidth, kSmallHeight,
                                 std::vector<std::uint8_t>(std::size_t(kSmallWidth / 8) * kSmallHeight, 0)};
                for (int y = k % 7; y < kSmallHeight; y += 37) {
                    const int x = 10 + (y * 7 + k + (structure ? 13 : 0)) % (kSmallWidth - 20);
                    image.bits[std::size_t(y) * (kSmallWidth / 8) + x / 8] |= std::uint8_t(0x80 >> (x % 8));
                }
                writeRaw(QStringLiteral("%1/%2%3.raw").arg(layerFolder).arg(structure ? 'm' : 's').arg(k), image);
            }
        const QString file = path(QStringLiteral("layers/") + name + QStringLiteral(".mrv"));
        writePictureModel(file, modelIni(layers, layerFolder, kSmallWidth - 20, kSmallHeight));
        return file;
    }

    // The layer files the slicer writes for the model, read back by the test.
    std::vector<std::pair<LayerImage, LayerImage>> slicedLayers(const QString& modelFile, int layers)
    {
        const QString out = path(QStringLiteral("slices/") + QFileInfo(modelFile).fileName());
        QDir().mkpath(out);
        QProcess slicer;
        slicer.start(QStringLiteral(WAX_BINARY_DIR "/tools/plyweaver/plyweaver"),
                     {QStringLiteral("-X"), modelFile, QStringLiteral("-O"), out});
        EXPECT_TRUE(slicer.waitForFinished(60000));
        std::vector<std::pair<LayerImage, LayerImage>> result;
        for (int k = 1; k <= layers; ++k) {
            LayerImage support, model;
            EXPECT_TRUE(prediction::readLayerFile(QStringLiteral("%1/slice_s%2").arg(out).arg(k).toStdString(), kWidth,
                                                  kHeight, support));
            EXPECT_TRUE(prediction::readLayerFile(QStringLiteral("%1/slice_m%2").arg(out).arg(k).toStdString(), kWidth,
                                                  kHeight, model));
            result.emplace_back(std::move(support), std::move(model));
        }
        return result;
    }

    // The calibration values of a head as its board holds them.
    prediction::HeadValues headValues(int board)
    {
        QMutexLocker lock(&boardApiMutex);
        prediction::HeadValues head;
        int32_t length = 0;
        const int32_t* order = nullptr;
        EXPECT_EQ(tolmGetRowOrder(board, &length, &order), tolmSuccess);
        head.rowOrder.assign(order, order + length);
        std::vector<int32_t> spacing(std::size_t(length), 0);
        EXPECT_EQ(tolmGetRowSpacing(board, length, spacing.data()), tolmSuccess);
        head.rowSpacingUm.assign(spacing.begin(), spacing.end());
        std::vector<uint8_t> delays(prediction::kJets, 0);
        EXPECT_EQ(tolmGetYdelays(board, 1, prediction::kJets, delays.data()), tolmSuccess);
        for (uint8_t d : delays)
            head.yDelays.push_back(int(int8_t(d)));
        std::vector<int32_t> mask(prediction::kJets, 0);
        EXPECT_EQ(tolmGetJetMaskList(board, prediction::kJets, mask.data()), tolmSuccess);
        for (int32_t m : mask)
            head.masked.push_back(m != 0);
        return head;
    }

    bool boardsReady()
    {
        QMutexLocker lock(&boardApiMutex);
        for (int board = 1; board <= 3; ++board) {
            HeadMiscInfo info{};
            if (tolmGetHeadMisc(board, &info) != tolmSuccess || info.jetCount != prediction::kJets)
                return false;
        }
        return true;
    }

    QStringList rows(const QString& query)
    {
        QSqlQueryModel model;
        Singleton<SqliteUtil>::instance()->ExecuteQueryModel(&model, query);
        return joinedRows(model);
    }

    bool jobOver()
    {
        DraloControl* engine = Singleton<DraloControl>::ifMade();
        return engine && engine->isFinished() && PrintStatus::state() == PrintState::Idle;
    }

    // A USB disk with the model arrives; the operator adds it from the queue page, opens its detail page and
    // starts it there, answering both questions Yes.
    void importAndStartFromUsb(const QString& modelFile)
    {
        const QString staging = path("usb-staging");
        QDir().mkpath(staging);
        ASSERT_TRUE(QFile::copy(modelFile, staging + QStringLiteral("/") + QFileInfo(modelFile).fileName()));
        ASSERT_TRUE(QDir().rename(staging, path("usb/stick")));
        FileForm* queue = Singleton<FileForm>::instance();
        click(window_, "pushButton_fileList");
        auto* add = queue->findChild<QPushButton*>(QStringLiteral("pushButton_addfile"));
        ASSERT_TRUE(processEventsUntil([&] { return add->isVisible(); }, kStepNetMs)) << "the disk arrived";
        click(queue, "pushButton_addfile");
        AddFileForm* disk = Singleton<AddFileForm>::instance();
        ASSERT_TRUE(processEventsUntil([&] {
            auto* view = disk->findChild<QTableView*>(QStringLiteral("tableView"));
            return disk->isVisible() && view->model() && view->model()->rowCount() > 0;
        }));
        clickCell(disk, 0, 1);
        click(disk, "pushButton_addfile");
        click(disk, "pushButton_back");
        ASSERT_EQ(rows(QStringLiteral("SELECT ModelName, status FROM PrintQueue")),
                  QStringList{QFileInfo(modelFile).fileName() + QStringLiteral("|0")});
        startFirstInQueue();
    }

    // The operator opens the first waiting model's detail page and starts it there, answering both questions.
    void startFirstInQueue()
    {
        FileForm* queue = Singleton<FileForm>::instance();
        click(window_, "pushButton_fileList");
        queue->refreshTab(true);
        clickCell(queue, 0, 4);
        PrintInfoForm* details = Singleton<PrintInfoForm>::instance();
        ASSERT_TRUE(details->isVisible());
        ASSERT_TRUE(processEventsUntil([this] { return boardsReady(); }, kStepNetMs)) << "the head boards started";
        // As an operator does: the start waits until the bottles' start-up messages are gone.
        ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs))
            << "the overlay still shows " << Singleton<MsgForm>::instance()->shownText().toStdString();
        click(details, "pushButton_printImage");
    }

    // The model arrives by remote upload (start, chunks with their CRC-32, end), as a remote client sends it.
    void uploadModel(const QString& modelFile)
    {
        QFile file(modelFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray data = file.readAll();
        const quint16 port = Singleton<CTcpServer>::instance()->waitForListening(10000);
        ASSERT_NE(port, 0);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(processEventsUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        QByteArray received;
        auto exchange = [&](const QByteArray& request, int replyBytes) {
            socket.write(request);
            const bool got = processEventsUntil([&] {
                received += socket.readAll();
                return received.size() >= replyBytes;
            });
            const QByteArray reply = received.left(replyBytes);
            received.remove(0, replyBytes);
            return got ? reply : QByteArray();
        };
        const QByteArray name = QFileInfo(modelFile).fileName().toUtf8();
        ASSERT_EQ(exchange(remoteFrame(1, 0x02, 0x00, le(quint64(data.size()), 8) + name + '\0'), 10).size(), 10);
        constexpr int kChunk = 65536;
        for (int at = 0, id = 0; at < data.size(); at += kChunk, ++id) {
            const QByteArray part = data.mid(at, kChunk);
            const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(part.constData()), uInt(part.size())));
            const QByteArray reply = exchange(QByteArray("\xA5\x5A", 2) + le(quint64(part.size()), 4) +
                                                  le(quint64(id), 4) + le(crc, 4) + part,
                                              12);
            ASSERT_EQ(reply.size(), 12);
            EXPECT_EQ(reply.right(2), QByteArray(2, '\0')) << "chunk " << id << " acknowledged";
        }
        ASSERT_EQ(exchange(remoteFrame(2, 0x02, 0x01, {}), 8).size(), 8);
        socket.disconnectFromHost();
        ASSERT_TRUE(processEventsUntil([&] {
            return rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = '%1'")
                            .arg(QString::fromUtf8(name))) == QStringList{QStringLiteral("0")};
        })) << "the upload is queued";
    }

    QString tips() { return PrintStatus::object().value(QStringLiteral("Tips")).toString(); }
    // What a job ended by the lost bus tells.
    static QString busLossText() { return EventHandler::eventText(kBusLostEvent).arg(kMotionNode); }
    QString homeText(const char* label)
    {
        auto* shown = Singleton<HomeForm>::instance()->findChild<QLabel*>(QString::fromLatin1(label));
        return shown ? shown->text() : QStringLiteral("no ") + QLatin1String(label);
    }
    qint64 captured(int board) { return QFileInfo(capturePath(board)).size(); }

    QTemporaryDir root_;
    QString previousFolder_;
    std::unique_ptr<wax::ManualClock> clock_;
    std::unique_ptr<wiretest::SimProcess> machine_;
    std::mutex controlMutex_;
    std::mutex holdMutex_;
    std::condition_variable holdChanged_;
    bool timeHeld_ = false; // with holdMutex_
    std::atomic<bool> holdCardWriteAnswers_{false};
    std::atomic<bool> holdBusAnswers_{false};
    std::unique_ptr<ClockPump> pump_;
    MainWindow* window_ = nullptr;
    QStringList shown_;
};

// Every pass of every board, word by word, against the prediction; a mismatch names its pass and first word.
void expectPredictedBytes(const QString& captureFile, int board, const prediction::Geometry& geometry,
                          const prediction::HeadValues& head,
                          const std::vector<std::pair<LayerImage, LayerImage>>& layers, int firstPassIndex, int passes)
{
    QFile file(captureFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const int words = prediction::streamWords(geometry, head);
    ASSERT_GE(bytes.size(), qint64(firstPassIndex + passes) * words * 4) << "board " << board;
    for (int n = 0; n < passes; ++n) {
        const int layer = n / 4 + 1;
        const int pass = n % 4;
        const std::vector<std::uint32_t> expected = prediction::passStream(geometry, head, board, layer, pass,
                                                                           layers[std::size_t(layer - 1)].first,
                                                                           layers[std::size_t(layer - 1)].second);
        const char* at = bytes.constData() + std::size_t(firstPassIndex + n) * words * 4;
        for (int w = 0; w < words; ++w) {
            std::uint32_t got;
            std::memcpy(&got, at + std::size_t(w) * 4, 4);
            if (got != expected[std::size_t(w)]) {
                ADD_FAILURE() << "board " << board << " layer " << layer << " pass " << pass << ": word " << w << " is "
                              << std::hex << got << ", predicted " << expected[std::size_t(w)];
                break;
            }
        }
    }
}

// The Y records of a job's passes when Y lands `miss` counts off every target: "<position>,<target>" each.
QStringList predictedYRecords(int layers, int miss)
{
    QStringList records;
    for (int layer = 1; layer <= layers; ++layer)
        for (int pass = 0; pass < 4; ++pass) {
            const long target = prediction::passYTarget(pass, layer, 4);
            records << QStringLiteral("%1,%2").arg(target + miss).arg(target);
        }
    return records;
}

// The records of ydata.csv without their time stamps; a line that is no record is kept whole, so it shows.
QStringList yRecords(const QString& file)
{
    QFile log(file);
    if (!log.open(QIODevice::ReadOnly))
        return {QStringLiteral("no ") + file};
    static const QRegularExpression record(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{1,3},(-?\\d+,-?\\d+)\n$"));
    QStringList records;
    for (const QString& line : QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = record.match(line);
        records << (match.hasMatch() ? match.captured(1) : line);
    }
    return records;
}

TEST_F(WholeMachineTest, AModelFromAUsbDiskPrintsEveryLayerWithThePredictedBytes)
{
    constexpr int kLayers = 3;
    constexpr int kYMiss = 5;
    const QString model = makeModel(QStringLiteral("usbpart"), kLayers, true);
    // Y lands off every target, so every pass leaves its Y record.
    ASSERT_EQ(control("miss y " + std::to_string(kYMiss)), "ok");
    LogCapture log;
    importAndStartFromUsb(model);
    ASSERT_TRUE(processEventsUntil([this] { return PrintStatus::state() != PrintState::Idle; }, kStepNetMs))
        << "started; shown: " << shown_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown_.contains(QStringLiteral("平台是否为空?"))) << shown_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown_.contains(QStringLiteral("清空废料箱")));
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs))
        << PrintStatus::object().value(QStringLiteral("Tips")).toString().toStdString();

    EXPECT_EQ(rows(QStringLiteral("SELECT ModelName, status, PrintLayer, SumLayer FROM PrintQueue")),
              QStringList{QStringLiteral("usbpart.mrv|1|3|3")});
    const QStringList history = rows(QStringLiteral(
        "SELECT ModelName, PrintLayer, SumLayer, StrWax, SupWax, length(StrWaxSn) > 0, length(SupWaxSn) > 0 "
        "FROM PrintHistory"));
    EXPECT_EQ(history, QStringList{QStringLiteral("usbpart.mrv|3|3|12.5|3.25|1|1")});
    EXPECT_EQ(Singleton<UseInfoConfig>::instance()->getNumber(QStringLiteral("PrintingTotalLayer")), 3.0f);
    EXPECT_EQ(yRecords(path(".MerrowTemp/log/ydata.csv")), predictedYRecords(kLayers, kYMiss));
    EXPECT_TRUE(
        log.contains(QStringLiteral("slice success exitCode=0,exitStatus=0 m_hasSliceLayer=3, m_SumSliceLayer=3")));
    const prediction::Geometry geometry{kWidth, 4, 600};
    const auto layers = slicedLayers(model, kLayers);
    ASSERT_EQ(layers.size(), std::size_t(kLayers));
    for (int board = 1; board <= 3; ++board) {
        const prediction::HeadValues head = headValues(board);
        const int words = prediction::streamWords(geometry, head);
        EXPECT_EQ(QFileInfo(capturePath(board)).size(), qint64(kLayers) * 4 * words * 4) << "board " << board;
        expectPredictedBytes(capturePath(board), board, geometry, head, layers, 0, kLayers * 4);
    }

    // Layer 1 holds single drops, each alone in its pass on its board: the one set bit of that pass is where
    // the head's rules put it (structure on jet row 2, support on row 1; a reverse pass fires the row mirrored).
    const struct {
        const char* what;
        int pass;
        int board;
        long byte;
        int bit;
    } drops[] = {
        {"support x 10 y 386, head 1, forward", 1, 1, 4322, 7},
        {"structure x 245 y 784, head 1, reverse", 0, 1, 5129, 5},
        {"support x 10 y 1985, head 2, reverse", 2, 2, 28658, 2},
        {"structure x 245 y 2387, head 2, forward", 3, 2, 29466, 0},
        {"structure x 10 y 3986, head 3, forward", 1, 3, 1002, 1},
        {"support x 245 y 4784, head 3, reverse", 0, 3, 2595, 3},
        {"structure x 245 y 25, head 1, reverse", 2, 1, 3611, 1},
        {"support x 10 y 5247, head 3 last column, forward", 3, 3, 7028, 4},
    };
    for (const auto& d : drops) {
        const int words = prediction::streamWords(geometry, headValues(d.board));
        QFile file(capturePath(d.board));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray pass = file.readAll().mid(qint64(d.pass) * words * 4, qint64(words) * 4);
        ASSERT_EQ(pass.size(), words * 4) << d.what;
        std::vector<std::pair<long, int>> set;
        for (long i = 0; i < pass.size(); ++i)
            for (int b = 0; b < 8; ++b)
                if (std::uint8_t(pass[int(i)]) & (1u << b))
                    set.emplace_back(i, b);
        EXPECT_EQ(set, (std::vector<std::pair<long, int>>{{d.byte, d.bit}})) << d.what;
    }
}

TEST_F(WholeMachineTest, AnUploadedModelPausesResumesAndStopsAndTheNextJobPrintsWhole)
{
    const QString stopped = makeModel(QStringLiteral("stopped"), 6, false);
    const QString next = makeModel(QStringLiteral("next"), 2, false);
    uploadModel(stopped);
    ASSERT_TRUE(processEventsUntil([this] { return boardsReady(); }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs));
    startFirstInQueue();
    HomeForm* home = Singleton<HomeForm>::instance();

    // Pause during layer 2: the pass under way ends, then nothing reaches the boards until the resume.
    ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("2-1 ")); }, kStepNetMs))
        << tips().toStdString();
    click(home, "pushButton_printImage");
    EXPECT_EQ(PrintStatus::state(), PrintState::Paused);
    const QString pausedAt = tips();
    // The board's stream is written by its own thread, which may lag the clock on a busy machine: the held size is
    // taken once the pass under way has reached the capture whole, after its sweep's time has passed.
    const qint64 passBytes = qint64(prediction::streamWords(prediction::Geometry{kWidth, 4, 600}, headValues(1))) * 4;
    qint64 heldBytes = -1;
    const auto pausedSince = wax::Clock::instance().now();
    ASSERT_TRUE(processEventsUntil([&] {
        if (heldBytes < 0 && wax::Clock::instance().now() - pausedSince > std::chrono::seconds(30) &&
            captured(1) % passBytes == 0)
            heldBytes = captured(1);
        return heldBytes >= 0;
    }));
    const auto heldSince = wax::Clock::instance().now();
    ASSERT_TRUE(
        processEventsUntil([&] { return wax::Clock::instance().now() - heldSince > std::chrono::seconds(30); }));
    EXPECT_EQ(captured(1), heldBytes) << "no pass while paused";
    EXPECT_EQ(tips(), pausedAt);
    click(home, "pushButton_printImage");
    EXPECT_EQ(PrintStatus::state(), PrintState::Printing);

    // Stop during layer 4: the row is filed aborted and Z is lifted by 15000 above its start.
    ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("4-")); }, kStepNetMs))
        << tips().toStdString();
    click(home, "pushButton_printStop");
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs));
    EXPECT_TRUE(shown_.contains(QStringLiteral("是否中止打印")));
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'stopped.mrv'")),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ModelName FROM PrintHistory")), QStringList{QStringLiteral("stopped.mrv")});
    EXPECT_EQ(control("get z"), "ok 65000");

    // The next job, after the stop, prints every layer with its predicted bytes.
    const prediction::Geometry geometry{kWidth, 4, 600};
    const int words = prediction::streamWords(geometry, headValues(1));
    const qint64 before = captured(1);
    ASSERT_EQ(before % (qint64(words) * 4), 0) << "whole passes only";
    uploadModel(next);
    startFirstInQueue();
    ASSERT_TRUE(processEventsUntil([this] { return PrintStatus::state() != PrintState::Idle; }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs)) << tips().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue WHERE ModelName = 'next.mrv'")),
              QStringList{QStringLiteral("1|2")});
    const auto layers = slicedLayers(next, 2);
    // Its eight passes are the last ones each board received.
    for (int board = 1; board <= 3; ++board)
        expectPredictedBytes(capturePath(board), board, geometry, headValues(board), layers,
                             int(captured(board) / (qint64(words) * 4)) - 8, 8);
}

// The card reader pulled out in the middle of a job while both waxes fill their valve islands: the operator is told
// the reader does not answer, the fillings are booked and kept, and a feeding thread that asks is answered. Plugged
// back, the reader is used again at once (both cards take what they are owed), both waxes go on being fed, and
// the job finishes.
TEST_F(WholeMachineTest, ACardReaderUnpluggedAndPluggedBackMidJobLeavesBothWaxesFeedingAndTheJobFinishes)
{
    uploadModel(makeModel(QStringLiteral("cards"), 6, false));
    ASSERT_TRUE(processEventsUntil([this] { return boardsReady(); }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs));
    const std::string fullCard = "ok b8 0b 00 00"; // 3000 g, as every simulated card starts
    ASSERT_EQ(control("card file 2 0102"), fullCard);
    ASSERT_EQ(control("card file 4 0102"), fullCard);
    startFirstInQueue();
    ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("2-")); }, kStepNetMs))
        << tips().toStdString();

    // Nobody answers a card write failure until both waxes have booked a filling the reader could not take: a
    // feeding thread that wrote before the card watch saw the reader go asks under the background service's key.
    LogCapture log;
    holdCardWriteAnswers_ = true;
    ASSERT_EQ(control("unplug cards"), "ok");
    ASSERT_EQ(control("set str.low 1"), "ok");
    ASSERT_EQ(control("set sup.low 1"), "ok");
    const auto unwritten = [&](const char* bottle) {
        return log.contains(QStringLiteral("not write num=") + QLatin1String(bottle)) ||
               log.contains(QStringLiteral("card of bottle %1 not written").arg(QLatin1String(bottle)));
    };
    ASSERT_TRUE(processEventsUntil([&] { return unwritten("4") && unwritten("2"); }, kStepNetMs));
    holdCardWriteAnswers_ = false;
    // The operator is told the reader does not answer, whoever found it first.
    const QString noReader = MaterialBottles::faultText(BottleFault::NoReader);
    const auto told = [&] {
        for (const QString& text : std::as_const(shown_))
            if (text.contains(noReader))
                return true;
        return false;
    };
    ASSERT_TRUE(processEventsUntil(told, kStepNetMs)) << shown_.join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(control("plug cards"), "ok");
    ASSERT_TRUE(processEventsUntil(
        [&] { return control("card file 2 0102") != fullCard && control("card file 4 0102") != fullCard; }, kStepNetMs))
        << "the reader is used again once it is back";

    const auto count = [this](const std::string& name) { return control("get " + name); };
    const std::string structureFills = count("str.island-fills");
    const std::string supportFills = count("sup.island-fills");
    ASSERT_EQ(control("set str.low 1"), "ok");
    ASSERT_EQ(control("set sup.low 1"), "ok");
    EXPECT_TRUE(processEventsUntil(
        [&] { return count("str.island-fills") != structureFills && count("sup.island-fills") != supportFills; },
        kStepNetMs))
        << "both waxes are fed again";

    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs)) << tips().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue WHERE ModelName = 'cards.mrv'")),
              QStringList{QStringLiteral("1|6")});
}

// A long job prints to its end: 300 layers, each print sweep taking from every head the wax the machine's sweeps
// take, the feeding filling them back, and the job waiting for full heads when they fall behind. No head is given
// up, no feeding fault is shown, and the queue and history rows hold every layer.
TEST_F(WholeMachineTest, ALongJobPrintsEveryLayerWithTheHeadsFedAllAlong)
{
    constexpr int kLayers = 300;
    uploadModel(makeSmallModel(QStringLiteral("long"), kLayers));
    LogCapture log;
    startFirstInQueue();
    ASSERT_TRUE(processEventsUntil([this] { return PrintStatus::state() != PrintState::Idle; }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, 3 * kStepNetMs)) << tips().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer, SumLayer FROM PrintQueue WHERE ModelName = 'long.mrv'")),
              QStringList{QStringLiteral("1|300|300")});
    EXPECT_EQ(rows(QStringLiteral("SELECT PrintLayer, SumLayer FROM PrintHistory WHERE ModelName = 'long.mrv'")),
              QStringList{QStringLiteral("300|300")});
    EXPECT_TRUE(shown_.contains(EventHandler::eventText(0x20))) << shown_.join(QLatin1Char('\n')).toStdString();
    const QString feedingFault = EventHandler::eventText(0xFFFF06);
    for (const QString& text : std::as_const(shown_))
        EXPECT_FALSE(text.startsWith(feedingFault)) << text.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("已停止加注")));
    EXPECT_FALSE(EventHandler::isEventActive(0xFFFF06));
    // The machine's own count: the sweeps took wax and the feeding gave it back.
    EXPECT_GE(std::stoll(control("get x.sweeps").substr(3)), 4 * kLayers);
    EXPECT_GT(std::stoll(control("get str.head-fills").substr(3)), 100);
    EXPECT_GT(std::stoll(control("get sup.head-fills").substr(3)), 100);
}

// machine-sim restarted on the same links in the middle of a job, as a machine whose controller reboots: the
// boards' link file is replaced while they have it open, the bus adapter and the card reader hang up and come back
// under their names. The job ends with the bus named as its cause and is filed as cut; nothing crashes, and the
// next job prints on the new machine.
TEST_F(WholeMachineTest, AMachineRestartedOnTheSameLinksMidJobEndsItWithABusFaultAndTheNextJobPrints)
{
    uploadModel(makeModel(QStringLiteral("restarted"), 6, false));
    ASSERT_TRUE(processEventsUntil([this] { return boardsReady(); }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs));
    startFirstInQueue();
    ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("2-")); }, kStepNetMs))
        << tips().toStdString();

    LogCapture log;
    shown_.clear();
    restartMachine();
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs))
        << tips().toStdString() << "\nshown: " << shown_.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue WHERE ModelName = 'restarted.mrv'")),
              QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ModelName FROM PrintHistory")), QStringList{QStringLiteral("restarted.mrv")});
    EXPECT_TRUE(shown_.contains(QStringLiteral("CAN 异常-2 "))) << shown_.join(QLatin1Char('\n')).toStdString();

    // The new machine is the one the next job prints on, every layer. It is started once the machine answers again
    // (the adapter is back and the background service has found the machine's nodes): a start pressed while the bus
    // is still away finds no platform and is refused.
    uploadModel(makeModel(QStringLiteral("after"), 2, false));
    ASSERT_TRUE(processEventsUntil([] { return machineBus().isOpen() && checkPlatform() != 0; }, kStepNetMs))
        << "the new machine answers";
    ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs))
        << Singleton<MsgForm>::instance()->shownText().toStdString();
    startFirstInQueue();
    ASSERT_TRUE(processEventsUntil([this] { return PrintStatus::state() != PrintState::Idle; }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs)) << tips().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT status, PrintLayer FROM PrintQueue WHERE ModelName = 'after.mrv'")),
              QStringList{QStringLiteral("1|2")});
}

TEST_F(WholeMachineTest, ClosingTheApplicationDuringAJobStopsItAndReturns)
{
    uploadModel(makeModel(QStringLiteral("closed"), 6, false));
    ASSERT_TRUE(processEventsUntil([this] { return boardsReady(); }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs));
    startFirstInQueue();
    ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("2-")); }, kStepNetMs))
        << tips().toStdString();
    // Time stands still from the close on, so the job's waits must end on the close itself, not on the clock.
    // Once the window tells what it waits for, if it waits, time moves again.
    LogCapture log;
    holdTime(true);
    QString notice;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto* label = window_->findChild<QLabel*>(QStringLiteral("label_ShutdownNotice"));
        if (!notice.isEmpty() || !label || !label->isVisible())
            return;
        notice = label->text();
        holdTime(false);
    });
    watch.start(0);
    window_->close();
    watch.stop();
    holdTime(false);
    EXPECT_TRUE(Singleton<DraloControl>::instance()->isFinished()) << "the close waited for the job";
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("2")});
    EXPECT_EQ(rows(QStringLiteral("SELECT ModelName FROM PrintHistory")), QStringList{QStringLiteral("closed.mrv")});
    // The close ends the job's waits at once, clock or no clock: whether the job was still filing when the window
    // first looked depends on the threads' pace. When the close had to wait, the operator was told what for.
    if (log.contains(QStringLiteral("shutdown waits for the print engine (ending the job and filing it)"))) {
        EXPECT_EQ(notice, QStringLiteral("正在结束打印并保存打印记录，请稍候"));
        EXPECT_TRUE(
            log.contains(QStringLiteral("shutdown: the print engine (ending the job and filing it) has ended")));
    }
}

// A job paused and then ended by the lost bus: the end is told on the overlay and stays there until the operator
// closes it, whatever the background service shows when the bus is back (its own word on the loss, the cards read
// again); all that while the home page names the job that ended, its model and its layers, not the next waiting
// model. Once the end is closed the page offers that next model.
TEST_F(WholeMachineTest, AJobEndedByTheBusWhilePausedStaysNamedOnTheHomePageUntilItsEndIsClosed)
{
    uploadModel(makeModel(QStringLiteral("waiting"), 2, false));
    uploadModel(makeModel(QStringLiteral("ended"), 6, false));
    startFirstInQueue();
    HomeForm* home = Singleton<HomeForm>::instance();
    ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("2-")); }, kStepNetMs))
        << tips().toStdString();
    click(home, "pushButton_printImage");
    ASSERT_EQ(PrintStatus::state(), PrintState::Paused);
    ASSERT_TRUE(processEventsUntil([this] { return homeText("label_tips").startsWith(QLatin1String("2-")); }));
    const QString layers = homeText("label_tips");
    EXPECT_EQ(homeText("label_Name"), QStringLiteral("ended"));

    // The operator is away while the bus goes and comes back.
    holdBusAnswers_ = true;
    shown_.clear();
    ASSERT_EQ(control("unplug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil([this] { return jobOver(); }, kStepNetMs))
        << tips().toStdString() << "\nshown: " << shown_.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown_.contains(busLossText())) << shown_.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT ModelName, status FROM PrintQueue ORDER BY ModelName")),
              (QStringList{QStringLiteral("ended.mrv|2"), QStringLiteral("waiting.mrv|0")}));

    // Every step while the bus is away, comes back and the service reads the bottles' cards again: the job's end is
    // on the overlay or waits behind the service's word on the same loss, and the page names the job that ended.
    MsgForm* overlay = Singleton<MsgForm>::instance();
    QStringList named;
    bool endLeft = false;
    const auto look = [&] {
        if (!endLeft && !overlay->holdsMessageOf(QStringLiteral("PrintService"))) {
            endLeft = true;
            named << QStringLiteral("the job's end left the overlay");
        }
        const QString shownNow = homeText("label_Name") + QLatin1Char('|') + homeText("label_tips");
        if (named.isEmpty() || named.back() != shownNow)
            named << shownNow;
    };
    const auto holdFor = [&](std::chrono::seconds span) {
        const auto from = wax::Clock::instance().now();
        return processEventsUntil(
            [&] {
                look();
                return wax::Clock::instance().now() - from > span;
            },
            kStepNetMs);
    };
    ASSERT_TRUE(holdFor(std::chrono::seconds(10)));
    ASSERT_EQ(control("plug adapter"), "ok");
    ASSERT_TRUE(processEventsUntil(
        [&] {
            look();
            return machineBus().isOpen() && checkPlatform() != 0;
        },
        kStepNetMs))
        << "the machine answers again";
    ASSERT_TRUE(holdFor(std::chrono::seconds(60)));
    EXPECT_EQ(named, QStringList{QStringLiteral("ended|") + layers}) << "while the end is on the screen";
    EXPECT_TRUE(overlay->isUp());
    EXPECT_EQ(overlay->ownerKey(), QStringLiteral("PrintService"));
    EXPECT_EQ(overlay->shownText(), busLossText());

    // The operator closes the end: the page offers the model that waits.
    holdBusAnswers_ = false;
    ASSERT_TRUE(processEventsUntil([&] { return homeText("label_Name") == QLatin1String("waiting"); }, kStepNetMs))
        << homeText("label_Name").toStdString() << "; overlay: " << overlay->shownText().toStdString();
    EXPECT_TRUE(homeText("label_tips").isEmpty());
}

// The application closed in each wait of a job ends within 2 s of the machine's clock, the background service and
// the bus included: the heaters that do not warm, the door open at the start and between two layers, the pause before
// a pass, a job paused. The job is filed as cut.
struct CloseCase {
    const char* wait;
    const char* moreIni;
};

// The case's name in the test's listing, not its bytes.
void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.wait;
}

class WholeMachineCloseTest : public WholeMachineTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(WholeMachineCloseTest, TheCloseEndsWithinTwoSecondsWhateverTheJobWaitsFor)
{
    const std::string wait = GetParam().wait;
    uploadModel(makeModel(QStringLiteral("closed"), 4, false, QByteArray(GetParam().moreIni)));
    ASSERT_TRUE(processEventsUntil([this] { return boardsReady(); }, kStepNetMs));
    ASSERT_TRUE(processEventsUntil([] { return !Singleton<MsgForm>::instance()->isUp(); }, kStepNetMs));
    if (wait == "heaters") {
        // Cold heaters that do not warm.
        ASSERT_EQ(control("set heat.rate 0"), "ok");
        for (int channel = 0; channel < 8; ++channel)
            for (int value = 1; value <= 7; ++value)
                ASSERT_EQ(control("set temp." + std::to_string(channel) + "." + std::to_string(value) + " 20"), "ok");
    }
    if (wait == "door at the start") {
        ASSERT_EQ(control("set door 0"), "ok");
    }
    startFirstInQueue();
    const auto tipsAre = [this](const QString& text) {
        return processEventsUntil([&] { return tips() == text; }, kStepNetMs);
    };
    if (wait == "heaters") {
        ASSERT_TRUE(tipsAre(EventHandler::eventText(20))) << tips().toStdString();
    }
    if (wait == "door at the start") {
        ASSERT_TRUE(tipsAre(EventHandler::eventText(16))) << tips().toStdString();
    }
    if (wait == "door between layers") {
        ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("1-3 ")); }, kStepNetMs));
        ASSERT_EQ(control("set door 0"), "ok");
        ASSERT_TRUE(tipsAre(EventHandler::eventText(16))) << tips().toStdString();
    }
    if (wait == "pause before a pass") {
        // The first pass went after its pause: the next pause follows its sweep.
        ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("1-0 ")); }, kStepNetMs));
    }
    if (wait == "paused") {
        ASSERT_TRUE(processEventsUntil([this] { return tips().startsWith(QLatin1String("2-")); }, kStepNetMs));
        click(Singleton<HomeForm>::instance(), "pushButton_printImage");
        ASSERT_EQ(PrintStatus::state(), PrintState::Paused);
    }
    // Well inside the wait.
    const auto waitingSince = wax::Clock::instance().now();
    ASSERT_TRUE(
        processEventsUntil([&] { return wax::Clock::instance().now() - waitingSince > std::chrono::seconds(20); },
                           kStepNetMs));
    ASSERT_FALSE(jobOver()) << "the job still waits";
    if (wait == "pause before a pass") {
        ASSERT_TRUE(tips().startsWith(QLatin1String("1-0 "))) << tips().toStdString();
    }

    const auto closedAt = wax::Clock::instance().now();
    window_->close();
    const auto closeTook = wax::Clock::instance().now() - closedAt;
    EXPECT_LE(closeTook, std::chrono::seconds(2))
        << std::chrono::duration_cast<std::chrono::milliseconds>(closeTook).count() << " ms";
    EXPECT_TRUE(Singleton<DraloControl>::instance()->isFinished());
    EXPECT_EQ(rows(QStringLiteral("SELECT status FROM PrintQueue")), QStringList{QStringLiteral("2")});
}

INSTANTIATE_TEST_SUITE_P(EachWait, WholeMachineCloseTest,
                         testing::Values(CloseCase{"heaters", ""}, CloseCase{"door at the start", ""},
                                         CloseCase{"door between layers", ""},
                                         CloseCase{"pause before a pass", "waitXTimeout=60000\n"},
                                         CloseCase{"paused", ""}),
                         [](const testing::TestParamInfo<CloseCase>& info) {
                             std::string name;
                             for (const char* c = info.param.wait; *c; ++c)
                                 if (*c != ' ')
                                     name += *c;
                             return name;
                         });

} // namespace
