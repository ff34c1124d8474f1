#include "core/ConfigAccessors.h"

void loadConfigurationFiles()
{
    Singleton<SysConfig>::instance();
    Singleton<UseInfoConfig>::instance();
    Singleton<InkConfig>::instance();
    Singleton<AirConfig>::instance();
    Singleton<FanConfig>::instance();
    Singleton<MachineNameConfig>::instance();
    Singleton<MaterialsConfig>::instance();
    Singleton<SettingsConfig>::instance();
    Singleton<StylesConfig>::instance();
    emailConfig();
}
