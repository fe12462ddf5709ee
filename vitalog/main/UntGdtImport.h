#pragma once

// The GDT request import: practice software writes a request (UntGdtRecord.h) to the file of
// the settings row IMPFILE; the main window reads it after start-up and on "Import GDT",
// fills ImportPatient, stores or selects the patient (asking when the number exists), deletes
// the file and switches to the requested application (MainGdt.cpp). The result files of
// UntGdtExport.h are addressed to the request's sender and allowed for its patient.

#include "vitalog/core/UntDMMain.h"
#include "vitalog/main/UntGdtRecord.h"

#include <QString>

#include <functional>

class QWidget;

// The sender (field 8316) of the last request; the results name it as their receiver.
extern QString FImportSender_ID;

// A text of the GDT table in the program's language.
QString GdtText(const char *Id);

// The exchange's code pages from the machine store (GDT\AnsiCodePage, GDT\OemCodePage); an
// unavailable one gives its default, 1252 or 437.
TGdtCodePages ReadGdtCodePages();

// True when the file begins with the UTF-8 byte order mark.
bool GdtFileHasBom(const QString &Path);

// Reads the request at Path: true when valid, with ImportPatient (all but its markers)
// filled and App the application of field 8410 (-1: none). Field 8316 sets FImportSender_ID
// also when a later line is invalid. An invalid file shows "Invalid import file found." and
// clears ImportPatient, markers included.
bool ReadGdtImport(const QString &Path, int &App, QWidget *Owner);

// Fills Record from the patients row PaID (markers 0).
void LoadPatientRecord(int PaID, TImportPatient &Record);

enum TGdtStoreResult {
    gsStored,      // the patient is stored (or kept) and current; ImportPaID is its pa_id
    gsCancelled,   // the user cancelled the question about the existing patient
    gsFailed,      // a database error, shown; nothing changed, ImportPaID as it was
    gsNotSelected, // stored, but the patient list could not be put on him (said); ImportPaID as it was
};
// Stores ImportPatient: finds the patient by number, asks keep / override / cancel when
// there is one, inserts or updates the row on the data module's transaction and makes it the
// current row of the patient list. When a search hides the patient, ShowAllPatients is run
// (the main window clears its search) and he is looked for again.
TGdtStoreResult StoreGdtPatient(QWidget *Owner, const std::function<void()> &ShowAllPatients);
