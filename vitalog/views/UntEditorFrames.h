#pragma once

// What the readings pages of the 24-hour, self-measurement and SpO2 applications share: the
// look of their grids and the deletion of the selected period.

#include <QString>

class QTableView;
class QWidget;
class TFBDataset;

// The period list: bold titles, no row indicator, a popup menu of the frame's, as wide as all
// its columns (its dates whole beside the page).
void SetupPeriodsGrid(QTableView *Grid);
// The panel beside a page that holds the period list: at least Width wide, and wider when the
// list's columns need it (a fixed minimum would let the list run past the window's edge).
void SetPeriodsPanelMinimumWidth(QWidget *Panel, int Width);
// A readings grid: Courier New 8 pt, the row numbers right-aligned in a 25 wide indicator
// column, a popup menu of the frame's.
void SetupReadingsGrid(QTableView *Grid);

// Asks (Heading; Question followed by the current period's start and end in the short date
// format and "?"; Buttons) and on the first button deletes the current period of Periods in a
// transaction of its own (its readings and weights go with it by the database's cascade), then
// reads the list again. A failed delete is rolled back and shown. True when deleted.
bool DeleteCurrentPeriod(TFBDataset *Periods, const QString &Heading, const QString &Question, const QString &Buttons,
                         QWidget *Owner);
