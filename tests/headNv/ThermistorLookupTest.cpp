// Temperature lookup tables and the standalone thermistor table of the Quarlin and Velden models, built from a
// decoded generated image: the entries a known thermistor gives, the fail-safe table of a heater without a
// thermistor table, and the default table by head version.
#include "TestSupport.h"

#include "HeadImageGenerator.h"
#include "headNv/models/CQuarlinNv.h"
#include "headNv/models/CVeldenNv.h"
#include "headNv/sections/NvControl46.h"
#include "headNv/sections/NvThermal46.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace tolm::test {
namespace {

using testing::HasSubstr;

class ThermistorLookupTest : public NvFlagsTest {
protected:
    // Decodes the recipe's image into the model; answers the decode output.
    static std::string decodeInto(CQuarlinNv& model, const gen::HeadImageRecipe& recipe)
    {
        return stdoutOf([&] {
            auto image = gen::makeHeadImage(recipe);
            EXPECT_EQ(model.Decode(image), kNvDecoded);
        });
    }
    static NvThermal46& thermal(CQuarlinNv& model) { return *model.sectionAs<NvThermal46>(NvSectionSlot::Thermal); }
};

TEST_F(ThermistorLookupTest, EntriesFollowTheChannelThermistor)
{
    CQuarlinNv model;
    decodeInto(model, gen::quarlinRecipe("Q00000000100"));
    // The reservoir's thermistor: 353700, 5556 and 439.3 ohms at 0, 100 and 200 C behind 2490 ohms.
    NvThermalRs46& reservoir = *thermal(model).getControlForHeater(0)->thermistor();
    reservoir.tblResistance.set(2, 439.3f);
    reservoir.calcSteinhartHart();
    stdoutOf([&] { model.computeTempLookupTables(); });

    const auto& table = model.reservoirLookupTable();
    struct Entry {
        std::size_t i;
        std::int32_t value;
    };
    // Low readings are capped at 255.9 C; the last one is below 0 C.
    const Entry expected[] = {{0, 131020}, {3, 131020}, {4, 129472}, {5, 122277}, {32, 65068},
                              {60, 24233}, {61, 20545}, {62, 15666}, {63, 8015},  {64, -7544}};
    for (const Entry& e : expected)
        EXPECT_NEAR(table[e.i], e.value, 1) << "entry " << e.i;
    // The left jet stack has its own channel and table (439.25 ohms at 200 C): close to, not equal to, the above.
    EXPECT_NE(model.leftLookupTable(), table);
    EXPECT_NEAR(model.leftLookupTable()[32], 65068, 50);

    const std::int32_t* first = nullptr;
    const std::int32_t* second = nullptr;
    model.getTempLookupTables(&first, &second);
    EXPECT_EQ(first, model.leftLookupTable().data());
    EXPECT_EQ(second, table.data());
}

TEST_F(ThermistorLookupTest, HeaterWithoutThermistorTableReadsTheTopTemperature)
{
    // A format-46 image whose channels serve only the two jet stacks: no reservoir channel.
    gen::HeadImageRecipe recipe = gen::brantorRecipe("B1");
    recipe.family = gen::HeadFamily::Quarlin;
    CQuarlinNv model;
    EXPECT_THAT(decodeInto(model, recipe),
                HasSubstr("heater 0 has no thermistor table, its lookup table reads 255.9 C throughout\n"));
    for (const std::int32_t entry : model.reservoirLookupTable())
        EXPECT_EQ(entry, CQuarlinNv::kNoConversionEntry);
    EXPECT_LT(model.leftLookupTable()[64], 0);

    // A channel controlled by a curve has no table either; neither has a model that was never decoded.
    thermal(model).getControlForHeater(1)->setControlType(0);
    stdoutOf([&] { model.computeTempLookupTables(); });
    EXPECT_EQ(model.leftLookupTable()[64], CQuarlinNv::kNoConversionEntry);
    CQuarlinNv fresh;
    stdoutOf([&] { fresh.computeTempLookupTables(); });
    EXPECT_EQ(fresh.leftLookupTable()[10], CQuarlinNv::kNoConversionEntry);

    // A table whose points repeat has no Steinhart-Hart solution: every entry reads the top temperature.
    CQuarlinNv repeated;
    decodeInto(repeated, gen::quarlinRecipe("Q2"));
    NvThermalRs46& left = *thermal(repeated).getControlForHeater(1)->thermistor();
    left.tblTemps.set(1, 0);
    left.tblResistance.set(1, left.tblResistance.at(0));
    left.calcSteinhartHart();
    stdoutOf([&] { repeated.computeTempLookupTables(); });
    EXPECT_EQ(repeated.leftLookupTable()[20], CQuarlinNv::kNoConversionEntry);
}

TEST_F(ThermistorLookupTest, DefaultThermistorTableByHeadVersion)
{
    struct Case {
        const char* version;
        float resistance0;
        std::uint32_t pullup;
        float ils2;
    };
    const Case cases[] = {
        {"E2400", 34820.0f, 4990, 15.0f},  // version code '2'
        {"D3200", 353700.0f, 2490, 32.0f}, // version code '3'
        {"H7400", 353700.0f, 2490, -1.0f}, // any other code
        {"A2000", 353700.0f, 2490, 32.0f}, // not a D, E or H head: code '3'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        gen::HeadImageRecipe recipe = gen::quarlinRecipe("Q3");
        recipe.headVersion = c.version;
        CQuarlinNv quarlin;
        decodeInto(quarlin, recipe);
        NvThermalRs46& table = quarlin.thermistorTable();
        EXPECT_EQ(&table, &quarlin.inkLevelSenseTable());
        EXPECT_EQ(table.tablePoints.value, 3);
        EXPECT_EQ(table.tblTemps.at(2), 3200);
        EXPECT_FLOAT_EQ(table.tblResistance.at(0), c.resistance0);
        EXPECT_EQ(table.pullupResistance.value, c.pullup);
        EXPECT_FLOAT_EQ(table.ilsParams[2], c.ils2);
    }

    // Velden fills its extra table and leaves the inherited one empty.
    gen::HeadImageRecipe recipe = gen::veldenRecipe("V1");
    recipe.headVersion = "D2200";
    CVeldenNv velden;
    decodeInto(velden, recipe);
    EXPECT_EQ(&velden.inkLevelSenseTable(), &velden.extraThermistorTable());
    EXPECT_FLOAT_EQ(velden.extraThermistorTable().tblResistance.at(1), 618.1f);
    EXPECT_FLOAT_EQ(velden.extraThermistorTable().ilsParams[1], 2490.0f);
    EXPECT_EQ(velden.thermistorTable().pullupResistance.value, 0u);
    EXPECT_EQ(velden.thermistorTable().tablePoints.value, 3);
}

} // namespace
} // namespace tolm::test
