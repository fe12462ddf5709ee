#pragma once

// The main window's settings command and view switches (the TFrmMain methods are defined in
// MainSettings.cpp): the settings dialog and what follows it (device objects re-created,
// pressure-sensor tests, chart switches), the outlier-filter switch (Ctrl+F), the lower-chart
// refresh (Ctrl+P), help (F1) and the hidden features (Ctrl+F1).

#include <QString>

// The folder F1 opens: "PDF/" in the program folder.
QString HelpFolder();
