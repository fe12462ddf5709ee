/*
 * Builds the GDT answer for one measurement as a record in memory and writes it to disk in one
 * step. WriteGdtResult drives the three public writers: it checks the folder, lets a lambda fill a
 * TGdtResult, writes the file and then zeroes the pending marker. In each lambda AddHeader comes
 * before the result lines and the PDF, because it stores the patient number, full name and height
 * they use. The PDF, when wanted, is printed before the result file is written. Failures travel as
 * EQvuError to RunGdtWriter, which shows them, and the marker then keeps its value.
 */
#include "vitalog/main/UntGdtExport.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/main/MainPrint.h"
#include "vitalog/main/UntExcelExport.h"
#include "vitalog/main/UntGdtImport.h"
#include "vitalog/main/UntGdtRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

std::function<QDateTime()> GdtClockProc = [] { return QDateTime::currentDateTime(); };

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Rule = QStringLiteral("============================");
// Indent of the headings over the number columns: behind the four characters "6228" the text
// starts at character 25.
const QString P20 = QString(20, QLatin1Char(' '));

bool SettingIs(const char *Name, const char *Value)
{
    return ReadDbSetting(QLatin1String(Name)).compare(QLatin1String(Value), Qt::CaseInsensitive) == 0;
}

QChar Sep()
{
    return FormatSettings().DecimalSeparator;
}

QString Num(const char *Format, double Value)
{
    return GdtFormatFloat(Format, Value, Sep());
}

QString ShortDate(TDateTime Value)
{
    return FormatDateTime(FormatSettings().ShortDateFormat, Value);
}

QString ShortTime(TDateTime Value)
{
    return FormatDateTime(FormatSettings().ShortTimeFormat, Value);
}

// One row read by its key on the data module's transaction; EQvuError when it is gone.
class TRow
{
public:
    TRow(const QString &Sql, int Key) : FSt(DMMain->Transaction(), Sql)
    {
        // The statement has a single parameter, so it is bound by position and its name in the SQL
        // is free.
        FSt.Params(0).SetAsInteger(Key);
        FSt.Execute();
        // A deleted row ends the whole export here, before anything is written; later reads can
        // rely on a current row.
        if (!FSt.HasRow())
            throw EQvuError(GdtText("NoRow"));
    }
    TFBField F(const char *Column) { return FSt.FieldByName(QLatin1String(Column)); }
    QString S(const char *Column) { return F(Column).AsString(); }
    int I(const char *Column) { return F(Column).AsInteger(); }
    double D(const char *Column) { return F(Column).AsDouble(); }
    TDateTime T(const char *Column) { return F(Column).AsDateTime(); }
    bool Null(const char *Column) { return F(Column).IsNull(); }

private:
    TFBStatement FSt;
};

// A result file being built: the header, remarks, result lines and PDF lines, then written.
class TGdtResult
{
public:
    TGdtResult(const QString &Path, const TGdtExportContext &Context) : FPath(Path), FContext(Context)
    {
        // Read once per result, so all lines and the final encoding agree on one form. UTF-8 must
        // be asked for with "YES", while the byte order mark is on unless the setting says "NO"; a
        // missing row therefore means 8-bit text with Bom set.
        FForm.Utf8 = SettingIs("GDT_UTF8", "YES");
        FForm.Bom = !SettingIs("GDT_WRITE_BOM", "NO");
        FForm.CodePages = ReadGdtCodePages();
    }

    // The folder of the file exists; else the warning and false.
    bool CheckFolder() const
    {
        const QFileInfo info(FPath);
        if (!FPath.isEmpty() && info.absoluteDir().exists())
            return true;
        MsgBox(GdtText("IDS_21") + CrLf + CrLf + QLatin1Char('"') + FPath + QLatin1Char('"') + CrLf + CrLf + GdtText("IDS_22"),
               MB_ICONWARNING, FContext.Owner);
        return false;
    }

    void Add(const QString &Line) { FRecord.AddGdtLine(Line); }
    // A line with names: OEM characters in the 8-bit form.
    void AddNames(const QString &Line) { FRecord.AddGdtLine(Line, !FForm.Utf8); }

    // The patient PaID; Height is the 3622 value.
    void AddHeader(int PaID, const QString &Sender, double Height, bool Bdm01, TDateTime Examined)
    {
        // In SQL a null operand makes the concatenation null, so coalesce drops the comma along
        // with a missing first name: NAME "A" and PRENAME "B" give "A, B", NAME "A" with a null
        // PRENAME gives "A".
        TRow p(QStringLiteral("select p.*, (name || coalesce(', ' || prename, '')) as fullname from patients p where pa_id = :paid"),
               PaID);
        FPaNo = p.S("PA_NO");
        FFullName = p.S("FULLNAME");
        FPaSize = p.D("PA_SIZE");
        FRecord.Add(QStringLiteral("8000"), QStringLiteral("6310"));
        // The length line has to be second in the record, so it takes its place here, while the
        // size is still unknown.
        FRecord.AddLengthLine();
        // The answer is addressed to whoever sent the last request: ReadGdtImport stores that ID
        // in the global, and it is empty as long as no request named a sender.
        FRecord.Add(QStringLiteral("8315"), FImportSender_ID);
        FRecord.Add(QStringLiteral("8316"), Sender);
        FRecord.Add(QStringLiteral("9218"), QStringLiteral("02.10"));
        FRecord.Add(QStringLiteral("3000"), FPaNo);
        FRecord.Add(QStringLiteral("3101"), p.S("NAME"), !FForm.Utf8);
        FRecord.Add(QStringLiteral("3102"), p.S("PRENAME"), !FForm.Utf8);
        const TDateTime dob = p.T("DATE_OF_BIRTH");
        // A TDateTime counts days from 30 December 1899, so an unset date is 0. Such a birthday is
        // left out rather than sent as a date in 1899.
        if (dob > 1)
            FRecord.Add(QStringLiteral("3103"), FormatDateTime(QStringLiteral("ddmmyyyy"), dob));
        FRecord.Add(QStringLiteral("3105"), p.S("INSURANCE_NO"));
        FRecord.Add(QStringLiteral("3106"), p.S("CITY"), !FForm.Utf8);
        FRecord.Add(QStringLiteral("3107"), p.S("STREET"), !FForm.Utf8);
        FRecord.Add(QStringLiteral("3110"), p.S("SEX") == QLatin1String("M") ? QStringLiteral("1") : QStringLiteral("2"));
        // A negative Height asks for the height in the patient row, as the period writers do with
        // -1. The ABI writer passes the height stored with the measure, and a 0 there is sent as
        // 0.
        FRecord.Add(QStringLiteral("3622"), GdtDecimal(Height < 0 ? p.D("PA_SIZE") : Height));
        FRecord.Add(QStringLiteral("3623"), GdtDecimal(p.D("WEIGHT")));
        FRecord.Add(QStringLiteral("8402"), Bdm01 ? QStringLiteral("BDM01") : QStringLiteral("BDM00"));
        FRecord.Add(QStringLiteral("6200"), FormatDateTime(QStringLiteral("ddmmyyyy"), Examined));
        FRecord.Add(QStringLiteral("6201"), FormatDateTime(QStringLiteral("hhnnss"), Examined));
    }

    // One 6227 line per remark line (its first 50 characters), then an empty one.
    void AddRemarks(const QString &Remarks)
    {
        if (!Remarks.isEmpty()) {
            // "\r\n" stands first in the pattern so that a pair counts as one break; otherwise
            // each Windows line end would add an empty line.
            QStringList lines = Remarks.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            // A closing line break leaves an empty last piece, which is no remark line:
            // "a\r\nb\r\n" splits into "a", "b" and "", and two lines remain. Empty lines in the
            // middle are kept. The list has at least one element, as the text is not empty.
            if (lines.constLast().isEmpty())
                lines.removeLast();
            for (const QString &l : lines)
                FRecord.Add(QStringLiteral("6227"), l.left(50), !FForm.Utf8);
        }
        FRecord.Add(QStringLiteral("6227"), QString());
    }

    // With PDF_WITH_GDT "YES": the PDF lines and the complete printout under the 6305 name
    // (Prefix_pa_no_<Start>_cpl.pdf beside the result, Start the measure's time or the period's
    // start). False when no PDF was written.
    bool AddPdf(const QString &Description, const QString &Prefix, TDateTime Start)
    {
        // No PDF wanted counts as success; false is kept for a printout that was wanted and
        // failed.
        if (!SettingIs("PDF_WITH_GDT", "YES"))
            return true;
        // Needs the patient number, hence AddHeader before this call.
        const QString pdf = CompletePrintoutFileName(FPath, Prefix, FPaNo, Start);
        FRecord.Add(QStringLiteral("6302"), QStringLiteral("1"));
        FRecord.Add(QStringLiteral("6303"), QStringLiteral("PDF"));
        FRecord.Add(QStringLiteral("6304"), Description);
        FRecord.Add(QStringLiteral("6305"), QDir::toNativeSeparators(pdf));
        // The four lines are already in the record when the printout runs. That does no harm on
        // failure, because the caller then throws and the record is dropped. An unset callback, an
        // empty result or another file name all count as no PDF. The comparison uses the name as
        // passed, not the native form written to 6305.
        return FContext.PrintComplete && FContext.PrintComplete(pdf) == pdf;
    }

    const QString &FullName() const { return FFullName; }
    // The patient's height (cm, 0 when unknown).
    double PaSize() const { return FPaSize; }

    // Writes the file (a new time-stamped name with PERMANENT_GDT_EXPORT) and reports it.
    void Write()
    {
        QString path = FPath;
        // Just the file name changes, the folder stays the one CheckFolder has tested and AddPdf
        // has used. On 31 January 2030 at 14:05:09 the name is "20300131_140509.gdt".
        if (SettingIs("PERMANENT_GDT_EXPORT", "YES"))
            path = QFileInfo(FPath).absoluteDir().filePath(GdtClockProc().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".gdt"));
        const QByteArray bytes = FRecord.Encode(FForm);
        // The temporary name is the target's with a suffix, so it never ends in ".gdt".
        TSharedSaveFile file(path);
        // Opening, writing all bytes and committing must each succeed; a short write is a failure
        // too. The exception carries the path and the reason, and it skips the success message as
        // well as the clearing of the marker.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw EQvuError(QDir::toNativeSeparators(path) + QStringLiteral(" (") + file.errorString() + QLatin1Char(')'));
        MsgBox(path + GdtText("IDS_87"), MB_ICONINFORMATION, FContext.Owner);
    }

private:
    QString FPath;
    TGdtExportContext FContext;
    TGdtWriteForm FForm;
    TGdtRecord FRecord;
    QString FPaNo;
    QString FFullName;
    double FPaSize = 0;
};

// Runs a writer: a database or file error is shown with its reason; false then.
template <class F>
bool RunGdtWriter(const TGdtExportContext &Context, F &&Work)
{
    try {
        // A false from Work passes through without a message: CheckFolder has already shown its
        // own.
        return Work();
    } catch (const EQvuError &e) {
        MsgBox(GdtText("WriteFailed") + e.Message(), MB_ICONWARNING, Context.Owner);
        return false;
    }
}

// Thrown rather than returned, so that the failed printout takes the same way out as a database
// error: one message with the reason, no result file, marker unchanged.
void FailPdf()
{
    throw EQvuError(GdtText("PdfFailed"));
}

// ---- ABI -------------------------------------------------------------------------------------

void AddAbiLines(TGdtResult &R, TRow &M)
{
    auto value = [&R](const QString &Label, const QString &Value) { R.Add(GdtValueLine(Label, Value, 18, 5)); };
    const TDateTime date = M.T("DATE_PRE");
    R.Add(QStringLiteral("6228    Ankle Brachial Index"));
    R.Add(QStringLiteral("6228") + Rule);
    R.AddNames(QStringLiteral("6228    PAT: ") + R.FullName());
    R.Add(M.Null("DATE_PRE") ? GdtText("IDS_57") + QStringLiteral("--.--.---") : QStringLiteral("6228    DAT: ") + ShortDate(date));
    R.Add(QStringLiteral("6228") + Rule);
    value(QStringLiteral("TIME"), FormatDateTime(QStringLiteral("hh:nn"), date));
    const int armR = M.I("SYS_RIGHT_TOP");
    const int armL = M.I("SYS_LEFT_TOP");
    // Both sides divide by the same arm value, the greater one. Arms of 120 and 130 with a leg of
    // 143 give 143 / 130 = 1.10; without arm values the ratio is 0 and the line shows 0.00.
    value(QStringLiteral("ABI R"), Num("%.2f", AbiRatio(armR, armL, M.I("SYS_RIGHT_BOTTOM"))));
    value(QStringLiteral("ABI L"), Num("%.2f", AbiRatio(armR, armL, M.I("SYS_LEFT_BOTTOM"))));
    value(QStringLiteral("ba PWV R [m/s]"), Num("%.1f", M.D("BAPWV_R")));
    value(QStringLiteral("ba PWV L [m/s]"), Num("%.1f", M.D("BAPWV_L")));
    value(QStringLiteral("cf PWV calc [m/s]"), Num("%.1f", M.D("CFPWV")));
    // Both arms share one block of code by composing the column names: "RIGHT" gives
    // SYS_RIGHT_TOP, DIA_RIGHT_TOP and so on, and its first letter the label "ARM R".
    for (const char *side : {"RIGHT", "LEFT"}) {
        const QString col = QLatin1String(side) + QStringLiteral("_TOP");
        // Returns a temporary QByteArray. Its constData() stays valid until the end of the full
        // expression, long enough for the field call, but the pointer must not be stored.
        auto c = [&col](const char *Quantity) { return (QLatin1String(Quantity) + QLatin1Char('_') + col).toLatin1(); };
        // The systolic value stands for the whole arm: when it is null, all five lines of that
        // side are left out, not written as zeros.
        if (M.Null(c("SYS").constData()))
            continue;
        const QString arm = QStringLiteral("ARM ") + QLatin1Char(side[0]);
        const int sys = M.I(c("SYS").constData());
        const int dia = M.I(c("DIA").constData());
        value(arm + QStringLiteral(" Sys [mmHg]"), QString::number(sys));
        value(arm + QStringLiteral(" Dia [mmHg]"), QString::number(dia));
        // The pulse pressure is not read from a column but derived: 130 over 85 gives 45.
        value(arm + QStringLiteral(" PP [mmHg]"), QString::number(sys - dia));
        value(arm + QStringLiteral(" Pul [P/min]"), QString::number(M.I(c("PULS").constData())));
        value(arm + QStringLiteral(" Arr"), M.S(c("ARRHYTHM").constData()) == QLatin1String("1") ? QStringLiteral("Y") : QStringLiteral("N"));
    }
    // Each leg is tested by itself, so a measure of one leg yields one line.
    if (!M.Null("SYS_RIGHT_BOTTOM"))
        value(QStringLiteral("LEG R Sys [mmHg]"), QString::number(M.I("SYS_RIGHT_BOTTOM")));
    if (!M.Null("SYS_LEFT_BOTTOM"))
        value(QStringLiteral("LEG L Sys [mmHg]"), QString::number(M.I("SYS_LEFT_BOTTOM")));
}

// ---- Periods ---------------------------------------------------------------------------------

// The labels of the two parts of the day.
struct TPartTexts
{
    QString A, B, Header, Suffix;
    // The second column starts 18 characters after the first: 13 for "hh:nn - hh:nn" and 5 blanks.
    // A gap of 15 reaches it after a first label of 3 characters, a gap of 9 after one of 9, so a
    // label of another length shifts the second.
    int Gap; // blanks between the two labels
};

TPartTexts PartTexts(bool Is2430)
{
    if (Is2430)
        return {GdtText("IDS_312"), GdtText("IDS_313"), GdtText("IDS_361"), GdtText("IDS_371"), 15};
    return {GdtText("IDS_315"), GdtText("IDS_316"), GdtText("IDS_362"), GdtText("IDS_372"), 9};
}

// Total, start, end and the dashes under them.
void AddPeriodSpan(TGdtResult &R, TDateTime Start, TDateTime End)
{
    // A fixed format, independent of the user's short formats, because the columns depend on its
    // 16 characters; the dashes below are 16 as well.
    const QString stamp = QStringLiteral("dd.mm.yyyy hh:nn");
    R.Add(QStringLiteral("6228") + P20 + GdtText("IDS_286"));
    R.Add(QStringLiteral("6228") + P20 + FormatDateTime(stamp, Start));
    R.Add(QStringLiteral("6228") + P20 + FormatDateTime(stamp, End));
    R.Add(QStringLiteral("6228") + P20 + QStringLiteral("----------------"));
}

// The two labels, the hours of each part and the dashes.
void AddPartHeads(TGdtResult &R, const TPartTexts &T, TDateTime DayStart, TDateTime NightStart)
{
    const QString day = FormatDateTime(QStringLiteral("hh:nn"), DayStart);
    const QString night = FormatDateTime(QStringLiteral("hh:nn"), NightStart);
    R.Add(QStringLiteral("6228") + P20 + T.A + QString(T.Gap, QLatin1Char(' ')) + T.B);
    // The second part runs from the night start round to the day start, so two times describe both
    // parts: 06:00 and 22:00 give "06:00 - 22:00" and "22:00 - 06:00".
    R.Add(QStringLiteral("6228") + P20 + day + QStringLiteral(" - ") + night + QString(5, QLatin1Char(' ')) + night + QStringLiteral(" - ") + day);
    R.Add(QStringLiteral("6228") + P20 + QStringLiteral("-------------     -------------"));
}

// A difference line: the percentage, "% ", fall or rise and the part's suffix.
QString DifferenceLine(const QString &Label, const char *Format, double A, double B, const QString &Suffix)
{
    // A is the earlier part of the day, B the later one. Percentage and trend come from the same
    // call, so number and word fit together; swapping the arguments would exchange fall and rise.
    const TBpDayNightDiff d = BpDayNightDifference(A, B);
    return Label + Num(Format, d.Percent) + QStringLiteral("% ") + GdtText(d.Trend == btFall ? "IDS_369" : "IDS_370") + Suffix;
}

// When the period has weights: their averages and BMI over the whole period, the morning and
// the afternoon, and the difference between these two.
void AddWeightLines(TGdtResult &R, TRow &P, int PeId)
{
    // A count returns one row even for no weights, so TRow cannot throw for a missing row here. A
    // period without weights adds no lines at all, not even a heading.
    if (TRow(QStringLiteral("select count(*) as n from weights where pe_id = :peid"), PeId).I("N") <= 0)
        return;
    // The BMI is based on the height in the patient row, which R knows only after AddHeader.
    const TWeightStatistics w = ReadWeightStatistics(DMMain->Transaction(), PeId, ReadTonBmiLimit(), R.PaSize());
    // Weights are split into morning and afternoon even in a 24-hour period, hence the fixed
    // false. The parts bpDay and bpNight stand for these two here.
    const TPartTexts texts = PartTexts(false);
    const QString weight = QStringLiteral("6228 WEIGHT  [kg]");
    const QString bmi = QStringLiteral("6228 BMI         ");
    const TWeightPartStats &all = w.Parts[bpTotal], &morning = w.Parts[bpDay], &afternoon = w.Parts[bpNight];
    R.Add(QStringLiteral("6228    ") + Rule);
    R.Add(GdtText("IDS_516"));
    R.Add(QStringLiteral("6228    ") + Rule);
    AddPeriodSpan(R, P.T("START_DATE"), P.T("END_DATE"));
    R.Add(weight + GdtPadLeft(Num("%5.1f", all.WeightAvg), 15));
    R.Add(bmi + GdtPadLeft(Num("%5.1f", all.BmiAvg), 15));
    AddPartHeads(R, texts, P.T("DAYSTART"), P.T("NIGHTSTART"));
    R.Add(weight + GdtPadLeft(Num("%5.1f", morning.WeightAvg), 15) + GdtPadLeft(Num("%5.1f", afternoon.WeightAvg), 21));
    R.Add(bmi + GdtPadLeft(Num("%5.1f", morning.BmiAvg), 15) + GdtPadLeft(Num("%5.1f", afternoon.BmiAvg), 21));
    R.Add(texts.Header);
    R.Add(QStringLiteral("6228          ") + Rule);
    R.Add(DifferenceLine(QStringLiteral("6228 WEIGHT"), "%6.1f", morning.WeightAvg, afternoon.WeightAvg, texts.Suffix));
    R.Add(DifferenceLine(QStringLiteral("6228 BMI   "), "%6.1f", morning.BmiAvg, afternoon.BmiAvg, texts.Suffix));
}

void AddPeriodLines(TGdtResult &R, TRow &P, int PeId, bool Is2430)
{
    const std::array<TBpPartStats, BpPartCount> parts = ReadBpPartAggregates(DMMain->Transaction(), PeId);
    const TPartTexts texts = PartTexts(Is2430);
    // Order and widths belong together. Row q describes Values[q] of every part, so the rows must
    // follow the order of the quantities. Label and Pad add up to 31 characters ("6228 SYS
    // [mmHg]" 16 + 15, "6228 Puls [P/min]" 17 + 14), which puts the decimals of all rows under
    // each other. DiffLabel and the width in DiffFormat add up to 14 in the same way (8 + 6, 9 +
    // 5, 7 + 7).
    const struct
    {
        const char *Label;
        int Pad;
        const char *DiffLabel;
        const char *DiffFormat;
    } quantities[BpQuantityCount] = {{"6228 SYS  [mmHg]", 15, "6228 SYS", "%6.1f"},
                                     {"6228 DIA  [mmHg]", 15, "6228 DIA", "%6.1f"},
                                     {"6228 Puls [P/min]", 14, "6228 Puls", "%5.1f"},
                                     {"6228 MAP  [mmHg]", 15, "6228 MAP", "%6.1f"},
                                     {"6228 PP   [mmHg]", 15, "6228 PP", "%7.1f"}};
    auto avg = [&parts](TBpPart Part, int Q) { return parts[Part].Values[Q].Avg; };
    // Padded to 18 characters in all, so that with the 11 of the number the count ends at 29. That
    // is two before the 31 of the averages, and its last digit stands under their units digit. A
    // translation longer than 13 characters would push it to the right.
    const QString count = QStringLiteral("6228 ") + GdtText("IDS_502").leftJustified(13, QLatin1Char(' '));

    R.Add(GdtText("IDS_280"));
    R.Add(QStringLiteral("6228    ") + Rule);
    R.AddNames(QStringLiteral("6228    PAT: ") + R.FullName());
    R.Add(QStringLiteral("6228    ") + Rule);
    AddPeriodSpan(R, P.T("START_DATE"), P.T("END_DATE"));
    for (int q = 0; q < BpQuantityCount; ++q)
        R.Add(QLatin1String(quantities[q].Label) + GdtPadLeft(Num("%5.1f", avg(bpTotal, q)), quantities[q].Pad));
    R.Add(count + GdtPadLeft(QString::number(parts[bpTotal].Count), 11));
    AddPartHeads(R, texts, P.T("DAYSTART"), P.T("NIGHTSTART"));
    // The day value repeats the layout of the total; the night value follows in a field of 21,
    // which keeps its decimals aligned at character 52.
    for (int q = 0; q < BpQuantityCount; ++q)
        R.Add(QLatin1String(quantities[q].Label) + GdtPadLeft(Num("%5.1f", avg(bpDay, q)), quantities[q].Pad)
              + GdtPadLeft(Num("%5.1f", avg(bpNight, q)), 21));
    R.Add(count + GdtPadLeft(QString::number(parts[bpDay].Count), 11) + GdtPadLeft(QString::number(parts[bpNight].Count), 21));
    R.Add(texts.Header);
    R.Add(QStringLiteral("6228          ") + Rule);
    // The extra figure belongs to the 24-hour period alone. It is optional: without a value the
    // mark takes the same 6 characters and the unit is left off.
    if (Is2430) {
        const std::optional<double> mbps = ReadBpMbps(DMMain->Transaction(), PeId);
        R.Add(QStringLiteral("6228 MBPS")
              + (mbps ? Num("%6.1f", *mbps) + QStringLiteral(" mmHg") : NoValueMark.rightJustified(6, QLatin1Char(' '))));
    }
    for (int q = 0; q < BpQuantityCount; ++q)
        R.Add(DifferenceLine(QLatin1String(quantities[q].DiffLabel), quantities[q].DiffFormat, avg(bpDay, q), avg(bpNight, q), texts.Suffix));
    AddWeightLines(R, P, PeId);
}

// ---- SpO2 ------------------------------------------------------------------------------------

// A date-time in the short date and time formats, "--.--.---" when null.
QString SpO2Stamp(TRow &P, const char *Column)
{
    return P.Null(Column) ? QStringLiteral("--.--.---") : ShortDate(P.T(Column)) + QLatin1Char(' ') + ShortTime(P.T(Column));
}

void AddSpO2Lines(TGdtResult &R, TRow &P, const TO2PeriodFigures &F)
{
    // Wider value field than in the ABI block, which uses 5.
    auto value = [&R](const QString &Label, const QString &Value) { R.Add(GdtValueLine(Label, Value, 18, 8)); };
    // Durations as "HH:MM:SS" in every language: the field is 8 characters wide.
    auto duration = [](double Days) { return FormatDateTime(QStringLiteral("hh:nn:ss"), Days); };
    R.Add(QStringLiteral("6228    SpO2"));
    R.Add(QStringLiteral("6228") + Rule);
    R.AddNames(QStringLiteral("6228    PAT: ") + R.FullName());
    R.Add(QStringLiteral("6228    START: ") + SpO2Stamp(P, "START_DATE"));
    R.Add(QStringLiteral("6228    END  : ") + SpO2Stamp(P, "END_DATE"));
    R.Add(QStringLiteral("6228") + Rule);
    // The difference of two TDateTime values is a length in days, which is what the formatter
    // takes: 0.0625 becomes "01:30:00".
    value(QStringLiteral("DURATION"), duration(P.T("END_DATE") - P.T("START_DATE")));
    // Missing figures are written as 0, so the block has the same seven value lines for every
    // period.
    value(QStringLiteral("AVGTOTAL"), O2PercentText(F.AvgO2.value_or(0)));
    value(QStringLiteral("MINABSOLUTE"), QString::number(F.MinAbs.value_or(0)) + QLatin1Char('%'));
    value(QStringLiteral("EVENTCOUNT"), QString::number(F.EventCount));
    // Seconds become days by dividing by 86400: an average event of 45 seconds prints as
    // "00:00:45".
    value(QStringLiteral("AVGEVENTDUR"), duration(F.AvgEventDuration / 86400.0));
    value(QStringLiteral("COUNT_88"), duration(F.Count88.value_or(0) / 86400.0));
    value(QStringLiteral("ARTRATE"), O2PercentText(F.ArtRate.value_or(0)));
}

// Writes one result: the folder checked, Build adds the lines (false: no PDF written), the file
// written and Marker, the pending marker of ImportPatient, cleared.
template <class F>
bool WriteGdtResult(const QString &Path, const TGdtExportContext &Context, int &Marker, F &&Build)
{
    // The order matters. The folder is tested first, before any row is read or page printed; a
    // failed PDF throws before Write, so no result refers to a missing file; the marker is cleared
    // last, once the file is in place. Marker is a reference into ImportPatient, so setting it
    // changes the global itself.
    return RunGdtWriter(Context, [&] {
        TGdtResult r(Path, Context);
        if (!r.CheckFolder())
            return false;
        if (!Build(r))
            FailPdf();
        r.Write();
        Marker = 0;
        return true;
    });
}

} // namespace

bool WriteGdtAbiResult(const QString &Path, int MeId, const TGdtExportContext &Context)
{
    return WriteGdtResult(Path, Context, ImportPatient.LastMEID, [&](TGdtResult &r) {
        TRow m(QStringLiteral("select * from measures where me_id = :meid"), MeId);
        const TDateTime date = m.T("DATE_PRE");
        // The patient comes from the measure's row, not from the current selection, and the height
        // is the one recorded with the measure.
        r.AddHeader(m.I("PA_ID"), QStringLiteral("ORVANA_ABI"), m.D("CURRENT_PA_SIZE"), false, date);
        r.AddRemarks(m.S("REMARKS"));
        AddAbiLines(r, m);
        return r.AddPdf(GdtText("IDS_185") + ShortDate(date) + QLatin1Char(' ') + ShortTime(date), QStringLiteral("abi"), date);
    });
}

bool WriteGdtPeriodResult(const QString &Path, int PeId, bool Is2430, const TGdtExportContext &Context)
{
    return WriteGdtResult(Path, Context, ImportPatient.LastPEID, [&](TGdtResult &r) {
        TRow p(QStringLiteral("select * from periods where pe_id = :peid"), PeId);
        const TDateTime start = p.T("START_DATE");
        // Is2430 decides everything that differs between the two applications: the sender name,
        // the BDM code, the labels, the MBPS line and the PDF's prefix and description. The -1
        // takes the height from the patient row.
        r.AddHeader(p.I("PA_ID"), Is2430 ? QStringLiteral("ORVANA_TM") : QStringLiteral("ORVANA_PAT"), -1, Is2430, start);
        // Trimmed, so blank lines around the text do not become 6227 lines of their own.
        r.AddRemarks(p.Null("REMARKS") ? QString() : p.S("REMARKS").trimmed());
        AddPeriodLines(r, p, PeId, Is2430);
        return Is2430 ? r.AddPdf(GdtText("IDS_433") + ShortDate(start), QStringLiteral("tm"), start)
                      : r.AddPdf(GdtText("IDS_728") + QLatin1Char(' ') + ShortDate(start) + QLatin1Char('-') + ShortDate(p.T("END_DATE")),
                                 QStringLiteral("tona"), start);
    });
}

bool WriteGdtSpO2Result(const QString &Path, int PeId, const TGdtExportContext &Context)
{
    return WriteGdtResult(Path, Context, ImportPatient.LastPEID, [&](TGdtResult &r) {
        // Just the four columns used are named, which keeps the period's binary samples out of the
        // row.
        TRow p(QStringLiteral("select pa_id, start_date, end_date, remarks from periods where pe_id = :peid"), PeId);
        // Read before the first line is added; a database error here ends the export with nothing
        // built.
        const TO2PeriodFigures figures = ReadO2PeriodFigures(DMMain->Transaction(), PeId);
        const TDateTime start = p.T("START_DATE");
        r.AddHeader(p.I("PA_ID"), QStringLiteral("ORVANA_SPO2"), -1, false, start);
        r.AddRemarks(p.S("REMARKS").trimmed());
        AddSpO2Lines(r, p, figures);
        return r.AddPdf(QStringLiteral("Orvana-SpO2 Messung vom ") + ShortDate(start) + QLatin1Char(' ') + ShortTime(start),
                        QStringLiteral("spo2"), start);
    });
}
