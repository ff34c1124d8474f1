#pragma once
// Sends the air-pressure and ink-feeding parameters of the configuration to the controllers.
// Every request goes out whatever the earlier ones brought; both return 0.

#include <QJsonObject>

int setAirPressurePara(QJsonObject air);
int setInkFeedingPara(QJsonObject ink);
