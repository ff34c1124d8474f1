// A model upload over the remote protocol, from the start frame through every checked chunk to the end reply (the
// file written and fsynced, renamed and queued), beside a raw loopback TCP sink that writes what it receives into
// a file on the same disk and fsyncs it. Both move the same bytes in the same run; the ratio is what counts.
// Argument: the chunk size of the upload (the sink reads in pieces of the same size).

#include "BenchRatio.h"

#include "core/DatabaseSchema.h"
#include "core/MrvHeader.h"
#include "core/Singleton.h"
#include "core/SqliteUtil.h"
#include "remote/CTcpServer.h"
#include "remote/FrameFormat.h"
#include "remote/RemoteCommandSet.h"
#include "jobs/DiskSpace.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QHostAddress>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::size_t kUploadBytes = 64u << 20;
// Each side is measured this many times; the ratio is that of the medians, so one sync that waited on a busy disk
// decides nothing.
constexpr int kRepetitions = 5;

// Both sides: chunks (and the sink's pieces) of 64 KiB and of 16 MiB, each measured kRepetitions times.
void chunkSizesRepeated(benchmark::internal::Benchmark* bench)
{
    bench->Arg(64 << 10)->Arg(16 << 20)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The working folder of a printer: "model" for uploads, the database with its queue.
struct Printer {
    int argc = 1;
    char name[16] = "bench_upload";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> application;
    QTemporaryDir folder;
    Printer()
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
        QDir(folder.path()).mkpath(QStringLiteral("run/model"));
        QDir(folder.path()).mkpath(QStringLiteral("run/config"));
        QDir(folder.path()).mkpath(QStringLiteral(".MerrowTemp/HistoryIcon"));
        QDir::setCurrent(folder.filePath(QStringLiteral("run")));
        updateDatabaseSchema(*Singleton<SqliteUtil>::instance());
        // An upload needs room above the reserve a print start keeps, which a developer's disk seldom has; the
        // bench writes a few MiB at a time.
        diskSpaceProvider() = [] { return DiskSpaceReading{true, 1000, 500, false}; };
    }
    static Printer& instance()
    {
        static Printer printer;
        return printer;
    }
};

const std::vector<std::uint8_t>& modelBytes()
{
    static const std::vector<std::uint8_t> bytes = [] {
        // A model file: its header, noise where its view picture would be, and print parameters the machine can
        // print (a model it cannot print is not kept).
        const std::string ini = "layerHeight=0.05\nlayerCnt=100\npixelsX=1000\npixelsY=1000\ndpiX=600\ndpiY=600\n"
                                "extraBlankPixel=10\npassCnt=4\n";
        std::vector<std::uint8_t> b(kUploadBytes);
        MrvHeader header;
        header.viewPictureOffset = kMrvHeaderSize;
        header.viewPictureSize = std::int32_t(kUploadBytes - kMrvHeaderSize - ini.size());
        header.iniOffset = std::int64_t(kUploadBytes - ini.size());
        header.iniSize = std::int64_t(ini.size());
        std::uint8_t raw[kMrvHeaderSize];
        encodeMrvHeader(header, raw);
        std::uint32_t x = 12345;
        for (auto& byte : b) {
            x = x * 1103515245u + 12345u;
            byte = std::uint8_t(x >> 24);
        }
        std::copy(std::begin(raw), std::end(raw), b.begin());
        std::copy(ini.begin(), ini.end(), b.end() - long(ini.size()));
        return b;
    }();
    return bytes;
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

bool sendAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, p, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        p += sent;
        size -= std::size_t(sent);
    }
    return true;
}

bool receiveAll(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, p, size, 0);
        if (got <= 0)
            return false;
        p += got;
        size -= std::size_t(got);
    }
    return true;
}

void putU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// The client's side of one upload, as the remote client sends it: each chunk waits for its reply.
bool uploadAsClient(quint16 port, std::size_t chunkBytes)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return false;
    const auto& data = modelBytes();
    bool ok = true;
    {
        const char name[] = "bench.mrv";
        std::vector<std::uint8_t> start(remote::kFrameHeaderSize + 8 + sizeof name);
        remote::writeFrameHeader(start.data(), 1, std::uint32_t(start.size() - remote::kFrameHeaderSize), 0x0200);
        const std::uint64_t size = data.size();
        for (int i = 0; i < 8; ++i)
            start[remote::kFrameHeaderSize + std::size_t(i)] = std::uint8_t(size >> (8 * i));
        std::copy(name, name + sizeof name, start.begin() + long(remote::kFrameHeaderSize + 8));
        std::uint8_t reply[10];
        ok = sendAll(fd, start.data(), start.size()) && receiveAll(fd, reply, sizeof reply) && reply[9] == 0;
    }
    std::vector<std::uint8_t> chunk(remote::kChunkHeaderSize + chunkBytes);
    for (std::size_t at = 0, id = 0; ok && at < data.size(); at += chunkBytes, ++id) {
        const std::size_t n = std::min(chunkBytes, data.size() - at);
        chunk[0] = remote::kChunkMark0;
        chunk[1] = remote::kChunkMark1;
        putU32(&chunk[2], std::uint32_t(n));
        putU32(&chunk[6], std::uint32_t(id));
        putU32(&chunk[10], remote::crc32(data.data() + at, n));
        std::copy(data.begin() + long(at), data.begin() + long(at + n), chunk.begin() + long(remote::kChunkHeaderSize));
        std::uint8_t reply[12];
        ok = sendAll(fd, chunk.data(), remote::kChunkHeaderSize + n) && receiveAll(fd, reply, sizeof reply) &&
             reply[10] == 0;
    }
    if (ok) {
        std::uint8_t end[remote::kFrameHeaderSize];
        remote::writeFrameHeader(end, 2, 0, 0x0201);
        std::uint8_t reply[8];
        ok = sendAll(fd, end, sizeof end) && receiveAll(fd, reply, sizeof reply);
    }
    ::close(fd);
    return ok;
}

// Runs the client on a thread of its own while this (the GUI) thread serves the calls the server hands to it. The
// thread sleeps in its event loop until the client ends it: a loop of processEvents() calls would keep a core busy
// and take it from the server's and the client's threads on a machine of few cores.
bool runBesideEventLoop(const std::function<bool()>& client)
{
    QEventLoop loop;
    bool ok = false;
    std::thread thread([&] {
        ok = client();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    return ok;
}

void BM_RemoteUpload(benchmark::State& state)
{
    Printer::instance();
    const auto& data = modelBytes();
    CTcpServer server;
    server.setCommandsMaker(&RemoteCommandSet::make);
    server.setListenEndpoint(QHostAddress::LocalHost, 0);
    server.start();
    const quint16 port = server.waitForListening(10000);
    if (port == 0) {
        state.SkipWithError("the server did not listen");
        return;
    }
    const std::size_t chunkBytes = std::size_t(state.range(0));
    for (auto _ : state) {
        if (!runBesideEventLoop([&] { return uploadAsClient(port, chunkBytes); })) {
            state.SkipWithError("the upload failed");
            return;
        }
    }
    if (QFileInfo(QStringLiteral("model/bench.mrv")).size() != qint64(data.size()))
        state.SkipWithError("the uploaded model is not whole");
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}
BENCHMARK(BM_RemoteUpload)->Apply(chunkSizesRepeated);

// The raw sink: reads whatever arrives in pieces of the argument's size, writes it into a file in the same folder
// as the models, fsyncs it at the end and answers one byte.
void BM_RawTcpSinkIntoFile(benchmark::State& state)
{
    Printer::instance();
    const auto& data = modelBytes();
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        state.SkipWithError("no listening socket");
        return;
    }
    const quint16 port = ntohs(address.sin_port);
    const std::size_t piece = std::size_t(state.range(0));
    const std::string path = QDir::current().filePath(QStringLiteral("model/.sink")).toStdString();
    std::vector<std::uint8_t> buffer(piece);
    for (auto _ : state) {
        std::thread client([&] {
            const int fd = connectTo(port);
            sendAll(fd, data.data(), data.size());
            ::shutdown(fd, SHUT_WR);
            std::uint8_t done = 0;
            receiveAll(fd, &done, 1);
            ::close(fd);
        });
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (;;) {
            const ssize_t got = ::recv(peer, buffer.data(), buffer.size(), 0);
            if (got <= 0 || ::write(file, buffer.data(), std::size_t(got)) != got)
                break;
        }
        ::fsync(file);
        ::close(file);
        const std::uint8_t done = 1;
        sendAll(peer, &done, 1);
        ::close(peer);
        client.join();
    }
    ::close(listener);
    ::unlink(path.c_str());
    state.SetBytesProcessed(std::int64_t(state.iterations() * data.size()));
}
BENCHMARK(BM_RawTcpSinkIntoFile)->Apply(chunkSizesRepeated);

const bool kRatios = benchratio::compare("BM_RemoteUpload/65536/real_time", "BM_RawTcpSinkIntoFile/65536/real_time",
                                         ">= 0.75") &&
                     benchratio::compare("BM_RemoteUpload/16777216/real_time",
                                         "BM_RawTcpSinkIntoFile/16777216/real_time");

} // namespace
