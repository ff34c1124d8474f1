#pragma once
// The configuration files in "config", each one `JsonConfig` behind `Singleton<...>::instance`. The type names only
// tell the accessors apart; every one is a JsonConfig of its own file.

#include "core/JsonConfig.h"
#include "core/Singleton.h"

struct SysConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Sys.json";
};
struct UseInfoConfig : JsonConfig {
    static constexpr const char* configFileName = "config/UseInfo.json";
};
struct InkConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Ink.json";
};
struct AirConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Air.json";
};
struct FanConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Fan.json";
};
struct MachineNameConfig : JsonConfig {
    static constexpr const char* configFileName = "config/MachineName.json";
};
struct MaterialsConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Materials.json";
};
struct SettingsConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Settings.json";
};
struct StylesConfig : JsonConfig {
    static constexpr const char* configFileName = "config/Styles.json";
};
// The mail account (read also by the external mail program); it holds the password, so it is kept owner-only.
struct EmailConfig : JsonConfig {
    static constexpr const char* configFileName = "config/email.json";
};

// The mail settings accessor, in the same style as the others.
inline EmailConfig*& emailConfig()
{
    return Singleton<EmailConfig>::instance();
}

// Loads every configuration file at the start, so that a damaged one is found, kept aside and reported then, not
// when some page first asks for it; an Ink.json without a head's full level is named then too.
void loadConfigurationFiles();

// The heads' full levels the feeding compares each head with ("NozzleFullValue", "Nozzle<head>_<1|3>"): the ones
// missing or no number, in the operator's words; empty when every one is there. A head without one is never fed.
QString missingFullLevels(JsonConfig& ink);
// The name of a head's full level in "NozzleFullValue" ("Nozzle<head>_1" support, "Nozzle<head>_3" structure),
// made once for heads 1 to 3: the feeding looks them up several times a second.
QString fullLevelName(int head, bool structure);
QString missingFullLevels(const QJsonObject& ink);
