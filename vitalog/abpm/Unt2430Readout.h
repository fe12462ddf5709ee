#pragma once

// The RI-2430 recorder's commands of the recording frame (read-out with its patient assignment,
// programming), and the question which patient a connected recorder belongs to. Both run on the user-interface thread with the program-wide
// device object Dev2430, the data module's patient list (the current patient) and the per-user
// port settings (Unt2430Port.h).

class QWidget;

// Reads the recorder's plan and readings, makes sure they go to the right patient (asking when
// the recorder names another patient, offering the patient list when it names none known),
// lets the user confirm the day and night starts and the clearing of the recorder's memory,
// stores the recording as a new period, and moves the data module's patient and period lists
// onto it with one run of each list's change handler. The memory is cleared only after the
// period was stored. Returns the new period's pe_id, 0 when nothing was stored.
int Transfer2430Data(QWidget *Owner);

// The patient a connected recorder was programmed for: its pa_id when the user takes the
// patient from the device, -2 when the user picks from the list, -1 when no port is known, the
// channel does not connect, or the recorder names no patient. The caller loads the USB-cable
// driver for a USB channel.
int Select2430Patient(QWidget *Owner);

// The programming command: loads the USB-cable driver for its run and opens the programming
// dialog (TFrmRI2430Settings) when the channel is a serial port or the driver loaded; otherwise
// says the driver is missing and returns IDABORT. Returns the dialog's result.
int Program2430Recorder(QWidget *Owner);
