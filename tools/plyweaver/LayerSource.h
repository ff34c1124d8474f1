#pragma once
// Where plyweaver's layers come from. Model files carry no geometry this program understands, so the layers are
// either generated from the model's print parameters (a solid that changes with the layer, inside a support skirt,
// the blank margins kept), or copied from raw images: with the ini key "plyweaverLayers" naming a folder, layer k is
// "m<k>.raw" (model) and "s<k>.raw" (support), each the layer image as the application holds it (rows top first,
// width / 8 bytes each, first pixel in the top bit); a missing support image is an empty one.

#include "LayerWriter.h"
#include "ModelSettings.h"

#include <string>
#include <vector>

class LayerSource {
public:
    // False with `error` set when the parameters give no usable image size.
    bool configure(const ModelSettings& settings, std::string& error);

    const LayerGeometry& geometry() const { return geometry_; }
    int layerCount() const { return layerCount_; }
    // Layer k (from 1): both images, top row first.
    bool layer(int k, std::vector<std::uint8_t>& model, std::vector<std::uint8_t>& support, std::string& error) const;

private:
    void generate(int k, std::vector<std::uint8_t>& model, std::vector<std::uint8_t>& support) const;

    LayerGeometry geometry_;
    int pixelsX_ = 0;
    int margin_ = 0;
    int layerCount_ = 0;
    std::string copyFolder_;
};
