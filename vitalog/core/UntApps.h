#pragma once

// The enabled measurement applications of the main program: bits of the per-user entry
// Misc\Apps (default 2, the 24-hour application alone).

#include <QString>

constexpr int AppAbi = 1;    // bit 0: ABI/PWV
constexpr int App2430 = 2;   // bit 1: 24-hour blood pressure (RI-2430)
constexpr int AppTonara = 4; // bit 2: self-measurement (Tonara monitors)
constexpr int AppSpO2 = 8;   // bit 3: SpO2

// The entry with its default, as the settings store reads it.
inline const QString AppsEntry = QStringLiteral("Misc\rApps\r2");
