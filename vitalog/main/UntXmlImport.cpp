/*
 * Reads an XML exchange file into the database as a single import that is stored whole or not at
 * all. ActImportXMLExecute lets the user choose a file, loads it and checks the root element, then
 * ImportXml runs an importer over the tree. The importer first settles under which identifier and
 * number each patient goes, asking the user where the number is already stored, and then writes
 * the rows in one transaction with a commit at the end. Identifiers for new rows are drawn from
 * the database's generators, not taken from the file. After a successful import the open lists are
 * refreshed.
 */
#include "vitalog/main/UntXmlImport.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/xml/QvuXmlBaum.h"
#include "vitalog/core/FrmProgress_NX.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainQueries.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/main/UntXmlRules.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString Txt(const char *Id)
{
    return XmlExchangeText(Id);
}

// The children of a node in document order.
template <class TFunc>
void ForEachChild(const TXmlBaumNode &Parent, TFunc Func)
{
    // Func cannot stop the walk. A callback that has to end early, as after Cancel, returns at
    // once for the remaining children.
    for (const TXmlBaumNode *n = Parent.First(); n; n = n->Next())
        Func(*n);
}

const TXmlBaumNode *FirstChild(const TXmlBaumNode &Parent, const char *Name)
{
    for (const TXmlBaumNode *n = Parent.First(); n; n = n->Next())
        if (XmlIsElement(*n, Name))
            return n;
    return nullptr;
}

void SetOpt(TFBParam &Param, const std::optional<QString> &Value)
{
    // Both cases set the parameter, so a statement used for many rows does not carry over the
    // value of the row before when an element is missing.
    if (Value)
        Param.SetAsString(*Value);
    else
        Param.SetNull();
}

// This array and the next belong together by index: entry i of both names the same cuff, the first
// with the ending of columns and elements, the second with the shorter parameter name of its error
// column.
const char *const CuffPositions[4] = {"left_top", "right_top", "left_bottom", "right_bottom"};
const char *const ErrParams[4] = {"err_lt", "err_rt", "err_lb", "err_rb"};

// One import: its snapshot transaction and the statements, prepared once.
class TXmlImporter
{
public:
    // The patient lookup runs on the data module's transaction; the other statements run on the
    // importer's own snapshot transaction, which ends with the importer.
    TXmlImporter(TDMMain &Dm, QWidget *Owner)
        : FDm(Dm), FOwner(Owner), FTr(Dm.Connection(), TFBIsolation::Snapshot),
          FFindPatient(Dm.Transaction(), QStringLiteral("select pa_id from patients where pa_no = :pa_no")),
          FPatient(FTr, QStringLiteral(
                            "update or insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, "
                            "insurance_no, pa_size, weight, street, plz, city, remarks) values (:pa_id, :pa_no, :name, "
                            ":prename, :sex, :date_of_birth, :insurance_no, :pa_size, :weight, :street, :plz, :city, "
                            ":remarks) matching (pa_id)")),
          FMeasure(FTr, MeasureInsertSql()),
          FPwvUpdate(FTr, QStringLiteral("update measures set bapwv_l = :bapwv_l, bapwv_r = :bapwv_r, cfpwv = :cfpwv, "
                                         "current_pa_size = :current_pa_size where me_id = :me_id")),
          FPwv20(FTr, QStringLiteral("select pwv_20 from pwv_20(:me_id, :pos, 0.04, 0.2)")),
          FProfile(FTr, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (:pr_id, :me_id, "
                                       ":pos, :pl, :pt, :pr)")),
          FPwt(FTr, QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (:pwt_id, :me_id, :pos, "
                                   ":pa, :pl, :pt)")),
          FPeriod(FTr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, "
                                      "nightstart) values (:pe_id, :pa_id, :start_date, :end_date, :device, :daystart, "
                                      ":nightstart)")),
          FPeriodRange(FTr, QStringLiteral("update periods set start_date = :start_date, end_date = :end_date "
                                           "where pe_id = :pe_id")),
          FTimeRange(FTr, QStringLiteral("select min(d), max(d) from (select date_time d from single_measures "
                                         "where pe_id = :pe_id and exclude = 0 union all select date_time from weights "
                                         "where pe_id = :pe_id and exclude = 0)")),
          FReading(FTr, QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, "
                                       "remarks, ismanually, date_time, nightflag) values (:me_id, :pe_id, :sys, :dia, "
                                       ":pulse, :map, :ihb, :exclude, :remarks, :ismanually, :date_time, :nightflag)")),
          FWeight(FTr, QStringLiteral("insert into weights (we_id, pe_id, weight, exclude, remarks, date_time, nightflag) "
                                      "values (:we_id, :pe_id, :weight, :exclude, :remarks, :date_time, :nightflag)")),
          FSpO2Period(FTr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, remarks, "
                                          "avg_o2, art_rate, count_88, min_abs, min_abs_time) values (:pe_id, :pa_id, "
                                          ":start_date, :end_date, 'O', :remarks, :avg_o2, :art_rate, :count_88, "
                                          ":min_abs, :min_abs_time)")),
          FEvent(FTr, QStringLiteral("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min, remarks) "
                                     "values (:ev_id, :pe_id, :start_time, :end_time, :ev_avg, :ev_min, :remarks)"))
    {
        // The transaction is started before the statements are prepared on it. A statement the
        // database rejects raises here, before the user is asked a question.
        FTr.StartTransaction();
        for (TFBStatement *st : {&FFindPatient, &FPatient, &FMeasure, &FPwvUpdate, &FPwv20, &FProfile, &FPwt, &FPeriod,
                                 &FPeriodRange, &FTimeRange, &FReading, &FWeight, &FSpO2Period, &FEvent})
            st->Prepare();
    }

    // False when the user cancelled; the transaction then rolls back with the importer.
    bool Run(const TXmlBaum &Tree)
    {
        // The root is dereferenced untested, so the caller has to pass a loaded tree.
        const TXmlBaumNode &root = *Tree.RootNode();
        // The last schema line decides; without one the file is an older one.
        ForEachChild(root, [this](const TXmlBaumNode &n) {
            if (XmlIsElement(n, "schema_version")) {
                bool ok = false;
                const int v = n.Attr().Value(QStringLiteral("id")).trimmed().toInt(&ok);
                // An id of "42" gives true; "41" or text that is no number gives false. False lets
                // ImportMeasure fill in missing velocities.
                FCurrentSchema = ok && v >= XmlAbiSchemaVersion;
            }
        });
        // Every question is asked before the first row is written: no row of this import is
        // locked while a question waits for the user.
        struct TDecision
        {
            // Points into the tree given to Run, so the tree has to stay unchanged until the
            // import ends.
            const TXmlBaumNode *Node;
            int PaID;
            QString PaNo;
        };
        QList<TDecision> decisions;
        for (const TXmlBaumNode *n = root.First(); n; n = n->Next()) {
            const TXmlBaumNode &patient = *n;
            if (!XmlIsElement(patient, "patient"))
                continue;
            TDecision d{&patient, 0, QString()};
            // Cancelling at one patient drops the decisions about the earlier ones too: the import
            // ends without writing any of them.
            if (!DecidePatient(XmlField(patient, QStringLiteral("pa_no")), d.PaID, d.PaNo))
                return false;
            decisions << d;
        }
        // The total is needed before the first row is written, as the divisor of the percentage
        // shown by StepProgress.
        for (const TDecision &d : decisions)
            ForEachChild(*d.Node, [this](const TXmlBaumNode &n) { FTotal += IsMeasurement(n) ? 1 : 0; });
        // The progress window (measurements done of all) keeps the program's windows painted;
        // its Cancel ends the import with nothing stored.
        TFrmProgress_NX::ShowProgressForm(FOwner, Txt("ImportTitle"));
        // Closes the progress window on each way out from here: success, Cancel or an exception.
        const auto hide = qScopeGuard([] { TFrmProgress_NX::HideProgressForm(); });
        // The writes see what other workstations stored while the questions were open.
        try {
            // Ends the snapshot taken in the constructor. With Firebird, updating a row that
            // another transaction changed after the snapshot began fails with an update conflict,
            // so the older the snapshot, the likelier such a failure.
            FTr.Commit();
        } catch (EFBError &e) {
            // Left set, the flag would make the command report that the import may have been
            // stored. The exception is caught by reference, so the bare throw passes on the
            // changed object.
            e.SetCommitUnknown(false); // nothing of the import is written yet
            throw;
        }
        FTr.StartTransaction();
        for (const TDecision &d : decisions) {
            ImportPatient(*d.Node, d.PaID, d.PaNo);
            // Tested after each patient and before the final commit, so a Cancel noticed at the
            // very last measurement still stops the import from being stored.
            if (FCancelled)
                return false; // rolled back with the importer
        }
        FTr.Commit();
        return true;
    }

    // With several patients in the file this is the last one written; 0 if the file holds none.
    int LastPaID() const { return FLastPaID; }

private:
    static QString MeasureInsertSql()
    {
        // Both lists grow in step: 8 fixed columns and 7 for each of the 4 cuffs make 36, and
        // ImportMeasure has to set every one of these parameters. A parameter is named like its
        // column except for the error columns, which use ErrParams.
        QString columns = QStringLiteral("me_id, pa_id, date_pre, remarks, bapwv_l, bapwv_r, cfpwv, current_pa_size");
        QString values = QStringLiteral(":me_id, :pa_id, :date_pre, :remarks, :bapwv_l, :bapwv_r, :cfpwv, :current_pa_size");
        for (int i = 0; i < 4; ++i) {
            for (const char *col : {"sys_", "dia_", "puls_", "arrhythm_", "osz_factor_", "mad_"}) {
                const QString name = QLatin1String(col) + QLatin1String(CuffPositions[i]);
                columns += QStringLiteral(", ") + name;
                values += QStringLiteral(", :") + name;
            }
            columns += QStringLiteral(", err_") + QLatin1String(CuffPositions[i]);
            values += QStringLiteral(", :") + QLatin1String(ErrParams[i]);
        }
        return QStringLiteral("insert into measures (%1) values (%2)").arg(columns, values);
    }

    // Generator values lie outside transaction control: numbers drawn by a cancelled import are
    // not given back and leave gaps, and two workstations importing at once do not get the same
    // one.
    int NewId(const char *Generator) { return int(FDm.Connection().GenId(QLatin1String(Generator))); }

    TFBParam &P(TFBStatement &St, const QByteArray &Name) { return St.ParamByName(QString::fromLatin1(Name)); }
    // Text: bound as text (the server converts it to the column's type); empty is NULL.
    void Text(TFBStatement &St, const QByteArray &Param, const TXmlBaumNode &Node, const QByteArray &Element)
    {
        SetOpt(P(St, Param), XmlText(Node, QString::fromLatin1(Element)));
    }
    void Remark(TFBStatement &St, const QByteArray &Param, const TXmlBaumNode &Node, const QByteArray &Element)
    {
        SetOpt(P(St, Param), XmlRemark(Node, QString::fromLatin1(Element)));
    }
    void Int(TFBStatement &St, const QByteArray &Param, const TXmlBaumNode &Node, const QByteArray &Element)
    {
        // Binds a number in any case, unlike Text and Remark, which can bind NULL.
        P(St, Param).SetAsInteger(XmlInt(Node, QString::fromLatin1(Element)));
    }
    void Float(TFBStatement &St, const QByteArray &Param, const TXmlBaumNode &Node, const QByteArray &Element,
               double Default = 0)
    {
        P(St, Param).SetAsDouble(XmlFloat(Node, QString::fromLatin1(Element), Default));
    }

    // The patient's identifier and number as the stored patients and the user decide; false
    // when the user cancelled.
    bool DecidePatient(const QString &FileNo, int &PaID, QString &PaNo)
    {
        // The file's number stands unless the user chooses to create a second patient below.
        PaNo = FileNo;
        FFindPatient.ParamByName(QStringLiteral("pa_no")).SetAsString(FileNo);
        FFindPatient.Execute();
        // 0 stands for "not found", so a stored identifier has to be 1 or higher to count as a
        // match.
        const int stored = FFindPatient.HasRow() ? FFindPatient.Fields(0).AsInteger() : 0;
        if (stored < 1) {
            PaID = NewId("gen_patients_id");
            // The patient is not in the database yet, so his number is kept here for the later
            // search for a free number.
            FNewNumbers << PaNo;
            return true;
        }
        const TPatData pat = LoadDbPatData(stored);
        // Picks one of two sets of words for the question; an empty or different gender gets the
        // same set as a woman.
        const bool male = pat.Gender == QLatin1Char('M');
        const QString detail = Txt(male ? "IDS_1592" : "IDS_1593") + Txt("IDS_1594") + FileNo + Txt("IDS_1596")
                               + QLatin1Char('(') + pat.Name
                               + (pat.PreName.isEmpty() ? QString() : QStringLiteral(", ") + pat.PreName)
                               + QStringLiteral("). ") + CrLf + Txt("IDS_1597") + Txt(male ? "IDS_1598" : "IDS_1599")
                               + Txt("IDS_1600") + Txt("IDS_1601") + Txt("IDS_1602");
        // Answer -1 imports into the stored patient, -2 creates a second patient under a new
        // number, and any other result counts as Cancel.
        switch (MsgBox2(Txt("IDS_1591"), detail, Txt("IDS_1603"), MB_ICONQUESTION, FOwner)) {
        case -1:
            // PaNo keeps the file's number, which is the one the stored patient was found by.
            PaID = stored;
            return true;
        case -2: {
            PaID = NewId("gen_patients_id");
            QString next;
            NextFreePatientNo(FOwner, next, &FTr, FNewNumbers); // beside the numbers this file takes
            // The suffix goes on before the zeros come off, so the loop ends at the hyphen at the
            // latest: "0041" becomes "0041-B" and then "41-B".
            PaNo = next + QStringLiteral("-B");
            while (PaNo.startsWith(QLatin1Char('0')))
                PaNo.remove(0, 1);
            FNewNumbers << PaNo;
            return true;
        }
        default:
            return false;
        }
    }

    void ImportPatient(const TXmlBaumNode &Pat, int paId, const QString &paNo)
    {
        // Read once for two uses: the patient's row and the size check for the velocities in
        // ImportMeasure.
        const double size = XmlFloat(Pat, QStringLiteral("pa_size"));
        P(FPatient, "pa_id").SetAsInteger(paId);
        P(FPatient, "pa_no").SetAsString(paNo);
        Text(FPatient, "name", Pat, "pa_name");
        Text(FPatient, "prename", Pat, "pa_prename");
        Text(FPatient, "sex", Pat, "pa_gender");
        Text(FPatient, "insurance_no", Pat, "pa_insurance_no");
        Text(FPatient, "street", Pat, "pa_street");
        Text(FPatient, "plz", Pat, "pa_zip");
        Text(FPatient, "city", Pat, "pa_city");
        // Before 31 December 1899 (a missing birth date too): no birth date.
        const TDateTime birthday = XmlDate(Pat, QStringLiteral("pa_birthday"));
        if (birthday < 1)
            P(FPatient, "date_of_birth").SetNull();
        else
            P(FPatient, "date_of_birth").SetAsDateTime(birthday);
        P(FPatient, "pa_size").SetAsDouble(size);
        Float(FPatient, "weight", Pat, "pa_weight");
        Remark(FPatient, "remarks", Pat, "pa_remarks");
        // The statement matches on pa_id: with a stored patient's identifier it overwrites his
        // data with the file's, with a new identifier it inserts a row. It runs before the
        // measurements, whose rows carry this pa_id.
        FPatient.Execute();
        FLastPaID = paId;

        // Measures, periods and SpO2 periods may stand side by side whatever the root.
        ForEachChild(Pat, [&](const TXmlBaumNode &n) {
            // After Cancel the remaining measurements are passed over, because the walk itself
            // cannot be broken off.
            if (FCancelled || !IsMeasurement(n))
                return;
            if (XmlIsElement(n, "measure"))
                ImportMeasure(n, paId, size);
            else if (XmlIsElement(n, "period"))
                ImportPeriod(n, paId);
            else
                ImportSpO2Period(n, paId);
            StepProgress();
        });
    }

    static bool IsMeasurement(const TXmlBaumNode &N)
    {
        // Serves both the count of the total and the import loop, so the two agree. A kind added
        // here also needs its own branch in ImportPatient, or it would be read as an SpO2 period.
        return XmlIsElement(N, "measure") || XmlIsElement(N, "period") || XmlIsElement(N, "spo2_period");
    }

    // One measurement more stored: the progress window shows it (painted at its own pace) and
    // tells whether Cancel was pressed.
    void StepProgress()
    {
        ++FDone;
        if (TFrmProgress_NX *progress = FrmProgress_NX()) {
            bool cancel = false;
            // Whole-number division: 3 of 8 shows 37 percent. The test for a total above 0 keeps
            // the division defined.
            progress->Progress(QString(Txt("ImportProgress")).arg(FDone).arg(FTotal), FTotal > 0 ? FDone * 100 / FTotal : 100,
                               cancel);
            FCancelled = cancel;
        }
    }

    void ImportMeasure(const TXmlBaumNode &Me, int PaID, double PaSize)
    {
        // Drawn before the insert because the profile and pulse-wave rows below have to carry the
        // same identifier.
        const int meId = NewId("gen_measures_id");
        P(FMeasure, "me_id").SetAsInteger(meId);
        P(FMeasure, "pa_id").SetAsInteger(PaID);
        // The file keeps day and time in two elements, for example 20240305 and 0745, while the
        // column takes both as one value.
        P(FMeasure, "date_pre")
            .SetAsDateTime(XmlCombine(XmlDate(Me, QStringLiteral("date_pre")), XmlTimeOfDay(Me, QStringLiteral("time"))));
        for (int i = 0; i < 4; ++i) {
            const QByteArray pos(CuffPositions[i]);
            for (const char *col : {"sys_", "dia_", "puls_", "arrhythm_", "mad_"})
                Text(FMeasure, col + pos, Me, col + pos);
            // A default of 1 is passed for this factor, where other numbers use 0.
            Float(FMeasure, "osz_factor_" + pos, Me, "osz_factor_" + pos, 1);
            Text(FMeasure, ErrParams[i], Me, "err_" + pos);
        }
        Remark(FMeasure, "remarks", Me, "remarks");
        // Kept in variables because the step for older files below needs to know which side is
        // missing.
        const double baL = XmlFloat(Me, QStringLiteral("bapwv_l"));
        const double baR = XmlFloat(Me, QStringLiteral("bapwv_r"));
        P(FMeasure, "bapwv_l").SetAsDouble(baL);
        P(FMeasure, "bapwv_r").SetAsDouble(baR);
        Float(FMeasure, "cfpwv", Me, "cfpwv");
        Float(FMeasure, "current_pa_size", Me, "current_pa_size");
        FMeasure.Execute();

        ForEachChild(Me, [&](const TXmlBaumNode &n) {
            if (!XmlIsElement(n, "profile"))
                return;
            P(FProfile, "pr_id").SetAsInteger(NewId("gen_profile_id"));
            P(FProfile, "me_id").SetAsInteger(meId);
            Text(FProfile, "pos", n, "pos");
            Text(FProfile, "pl", n, "pl");
            Float(FProfile, "pt", n, "pt");
            Text(FProfile, "pr", n, "pr");
            FProfile.Execute();
        });
        // Counts the inserted rows: without a pulse-wave time there is nothing to work out a
        // velocity from.
        int pwts = 0;
        ForEachChild(Me, [&](const TXmlBaumNode &n) {
            if (!XmlIsElement(n, "pwt"))
                return;
            P(FPwt, "pwt_id").SetAsInteger(NewId("gen_pwt_id"));
            P(FPwt, "me_id").SetAsInteger(meId);
            Text(FPwt, "pos", n, "pos");
            Text(FPwt, "pa", n, "pa");
            Text(FPwt, "pl", n, "pl");
            Float(FPwt, "pt", n, "pt");
            FPwt.Execute();
            ++pwts;
        });

        // Older files: the missing velocities from the stored pulse-wave times.
        if (pwts > 0 && PaSize > 10 && PaSize < 300 && !FCurrentSchema) {
            // A velocity above 0 in the file wins: with 12.5 on the left and 0 on the right, only
            // the right one is calculated. The cfpwv is then derived anew from both sides and
            // replaces the file's value, and the patient's size replaces current_pa_size.
            const double left = baL > 0 ? baL : Pwv20(meId, QStringLiteral("AL"));
            const double right = baR > 0 ? baR : Pwv20(meId, QStringLiteral("AR"));
            P(FPwvUpdate, "bapwv_l").SetAsDouble(left);
            P(FPwvUpdate, "bapwv_r").SetAsDouble(right);
            P(FPwvUpdate, "cfpwv").SetAsDouble(CfPwvFromBaPwv(left, right));
            P(FPwvUpdate, "current_pa_size").SetAsDouble(PaSize);
            P(FPwvUpdate, "me_id").SetAsInteger(meId);
            FPwvUpdate.Execute();
        }
    }

    double Pwv20(int MeID, const QString &Side)
    {
        P(FPwv20, "me_id").SetAsInteger(MeID);
        P(FPwv20, "pos").SetAsString(Side);
        // Runs in the import's own transaction and so sees the rows just inserted, though they are
        // not committed yet. No result row gives 0, the same value as a missing velocity.
        FPwv20.Execute();
        return FPwv20.HasRow() ? FPwv20.Fields(0).AsDouble() : 0;
    }

    void ImportPeriod(const TXmlBaumNode &Pe, int PaID)
    {
        const int peId = NewId("gen_periods_id");
        P(FPeriod, "pe_id").SetAsInteger(peId);
        P(FPeriod, "pa_id").SetAsInteger(PaID);
        // The file's start and end are stored first and stay unless the readings give a range
        // below.
        P(FPeriod, "start_date").SetAsDateTime(XmlDateTime(Pe, QStringLiteral("start_date")));
        P(FPeriod, "end_date").SetAsDateTime(XmlDateTime(Pe, QStringLiteral("end_date")));
        Text(FPeriod, "device", Pe, "device");
        P(FPeriod, "daystart").SetAsDateTime(XmlTimeOfDay(Pe, QStringLiteral("daystart")));
        P(FPeriod, "nightstart").SetAsDateTime(XmlTimeOfDay(Pe, QStringLiteral("nightstart")));
        FPeriod.Execute();

        ForEachChild(Pe, [&](const TXmlBaumNode &n) {
            if (!XmlIsElement(n, "si-measure"))
                return;
            const TDateTime dateTime = XmlDateTime(n, QStringLiteral("date_time"));
            // The value of sys chooses the table: 128 goes to single_measures, 0 to weights. The
            // two tables draw identifiers from different generators, and for a weight entry pulse,
            // map and the like are not read.
            if (XmlInt(n, QStringLiteral("sys")) > 0) {
                P(FReading, "me_id").SetAsInteger(NewId("gen_si_measures_id"));
                P(FReading, "pe_id").SetAsInteger(peId);
                // For these eight values the parameter and the element have the same name, so one
                // loop sets them; the remarks differ and follow by themselves.
                for (const char *name : {"sys", "dia", "pulse", "map", "ihb", "exclude", "ismanually", "nightflag"})
                    Int(FReading, name, n, name);
                Remark(FReading, "remarks", n, "me_remarks");
                P(FReading, "date_time").SetAsDateTime(dateTime);
                FReading.Execute();
            } else {
                // No blood pressure: a weight entry.
                P(FWeight, "we_id").SetAsInteger(NewId("gen_we_id"));
                P(FWeight, "pe_id").SetAsInteger(peId);
                Int(FWeight, "exclude", n, "exclude");
                Float(FWeight, "weight", n, "weight");
                Remark(FWeight, "remarks", n, "me_remarks");
                P(FWeight, "date_time").SetAsDateTime(dateTime);
                Int(FWeight, "nightflag", n, "nightflag");
                FWeight.Execute();
            }
        });

        // The period spans its readings and weights that are not excluded; without any it
        // keeps the file's start and end.
        P(FTimeRange, "pe_id").SetAsInteger(peId);
        FTimeRange.Execute();
        // An aggregate query returns one row even when nothing matches, with NULL in both columns,
        // so HasRow alone would not show that there are no entries. With entries from 2 March
        // 07:10 to 7 March 21:30 the period gets these two times.
        if (FTimeRange.HasRow() && !FTimeRange.Fields(0).IsNull()) {
            P(FPeriodRange, "start_date").SetAsQDateTime(FTimeRange.Fields(0).AsQDateTime());
            P(FPeriodRange, "end_date").SetAsQDateTime(FTimeRange.Fields(1).AsQDateTime());
            P(FPeriodRange, "pe_id").SetAsInteger(peId);
            FPeriodRange.Execute();
        }
    }

    void ImportSpO2Period(const TXmlBaumNode &Pe, int PaID)
    {
        // The device is a fixed 'O' in the insert statement; the file's device element is not read
        // here.
        const int peId = NewId("gen_periods_id");
        const TDateTime start = XmlDateTime(Pe, QStringLiteral("start_date"), true);
        P(FSpO2Period, "pe_id").SetAsInteger(peId);
        P(FSpO2Period, "pa_id").SetAsInteger(PaID);
        P(FSpO2Period, "start_date").SetAsDateTime(start);
        P(FSpO2Period, "end_date").SetAsDateTime(XmlDateTime(Pe, QStringLiteral("end_date"), true));
        Remark(FSpO2Period, "remarks", Pe, "pe_remarks");
        Float(FSpO2Period, "avg_o2", Pe, "avg_o2");
        Float(FSpO2Period, "art_rate", Pe, "art_rate");
        Int(FSpO2Period, "count_88", Pe, "count_88");
        Int(FSpO2Period, "min_abs", Pe, "min_abs");
        const TDateTime minAbsTime = XmlDateTime(Pe, QStringLiteral("min_abs_time"), true);
        // The export writes a missing time as the zero date, day number 0, so such a value returns
        // to NULL here.
        if (minAbsTime > 1)
            P(FSpO2Period, "min_abs_time").SetAsDateTime(minAbsTime);
        else
            P(FSpO2Period, "min_abs_time").SetNull();
        FSpO2Period.Execute();

        // The first sample's timestamp places the samples; the others follow second by second.
        TO2RawData raw;
        // The place of the next sample, counted from 1 for the period's first second; it stays 0
        // if the period has no samples.
        int position = 0;
        if (const TXmlBaumNode *first = FirstChild(Pe, "raw_data")) {
            const TDateTime ts = XmlDateTime(*first, QStringLiteral("timestamp"), true);
            // The difference is in days, so it is turned into seconds and rounded to remove the
            // error of the day fraction. A first sample 5 seconds after the start gets position 6.
            // One 3 seconds before it gets -2, so three samples are dropped and the fourth is
            // second 1. The clamp keeps the conversion to int defined when the dates lie far
            // apart.
            position = int(std::clamp<double>(std::round((ts - start) * 86400.0), -1e9, 1e9)) + 1;
        }
        ForEachChild(Pe, [&](const TXmlBaumNode &n) {
            if (XmlIsElement(n, "event")) {
                P(FEvent, "ev_id").SetAsInteger(NewId("gen_ev_id"));
                P(FEvent, "pe_id").SetAsInteger(peId);
                P(FEvent, "start_time").SetAsDateTime(XmlDateTime(n, QStringLiteral("start_time"), true));
                P(FEvent, "end_time").SetAsDateTime(XmlDateTime(n, QStringLiteral("end_time"), true));
                Float(FEvent, "ev_avg", n, "ev_avg");
                Int(FEvent, "ev_min", n, "ev_min");
                Remark(FEvent, "remarks", n, "ev_remarks");
                FEvent.Execute();
            } else if (XmlIsElement(n, "raw_data")) {
                // Samples before the period's first second or after its 86,400th are dropped.
                if (position >= 1 && position <= O2MaxSeconds)
                    raw.Set(position - 1, quint8(XmlInt(n, QStringLiteral("spo2val")) & 0xFF),
                            quint8(XmlInt(n, QStringLiteral("pulsval")) & 0xFF));
                // Dropped samples are counted too, so the later ones keep their right second.
                ++position;
            }
        });
        // False when there was no sample or when all of them lay before the start; nothing is
        // saved then. The samples go into the import's transaction and are stored or rolled back
        // with the rest.
        if (position > 1)
            SaveO2RawData(peId, raw, FTr);
    }

    TDMMain &FDm;
    QWidget *FOwner;
    // Declared ahead of the statements that use it: members are built in this order and destroyed
    // in reverse, so the statements are gone before the transaction ends.
    TFBTransaction FTr;
    TFBStatement FFindPatient;
    TFBStatement FPatient;
    TFBStatement FMeasure;
    TFBStatement FPwvUpdate;
    TFBStatement FPwv20;
    TFBStatement FProfile;
    TFBStatement FPwt;
    TFBStatement FPeriod;
    TFBStatement FPeriodRange;
    TFBStatement FTimeRange;
    TFBStatement FReading;
    TFBStatement FWeight;
    TFBStatement FSpO2Period;
    TFBStatement FEvent;
    // Set at the start of Run and read by ImportMeasure; false means an older file.
    bool FCurrentSchema = false;
    int FLastPaID = 0;
    int FTotal = 0; // measurements of the file
    int FDone = 0;
    // Set by StepProgress; ImportPatient then skips what is left and Run returns without the final
    // commit.
    bool FCancelled = false;
    // The numbers of the new patients decided so far.
    QStringList FNewNumbers;
};

QString DefaultOpen(QWidget *Owner, const QString &Folder, const QString &Filter)
{
    return QFileDialog::getOpenFileName(Owner, QString(), Folder, Filter);
}

} // namespace

// A replaceable function pointer for the file choice. If it is null, the command acts as if the
// user had chosen no file.
TXmlOpenProc XmlImportOpenProc = DefaultOpen;

TPatData LoadDbPatData(int PaID)
{
    TDMMain &dm = RequireDMMain();
    // Reads through the data module's transaction, not the importer's. An unknown patient gives a
    // record with its fields left as constructed, without an error.
    TFBStatement st(dm.Transaction(), QStringLiteral("select name, prename, sex from patients where pa_id = :pa_id"));
    st.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    st.Execute();
    TPatData pat;
    if (st.HasRow()) {
        pat.Name = st.Fields(0).AsString();
        pat.PreName = st.Fields(1).AsString();
        const QString sex = st.Fields(2).AsString();
        // The test protects at(0), which must not be called on an empty string.
        pat.Gender = sex.isEmpty() ? QChar() : sex.at(0);
    }
    return pat;
}

bool ImportXml(const TXmlBaum &Tree, QWidget *Owner, int *LastPaID)
{
    // The importer lives until this function returns, so a cancelled run or an exception also ends
    // its open transaction. An exception passes through to the caller and leaves LastPaID as it
    // was.
    TXmlImporter importer(RequireDMMain(), Owner);
    const bool done = importer.Run(Tree);
    if (LastPaID)
        *LastPaID = done ? importer.LastPaID() : 0;
    return done;
}

bool IsXmlExchangeRoot(const QString &RootName)
{
    // Any of the four kinds is accepted whichever application is active, and upper or lower case
    // does not matter.
    for (TXmlKind kind : {xkAbi, xk2430, xkTonara, xkSpO2})
        if (RootName.compare(XmlRootName(kind), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// The patient list on the patient (a search that hides him ended), and the list of the active
// application, after an import; a patient the list cannot show is said.
void RefreshAfterImport(int PaID, TXmlKind ActiveKind, QWidget *Owner)
{
    TDMMain &dm = RequireDMMain();
    if (!dm.QryPatients->Active())
        return;
    // Has to come before the search below, so that the list holds the patients just stored.
    dm.QryPatients->Refresh();
    if (PaID < 1)
        return;
    // On failure the lists stay on another patient, so the refresh of the measurement list is
    // skipped. The message appears only if the patient's text can be read.
    if (!LocatePatient(PaID)) {
        if (const std::optional<QString> patient = PatientNoNameText(dm.Connection(), PaID))
            MsgBox(Txt("PatientNotShown").replace(QStringLiteral("((1))"), *patient), MB_ICONWARNING, Owner);
        return;
    }
    TFBDataset *list = ActiveKind == xkAbi    ? dm.QryMeasures
                       : ActiveKind == xk2430 ? dm.Qry2430Periods
                       : ActiveKind == xkSpO2 ? dm.QrySpO2Periods
                                              : dm.QryTonaraPeriods;
    if (list && list->Active())
        list->Refresh();
}

// Puts the working folder back on every way out of the command.
class TKeepCurrentDir
{
public:
    // Remembers the folder at the start of the command because a native file dialog can change the
    // working directory of the whole process.
    TKeepCurrentDir() : FDir(QDir::currentPath()) {}
    ~TKeepCurrentDir()
    {
        if (!QDir::setCurrent(FDir))
            MsgBox(QStringLiteral("Error: SetCurrentDirectory <") + FDir + QLatin1Char('>'), MB_OK);
    }
    TKeepCurrentDir(const TKeepCurrentDir &) = delete;
    TKeepCurrentDir &operator=(const TKeepCurrentDir &) = delete;

private:
    QString FDir;
};

} // namespace

bool ActImportXMLExecute(QWidget *Owner, TXmlKind ActiveKind)
{
    // Declared first and so destroyed last, after the message boxes of the command.
    const TKeepCurrentDir keep;
    const QString impFile = ReadDbSetting(QStringLiteral("IMPFILE"));
    // The dialog starts in the folder of this setting: "C:\gdt\in.gdt" opens "C:\gdt". Without a
    // separator it gets an empty folder.
    const qsizetype cut = std::max(impFile.lastIndexOf(QLatin1Char('/')), impFile.lastIndexOf(QLatin1Char('\\')));
    const QString fileName =
        XmlImportOpenProc ? XmlImportOpenProc(Owner, cut < 0 ? QString() : impFile.left(cut), Txt("ImportFilter"))
                          : QString();
    if (fileName.isEmpty())
        return false;
    // Also refuses the name of a folder, for which a plain existence test would succeed.
    if (!QFileInfo(fileName).isFile()) {
        MsgBox(Txt("IDS_197") + CrLf + CrLf + QLatin1Char('"') + fileName + Txt("IDS_199") + CrLf + CrLf + Txt("IDS_22"),
               MB_ICONERROR, Owner);
        return false;
    }

    QString failure;
    // The box's first line: why nothing (or perhaps everything) was stored.
    const char *failureHead = "ImportFailed";
    bool done = false;
    int lastPaId = 0;
    try {
        TXmlBaum tree(QString(), encUtf8);
        tree.LoadFromFile(fileName);
        // Checked before the importer is created, so a foreign XML file ends with a warning and no
        // transaction is started for it.
        if (!IsXmlExchangeRoot(tree.RootNode()->Name())) {
            MsgBox(fileName + Txt("IDS_202"), MB_ICONWARNING, Owner);
            return false;
        }
        // Lasts until the try block is left, so the failure and success boxes below open after the
        // busy state has ended.
        const TBusy busy;
        done = ImportXml(tree, Owner, &lastPaId);
    } catch (const EXmlDateError &e) {
        failure = QString(Txt("DateError")).arg(e.Element(), e.Value());
    } catch (const EFBError &e) {
        // A lost connection in the program's words, the client's text below. A commit whose
        // answer never came may have stored the whole import.
        failure = e.Message();
        // Tested ahead of the lost connection, so the warning that the import may have been stored
        // takes precedence over the plain connection message.
        if (e.CommitUnknown())
            failureHead = "ImportCommitUnknown";
        else if (IsConnectionLost(e))
            failureHead = e.NoAnswer() ? "ImportNoAnswer" : "ImportConnectionLost";
    } catch (const EQvuError &e) {
        failure = e.Message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty()) {
        MsgBox(Txt(failureHead) + CrLf + CrLf + failure, MB_ICONERROR, Owner);
        return false;
    }
    // The user cancelled: no message, as nothing was stored and nothing failed.
    if (!done)
        return false;
    MsgBox(fileName + Txt("IDS_201"), MB_ICONINFORMATION, Owner);
    // The import is already committed here, so an error while refreshing the lists is shown on its
    // own and the command still returns true.
    try {
        RefreshAfterImport(lastPaId, ActiveKind, Owner);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONERROR, Owner);
    }
    return true;
}
