#pragma once

// The 24-hour application's adapter of the main window: the readings page with its recording
// frame (the editor that draws the other pages), the three profile pages and the statistics
// page, with what the window asks of them: the editor and its data-source hooks, the GDT export
// action, the drawing options and grid limits, the series the profile pages share, the profile
// frames for WM_SHOW_ADDITIONAL_SERIES, the Sys/Dia page for the outlier-filter switch, the statistics of the current period, the profile
// printouts and the stored additional chart.

#include "vitalog/main/UntAppPages.h"

// Registers the 24-hour adapter (RegisterProgramAppPages calls it).
void Register2430Pages();
