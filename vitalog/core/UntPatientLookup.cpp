#include "vitalog/core/UntPatientLookup.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "vitalog/core/UntDMMain.h"

#include <utility>

std::function<void()> ShowAllPatientsProc;

namespace {

void ShowAllPatients(TFBDataset &Patients, const std::function<void()> &ShowAll)
{
    if (ShowAll) {
        ShowAll();
    } else if (ShowAllPatientsProc) {
        ShowAllPatientsProc();
    } else {
        Patients.SetFiltered(false);
        Patients.SetSqlFilter(QString());
        Patients.Refresh();
    }
}

} // namespace

bool LocatePatient(int PaID, const std::function<void()> &ShowAll)
{
    if (!DMMain || PaID <= 0)
        return false;
    TFBDataset &patients = *DMMain->QryPatients;
    try {
        if (!patients.Active())
            return false;
        if (patients.LocateKey(PaID))
            return true;
        const int before = patients.HasRow() ? patients.FieldByName(QStringLiteral("PA_ID")).AsInteger() : 0;
        // A search hides him, or the list was read before he was stored (here, or at another
        // workstation: the patient lists of the pickers are read afresh).
        if (patients.Filtered())
            ShowAllPatients(patients, ShowAll);
        else
            patients.Refresh();
        if (!patients.Active())
            return false;
        if (patients.LocateKey(PaID))
            return true;
        // Not there: the list stays on the patient it stood on, or on none.
        if (before == 0 || !patients.LocateKey(before))
            patients.SetRowIndex(-1);
        return false;
    } catch (const EFBError &e) {
        DMMain->HandleFBException(e);
        return false;
    }
}

namespace {

// The patient's number and "Name, First name * date of birth".
std::optional<std::pair<QString, QString>> ReadPatientText(TFBConnection &Connection, qint64 PaID)
{
    TFBTransaction tr(Connection, TFBIsolation::ReadCommitted);
    TFBStatement st(tr, QStringLiteral("select pa_no, name, prename, date_of_birth from patients where pa_id = :id"));
    st.ParamByName(QStringLiteral("id")).SetAsInt64(PaID);
    st.Execute();
    if (!st.HasRow())
        return std::nullopt;
    QString text = st.Fields(1).AsString();
    const QString first = st.Fields(2).AsString();
    if (!first.isEmpty())
        text += QStringLiteral(", ") + first;
    // Dates of birth before 10 April 1900 (date value 100 or less) are no real dates.
    const TDateTime birth = st.Fields(3).IsNull() ? 0 : st.Fields(3).AsDateTime();
    if (birth > 100)
        text += QStringLiteral(" * ") + FormatDateTime(FormatSettings().ShortDateFormat, birth);
    return std::make_pair(st.Fields(0).AsString(), text);
}

} // namespace

std::optional<QString> PatientNameText(TFBConnection &Connection, qint64 PaID)
{
    if (const auto patient = ReadPatientText(Connection, PaID))
        return patient->second;
    return std::nullopt;
}

std::optional<QString> PatientNoNameText(TFBConnection &Connection, qint64 PaID)
{
    if (const auto patient = ReadPatientText(Connection, PaID))
        return patient->first + QStringLiteral(" <") + patient->second + QLatin1Char('>');
    return std::nullopt;
}

QString StoredPatientText(TFBConnection &Connection, int PaID)
{
    try {
        if (const std::optional<QString> text = PatientNoNameText(Connection, PaID))
            return *text;
    } catch (const EFBError &) {
        // The connection is gone (said by the command's own error): the identifier alone.
    }
    return QString::number(PaID);
}
