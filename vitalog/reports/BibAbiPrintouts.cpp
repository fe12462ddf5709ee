/*
 * Fills the pages of the ABI reports and the patient sheet. Each constructor loads the patient,
 * and the measure sheet also copies its row of the measures table into a hash, works out both ABI
 * values and colours the text nodes. Later the page's placeholders arrive by number in ReplaceText
 * and its named areas in ReplaceArea, which answer from that loaded state. Both hand on to
 * TReportPrintout what they don't know, so a new id or area needs its own branch before that
 * fallback.
 */
#include "vitalog/reports/BibAbiPrintouts.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuGraphics.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDMMainValues.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Packs red into the lowest byte and blue into the third, the reverse of the usual RRGGBB reading:
// red 255, green 128, blue 0 becomes 0x0080FF. The alpha part is dropped.
TColor TColorOf(const QColor &Color)
{
    return TColor(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

// The date-of-birth, height, weight and sex placeholders 104 to 108 of the patient sheet and
// the chart printout; false for other ids.
bool PatientSheetText(const TReportContext &Context, const TPatientRecord &P, int ID, QString &Text)
{
    switch (ID) {
    case 104:
        // A date of 1 or less counts as not entered and prints as empty. The result is still true
        // then, so that the caller stops and doesn't pass the id on to the base class.
        Text = P.HasDateOfBirth && P.DateOfBirth > 1 ? Context.ShortDate(P.DateOfBirth) : QString();
        return true;
    default: return false;
    }
}

} // namespace

// ---- The measure sheet --------------------------------------------------------------------------

TABIMeasPrintout::TABIMeasPrintout(const TABIMeasArgs &Args)
    : TReportPrintout(QStringLiteral("RptMeas"), QString()), FArgs(Args)
{
    SetJobName(Context().Text(QStringLiteral("IDS_43")));
    SetPatient(Context().Patient(Args.PaId), psAbi);
    // The whole row is copied into FMe, so later calls need no open statement. Names are lowered
    // because Me() looks them up with lower-case literals. Without a row the hash stays empty and
    // each column reads as null.
    TFBStatement st(Context().Transaction(), QStringLiteral("select * from measures where me_id = :meid"));
    st.ParamByName(QStringLiteral("meid")).SetAsInteger(Args.MeId);
    st.Execute();
    if (st.HasRow())
        for (int i = 0; i < st.FieldCount(); ++i)
            FMe.insert(st.Fields(i).Name().toLower(), st.Fields(i).Value());

    // Both sides are divided by the greater arm pressure, not by the arm of their own side. With
    // arms at 140 and 135 and a right ankle of 126, FAbiR is 126 / 140 = 0.9. If both arms are 0
    // or null the division is skipped and both values stay 0, which prints as a dash.
    const int arm = qMax(MeValue("sys_left_top"), MeValue("sys_right_top"));
    if (arm != 0) {
        FAbiR = double(MeValue("sys_right_bottom")) / arm;
        FAbiL = double(MeValue("sys_left_bottom")) / arm;
    }
    const bool datePreNull = !Me("date_pre").isValid() || Me("date_pre").isNull();
    const int sysL = MeValue("sys_left_top"), diaL = MeValue("dia_left_top");
    const int sysR = MeValue("sys_right_top"), diaR = MeValue("dia_right_top");
    // The ids are those ReplaceText fills with the same values, so a renumbered placeholder has to
    // change in both places. MeValue and MeDouble turn null into 0, so the colour functions see 0
    // for a missing value.
    ColourNode(183, AbiValueColor(FAbiR));
    ColourNode(185, AbiValueColor(FAbiL));
    ColourNode(189, PwvValueColor(MeDouble("cfpwv")));
    ColourNode(118, SysValueColor(sysL));
    ColourNode(119, DiaValueColor(diaL));
    ColourNode(120, PPValueColor(sysL - diaL));
    ColourNode(122, ArrhythmiaColor(datePreNull, MeValue("arrhythm_left_top")));
    ColourNode(109, SysValueColor(sysR));
    ColourNode(110, DiaValueColor(diaR));
    ColourNode(111, PPValueColor(sysR - diaR));
    ColourNode(113, ArrhythmiaColor(datePreNull, MeValue("arrhythm_right_top")));
    ColourNode(195, ArmDiffColor(std::abs(sysL - sysR)));
    ColourNode(196, ArmDiffColor(std::abs(diaL - diaR)));
}

// Placeholder nodes are found on the current page by their number with a leading "#", such as
// "#183".
void TABIMeasPrintout::ColourNode(int ID, QColor Color)
{
    // A page without the node simply has nothing to colour.
    if (TGrNode *node = CurPage()->NodeById(QStringLiteral("#%1").arg(ID)))
        node->SetTextColor(TColorOf(Color));
}

// Keeps null apart from zero: a null column gives an empty text and a stored 0 gives "0". MeValue
// gives 0 for both.
QString TABIMeasPrintout::MeInt(const char *Column) const
{
    const QVariant v = Me(Column);
    return v.isValid() && !v.isNull() ? QString::number(v.toLongLong()) : QString();
}

// Cases that return without touching Text keep what the caller passed in. Ids not listed in the
// switch reach the range test for 366 to 372 and then the base class.
void TABIMeasPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    const TReportContext &c = Context();
    // Empty unless both columns have a value, so that a single reading is never printed as a
    // difference. 140 and 85 give 55; with Absolute set, 128 and 135 give 7 instead of -7.
    const auto diff = [this](const char *A, const char *B, bool Absolute) {
        const QVariant a = Me(A), b = Me(B);
        if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull())
            return QString();
        const qint64 d = a.toLongLong() - b.toLongLong();
        return QString::number(Absolute ? std::llabs(d) : d);
    };
    // A null column counts as 0 and so takes the second text.
    const auto yesNo = [&c, this](const char *Column) {
        return c.Text(MeValue(Column) > 0 ? QStringLiteral("IDS_105") : QStringLiteral("IDS_106"));
    };
    // True only if both sides lie below 0.9; a side at exactly 0.9 makes it false. Sides that
    // could not be computed are 0 and count as low. It decides whether the cfpwv value (189) and
    // the texts 366 to 372 are shown.
    const bool abisLow = FAbiR < 0.9 && FAbiL < 0.9;
    switch (ID) {
    case 101: {
        const QVariant d = Me("date_pre");
        if (d.isValid() && !d.isNull()) {
            const TDateTime dt = QDateTimeToDateTime(d.toDateTime());
            Text = c.ShortDate(dt) + QStringLiteral(" - ") + c.ShortTime(dt);
        } else {
            Text.clear();
        }
        return;
    }
    case 106: Text = c.Number(MeDouble("current_pa_size"), QStringLiteral("##0.0")) + c.Text(QStringLiteral("IDS_92")); return;
    case 109: Text = MeInt("sys_right_top"); return;
    case 110: Text = MeInt("dia_right_top"); return;
    case 111: Text = diff("sys_right_top", "dia_right_top", false); return;
    case 112: Text = MeInt("puls_right_top"); return;
    case 113: Text = yesNo("arrhythm_right_top"); return;
    case 118: Text = MeInt("sys_left_top"); return;
    case 119: Text = MeInt("dia_left_top"); return;
    case 120: Text = diff("sys_left_top", "dia_left_top", false); return;
    case 121: Text = MeInt("puls_left_top"); return;
    case 122: Text = yesNo("arrhythm_left_top"); return;
    case 127: Text = MeInt("sys_left_bottom"); return;
    case 172: Text = MeInt("sys_right_bottom"); return;
    // An ABI of 0 means not computable, hence the dash instead of "0.00".
    case 183: Text = FAbiR > 0 ? c.Number(FAbiR, QStringLiteral("#0.00")) : QStringLiteral("-"); return;
    case 185: Text = FAbiL > 0 ? c.Number(FAbiL, QStringLiteral("#0.00")) : QStringLiteral("-"); return;
    case 184: Text = MeDouble("bapwv_r") > 0 ? c.Number(MeDouble("bapwv_r"), QStringLiteral("#0.0")) : QString(); return;
    case 187: Text = MeDouble("bapwv_l") > 0 ? c.Number(MeDouble("bapwv_l"), QStringLiteral("#0.0")) : QString(); return;
    case 189: Text = abisLow ? QString() : c.Number(MeDouble("cfpwv"), QStringLiteral("#0.0")); return;
    case 190: Text = Me("remarks").toString(); return;
    case 195: Text = diff("sys_right_top", "sys_left_top", true); return;
    case 196: Text = diff("dia_right_top", "dia_left_top", true); return;
    // Three limits make four lines: the third limit appears twice, once as the lower bound of its
    // class and once as the upper bound of the last one.
    case 198: Text = QStringLiteral("> ") + AbiLimitText(ReadAbiLimit(1)); return;
    case 199: Text = QStringLiteral("> ") + AbiLimitText(ReadAbiLimit(2)); return;
    case 200: Text = QStringLiteral("> ") + AbiLimitText(ReadAbiLimit(3)); return;
    case 201: Text = QStringLiteral("< ") + AbiLimitText(ReadAbiLimit(3)); return;
    case 205: Text = c.Text(QStringLiteral("strStr3")); return;
    case 206: Text = c.Text(QStringLiteral("strStr4")); return;
    case 207: Text = c.Text(QStringLiteral("strStr5")); return;
    case 208: Text = c.Text(QStringLiteral("strStr6")); return;
    case 361: {
        // The height comes from the measure and the weight from the patient record. The two
        // thresholds keep missing values, which read as 0, away from CalcBmi.
        const double size = MeDouble("current_pa_size"), weight = Patient().Weight;
        Text = weight > 1 && size > 10 ? c.Number(CalcBmi(size, weight), QStringLiteral("##0.0")) : QString();
        return;
    }
    // These texts go with the right-hand bapwv value: they stay as they are unless that value is 0
    // or null, when 184 is empty too. 363 and 365 do the same for the left.
    case 362:
    case 364:
        if (MeDouble("bapwv_r") == 0)
            Text.clear();
        return;
    case 363:
    case 365:
        if (MeDouble("bapwv_l") == 0)
            Text.clear();
        return;
    case 373: Text = Me("err_right_top").toString(); return;
    case 374: Text = Me("err_left_top").toString(); return;
    case 375: Text = Me("err_right_bottom").toString(); return;
    case 376: Text = Me("err_left_bottom").toString(); return;
    default: break;
    }
    // Cleared only when both conditions hold; if one ABI reaches 0.9 or a cfpwv value exists, the
    // text stays.
    if (ID >= 366 && ID <= 372) {
        if (abisLow && MeDouble("cfpwv") == 0)
            Text.clear();
        return;
    }
    TReportPrintout::ReplaceText(PageInd1, ID, Text);
}

// Area names are compared in upper case, so their spelling on the page may vary in case. FArgs
// holds plain pointers to the figure and the charts, which must still exist when the page is
// drawn.
void TABIMeasPrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2)
{
    const QString area = AreaName.toUpper();
    if (area == QLatin1String("MAN"))
        DrawGraphicRect(DC, X1, Y1, X2, Y2, FArgs.Man, bhaCenter, cvaMiddle, true);
    else if (area == QLatin1String("ARMRIGHT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtArmRight);
    else if (area == QLatin1String("ARMLEFT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtArmLeft);
    else if (area == QLatin1String("LEGRIGHT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtLegRight);
    else if (area == QLatin1String("LEGLEFT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtLegLeft);
    else
        TReportPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
}

// ---- The patient sheet ------------------------------------------------------------------------------

TPatSheetPrintout::TPatSheetPrintout(int PaId)
    : TReportPrintout(QStringLiteral("RptPatientSheet"), QStringLiteral("Patient Data Sheet"))
{
    SetPatient(Context().Patient(PaId), psAbi);
}

void TPatSheetPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    const TPatientRecord &p = Patient();
    // The shared ids go first; a true result means Text is final, even if empty.
    if (PatientSheetText(Context(), p, ID, Text))
        return;
    switch (ID) {
    case 109:
        // Here both height and weight come from the patient record, unlike the measure sheet,
        // which uses the height stored with the measure. If either is missing the text is empty.
        Text = p.PaSize > 0 && p.Weight > 0 ? Context().Number(CalcBmi(p.PaSize, p.Weight), QStringLiteral("##.0"))
                                            : QString();
        return;
    case 217: Text = p.Remarks; return;
    default: TReportPrintout::ReplaceText(PageInd1, ID, Text);
    }
}

// ---- The trend charts -------------------------------------------------------------------------------

TAbiChartPrintout::TAbiChartPrintout(const TAbiChartArgs &Args)
    : TReportPrintout(QStringLiteral("RptChart"), QStringLiteral("ABI/PWV Profiles")), FArgs(Args)
{
    SetPatient(Context().Patient(Args.PaId), psAbi);
}

void TAbiChartPrintout::ReplaceText(int PageInd1, int ID, QString &Text)
{
    if (PatientSheetText(Context(), Patient(), ID, Text))
        return;
    // The id is handled here in both cases: without PrintRemarks the text passed in stays as it
    // is, and the base class isn't asked.
    if (ID == 215) {
        if (FArgs.PrintRemarks)
            Text = Context().Text(QStringLiteral("IDS_278"));
        return;
    }
    TReportPrintout::ReplaceText(PageInd1, ID, Text);
}

// Works like the measure sheet's ReplaceArea, with one chart for each side and quantity; the
// charts must outlive the drawing here too.
void TAbiChartPrintout::ReplaceArea(int PageInd1, const QString &AreaName, QPainter &DC, int X1, int Y1, int X2, int Y2)
{
    const QString area = AreaName.toUpper();
    if (area == QLatin1String("ABIRIGHT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtAbiRight);
    else if (area == QLatin1String("ABILEFT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtAbiLeft);
    else if (area == QLatin1String("PWVRIGHT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtPwvRight);
    else if (area == QLatin1String("PWVLEFT"))
        DrawChartToArea(DC, X1, Y1, X2, Y2, FArgs.CrtPwvLeft);
    else
        TReportPrintout::ReplaceArea(PageInd1, AreaName, DC, X1, Y1, X2, Y2);
}
