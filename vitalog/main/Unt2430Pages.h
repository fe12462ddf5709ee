#pragma once

// The 24-hour application's adapter of the main window: the three profile pages and the
// statistics page (the recording page with its editor comes with the recording frame), with
// what the window asks of them: the profile frames for WM_SHOW_ADDITIONAL_SERIES, the Sys/Dia
// page for the outlier-filter switch, the statistics of the current period, the profile
// printouts and the stored additional chart.

#include "vitalog/main/UntAppPages.h"

// Registers the 24-hour adapter (RegisterProgramAppPages calls it).
void Register2430Pages();
