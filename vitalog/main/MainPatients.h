#pragma once

// The patient page of the main window (the TFrmMain methods of the patient list, search and
// patient commands are defined in MainPatients.cpp) and the rule of its search.

#include <QString>

class TFBDataset;

// The longest search term (the search edits take no more): the parameters are texts of this
// length, so a term longer than the column finds nothing instead of being refused.
constexpr int SearchTermMax = 250;

// Filters the patient query by one or two terms: "(FIELD containing :s1)", with the second
// term "((FIELD containing :s1)) and ((FIELD2 containing :s2))" (each parameter cast to a text
// of SearchTermMax characters); the terms upper-cased go in as parameters, so any text (also
// "O'Brien") is searched for as it stands. Field2 empty: one term. Refreshes the query.
void FilterPatients(TFBDataset &Patients, const QString &Field1, const QString &Text1, const QString &Field2,
                    const QString &Text2);
// Switches the filter off again (refreshed).
void UnfilterPatients(TFBDataset &Patients);

// The patient query's filter with its terms, to put back when another one fails.
struct TPatientFilter
{
    QString Filter;
    bool Filtered = false;
    QString Text1;
    QString Text2;
};
TPatientFilter PatientFilter(TFBDataset &Patients);
void RestorePatientFilter(TFBDataset &Patients, const TPatientFilter &Saved);
