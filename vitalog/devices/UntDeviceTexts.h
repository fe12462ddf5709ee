#pragma once

// The data-module texts that the device units ask for by identifier (IDS_73 ...), in the
// program's active language, English where a language has none.

#include <QString>

QString DeviceText(const char *Id);
