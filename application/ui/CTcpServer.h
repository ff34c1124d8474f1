#pragma once
// The remote-control server's thread: it listens on TCP port 6666 on every address and runs its event loop for the
// life of the process. The protocol it serves is not built yet: connections are accepted and left alone.

#include <QThread>

#include <atomic>

class CTcpServer : public QThread {
    Q_OBJECT

public:
    static constexpr quint16 kPort = 6666;

    // Whether the listen succeeded (false until the thread has tried).
    bool listening() const { return listening_.load(); }

protected:
    void run() override;

private:
    std::atomic<bool> listening_{false};
};
