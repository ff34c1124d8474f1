#pragma once
// How often one sender gets a discovery reply. The sender address of a datagram is whatever the datagram says, so a
// forged request makes the printer send its reply to someone else: each address gets a small burst, then a few
// replies a second, so the printer can be used to flood nobody. The table of senders is bounded too.

#include <QHash>
#include <QHostAddress>

#include <chrono>

class DiscoveryRateLimit {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kBurst = 16;
    static constexpr int kPerSecond = 4;
    static constexpr int kMaxSenders = 1024;

    // Whether `sender` may have a reply at `now`; takes it from the sender's allowance when so.
    bool allow(const QHostAddress& sender, Clock::time_point now);
    int senderCount() const { return int(senders_.size()); }

private:
    struct Allowance {
        double replies = kBurst;
        Clock::time_point at;
    };
    QHash<QString, Allowance> senders_;
};
