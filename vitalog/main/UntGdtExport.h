#pragma once

// The GDT result files (record type 6310, UntGdtRecord.h): the patient, the remarks and the
// result of one ABI measure or one 24-hour, self-measurement or SpO2 period as fixed-width 6228
// lines, and with PDF_WITH_GDT "YES" the complete printout as a PDF beside the file (fields
// 6302 to 6305). Texts are written in the user's language, numbers with the program's decimal
// separator, times of day and durations as "HH:MM" / "HH:MM:SS" in every language.
//
// Each writer reads its rows, builds the record in memory and writes the file at once through
// a temporary file in the target folder, so practice software never reads half a record. The
// settings rows GDT_UTF8 / GDT_WRITE_BOM choose the form, PERMANENT_GDT_EXPORT a new
// time-stamped name per export. A written result clears the pending marker of ImportPatient
// (LastMEID for ABI, LastPEID for periods); a failure is shown with its reason and keeps it.

#include <QDateTime>
#include <QString>

#include <functional>

class QWidget;

// The clock of the time-stamped names (tests replace it).
extern std::function<QDateTime()> GdtClockProc;

struct TGdtExportContext
{
    QWidget *Owner = nullptr;
    // Writes the complete printout of the current patient and measurement under the name
    // given; the file written, empty when none was.
    std::function<QString(const QString &PdfFileName)> PrintComplete;
};

// The result of the ABI measure MeId into Path (the settings row EXPFILE). True when written.
bool WriteGdtAbiResult(const QString &Path, int MeId, const TGdtExportContext &Context);
// The result of the period PeId: Is2430 a 24-hour period (day and night, the morning surge),
// else a self-measurement period (morning and afternoon).
bool WriteGdtPeriodResult(const QString &Path, int PeId, bool Is2430, const TGdtExportContext &Context);
// The result of the SpO2 period PeId: its times, mean and lowest SpO2, desaturation events,
// time below 88 % and artefact rate.
bool WriteGdtSpO2Result(const QString &Path, int PeId, const TGdtExportContext &Context);
