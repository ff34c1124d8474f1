/*
 * Parses the ini text once at construction and answers lookups from that result. A faulty text
 * leaves an empty map, so its lookups end like those of missing keys, although `found` is true.
 */
#include "core/ModelParams.h"

#include "core/ModelFile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

ModelParams::ModelParams(const QByteArray& iniText)
    : ini_(readModelIni(std::string_view(iniText.constData(), std::size_t(iniText.size())))), found_(!iniText.isEmpty())
{
}

ModelParams ModelParams::ofModelFile(const QString& path)
{
    return ModelParams(readModelIniText(path));
}

double ModelParams::number(const char* key) const
{
    const std::string* stored = ini_.value(key);
    return stored ? modelIniNumber(*stored).value_or(0) : 0;
}

std::int32_t ModelParams::wholeNumber(const char* key) const
{
    const double whole = std::trunc(number(key));
    // Clamped before the cast, since converting a double beyond int's range is undefined: "3e9"
    // gives 2147483647.
    return std::int32_t(std::clamp(whole, double(INT_MIN), double(INT_MAX)));
}

std::int32_t ModelParams::count(const char* key) const
{
    const std::string* stored = ini_.value(key);
    return stored ? modelIniCount(*stored).value_or(0) : 0;
}

QString ModelParams::text(const char* key, const QString& absent) const
{
    // A key with nothing after its "=" gives an empty text, not `absent`.
    const std::string* stored = ini_.value(key);
    return stored ? QString::fromUtf8(stored->data(), int(stored->size())) : absent;
}
