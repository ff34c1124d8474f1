// Filled models of the real sections for whole-image tests (and for making fuzz seeds).
#include "SectionModels.h"

#include "headNv/sections/NvAnnex.h"
#include "headNv/sections/NvInkInfo46.h"
#include "headNv/sections/NvPowerCtrl46.h"
#include "headNv/sections/NvPrinterVars.h"
#include "headNv/sections/NvTBDStructs.h"
#include "headNv/sections/NvThermal46.h"

namespace tolm::test {

// Builds the catalog and the filled models that whole-image tests encode. A model is made from the
// catalog first and then passed to fillSectionModel, which sizes its arrays and hands the ink,
// thermal and power sections to one helper each, filling the smaller sections itself. The format
// decides which sense type, control types and sizes are set, because the two formats store
// different things. Tests compare decoded fields with the numbers written here, so the two have to
// change together.
const NvSectionCatalog& realSectionsCatalog()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const NvSectionCatalog catalog = [] {
        NvSectionCatalog c = standardSectionCatalog();
        // The slot's enum value is the index into makers. fillSectionModel relies on this
        // replacement when it asks the wave section for a FakeWave element.
        c.makers[static_cast<std::size_t>(NvSectionSlot::Waves)] = nvMakeSection<FakeWaveSection>;
        return c;
    }();
    return catalog;
}

namespace {

void fillInk(NvInkInfo46& ink, int format)
{
    ink.inkType.value = NvInk_t::SELBRIN;
    if (!ink.chnlColorsFixed) // a single-colour head keeps the colours the header gives it
        ink.reservoirChnlColors.value = 0xE4;
    ink.rowColorOffset.value = 4;
    // Gives 1, 4, 7 and so on, so neighbouring entries differ and a shifted index shows up.
    for (std::size_t i = 0; i < ink.rowColorNdx.count(); ++i)
        ink.rowColorNdx.set(i, static_cast<std::uint8_t>(3 * i + 1));
    // The type is set before ilsT2() is dereferenced, with no null check; both types used here, 2
    // and 0, provide that set.
    ink.setInkLevelSenseType(format == 46 ? 2 : 0);
    InkLevelSenseT2& set = *ink.ilsT2();
    set.inkResrvrTempThresh.value = -16;
    set.inkResrvrTempOverdrive.value = 320;
    if (format == 46) {
        set.fullCount.value = 123456;
        set.dwellTime.value = 250;
        set.setThermTblPoints(2);
        set.temps.set(0, 400);
        set.temps.set(1, 800);
        set.resistances.set(0, 10000.0f);
        set.resistances.set(1, 3603.0f);
    } else {
        // Starting from raw 16-bit counts, up to the maximum 65535, gives percentages that
        // correspond to whole stored counts.
        set.inkThresh.set(0, inkThresholdPercent(32768));
        set.HIDThresh.set(3, inkThresholdPercent(65535));
    }
    ink.inkLevelSenseSize.value = format == 46 ? 31 : 20;
    ink.mapNvInkChnlsToProduct();
}

void fillThermal(NvThermal46& thermal, int format)
{
    thermal.ctrlChnlType = format == 45 ? 1 : 0;
    for (std::size_t i = 0; i < thermal.channelCount(); ++i) {
        NvControl46& channel = *thermal.control(i);
        // In format 46 the three channels get control types 2, 0, 2; in format 45 they get 1, 1,
        // 1.
        const bool table = format == 45 || i != 1;
        // Has to come before thermistor() or curve() is used: the control type decides which of
        // them exists, and the branches below dereference it unchecked.
        channel.setControlType(table ? (format == 45 ? 1 : 2) : 0);
        channel.stableHigh.value = static_cast<std::uint16_t>(1600 + i);
        channel.P.value = 1.5f;
        channel.maxWindup.value = 90;
        for (std::size_t k = 0; k < 3; ++k)
            channel.setpoints.set(k, static_cast<std::uint16_t>(1000 * (k + 1) + i));
        if (table) {
            NvThermalRs46& t = *channel.thermistor();
            t.setTablePoints(3);
            const std::uint16_t temps[] = {0, 1600, 3200};
            const float resistances[] = {353700.0f, 5556.0f, 439.3f};
            for (std::size_t p = 0; p < 3; ++p) {
                t.tblTemps.set(p, temps[p]);
                t.tblResistance.set(p, resistances[p]);
            }
            t.pullupResistance.value = 2490;
            t.thermalOffset.value = -8;
            channel.controlTypeSize.value = format == 45 ? 18 : 25;
        } else {
            channel.curve()->Coefficient.set(2, 0.5f);
            channel.curve()->Min.value = 1230;
            channel.controlTypeSize.value = 20;
        }
    }
    thermal.thermalFuseTemp.value = 2400;
    // The format-46 value is a whole step of a 16-bit fraction; 0.3 would fall between steps, at
    // 19660.5. The float divisor matters, since integer division would give 0.
    thermal.DCstandby1TimeFactor.value = format == 45 ? 0.3f : 32768 / 65535.0f;
}

void fillPower(NvPowerCtrl46& power)
{
    power.jetstackPower.value = 120;
    power.reservoirSegments.value = 2;
    power.resLimitKneeTemp.value = 1760;
    // Two entries to agree with reservoirSegments, made before entries 0 and 1 are set below.
    for (auto* array : {&power.resPower, &power.resVolts})
        array->resize(2);
    for (auto* array : {&power.resPowerLimitBelowKnee, &power.resPowerLimitAboveKnee})
        array->resize(2);
    power.resPower.set(1, 35);
    power.resPowerLimitAboveKnee.set(0, 40);
}

} // namespace

void fillSectionModel(HeadNvram46& model, int format)
{
    fillValidModel(model, format);
    model.header().countVarsDecoded = true; // size every count-dependent part as a decode would
    // The helpers loop over rowColorNdx.count() and channelCount(), so sizing comes first; with
    // counts of zero they would silently fill nothing.
    model.allocateCountArrays();
    // The flag was raised only for the allocation; the model has not really been decoded.
    model.header().countVarsDecoded = false;
    waveSection(model).elementAs<FakeWave>(0)->level.value = 0x1234;

    fillInk(*model.sectionAs<NvInkInfo46>(NvSectionSlot::Ink), format);
    fillThermal(*model.sectionAs<NvThermal46>(NvSectionSlot::Thermal), format);
    fillPower(*model.sectionAs<NvPowerCtrl46>(NvSectionSlot::Power));

    auto& vars = *model.sectionAs<NvPrinterVars>(NvSectionSlot::PrinterVars);
    vars.drumDiameter.value = 152.5f;
    vars.flags.value = 1;
    // Set in both formats, although the round-trip test expects to read it back only from format
    // 46.
    vars.setJetDisabled(17, true);
    vars.setReservedByte(NvPrinterVars::GrayscaleMode, 1);
    vars.setReservedByte(NvPrinterVars::WaveformBias, 13);

    auto& annex = *model.sectionAs<NvAnnex>(NvSectionSlot::Annex);
    // The count and the array length are separate values and are kept equal by hand.
    annex.skipCount.value = 3;
    annex.skip.resize(3);
    annex.skip.set(2, 0x7F);

    auto& tbd = *model.sectionAs<NvTBDStructs>(NvSectionSlot::Reserved);
    tbd.decodeHeadRamRecord(); // the defaults, as a head without the record gets them
    // Written after the defaults are loaded, so that they cannot overwrite it.
    tbd.headRamRecord().patternRam[1] = 0x1234;
}

} // namespace tolm::test
