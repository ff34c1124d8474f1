/*
 * Reads the ini text out of a model file and answers typed lookups by key. load() finds the text
 * through the file's header and hands it to parse(), which fills the map that the lookups search.
 * Before a successful parse the map is empty and each lookup gives its fallback or an empty
 * string.
 */
#include "ModelSettings.h"

#include "core/ModelIni.h"
#include "core/MrvHeader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

bool ModelSettings::load(const std::string& modelPath, std::string& error)
{
    std::ifstream in(modelPath, std::ios::binary);
    if (!in) {
        error = "cannot open " + modelPath;
        return false;
    }
    // The file's length is taken first because the header's offsets can only be judged against it.
    in.seekg(0, std::ios::end);
    const std::int64_t fileSize = in.tellg();
    in.seekg(0);
    std::uint8_t raw[kMrvHeaderSize];
    if (!in.read(reinterpret_cast<char*>(raw), kMrvHeaderSize)) {
        error = modelPath + ": no model file header";
        return false;
    }
    const MrvHeader header = decodeMrvHeader(raw);
    // Offset and size are numbers from the file itself, so they are checked before the size is
    // used to allocate the string and the offset to seek.
    if (checkMrvSection(header.iniOffset, header.iniSize, fileSize, kMrvMaxIniBytes) != MrvSectionCheck::Fits) {
        error = modelPath + ": the ini text is not inside the file";
        return false;
    }
    std::string text(static_cast<std::size_t>(header.iniSize), '\0');
    in.seekg(header.iniOffset);
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        error = modelPath + ": the ini text cannot be read";
        return false;
    }
    if (!parse(text, error)) {
        error = modelPath + ": " + error;
        return false;
    }
    return true;
}

// The values are replaced only when the whole text is readable; after a failure the earlier ones
// remain.
bool ModelSettings::parse(const std::string& text, std::string& error)
{
    ModelIni ini = readModelIni(text);
    if (!ini.readable()) {
        error = "the ini text cannot be read the same way by every reader (line " + std::to_string(ini.faultLine) +
                ": " + ini.faultText + ")";
        return false;
    }
    values_ = std::move(ini.values);
    return true;
}

// A missing key and a value that is no number both give the fallback, so a caller cannot tell the
// two apart.
double ModelSettings::number(const std::string& key, double fallback) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return fallback;
    return modelIniNumber(found->second).value_or(fallback);
}

int ModelSettings::count(const std::string& key, int fallback) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return fallback;
    return modelIniCount(found->second).value_or(fallback);
}

// A missing key reads like an empty value. LayerSource relies on this: without a "plyweaverLayers"
// entry its copy folder is empty and it generates the layers.
std::string ModelSettings::text(const std::string& key) const
{
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}
