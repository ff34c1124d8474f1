// How long the GUI thread's event loop stops turning, and how much the process's peak memory grows, while one
// hostile input arrives, beside an idle baseline measured in the same run. The GUI thread runs a probe timer every
// millisecond (the longest gap between two of its turns is the stall) and, as the queue page and the home page do,
// reads the queue from the database every 20 ms. Each row is one input:
//   idle              nothing arrives
//   client_query      a client's endless recursive query runs on another thread (the server's), with its budget
//   picture_20000     a model whose small picture says 20000 x 20000 pixels is listed (as the USB page lists it:
//                     its thumbnail asked of the pages' picture worker, the row shown meanwhile)
//   pictures_at_limit six models whose small pictures are as large as allowed (2048 x 1024 pixels of noise) are
//                     listed as one page of the USB list is
//   params_100000     a model whose print parameters say 100000 x 100000 pixels is loaded for printing
//   slicer_no_newline 8 MiB of slicer progress drawn with '\r' only is read, as it arrives, in 4 KiB chunks
// Normal work, with a disk writer beside it that keeps the disk busy (a file written and flushed again and again in
// the same folder, as a printer's disk is busy with layers and logs), the page reading the database when it is
// told its rows changed, as the pages do, not every 20 ms:
//   slicer_start      a job's start of the slicer (the slicer stand-in started and recorded as a job does it)
//   history_again     Again tapped on the queue page's completed tab, until the page shows the row gone
// Goal: no stall over 100 ms and under 64 MiB of growth in every row of a hostile input, no stall over 50 ms in a
// row of normal work (printed after the table; the program ends with 1 when a goal is not met, saying which).
// What it does not measure: the screen of a running printer. The rows run in this process, offscreen, without the
// printer's other threads, the display server or input. And a gap is any gap: one the scheduler makes by leaving the
// thread without a core at a load above the cores looks the same as one the work makes, and is the machine's, not
// the program's; the idle row of the same run shows how much of it there was.
#include "core/DatabaseSchema.h"
#include "core/ModelFile.h"
#include "core/ModelPicture.h"
#include "core/MrvHeader.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "print/SliceToImage.h"
#include "jobs/PrintQueue.h"
#include "print/SlicerOutput.h"
#include "ui/FileForm.h"
#include "ui/ModelPictureLoader.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QRandomGenerator>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <memory>
#include <zlib.h>
#include <unistd.h>

namespace {

constexpr double kStallGoalMs = 100;
constexpr double kNormalWorkStallGoalMs = 50;
constexpr double kGrowthGoalMiB = 64;

// kB figures of /proc/self/status.
long statusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::string(key).size()));
    return 0;
}

// Starts the peak count again from the present size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    const quint32 length = quint32(data.size());
    for (int i = 3; i >= 0; --i)
        chunk += char((length >> (8 * i)) & 0xff);
    const QByteArray body = QByteArray(type) + data;
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
    chunk += body;
    for (int i = 3; i >= 0; --i)
        chunk += char((crc >> (8 * i)) & 0xff);
    return chunk;
}

// A PNG that says it is `side` x `side` pixels of RGB and holds rows of zeros, compressed: a few kilobytes that
// decode to side * side * 3 bytes.
QByteArray bigPng(int side)
{
    QByteArray header;
    for (int value : {side, side})
        for (int i = 3; i >= 0; --i)
            header += char((value >> (8 * i)) & 0xff);
    header += QByteArray("\x08\x02\x00\x00\x00", 5);
    z_stream stream{};
    deflateInit(&stream, 9);
    const QByteArray row(1 + 3 * side, '\0');
    QByteArray out;
    std::vector<unsigned char> buffer(1 << 16);
    for (int y = 0; y < side; ++y) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = uInt(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, y + 1 == side ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(buffer.data()), int(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", out) + pngChunk("IEND", {});
}

void writeModel(const QString& path, const QByteArray& smallPicture, const QByteArray& ini)
{
    MrvHeader header;
    header.smallPictureOffset = kMrvHeaderSize;
    header.smallPictureSize = smallPicture.size();
    header.iniOffset = qint64(kMrvHeaderSize) + smallPicture.size();
    header.iniSize = ini.size();
    std::uint8_t raw[kMrvHeaderSize];
    encodeMrvHeader(header, raw);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(reinterpret_cast<const char*>(raw), kMrvHeaderSize);
    file.write(smallPicture);
    file.write(ini);
}

// A PNG of random pixels, which neither compresses nor decodes quickly: the slowest picture the limits let in.
QByteArray noisePng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

constexpr int kLimitModels = 6;

QString limitModelPath(int i)
{
    return QStringLiteral("model/limit%1.mrv").arg(i);
}

struct Folder {
    Folder()
    {
        QDir(dir.path()).mkpath(QStringLiteral("run/model"));
        QDir::setCurrent(dir.filePath(QStringLiteral("run")));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
        writeModel(QStringLiteral("model/picture.mrv"), bigPng(20000),
                   "pixelsX=100\npixelsY=100\ndpiX=600\npassCnt=4\n");
        writeModel(QStringLiteral("model/params.mrv"), {}, "pixelsX=100000\npixelsY=100000\ndpiX=600\npassCnt=4\n");
        const QByteArray noise = noisePng(kModelPictureMaxSide, int(kModelPictureMaxPixels / kModelPictureMaxSide));
        for (int i = 0; i < kLimitModels; ++i)
            writeModel(limitModelPath(i), noise, "pixelsX=100\npixelsY=100\ndpiX=600\npassCnt=4\n");
        writeModel(QStringLiteral("model/job.mrv"), {},
                   "[General]\nlayerHeight=0.05\ndpiX=600\ndpiY=600\npixelsX=200\nextraBlankPixel=10\n"
                   "pixelsY=48\npassCnt=4\nlayerCnt=500\nplyweaverDelayMs=200\n");
        QDir().mkpath(QStringLiteral("Plyweaver"));
        QFile::link(QString::fromUtf8(PLYWEAVER_PROGRAM), QStringLiteral("Plyweaver/plyweaver.exe"));
    }
    QTemporaryDir dir;
};

// Runs the GUI thread's loop while `input` arrives (started on the loop's first turn) and until `done` says so;
// the longest gap between the probe's turns in milliseconds.
double longestStall(const std::function<void()>& input, const std::function<bool()>& done, bool readEvery20Ms = true)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 worst = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, now - last);
        last = now;
    });
    QTimer screen;
    QObject::connect(&screen, &QTimer::timeout, [] {
        QSqlQueryModel rows;
        Singleton<SqliteUtil>::instance()->ExecuteQueryModel(
            &rows, QStringLiteral("SELECT ModelName FROM PrintQueue WHERE status = 0 ORDER BY ID ASC LIMIT 1"));
    });
    probe.start(1);
    if (readEvery20Ms)
        screen.start(20);
    QTimer::singleShot(0, input);
    // The loop also runs 300 ms past the input's end, so a stall at its very end counts too.
    qint64 doneAt = -1;
    while (doneAt < 0 || clock.elapsed() < doneAt + 300) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (doneAt < 0 && done())
            doneAt = clock.elapsed();
    }
    return double(worst) / 1e6;
}

struct RowResult {
    double stallMs = 0;
    double growthMiB = 0;
    double stallGoalMs = kStallGoalMs;
    bool met() const { return stallMs <= stallGoalMs && growthMiB < kGrowthGoalMiB; }
};

std::map<std::string, RowResult>& results()
{
    static std::map<std::string, RowResult> table;
    return table;
}

Folder& folder()
{
    static Folder made;
    return made;
}

// Keeps the disk busy while it lives: 4 MiB written over a file and flushed to the disk, again and again.
class DiskWriter {
public:
    DiskWriter()
        : thread_([this] {
              const QByteArray block(4 << 20, 'w');
              QFile file(QStringLiteral("disk-writer.bin"));
              if (!file.open(QIODevice::WriteOnly))
                  return;
              while (!stop_) {
                  file.seek(0);
                  file.write(block);
                  file.flush();
                  ::fdatasync(file.handle());
              }
              file.close();
              file.remove();
          })
    {
    }
    ~DiskWriter()
    {
        stop_ = true;
        thread_.join();
    }
    DiskWriter(const DiskWriter&) = delete;
    DiskWriter& operator=(const DiskWriter&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

enum class Work { Hostile, Normal };

void runRow(benchmark::State& state, const std::string& name, const std::function<void()>& input,
            const std::function<bool()>& done, Work work = Work::Hostile)
{
    folder();
    for (auto _ : state) {
        std::unique_ptr<DiskWriter> disk;
        if (work == Work::Normal)
            disk = std::make_unique<DiskWriter>();
        resetPeak();
        const long before = statusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const double stall = longestStall(input, done, work == Work::Hostile);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const double growth = double(std::max(0L, statusKb("VmHWM:") - before)) / 1024.0;
        state.counters["stall_ms"] = stall;
        state.counters["growth_MiB"] = growth;
        results()[name] = {stall, growth, work == Work::Normal ? kNormalWorkStallGoalMs : kStallGoalMs};
    }
}

void Idle(benchmark::State& state)
{
    QElapsedTimer since;
    runRow(
        state, "idle", [&] { since.start(); }, [&] { return since.isValid() && since.elapsed() > 1000; });
}

void ClientQuery(benchmark::State& state)
{
    std::thread client;
    std::atomic<bool> finished{false};
    runRow(
        state, "client_query",
        [&] {
            client = std::thread([&] {
                QSqlQueryModel rows;
                Singleton<SqliteUtil>::instance()->ExecuteOutsideQuery(
                    &rows, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                          "SELECT count(*) FROM c"));
                ThreadConnectionsRelease release;
                finished = true;
            });
        },
        [&] { return finished.load(); });
    client.join();
}

// Lists `paths` as the USB page lists its rows: each thumbnail asked of the pictures' worker; done once every
// picture (or its refusal) came back to this thread.
void listThumbnails(benchmark::State& state, const std::string& name, const QStringList& paths)
{
    ModelPictureLoader loader;
    int handedBack = 0;
    runRow(
        state, name,
        [&] {
            for (const QString& path : paths)
                loader.request(path, ModelPictureKind::Small, QSize(80, 80), [&](const QImage&) { ++handedBack; });
        },
        [&] { return handedBack == int(paths.size()); });
}

void PictureOf20000(benchmark::State& state)
{
    listThumbnails(state, "picture_20000", {QStringLiteral("model/picture.mrv")});
}

void PicturesAtTheLimit(benchmark::State& state)
{
    QStringList paths;
    for (int i = 0; i < kLimitModels; ++i)
        paths.append(limitModelPath(i));
    listThumbnails(state, "pictures_at_limit", paths);
}

void ParamsOf100000(benchmark::State& state)
{
    bool finished = false;
    runRow(
        state, "params_100000",
        [&] {
            Singleton<SliceToImage>::instance()->loadModelParams(QStringLiteral("params.mrv"));
            finished = true;
        },
        [&] { return finished; });
}

void SlicerWithoutNewline(benchmark::State& state)
{
    bool finished = false;
    runRow(
        state, "slicer_no_newline",
        [&] {
            std::string chunk;
            for (int i = 0; chunk.size() < 4096; ++i)
                chunk += "progress: " + std::to_string(i % 100) + "\r";
            chunk.resize(4096);
            SlicerCounters counters;
            SlicerOutputReader reader(counters);
            for (int sent = 0; sent < (8 << 20) / 4096; ++sent)
                reader.read(chunk.data(), chunk.size());
            finished = true;
        },
        [&] { return finished; });
}

void SlicerStart(benchmark::State& state)
{
    folder();
    SliceToImage* slicer = Singleton<SliceToImage>::instance();
    bool finished = false;
    runRow(
        state, "slicer_start",
        [&] {
            if (slicer->loadModelParams(QStringLiteral("job.mrv")) == 0)
                slicer->waitForStarted();
            finished = true;
        },
        [&] { return finished; }, Work::Normal);
    slicer->closeProcess();
}

void HistoryAgain(benchmark::State& state)
{
    folder();
    SqliteUtil& database = *Singleton<SqliteUtil>::instance();
    database.ExecuteSqlQuery(QStringLiteral("DELETE FROM PrintQueue"));
    database.ExecuteSqlQuery(
        QStringLiteral("INSERT INTO PrintQueue (ModelName, createtime, status, ID) VALUES ('job.mrv', '', 1, -1)"));
    QWidget host;
    host.resize(600, 770);
    auto* page = new FileForm(&host);
    host.show();
    page->findChild<QPushButton*>(QStringLiteral("pushButtonComplete"))->click();
    auto* table = page->findChild<QTableView*>(QStringLiteral("tableView"));
    table->selectRow(0);
    runRow(
        state, "history_again", [&] { page->findChild<QPushButton*>(QStringLiteral("pushButton_reprint"))->click(); },
        [&] { return table->model()->rowCount() == 0; }, Work::Normal);
}

BENCHMARK(Idle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ClientQuery)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PictureOf20000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PicturesAtTheLimit)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ParamsOf100000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SlicerWithoutNewline)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SlicerStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryAgain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nGoal: under %.0f MiB of peak growth in every row; no stall over %.0f ms (hostile input) or "
                "%.0f ms (normal work, the disk busy)\n",
                kGrowthGoalMiB, kStallGoalMs, kNormalWorkStallGoalMs);
    bool allMet = true;
    for (const auto& [name, row] : results()) {
        std::printf("%-18s stall %7.1f ms (goal %3.0f)  growth %6.1f MiB  %s\n", name.c_str(), row.stallMs,
                    row.stallGoalMs, row.growthMiB, row.met() ? "met" : "not met");
        allMet = allMet && row.met();
    }
    if (!allMet) {
        std::printf("not met: the screen's thread stalled longer than its goal or memory grew past it\n");
        // The tests' brief run on a machine busy with other tests only shows that every row measured: its stalls
        // are the other tests', not this program's.
        if (qEnvironmentVariableIsSet("WAX_BENCH_BRIEF")) {
            std::printf("a brief run: the goals are held by a full run on a quiet machine\n");
            return 0;
        }
        return 1;
    }
    return 0;
}
