#pragma once

// How the commands name a patient in their questions and messages.

#include <QString>

#include <optional>

class TFBConnection;

// How the read-outs' patient questions name a patient: "Name, First name * date of birth", the
// first name left out when there is none, the date of birth when it is a real one (from 10
// April 1900 on, date value above 100) in the short date format; nullopt when no patient has
// that id. Database errors reach the caller.
std::optional<QString> PatientNameText(TFBConnection &Connection, qint64 PaID);
// The same behind the patient number: "pa_no <Name, First name * date of birth>".
std::optional<QString> PatientNoNameText(TFBConnection &Connection, qint64 PaID);
