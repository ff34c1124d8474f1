#pragma once
// Which machine nodes stay silent: a reading left unanswered after it was asked again is the bus's fault, not
// the part's, and is said once per episode ("no answer from node N": the log line and the bus event with the
// node), however often the node is asked meanwhile; its first answer ends the episode.

#include <cstdint>
#include <mutex>
#include <set>

class BusSilence {
public:
    static BusSilence& instance();

    void answered(std::uint32_t node);
    void unanswered(std::uint32_t node);
    bool silent(std::uint32_t node) const;
    // Whether an episode also raises the bus event (the running printer: its warnings page shows it); off, the log
    // line alone names the node.
    void raiseEvents(bool on);

private:
    mutable std::mutex mutex_;
    std::set<std::uint32_t> silent_;
    bool raiseEvents_ = false;
    bool raised_ = false; // the bus event is this unit's, to be cleared when the last episode ends
};
