#pragma once

// The SpO2 application's adapter of the main window: the events page (the editor frame, target
// of the SpO2 messages), the profile page and the statistics page, with what the window asks of
// them (GDT export action, data sources, statistics, the raw data as hidden feature).

#include "vitalog/main/UntAppPages.h"

// Registers the SpO2 adapter (RegisterProgramAppPages calls it).
void RegisterSpO2Pages();
