#pragma once

// The self-measurement application's adapter of the main window: the statistics page, with
// what the window asks of it: the statistics of the current period or of the editor's partial
// date range when its sheet is entered. A database error is shown and the page keeps what it
// showed.

#include "vitalog/main/UntAppPages.h"

// Registers the self-measurement adapter (RegisterProgramAppPages calls it).
void RegisterTonaraPages();
