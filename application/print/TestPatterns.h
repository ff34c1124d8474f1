#pragma once
// Test patterns drawn into the layer images in place of a sliced layer, for the heads' test print. The line images'
// width is the page's: the margins of `extra` pixels at both its ends stay blank.

#include "print/LayerStore.h"

#include <QtGlobal>

// Every byte of the support image set to `fillSupport` and of the model image to `fillModel`, then the margins
// cleared.
void fillLayerPattern(LayerImages& images, quint8 fillSupport, quint8 fillModel, float extra);

// Both images cleared, then one column every `step` pixels from `firstColumn` up to the right margin, in the support
// image when `target` is 0xFF, in the model image otherwise.
void drawColumnPattern(LayerImages& images, quint8 target, int step, int firstColumn, float extra);
