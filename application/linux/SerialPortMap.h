#pragma once
// Where a Windows-style port name ("COM16") lives on this machine.
//
// The environment variable WAX_SERIAL_<NAME> (WAX_SERIAL_COM16) wins; otherwise the object in
// "config/SerialPorts.json" ({"COM16": "/dev/ttyUSB0"}). The simulator or an installer fills one of them.

#include <QString>

// The device path for a port name, or an empty string (with the reason in *error) when none is set.
QString serialDevicePath(const QString& portName, QString* error = nullptr);

// "COM" followed by the number.
QString comPortName(unsigned portNumber);
