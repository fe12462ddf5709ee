#pragma once

// Registers the texts of the SpO2 application's windows (once; every window calls it first).
void InitVitalogSpO2Resources();
