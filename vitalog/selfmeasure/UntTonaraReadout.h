#pragma once

// The read-out command of the self-measurement series editor: reads a Tonara or Kalemo monitor
// with the program-wide device object DevTonara over the port of the per-user settings
// (Interface\TonaraAutoUSB, Interface\TonaraPort), asks whether the readings form a new period
// or go into one of the patient's periods (TFrmAskInsertOrUpdate), writes them for the patient
// selected in the data module, and moves the period list onto the period written. Records of
// the monitor that came damaged (check value or date wrong) are left out and their number is
// told after the read-out.

class QWidget;

// Returns the pe_id written (new or merged into); 0 when nothing was written: the user
// cancelled, the monitor gave no readings, or the write failed (rolled back and reported). Only
// after a write are the import patient's LastPEID (when the patient is ImportPaID) and the
// period list changed: storing into the current period re-reads it and its readings in place,
// storing into another selects that one; either way the period list's change handler then
// runs once.
int TransferTonaraData(QWidget *Owner);
