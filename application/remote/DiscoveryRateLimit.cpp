#include "remote/DiscoveryRateLimit.h"

#include <algorithm>

bool DiscoveryRateLimit::take(Allowance& allowance, Clock::time_point now, int burst, int perSecond)
{
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - allowance.at).count());
    allowance.replies = std::min<double>(burst, allowance.replies + seconds * perSecond);
    allowance.at = now;
    if (allowance.replies < 1.0)
        return false;
    allowance.replies -= 1.0;
    return true;
}

bool DiscoveryRateLimit::allow(const QHostAddress& sender, Clock::time_point now)
{
    if (!allStarted_) {
        all_.at = now;
        allStarted_ = true;
    }
    // Looked at first and taken last: a reply refused for the sender's own allowance costs the whole nothing.
    Allowance all = all_;
    if (!take(all, now, allBurst_, allPerSecond_))
        return false;
    // An IPv4 sender seen through an IPv6 socket is the same sender.
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    const QString key = isIpv4 ? QHostAddress(ipv4).toString() : sender.toString();
    auto found = senders_.find(key);
    if (found == senders_.end()) {
        if (senders_.size() >= kMaxSenders) {
            // Senders whose allowance is full again are as good as new.
            for (auto it = senders_.begin(); it != senders_.end();) {
                const double seconds = std::chrono::duration<double>(now - it->at).count();
                it = it->replies + seconds * kPerSecond >= kBurst ? senders_.erase(it) : std::next(it);
            }
        }
        double replies = kBurst;
        if (senders_.size() >= kMaxSenders) {
            // A table full of busy senders (forged ones, as like as not) must not keep the next real client
            // unanswered: the sender heard from longest ago makes room. The newcomer starts with a single reply,
            // so an address that comes back after a thousand forged others gets one reply, never a fresh burst.
            senders_.erase(std::min_element(senders_.begin(), senders_.end(),
                                            [](const Allowance& a, const Allowance& b) { return a.at < b.at; }));
            replies = 1;
        }
        found = senders_.insert(key, Allowance{replies, now});
    }
    if (!take(found.value(), now, kBurst, kPerSecond))
        return false;
    all_ = all;
    return true;
}
