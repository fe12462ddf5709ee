#pragma once

// The self-measurement application's adapter of the main window: the series editor in the
// readings sheet (the target of the pages' messages, with the GDT export action, the drawing
// options, its change handlers, the shared lower-chart series, the partial range and the
// readings list), the three profile pages and the statistics page, with what the window asks
// of them: the profile frames (their lower chart shown or hidden after a choice, the page
// entry), the statistics of the current period or of the editor's partial date range when its
// sheet is entered, the profile and weight sheets of the print commands, and the chosen
// additional series stored at closing. A database error of the statistics is shown and the
// pages keep what they showed.

#include "vitalog/main/UntAppPages.h"

// Registers the self-measurement adapter (RegisterProgramAppPages calls it).
void RegisterTonaraPages();
