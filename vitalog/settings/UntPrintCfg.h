#pragma once

// Configured printouts: named sets of the parts a configured printout prints, shared by all
// workstations as rows of the settings table. Two independent sets: "PRN_CFG|" + name with
// the current one in CURRENT_CFG (ambulatory and self-measurement), "O2_PRN_CFG|" + name with
// O2_CURRENT_CFG (SpO2). A row's content is seven "1"/"0" flags joined by "|" in the order of
// the fields below.

#include <QString>
#include <QStringList>

#include <list>

class TFBConnection;
class TFBTransaction;

struct TPrintCfg
{
    QString Name;
    bool PatientData = false;
    bool SysDia = false;
    bool MAP = false;
    bool PP = false;
    bool MeasData = false;
    bool SpO2Events = false;
    bool SpO2Profiles = false;

    // "1|1|0|0|1|0|0".
    QString Content() const;
    // From a row: the name is the second field of the row name split at "|"; a flag is on
    // when its field equals "1" (a missing field is off).
    static TPrintCfg FromRow(const QString &RowName, const QString &Content);
    bool AnyOn() const;
};

// The configurations being edited, in list order (addresses stay while others come and go).
using TCfgList = std::list<TPrintCfg>;

// "PRN_CFG|" or "O2_PRN_CFG|".
QString PrintCfgPrefix(bool SpO2);
// "CURRENT_CFG" or "O2_CURRENT_CFG".
QString CurrentCfgRow(bool SpO2);

// The configurations of one set in the order of their row names.
TCfgList ReadPrintCfgs(TFBTransaction &Transaction, bool SpO2);
// In one transaction: deletes the rows named in DeleteRows, then writes every configuration
// (a later one of the same name wins), and commits. Errors reach the caller with nothing
// committed. Nothing to delete or write: nothing happens.
void WritePrintCfgs(TFBConnection &Connection, const QStringList &DeleteRows, const TCfgList &Cfgs, bool SpO2);
