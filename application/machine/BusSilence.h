#pragma once
// Which machine nodes stay silent: a node that leaves two readings in a row unanswered, each asked again, with no
// answer to anything between them, is the bus's fault, not the part's, and is said once per episode ("no answer
// from node N": the log line and the bus event with the node), however often the node is asked meanwhile; its
// first answer ends the episode. One reading lost twice while the node answers otherwise is a lost answer: a line
// dropping answers now and then (every fifth, say) names nothing, while a node gone quiet is named at its second
// reading.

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
    std::set<std::uint32_t> oneLost_; // nodes whose last reading was lost, with no answer since
    bool raiseEvents_ = false;
    bool raised_ = false; // the bus event is this unit's, to be cleared when the last episode ends
};
