#pragma once

// The ABI application's adapter of the main window: the results frame on the page
// "Measurements", the profile page "Profiles" and the device watcher, with what the window
// asks of them (options, data sources, page entry, hidden features, the chart print, the
// watcher's messages and the sensor tests).

#include "vitalog/main/UntAppPages.h"

// Registers the ABI adapter (RegisterProgramAppPages calls it).
void RegisterAbiPages();
