#pragma once

// Which target patient a source patient becomes: the same person (same name, first name and
// birth date) is updated, a name the target does not have is added with a number of its own,
// and a patient that cannot be told apart safely is skipped. The pre-scan lists the source
// patients that the matching will skip.

#include "konverter/UntSourceValues.h"

#include <QString>
#include <QStringList>

class TConvertHost;
class TDM;
class TFBStatement;
class TFBTransaction;

// The target patient a source patient is written as. PaID 0: skip the patient.
struct TDestPatient
{
    int PaID = 0;
    QString PaNo;
};

class TPatientMatch
{
public:
    // OldestGeneration: the source has the oldest generation's patient table (t_patients).
    TPatientMatch(TDM &Dm, TConvertHost &Host, const TSourceTexts &Texts, bool OldestGeneration);

    // For the source patient on the cursor's current row: an existing target patient that is
    // the same person, or a new one, or none (PaID 0, with a log line or a message box).
    TDestPatient FindDestPatient(TFBStatement &Source);
    // For a source patient whose name no target patient has: the source number when it is
    // free, else the next number of the form n-B; a new id. PaID 0 when no number is left.
    TDestPatient NewDestPatient(TFBStatement &Source);
    // The source patients that FindDestPatient will skip, one line each: number, name, first
    // name, birth date, separated by TAB. Moves the host's progress over the source.
    QStringList CheckSourcePatients(TFBTransaction &Source);

    // The source patient's texts as the matching compares them.
    QString Name(TFBStatement &Source) const;
    QString PreName(TFBStatement &Source) const;
    QString Number(TFBStatement &Source) const;

private:
    // Day value of the birth date (0 when NULL).
    double BirthValue(TFBStatement &Source) const;
    QString BirthText(TFBStatement &Source) const;
    bool HasPreName(TFBStatement &Source) const;
    // True when a target patient has this name.
    bool NameExists(const QString &Name);
    // The first target patient of this name that lacks first name or birth date (statement
    // on its row), or null.
    TFBStatement *IncompleteTargetPatient(const QString &Name);

    TDM &FDm;
    TConvertHost &FHost;
    TSourceTexts FTexts;
    bool FOldest;
    QString FColNumber;
    QString FColName;
    QString FColPreName;
    QString FColBirth;
};
