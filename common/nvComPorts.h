#pragma once

#include <QString>

namespace nv {

// The device that stands for COM port n: key "COMn" of section [ComPorts] in the given INI file
// when present (so a pseudo-terminal or /dev/ttyUSB0 can be COM 3), else /dev/ttyS<n-1>.
QString ComPortDeviceName(int comNumber, const QString& iniFileName);

} // namespace nv
