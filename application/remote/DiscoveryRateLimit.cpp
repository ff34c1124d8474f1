#include "remote/DiscoveryRateLimit.h"

#include <algorithm>

bool DiscoveryRateLimit::allow(const QHostAddress& sender, Clock::time_point now)
{
    // An IPv4 sender seen through an IPv6 socket is the same sender.
    bool isIpv4 = false;
    const quint32 ipv4 = sender.toIPv4Address(&isIpv4);
    const QString key = isIpv4 ? QHostAddress(ipv4).toString() : sender.toString();
    auto found = senders_.find(key);
    if (found == senders_.end()) {
        if (senders_.size() >= kMaxSenders) {
            // Senders whose allowance is full again are as good as new; when none are, newcomers wait.
            for (auto it = senders_.begin(); it != senders_.end();) {
                const double seconds = std::chrono::duration<double>(now - it->at).count();
                it = it->replies + seconds * kPerSecond >= kBurst ? senders_.erase(it) : std::next(it);
            }
            if (senders_.size() >= kMaxSenders)
                return false;
        }
        found = senders_.insert(key, Allowance{double(kBurst), now});
    }
    Allowance& allowance = found.value();
    const double seconds = std::max(0.0, std::chrono::duration<double>(now - allowance.at).count());
    allowance.replies = std::min<double>(kBurst, allowance.replies + seconds * kPerSecond);
    allowance.at = now;
    if (allowance.replies < 1.0)
        return false;
    allowance.replies -= 1.0;
    return true;
}
