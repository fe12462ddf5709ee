#pragma once

// The patient XML exchange files and their export: one whole patient with every measurement of
// one application, for another installation of the program. Four kinds, told apart by the
// root element:
//
//   ABI          orvana-abi      abi_<pa_no>.xml     schema line, measures with profile points
//                                                    and pulse-wave times
//   24 hours     orvana-2430     2430_<pa_no>.xml    periods of device "3" with their readings
//   Tonara       orvana-tonara   tonara_<pa_no>.xml  periods of every other device (SpO2 ones
//                                                    too, without readings)
//   SpO2         orvana-SpO2     spo2_<pa_no>.xml    SpO2 periods with events and samples
//
// The lines are written here, not by the XML tree, because other installations expect this
// exact form: the declaration, one element per line indented by depth, CR LF after every line,
// UTF-8 (the SpO2 file alone with a byte order mark). Texts go through XmlEscape, numbers are
// written with a full stop whatever the locale, dates as digit runs. Weights and period
// remarks of Tonara periods are not part of the format; readings are written to the minute.
//
// Each file is streamed into a temporary file beside the target that replaces it only when
// complete: a failed export leaves an older file of the same name as it was.

#include <QString>

class QWidget;
class TFBTransaction;

enum TXmlKind { xkAbi, xk2430, xkTonara, xkSpO2 };

// The version the ABI file's schema line names; files from 42 on carry their own PWV values.
inline constexpr int XmlAbiSchemaVersion = 42;

// Root element of each kind ("orvana-abi", ...).
QString XmlRootName(TXmlKind Kind);
// Folder + "/" + prefix + the patient number (cleaned of "/", "\", control characters and
// "..") + ".xml".
QString XmlFileName(const QString &Folder, TXmlKind Kind, const QString &PaNo);

// The writers: the file of patient PaID in Folder, read through Transaction; the file name
// written. A file or database error raises (EQvuError or a database error); the target is then
// left as it was.
QString WriteXmlAbi(TFBTransaction &Transaction, int PaID, const QString &Folder);
// Is2430: the 24-hour file, else the Tonara file.
QString WriteXmlPeriods(TFBTransaction &Transaction, int PaID, const QString &Folder, bool Is2430);
QString WriteXmlSpO2(TFBTransaction &Transaction, int PaID, const QString &Folder);
QString WriteXmlFile(TFBTransaction &Transaction, int PaID, TXmlKind Kind, const QString &Folder);

// The folder of the GDT result file (settings row EXPFILE without its last component).
QString XmlExportFolder();

// The export command for patient PaID and the kind of the active application: checks the
// folder (error box when it does not exist), writes the file with the busy cursor on and
// reports success or the failure with its reason. The file name written, empty otherwise.
QString ActExportXMLExecute(QWidget *Owner, int PaID, TXmlKind Kind);

// A text of the XML exchange's table in the program's language.
QString XmlExchangeText(const char *Id);
