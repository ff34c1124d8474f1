// The serial port's own thread: a write the caller stopped waiting for stays unsent.
#include "PtyPeer.h"

#include "machine/SerialPortThread.h"

#include <gtest/gtest.h>

#include <chrono>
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
    // The port's thread is held until this write has returned, so it can only be given up, whatever the time-out
    // and however slow this computer.
    EXPECT_EQ(port.write("first", 50), 0);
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
    EXPECT_EQ(peer.received(), QByteArray("second"));
    port.stop();
}
