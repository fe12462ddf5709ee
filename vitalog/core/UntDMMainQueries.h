#pragma once

// The shared queries of the main data module (TDMMain::Set...Query and OpenQueries are
// defined here) and the routines over the patient table: the next free patient number and
// the search fields of the patient search.

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;
class TFBTransaction;

// The number proposed for a new patient: one above the first patient number (in sort order)
// whose successor is free; "1" for an empty table; empty, with a message, when the numbers are
// used up. Read in Trans when given (a caller storing several new patients in one transaction
// then sees the numbers it has taken), else in the default transaction. Taken: numbers as they
// will be stored ("124-B") that count as used besides the table's (a caller that decides
// several new patients before it writes them).
void NextFreePatientNo(QWidget *Owner, QString &PaNo, TFBTransaction *Trans = nullptr, const QStringList &Taken = {});
// Fills a list of search fields: the five search texts with the number of their column in
// QryPatients as item data (-1 while the query is not open).
void FillPatientSearchFields(QComboBox *List);
