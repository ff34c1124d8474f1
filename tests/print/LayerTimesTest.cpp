// The layers' times as a table: what each layer took, the print time they add, and the time left they give.
#include "print/LayerTimes.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

TEST(LayerTimesTest, EveryLayerCountsAndTheTimeLeftGoesAtTheFirstTenLayersPace)
{
    const struct {
        const char* name;
        std::vector<double> layers; // seconds each
        int layersLeft;
        double hours; // added to the print time, all layers together
        std::optional<double> leftSeconds;
    } cases[] = {
        {"one layer counts", {36}, 100, 0.01, std::nullopt},
        {"nine layers set no pace yet", std::vector<double>(9, 60.0), 10, 9 * 60 / 3600.0, std::nullopt},
        {"ten layers set it", std::vector<double>(10, 60.0), 10, 10 * 60 / 3600.0, 600.0},
        {"the mean of exactly ten", {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 1000}, 2, 1550 / 3600.0, 110.0},
        {"later layers add time, not pace", {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 360, 360}, 1, 780 / 3600.0, 6.0},
        {"the last layer leaves nothing", std::vector<double>(12, 30.0), 0, 360 / 3600.0, 0.0},
        {"a clock set back takes nothing", {-50, 10, 10, 10, 10, 10, 10, 10, 10, 10}, 3, 90 / 3600.0, 27.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerTimes times;
        double hours = 0;
        for (const double seconds : c.layers)
            hours += times.add(seconds);
        EXPECT_NEAR(hours, c.hours, 1e-12);
        const std::optional<double> left = times.leftSeconds(c.layersLeft);
        ASSERT_EQ(left.has_value(), c.leftSeconds.has_value());
        if (left) {
            EXPECT_NEAR(*left, *c.leftSeconds, 1e-9);
        }
    }
}
