#pragma once

// The patient XML import: reads a file of any of the four kinds (UntXmlExport.h) and stores
// its patients with all their measurements as new rows, in one snapshot transaction of its
// own committed once at the end, so a file is stored whole or not at all. Every row gets a new
// identifier from its generator; the file's identifiers are ignored. A patient number already
// stored is either updated (master data overwritten, measurements added) or stored as a new
// patient under the next free number with "-B", as the user chooses.
//
// Older ABI files (without a schema line of version 42 or more) get their missing
// pulse-wave velocities computed by the database procedure pwv_20 in the import transaction.

#include "vitalog/main/UntXmlExport.h"

#include <QString>

#include <functional>

class QWidget;
class TXmlBaum;

// The patient of the question about an existing patient number.
struct TPatData
{
    QString PreName;
    QString Name;
    QChar Gender; // the first character of the column sex
};

// Name, first name and sex of a stored patient (default transaction of the data module).
TPatData LoadDbPatData(int PaID);

// Stores the parsed file in the data module's database. True after the commit, false when the
// user cancelled (nothing stored). Any failure raises, with everything of the file rolled
// back. LastPaID receives the identifier of the last patient stored.
bool ImportXml(const TXmlBaum &Tree, QWidget *Owner, int *LastPaID = nullptr);

// True when the root element names one of the four kinds (compared without case).
bool IsXmlExchangeRoot(const QString &RootName);

// The import command: asks for the file (initial folder that of the settings row IMPFILE),
// parses and stores it with the busy cursor on, reports success or the failure with its
// reason, refreshes the patient list on the last patient stored and the list of the active
// application (Kind). The working folder is the same afterwards. True when a file was stored.
bool ActImportXMLExecute(QWidget *Owner, TXmlKind ActiveKind);

// The open dialog of the import (tests install their own): owner, initial folder, filter ->
// the chosen file, empty when cancelled.
using TXmlOpenProc = std::function<QString(QWidget *Owner, const QString &Folder, const QString &Filter)>;
extern TXmlOpenProc XmlImportOpenProc;
