#include "ModelSettings.h"

#include "core/MrvHeader.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

} // namespace

bool ModelSettings::load(const std::string& modelPath, std::string& error)
{
    std::ifstream in(modelPath, std::ios::binary);
    if (!in) {
        error = "cannot open " + modelPath;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::int64_t fileSize = in.tellg();
    in.seekg(0);
    std::uint8_t raw[kMrvHeaderSize];
    if (!in.read(reinterpret_cast<char*>(raw), kMrvHeaderSize)) {
        error = modelPath + ": no model file header";
        return false;
    }
    const MrvHeader header = decodeMrvHeader(raw);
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
    parse(text);
    return true;
}

void ModelSettings::parse(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '[' || line[0] == ';' || line[0] == '#')
            continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        values_[trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
    }
}

double ModelSettings::number(const std::string& key, double fallback) const
{
    const auto found = values_.find(key);
    if (found == values_.end() || found->second.empty())
        return fallback;
    char* end = nullptr;
    const double value = std::strtod(found->second.c_str(), &end);
    return end && *end == '\0' ? value : fallback;
}

std::string ModelSettings::text(const std::string& key) const
{
    const auto found = values_.find(key);
    return found == values_.end() ? std::string() : found->second;
}
