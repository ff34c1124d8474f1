// The job's patience with a slicer that delivers no layer, as a table: what the slicer reported when, and the first
// moment (seconds after the job started waiting) at which the operator is asked.
#include "print/SlicerPatience.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::seconds;

struct Event {
    enum Kind { Report, StartWait, WaitOn } kind;
    int at;     // seconds
    int layers; // for a report: the layers done as reported
};

TEST(SlicerPatienceTest, TheOperatorIsAskedAfterFiveTimesTheSlowestLayerAndNeverBeforeTenMinutes)
{
    const struct {
        const char* name;
        std::vector<Event> events;
        int askedAt;
    } cases[] = {
        {"no report at all", {}, 600},
        {"a slow start says nothing of the layers", {{Event::Report, 300, 0}}, 900},
        {"quick layers keep the floor", {{Event::Report, 5, 0}, {Event::Report, 10, 1}, {Event::Report, 15, 2}}, 615},
        {"200 s a layer", {{Event::Report, 0, 0}, {Event::Report, 200, 1}, {Event::Report, 400, 2}}, 1400},
        {"the slowest counts", {{Event::Report, 0, 0}, {Event::Report, 300, 1}, {Event::Report, 310, 2}}, 1810},
        {"a batch of reports shares its time", {{Event::Report, 0, 0}, {Event::Report, 1000, 5}}, 2000},
        {"an earlier count is no layer", {{Event::Report, 0, 3}, {Event::Report, 500, 2}}, 600},
        {"only the job's waiting counts", {{Event::Report, 0, 0}, {Event::StartWait, 5000, 0}}, 5600},
        {"waiting on starts the bound again", {{Event::WaitOn, 600, 0}}, 1200},
    };
    const SlicerPatience::Point start{};
    for (const auto& c : cases) {
        SlicerPatience patience(start);
        for (const Event& e : c.events) {
            const SlicerPatience::Point at = start + seconds(e.at);
            if (e.kind == Event::Report)
                patience.observe(e.layers, at);
            else if (e.kind == Event::StartWait)
                patience.startWait(at);
            else
                patience.waitOn(at);
        }
        EXPECT_FALSE(patience.exhausted(start + seconds(c.askedAt - 1))) << c.name;
        EXPECT_TRUE(patience.exhausted(start + seconds(c.askedAt))) << c.name;
    }
}

} // namespace
