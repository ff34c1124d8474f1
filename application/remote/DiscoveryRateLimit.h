#pragma once
// How often one sender gets a discovery reply. The sender address of a datagram is whatever the datagram says, so a
// forged request makes the printer send its reply to someone else: each address gets a small burst, then a few
// replies a second, so the printer can be used to flood nobody. The table of senders is bounded too, and so are the
// replies of all senders together: forged senders that rotate through more addresses than the table holds would
// otherwise each get their one reply.

#include <QHash>
#include <QHostAddress>

#include <chrono>

class DiscoveryRateLimit {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kBurst = 16;
    static constexpr int kPerSecond = 4;
    static constexpr int kMaxSenders = 1024;
    // All senders together: a network's clients look for printers now and then, a few at a time.
    static constexpr int kAllBurst = 64;
    static constexpr int kAllPerSecond = 32;

    // `allBurst` and `allPerSecond` bound the replies of all senders together.
    explicit DiscoveryRateLimit(int allBurst = kAllBurst, int allPerSecond = kAllPerSecond)
        : allBurst_(allBurst), allPerSecond_(allPerSecond), all_{double(allBurst), {}}
    {
    }

    // Whether `sender` may have a reply at `now`; takes it from the sender's and the whole's allowance when so.
    bool allow(const QHostAddress& sender, Clock::time_point now);
    int senderCount() const { return int(senders_.size()); }

private:
    struct Allowance {
        double replies = kBurst;
        Clock::time_point at;
    };
    // Whether the allowance holds a reply at `now`, filled again at `perSecond` up to `burst`; takes it when so.
    static bool take(Allowance& allowance, Clock::time_point now, int burst, int perSecond);

    QHash<QString, Allowance> senders_;
    int allBurst_;
    int allPerSecond_;
    Allowance all_;
    bool allStarted_ = false;
};
