#pragma once

// The SpO2 recorder's two commands of the events page: programming (clock, patient, empty
// memory) and the read-out into a new SpO2 period of the right patient. Both run blocking on the
// user-interface thread with a device object of their own at 115200 baud, 8N1, on the per-user
// port O2Port of section Interface, or, when that is empty, on the first serial port where the
// recorder answers (the setting is not written). The recorder keeps the patient's pa_id as the
// decimal text of its 7-character user name.
//
// An error of the port (it does not open, the device vanishes) ends the command with the port
// closed, the progress window and the busy cursor gone, and the error shown.

#include "vitalog/devices/BibCMS50F.h"

class QWidget;

// The largest pa_id the recorder's user name holds: programming refuses larger ones (their
// last seven digits would name another patient).
inline constexpr int SpO2RecorderMaxPaID = 9999999;

// Programs the recorder for the data module's current patient after the user confirmed.
void ProgramSpO2Recorder(QWidget *Owner);
// Reads the recorder, stores the recording as a new SpO2 period of the right patient and moves
// the data module's patient and period lists onto it with one run of each list's change
// handler; the new pe_id, 0 when nothing was stored.
int TransferSpO2Data(QWidget *Owner);

// The waits of the device objects the commands make (tests shorten them).
void SetSpO2RecorderTiming(const TCMS50FTiming &Timing);
