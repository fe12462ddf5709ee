#pragma once

// The patient a command stored data for (a read-out, a GDT request, an XML import, a new
// patient): the one way every command puts the data module's patient list on him, so that
// whatever is measured, printed or exported next goes to him, and how the commands name him in
// their questions and messages.

#include <QString>

#include <functional>
#include <optional>

class TFBConnection;

// Ends a search of the patient list so that the list shows every patient: the main window sets
// its own while it lives (search fields and marks cleared, as its button does); without one
// the list's filter is dropped.
extern std::function<void()> ShowAllPatientsProc;

// Puts the data module's patient list on PaID: the list as it stands; when it does not hold
// him, every patient (a search ended through ShowAll, else ShowAllPatientsProc; an unfiltered
// list read again, for a patient stored since it was read). False when even then the list does
// not show him (he is gone, or the list could not be read: said as the data module says a
// database error); the list then stands on the patient it stood on, or on none, and the
// caller says where its data went. Never raises.
bool LocatePatient(int PaID, const std::function<void()> &ShowAll = {});

// How the read-outs' patient questions name a patient: "Name, First name * date of birth", the
// first name left out when there is none, the date of birth when it is a real one (from 10
// April 1900 on, date value above 100) in the short date format; nullopt when no patient has
// that id. Database errors reach the caller.
std::optional<QString> PatientNameText(TFBConnection &Connection, qint64 PaID);
// The same behind the patient number: "pa_no <Name, First name * date of birth>".
std::optional<QString> PatientNoNameText(TFBConnection &Connection, qint64 PaID);
// The same for a message after a command stored its data: never raises; the bare pa_id when the
// patient cannot be read.
QString StoredPatientText(TFBConnection &Connection, int PaID);
