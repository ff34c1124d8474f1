#pragma once
// Models built from the real section codecs, with the stand-in waveform section until the waveforms have theirs:
// a catalog and a filled, encodable model of either format.

#include "FakeSections.h"

namespace tolm::test {

// The standard catalog with the stand-in waveform section in the waveform slot.
const NvSectionCatalog& realSectionsCatalog();

// Fills every section of a model made from realSectionsCatalog() with values that round-trip in the given format.
void fillSectionModel(HeadNvram46& model, int format);

} // namespace tolm::test
