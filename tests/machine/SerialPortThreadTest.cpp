// The serial port's own thread: a write the caller stopped waiting for stays unsent; a read that would have
// blocked is no lost device, a hang-up is.
#include "PtyPeer.h"
#include "ReadFaults.h"

#include "machine/SerialPortThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>
#include <condition_variable>
#include <mutex>
#include <thread>

TEST(SerialPortThread, AWriteGivenUpOnNeverGoesOutLater)
{
    PtyPeer peer;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    // The data handler runs on the port's thread: while it holds, that thread can write nothing.
    SerialPortThread port([&](const char*, qint64) {
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    QString error;
    ASSERT_TRUE(port.start(QString::fromStdString(peer.devicePath()), 115200, &error)) << error.toStdString();

    peer.writeRaw("x");
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
    }
    // A short frame does not need the port's thread: it goes out at once, however long that thread is held.
    EXPECT_EQ(port.write("frame", 50), 5);
    // A longer write is carried over to the port's thread, held until this write has returned, so it can only be
    // given up, whatever the time-out and however slow this computer.
    EXPECT_EQ(port.write(QByteArray(SerialPortThread::kDirectWriteLimit + 1, 'f'), 50), 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();

    // Writes keep their order on the port's thread: once the second is out, the first would be too. Its time-out
    // is only a safety net: nothing holds the thread any more.
    EXPECT_EQ(port.write("second", 30000), 6);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!peer.received().contains("second") && std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(peer.received(), QByteArray("framesecond"));
    port.stop();
}

TEST(SerialPortThread, ALongerWriteGoesOutWholeAndInOrderEvenWhenTheDeviceTakesItInParts)
{
    // Just past the direct writes, and more than a pseudo-terminal holds, so the port's thread must wait for room.
    for (const int size : {SerialPortThread::kDirectWriteLimit + 1, 128 * 1024}) {
        PtyPeer peer;
        SerialPortThread port([](const char*, qint64) {});
        QString error;
        ASSERT_TRUE(port.start(QString::fromStdString(peer.devicePath()), 115200, &error)) << error.toStdString();
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        // The time-out is only a safety net: the peer reads all along.
        EXPECT_EQ(port.write(bytes, 30000), size) << size;
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (peer.received().size() < size && std::chrono::steady_clock::now() < guard)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(peer.received() == bytes) << size;
        port.stop();
    }
}

namespace {
// What the port's thread hands over: bytes and presence changes.
struct PortWatch {
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray data;
    std::vector<bool> presence;

    bool waitFor(const std::function<bool()>& done)
    {
        // Real time only as a safety net: the device's bytes decide.
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), done);
    }
};
} // namespace

TEST(SerialPortThread, AReadThatWouldHaveBlockedIsNoLossAndTheDataStillArrives)
{
    PtyPeer peer;
    PortWatch watch;
    SerialPortThread port(
        [&](const char* bytes, qint64 count) {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.data.append(bytes, static_cast<int>(count));
            watch.changed.notify_all();
        },
        [&](bool present, const QString&) {
            std::lock_guard<std::mutex> lock(watch.mutex);
            watch.presence.push_back(present);
            watch.changed.notify_all();
        });
    QString error;
    ASSERT_TRUE(port.start(QString::fromStdString(peer.devicePath()), 115200, &error)) << error.toStdString();
    const auto changesAtStart = port.presenceChanges();

    for (const QByteArray& chunk : {QByteArray("first"), QByteArray("second"), QByteArray("third")}) {
        ReadFaults::failReadsWithEagain(peer.devicePath(), 3);
        peer.writeRaw(chunk);
        EXPECT_TRUE(watch.waitFor([&] { return watch.data.endsWith(chunk); })) << chunk.toStdString();
        EXPECT_EQ(ReadFaults::pendingFailures(), 0);
    }
    EXPECT_EQ(watch.data, QByteArray("firstsecondthird"));
    EXPECT_TRUE(port.isPresent());
    EXPECT_EQ(port.presenceChanges(), changesAtStart);
    {
        std::lock_guard<std::mutex> lock(watch.mutex);
        EXPECT_TRUE(watch.presence.empty());
    }
    EXPECT_EQ(port.write("still here", 30000), 10);

    // A device that hangs up is gone.
    peer.unplug();
    EXPECT_TRUE(watch.waitFor([&] { return !watch.presence.empty(); }));
    EXPECT_FALSE(port.isPresent());
    port.stop();
}
