#pragma once
// The slicer's answer to "-V": its program is started in the working folder, waited for (up to 30 s to start and
// 30 s to end) and its standard output returned as bytes; empty when it could not run.

#include <QByteArray>

QByteArray slicerVersionOutput();
