// The ABI results frame on a data module started on a copy of the shipped database: the
// display of a measure and of none, its colours and limits, the PWV group, deleting, remarks,
// printing and PDF through a recording printout, the factor view and starting a measurement.

#include "AbiPagesFixture.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/abi/FrmPWVRawData.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/FrmPaSize.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace AbiPages;
using namespace VitalogTest;

namespace {

// The expected label colours. The tests use Black where the frame has coloured a value as
// unremarkable and WindowText() where a label is to have the default text colour.
const QColor Red(255, 0, 0), Green(0, 128, 0), Black(0, 0, 0);

// A printout that records what the print command asked of it.
struct TPrintLog
{
    // One entry for each printout requested through the hook, whereas Calls lists in order what
    // was then done with it. Comparing the two shows whether a command stopped before or after
    // asking for a printout.
    QList<TAbiMeasPrintArgs> Created;
    QStringList Calls;
    bool ConfirmDialog = true;
    // The answer PrintToPdf gives; false plays a PDF that could not be written.
    bool PdfWritten = true;
};

// The print command owns the printout it receives and destroys it when done. The records therefore
// go into a log that belongs to the fixture and can be read after the command has returned.
class TRecordingPrint : public TAbiMeasPrint
{
public:
    explicit TRecordingPrint(TPrintLog &Log) : FLog(Log) {}
    // One page is what makes the expected dialog range "1-1".
    int Pages() const override { return 1; }
    bool ExecDlgPrint(QWidget *, int From, int To) override
    {
        FLog.Calls << QStringLiteral("Dialog %1-%2").arg(From).arg(To);
        return FLog.ConfirmDialog;
    }
    bool Print() override
    {
        FLog.Calls << QStringLiteral("Print");
        return true;
    }
    void Preview(QWidget *) override { FLog.Calls << QStringLiteral("Preview"); }
    bool PrintToPdf(const QString &FileName, QString &Error) override
    {
        FLog.Calls << QStringLiteral("Pdf ") + FileName;
        if (!FLog.PdfWritten)
            Error = QStringLiteral("The printout has no pages.");
        return FLog.PdfWritten;
    }

private:
    TPrintLog &FLog;
};

// Puts the frame on the data module's measures and diverts printing into the log, so that a test
// can add a measure, trigger an action and compare labels, message boxes and print calls.
class AbiResults : public AbiPagesTest
{
protected:
    void SetUp() override
    {
        AbiPagesTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before window and Dm are used.
        if (HasFatalFailure())
            return;
        frame = new TFraMeas(window);
        frame->setGeometry(window->rect());
        // Connects the frame to the measures by hand: from here on a change of the current measure
        // refreshes the display, which the delete test depends on. The call after it fills the
        // labels for the state without measures.
        Dm->SrcMeasures->SetOnDataChange([this](TFBDataSource *S) { frame->SrcMeasDataChange(S); });
        frame->SrcMeasDataChange();
        window->show();
        AbiMeasPrintoutProc = [this](const TAbiMeasPrintArgs &A) -> std::unique_ptr<TAbiMeasPrint> {
            print.Created << A;
            return std::make_unique<TRecordingPrint>(print);
        };
    }
    void TearDown() override
    {
        // Both callbacks capture this fixture and are removed before it goes away. Dm can still be
        // null when SetUp stopped early.
        AbiMeasPrintoutProc = nullptr;
        if (Dm)
            Dm->SrcMeasures->SetOnDataChange(nullptr);
        AbiPagesTest::TearDown();
    }
    // Shows a new measure.
    void Show(const TMeas &M, const QMap<QString, QList<QPair<int, int>>> &Profiles = {}, int Pwts = 0)
    {
        // AddMeasure only stores the measure and returns its id; the explicit refresh makes sure
        // that the labels show it before a test reads them.
        AddMeasure(M, Profiles, Pwts);
        frame->SrcMeasDataChange();
    }
    // A name can be stored again later in a test, and the latest value is then the one expected to
    // count, as with PDFPATH in the print test.
    void Setting(const char *Name, const QString &Value)
    {
        Dm->InsertSetting(QLatin1String(Name), Value);
    }
    // Asks for visibility relative to the frame, so the answer does not depend on whether the
    // frame itself is currently on screen.
    bool PwvShown() const { return frame->LblPWVLeft->isVisibleTo(frame) && frame->LblAoPWV->isVisibleTo(frame); }

    TFraMeas *frame = nullptr;
    TPrintLog print;
};

} // namespace

TEST(AbiResultsRules, PdfFileNameAndLegEstimate)
{
    const TDateTime date = EncodeDateTime(2019, 3, 2, 8, 5, 9, 0);
    struct TCase
    {
        QString Folder, PaNo, Expected;
    };
    // Path separators and the control character each become one underscore, while dots stay:
    // "../../etc/x" ends as ".._.._etc_x" within the folder. The last literal is split before "c"
    // because the compiler would otherwise read it as another hex digit of \x01.
    const QList<TCase> cases = {
        {"/pdf", "123", "/pdf/abi_123_20190302_080509_m.pdf"},
        {"/pdf/", "123", "/pdf/abi_123_20190302_080509_m.pdf"},
        // A number from a GDT request cannot lead out of the folder.
        {"/pdf", "../../etc/x", "/pdf/abi_.._.._etc_x_20190302_080509_m.pdf"},
        {"/pdf", "a\\b\x01" "c", "/pdf/abi_a_b_c_20190302_080509_m.pdf"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(AbiMeasPdfFileName(c.Folder, c.PaNo, date), c.Expected) << c.PaNo.toStdString();

    // Each pair is a pulse level and its pressure. The estimate is the pressure of the first row
    // whose level reaches half the largest level: the maximum is 50, so 10 is too low and 30 is
    // the first to qualify, giving 160.
    EXPECT_EQ(LegSystoleEstimate({{10, 180}, {30, 160}, {50, 140}, {20, 120}}), 160); // 30 >= 50 / 2
    // Guards against integer division: half of 21 cut down to 10 would let the first row qualify
    // and give 180.
    EXPECT_EQ(LegSystoleEstimate({{10, 180}, {21, 160}}), 160);                      // half of 21 is 10.5
    EXPECT_EQ(LegSystoleEstimate({{50, 140}}), 0);                                    // one row: none
    EXPECT_EQ(LegSystoleEstimate({}), 0);
}

TEST_F(AbiResults, WithoutMeasuresEverythingIsEmptyAndTheCommandsAreOff)
{
    // Without a measure the dash comes in the default text colour, unlike the black dash of a
    // measure whose ABI cannot be computed.
    for (QLabel *l : {frame->LblSysLeftTop, frame->LblPPRightTop, frame->LblArrLeftTop, frame->LblSysLeftBottom,
                      frame->LblDiffSysO, frame->LblABILeft, frame->LblABIRight}) {
        EXPECT_EQ(l->text(), "-") << l->objectName().toStdString();
        EXPECT_EQ(TextColor(l), WindowText());
    }
    EXPECT_FALSE(PwvShown());
    EXPECT_EQ(frame->LblPaSize->text(), Dec("170.0") + " cm"); // from the patient
    // With no measure the height of the patient record is used. 24.2 fits 70 kg at 1.70 m: 70 /
    // 2.89.
    EXPECT_EQ(frame->LblBMI->text(), Dec("24.2"));
    for (QAction *a : {frame->ActDeleteMeasure, frame->ActPrintMeasure, frame->ActEditRemarks})
        EXPECT_FALSE(a->isEnabled());
    // No limits are stored in this test, so these are the defaults.
    EXPECT_EQ(frame->LblLimit1->text(), Dec("0.90"));
    EXPECT_EQ(frame->LblLimit2->text(), Dec("0.75"));
    EXPECT_EQ(frame->LblLimit4->text(), Dec("0.50"));
    EXPECT_EQ(frame->ChartView(poTopRight)->chart()->title(), "right arm");

    // The GDT export follows the selected measure and the patient of the last request.
    QAction gdt;
    // The export action is enabled only while a measure is shown and ImportPaID names its patient;
    // 500 matches, 0 does not. The button has to follow the action.
    frame->SetActExportGDT(&gdt);
    ImportPaID = 500;
    Show(TMeas{});
    EXPECT_TRUE(gdt.isEnabled());
    EXPECT_TRUE(frame->BtnGdtExport->isEnabled());
    ImportPaID = 0;
    frame->SrcMeasDataChange();
    EXPECT_FALSE(gdt.isEnabled());
}

// The legend's limits as stored, whichever language stored them; the defaults without rows.
TEST_F(AbiResults, TheLegendShowsTheStoredLimits)
{
    // One limit with a comma and one with a dot: both must be read as numbers whatever separator
    // is now in force, and shown with two decimals.
    Setting("LIMIT_1", "0,8");
    Setting("LIMIT_2", "0.7");
    // The limits are read when a frame is built. The fixture's frame existed before these rows
    // were stored, so a second one is created to pick them up.
    const TFraMeas other(window);
    EXPECT_EQ(other.LblLimit1->text(), Dec("0.80"));
    EXPECT_EQ(other.LblLimit2->text(), Dec("0.70"));
    EXPECT_EQ(other.LblLimit3->text(), Dec("0.50"));
    EXPECT_EQ(other.LblLimit4->text(), Dec("0.50"));
}

// Each limit is tested with the last value on one side and the first on the other. A case changes
// only the fields it needs and leaves the rest at the defaults of TMeas, where both arm systolics
// are 120. The ABI cases follow from that: 108 / 120 = 0.90 is still red, 109 / 120 = 0.908 is
// shown as 0.91 and green.
TEST_F(AbiResults, ValuesAndTheirColoursAtTheLimits)
{
    struct TCase
    {
        const char *Name;
        TMeas M;
        // A pointer to a member, so the table names the label and the loop looks it up in the
        // frame with ->*.
        QLabel *TFraMeas::*Label;
        QString Text;
        QColor Colour;
    };
    // Builds a default measure and lets the case alter it in place, which keeps each row of the
    // table to the fields that matter.
    auto m = [](auto Set) {
        TMeas x;
        Set(x);
        return x;
    };
    const QList<TCase> cases = {
        {"sys 140", m([](TMeas &x) { x.SysL = 140; }), &TFraMeas::LblSysLeftTop, "140", Black},
        {"sys 141", m([](TMeas &x) { x.SysL = 141; }), &TFraMeas::LblSysLeftTop, "141", Red},
        {"dia 90", m([](TMeas &x) { x.DiaR = 90; }), &TFraMeas::LblDiaRightTop, "90", Black},
        {"dia 91", m([](TMeas &x) { x.DiaR = 91; }), &TFraMeas::LblDiaRightTop, "91", Red},
        {"pp 54", m([](TMeas &x) { x.SysL = 134, x.DiaL = 80; }), &TFraMeas::LblPPLeftTop, "54", Black},
        {"pp 55", m([](TMeas &x) { x.SysL = 135, x.DiaL = 80; }), &TFraMeas::LblPPLeftTop, "55", Red},
        {"diff 10", m([](TMeas &x) { x.SysL = 130; }), &TFraMeas::LblDiffSysO, "10", Black},
        {"diff 11", m([](TMeas &x) { x.SysR = 131; }), &TFraMeas::LblDiffSysO, "11", Red},
        {"abi at the limit", m([](TMeas &x) { x.LegL = 108; }), &TFraMeas::LblABILeft, Dec("0.90"), Red},
        {"abi above", m([](TMeas &x) { x.LegL = 109; }), &TFraMeas::LblABILeft, Dec("0.91"), Green},
        {"null sys", m([](TMeas &x) { x.SysR = std::nullopt; }), &TFraMeas::LblSysRightTop, "0", Black},
        {"arrhythmia", m([](TMeas &x) { x.ArrL = 2; }), &TFraMeas::LblArrLeftTop, "Yes", Red},
        {"no arrhythmia", m([](TMeas &) {}), &TFraMeas::LblArrLeftTop, "No", Black},
        {"leg as stored", m([](TMeas &x) { x.LegR = std::nullopt; }), &TFraMeas::LblSysRightBottom, "0", WindowText()},
        // Both arms 0: no ABI.
        {"no arm", m([](TMeas &x) { x.SysL = 0, x.SysR = 0; }), &TFraMeas::LblABIRight, "-", Black},
    };
    // The cases share one frame, so a colour left over from an earlier case would be noticed:
    // LblABILeft has to turn from red to green between two of them.
    for (const TCase &c : cases) {
        Show(c.M);
        QLabel *l = frame->*c.Label;
        EXPECT_EQ(l->text(), c.Text) << c.Name;
        EXPECT_EQ(TextColor(l), c.Colour) << c.Name;
    }
    EXPECT_TRUE(frame->ActDeleteMeasure->isEnabled());
    EXPECT_TRUE(frame->ActPrintMeasure->isEnabled());
}

TEST_F(AbiResults, PulseWaveGroupHeightAndBmi)
{
    // cfPWV in its colour: red from 10 m/s, green below; one ABI below 0.9 is enough.
    TMeas m;
    // The higher arm is 100, so the ABI values are 0.90 on the left and 0.85 on the right. The
    // left one is not below 0.9, which is enough for cfPWV to be shown. A value of exactly 10
    // already counts as red.
    m.SysL = 100, m.SysR = 100, m.LegL = 90, m.LegR = 85, m.Cf = 10;
    Show(m, {}, 3);
    ASSERT_TRUE(PwvShown());
    EXPECT_EQ(frame->LblAoPWV->text(), Dec("10.0"));
    EXPECT_EQ(TextColor(frame->LblAoPWV), Red);
    // The text is padded to a width of four, hence the leading blank before a one-digit value.
    EXPECT_EQ(frame->LblPWVLeft->text(), Dec(" 8.4"));
    m.Cf = 9.9;
    Show(m, {}, 3);
    EXPECT_EQ(TextColor(frame->LblAoPWV), Green);
    // Both ABI below 0.9: "-,-".
    m.LegL = 89;
    // Now 0.89 and 0.85: with both sides below 0.9 the value gives way to dashes, and its colour
    // must fall back to the default instead of keeping the last green.
    Show(m, {}, 3);
    EXPECT_EQ(frame->LblAoPWV->text(), "-,-");
    EXPECT_EQ(TextColor(frame->LblAoPWV), WindowText());
    // Both arm systolics 0: both ABI "-" in black, cfPWV "-,-".
    m.SysL = 0, m.SysR = 0;
    Show(m, {}, 3);
    EXPECT_EQ(frame->LblABILeft->text(), "-");
    EXPECT_EQ(frame->LblAoPWV->text(), "-,-");

    // Heights at and inside the limits; BMI with them.
    struct THeight
    {
        double Height;
        QString Text, Bmi;
    };
    // The limits themselves are excluded: 10 and 300 give dashes for height and BMI, 10.1 and
    // 299.9 are accepted. The BMI divides the weight by the squared height in metres, 70 / 0.101²
    // = 6862.1 and 70 / 2.999² = 7.8, the latter shown with two digits before the separator.
    for (const THeight &h : {THeight{10, "-", "-"}, THeight{300, "-", "-"}, THeight{10.1, Dec("10.1") + " cm", Dec("6862.1")},
                             THeight{299.9, Dec("299.9") + " cm", Dec("07.8")}}) {
        TMeas x;
        x.Height = h.Height;
        Show(x);
        EXPECT_EQ(frame->LblPaSize->text(), h.Text) << h.Height;
        EXPECT_EQ(frame->LblBMI->text(), h.Bmi) << h.Height;
    }

    // Without pwts rows the group is hidden; after a height change (WM_UPDATE_PWV_LABELS) it
    // shows the stored values.
    TMeas plain;
    plain.ErrLegR = "Cuff leak";
    plain.Remarks = "Patient restless";
    QMap<QString, QList<QPair<int, int>>> profiles;
    for (const char *pos : {"AL", "AR", "BL", "BR"})
        profiles[pos] = {{8, 170}, {20, 160}, {36, 150}, {52, 140}, {60, 130}, {48, 120}, {30, 110}, {14, 100}};
    // The third argument stays at 0, so the measure has cuff profiles but no pwts rows.
    Show(plain, profiles);
    EXPECT_FALSE(PwvShown());
    EXPECT_EQ(frame->Profile(poBottomRight).Bars->Count(), 8);
    // The message is posted, not sent, so the labels change only once the event loop has run.
    PostWindowMessage(frame, WM_UPDATE_PWV_LABELS);
    QCoreApplication::processEvents();
    EXPECT_TRUE(PwvShown());
    EXPECT_EQ(frame->LblPWVRight->text(), Dec(" 8.6"));
    Screenshot(frame, QStringLiteral("abi_results.png"));
}

TEST_F(AbiResults, DeleteRemovesTheMeasureWithItsRowsAndAModifierDoesNothing)
{
    // Both measures get rows in the dependent tables, with different numbers of pwts, so the
    // counts at the end can tell whether the right ones went. The test relies on the measure added
    // last being the current one.
    const int keep = AddMeasure(TMeas{}, {{"AL", {{10, 150}, {20, 140}}}}, 2);
    const int gone = AddMeasure(TMeas{}, {{"AL", {{10, 150}, {20, 140}}}, {"BR", {{5, 170}}}}, 3);
    frame->SrcMeasDataChange();
    EXPECT_EQ(frame->Profile(poTopLeft).Bars->Count(), 2);

    // Shift+Delete: no question, nothing deleted.
    QTest::keyClick(frame->GrdMeasures, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_TRUE(Boxes().isEmpty());
    // No: nothing deleted.
    Answers() << IDNO;
    QTest::keyClick(frame->GrdMeasures, Qt::Key_Delete);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Shall the measurement of " + FormatDateTime(FormatSettings().ShortDateFormat + " " +
                                                                             FormatSettings().LongTimeFormat,
                                                                             EncodeDateTime(2019, 3, 2, 8, 5, 9, 0)) +
                                   " really be deleted? ");
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by reflex does not delete.
    EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(Count("select count(*) from measures"), 2);

    Answers() << IDYES;
    QTest::keyClick(frame->GrdMeasures, Qt::Key_Delete);
    EXPECT_EQ(Dm->QryMeasures->RecordCount(), 1);
    // Nothing refreshes the frame by hand after the deletion; the callback set in SetUp has to
    // bring up the remaining measure.
    EXPECT_EQ(frame->Profile(poTopLeft).ME_ID, keep); // the list moved on and the display followed
    // The queries are closed before the connection they use.
    Dm->QryMeasures->Close();
    Dm->QryPatients->Close();
    Dm->Connection().Disconnect(); // isql-fb opens the file itself
    // Four counts in a single row: the deleted measure and its rows in both dependent tables must
    // be gone, while the two pwts rows of the other measure remain.
    const QString out = ProductDb::Isql(LocalDatabasePath(),
                                        QStringLiteral("select (select count(*) from measures where me_id = %1), "
                                                       "(select count(*) from osz_profiles where me_id = %1), "
                                                       "(select count(*) from pwts where me_id = %1), "
                                                       "(select count(*) from pwts where me_id = %2) from rdb$database;")
                                            .arg(gone)
                                            .arg(keep));
    // The tool's output also contains column headings and rules; only the tokens made of digits
    // alone are kept.
    const QStringList numbers = out.simplified().split(' ').filter(QRegularExpression("^[0-9]+$"));
    EXPECT_EQ(numbers, QStringList({"0", "0", "0", "2"})) << out.toStdString();
}

TEST_F(AbiResults, RemarksAreStoredOnOkAndEmptyAsNull)
{
    TMeas m;
    m.Remarks = "old";
    const int id = AddMeasure(m);
    frame->SrcMeasDataChange();
    EXPECT_EQ(frame->Label19->text(), "old");
    // Prepares the answer to the next modal dialog. It must be called before the action is
    // triggered, because trigger() does not return until the dialog has been closed.
    auto edit = [](const QString &Text, bool Ok) {
        AnswerModal([Text, Ok](QWidget *W) {
            auto *d = qobject_cast<TFrmMeasRemarks *>(W);
            ASSERT_TRUE(d);
            d->MmoRemarks->setPlainText(Text);
            (Ok ? d->BtnOK : d->BtnCancel)->click();
        });
    };
    // Cancel comes first, while "old" is still stored, so that a write despite the cancel would be
    // seen.
    edit("changed", false);
    frame->ActEditRemarks->trigger();
    EXPECT_EQ(Dm->SelectOneString(QStringLiteral("select remarks from measures where me_id = %1").arg(id)), "old");
    edit("new remark", true);
    frame->ActEditRemarks->trigger();
    EXPECT_EQ(Dm->SelectOneString(QStringLiteral("select remarks from measures where me_id = %1").arg(id)), "new remark");
    EXPECT_EQ(frame->Label19->text(), "new remark");
    edit("", true);
    frame->ActEditRemarks->trigger();
    // An empty string and null are different values in the database, so the test asks for null
    // explicitly rather than comparing texts.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from measures where me_id = %1 and remarks is null").arg(id)), 1);
    EXPECT_EQ(frame->Label19->text(), "");
}

TEST_F(AbiResults, PrintAndPdfFollowTheSettings)
{
    Show(TMeas{});
    // Printing is not asked for: printer (absent DEST_PRINTER prints) with its dialog.
    frame->ActPrintMeasure->trigger();
    ASSERT_EQ(print.Created.size(), 1);
    EXPECT_EQ(print.Created[0].PaId, 500);
    // The printout gets the ids of patient and measure together with the frame's own charts, so
    // what is printed are the very objects on the screen.
    EXPECT_EQ(print.Created[0].MeId, Dm->QryMeasures->FieldByName("ME_ID").AsInteger());
    EXPECT_EQ(print.Created[0].CrtLegLeft, frame->CrtLegLeft->chart());
    EXPECT_EQ(print.Created[0].CrtArmRight, frame->CrtArmRight->chart());
    EXPECT_TRUE(print.Created[0].Figure);
    EXPECT_EQ(print.Calls, QStringList({"Dialog 1-1", "Print"}));

    // Preview; and a PDF ("yes" in any case) into a missing folder warns and stops.
    print.Calls.clear();
    Setting("SHOW_PREVIEW", "YES");
    Setting("DEST_PDF", "yes");
    const QString dir = TestEnv::NewTempDir();
    // The folder is named but not created, to reach the check that precedes any output.
    Setting("PDFPATH", dir + "/missing");
    frame->ActPrintMeasure->trigger();
    // Still the one printout from the first command: the folder is checked before a new printout
    // is requested, so nothing is previewed either.
    EXPECT_EQ(print.Created.size(), 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "PDF export");
    EXPECT_EQ(Boxes()[0].Text2, "The path for PDF files <" + dir + "/missing> does not exist. Please correct in <Settings> window.");

    // The folder exists: preview, then the file with the success box; "Show" opens it.
    Setting("PDFPATH", dir);
    QStringList opened;
    // Replaces the program that would open the file by one that only notes it. The former opener
    // is kept and put back further down, after the last command that could call it.
    const TShellOpener saved = SetShellOpener([&opened](const QString &T) {
        opened << T;
        return true;
    });
    QString success;
    // The success box is modal, so its answer is arranged before the command runs.
    AnswerModal([&success](QWidget *W) {
        ASSERT_TRUE(W);
        success = W->findChild<QLabel *>("LblText") ? W->findChild<QLabel *>("LblText")->text() : QString();
        W->findChild<QCheckBox *>("ChkDsa")->setChecked(true);
        static_cast<QDialog *>(W)->accept();
    });
    frame->ActPrintMeasure->trigger();
    const QString file = dir + "/abi_123_20190302_080509_m.pdf";
    // With the preview switched on, "Preview" takes the place of both the print dialog and the
    // direct printing; the PDF follows it.
    EXPECT_EQ(print.Calls, QStringList({"Preview", "Pdf " + file}));
    EXPECT_EQ(opened, QStringList{file});

    // Not on the printer ("no"), and a PDF that is not written: an error, no success box.
    print.Calls.clear();
    // The lists are emptied so that the checks below see only what the next command adds.
    opened.clear();
    Boxes().clear();
    Setting("DEST_PRINTER", "no");
    print.PdfWritten = false;
    frame->ActPrintMeasure->trigger();
    SetShellOpener(saved);
    // SHOW_PREVIEW is still on, but without the printer as a destination there is no preview, only
    // the attempt at the PDF.
    EXPECT_EQ(print.Calls, QStringList({"Pdf " + file}));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "PDF export");
    EXPECT_TRUE(Boxes()[0].Text2.contains(file));
    EXPECT_TRUE(opened.isEmpty());

    // Without a printout hook nothing is written and the user is told.
    AbiMeasPrintoutProc = nullptr;
    Boxes().clear();
    frame->ActPrintMeasure->trigger();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Printing is not available in this program.");
}

TEST_F(AbiResults, FactorViewEstimatesLegsAndRetitles)
{
    TMeas m;
    m.ErrLegL = "cuff error";
    // The left leg has an error and four rows, so its estimate is 160, the first pressure at half
    // the maximum of 50. The right leg has no error; its rows would give 150, so the stored 130
    // seen later proves that no estimate was used there.
    Show(m, {{"BL", {{10, 180}, {30, 160}, {50, 140}, {20, 120}}}, {"BR", {{40, 150}, {80, 140}}}, {"AL", {{10, 100}}}});
    EXPECT_TRUE(frame->LblErrLegLeft->isVisibleTo(frame));
    EXPECT_FALSE(frame->LblDiaLeftBottom->isVisibleTo(frame));
    QString titleInside, legInside, rightLegInside, diaInside;
    bool diaShown = false;
    // The factor view lasts only while the raw-data dialog is open. The texts are therefore copied
    // inside this callback and compared after the dialog has closed.
    AnswerModal([&](QWidget *W) {
        ASSERT_TRUE(qobject_cast<TFrmPWVRawData *>(W));
        EXPECT_TRUE(ShowOszFactors);
        titleInside = frame->ChartView(poBottomLeft)->chart()->title();
        legInside = frame->LblSysLeftBottom->text();
        rightLegInside = frame->LblSysRightBottom->text();
        diaInside = frame->LblDiaRightBottom->text();
        diaShown = frame->LblDiaRightBottom->isVisibleTo(frame);
        static_cast<QDialog *>(W)->reject();
    });
    frame->ActFactor->trigger();
    EXPECT_TRUE(titleInside.startsWith("left leg (F: ")) << titleInside.toStdString();
    EXPECT_TRUE(titleInside.contains(" - MAP: ")) << titleInside.toStdString();
    EXPECT_EQ(legInside, "160");      // the cuff with an error: the estimate
    EXPECT_EQ(rightLegInside, "130"); // without an error: as stored
    EXPECT_EQ(diaInside, "95");
    EXPECT_TRUE(diaShown);
    // Closing the dialog must undo everything: the switch, the title, the stored systolic in place
    // of the estimate, and the hidden diastolic of the leg.
    EXPECT_FALSE(ShowOszFactors);
    EXPECT_EQ(frame->ChartView(poBottomLeft)->chart()->title(), "left leg");
    EXPECT_EQ(frame->LblSysLeftBottom->text(), "130");
    EXPECT_FALSE(frame->LblDiaLeftBottom->isVisibleTo(frame));
}

TEST_F(AbiResults, NewMeasurementWaitsForTheDeviceAndAbiPwvAsksForTheHeight)
{
    Show(TMeas{});
    // Half a second has passed since the stop. Six pauses of 250 ms add 1500 ms, so the start
    // comes 2000 ms after the stop.
    AbiStopTicks = qint64(Ticks) - 500; // the live view stopped half a second ago
    frame->ActNewMeasurement->trigger();
    EXPECT_EQ(host.Pauses, QList<int>({250, 250, 250, 250, 250, 250}));
    // The busy state is entered once and left again, not nested by the repeated pauses.
    EXPECT_EQ(host.MaxBusy, 1);
    EXPECT_EQ(host.Busy, 0);
    ASSERT_TRUE(FraViewMeas);
    EXPECT_TRUE(FraViewMeas->isVisible());
    EXPECT_EQ(FraViewMeas->RunMode(), rmRunning);
    EXPECT_FALSE(FraViewMeas->PWVMode());
    // The message reaches the main window only when events are processed, so it cannot be checked
    // straight after the trigger.
    QCoreApplication::processEvents();
    EXPECT_TRUE(main.Messages.contains(0x03));
    // Ends the first run by hand, so that the second half starts with a hidden view and no timer
    // still firing.
    FraViewMeas->hide();
    FraViewMeas->Timer->stop();

    // ABI+PWV for a patient without height: the prompt; its cancel ends the command.
    Exec("update patients set pa_size = 5 where pa_id = 500");
    Dm->QryPatients->RefreshCurrentRow();
    main.Messages.clear();
    host.Pauses.clear();
    AnswerModal([](QWidget *W) {
        auto *d = qobject_cast<TFrmPaSize *>(W);
        ASSERT_TRUE(d);
        d->BtnCancel->click();
    });
    frame->ActABI_PWV->trigger();
    QCoreApplication::processEvents();
    // Cancelling the prompt has to end the command before any side effect: no live view, no
    // message and no waiting for the device.
    EXPECT_FALSE(FraViewMeas->isVisible());
    EXPECT_TRUE(main.Messages.isEmpty());
    EXPECT_TRUE(host.Pauses.isEmpty());
}

// The live view takes the results' place on the page while it runs, fills it whatever the
// page's size, and gives the page back to the results when it ends.
TEST_F(AbiResults, TheLiveViewReplacesTheResultsWhileItRuns)
{
    Show(TMeas{});
    // Lists the visible controls that are not entirely inside the window. Positions are mapped to
    // the window first, because a control's own coordinates are relative to its parent. Returning
    // names lets a failure say which control is cut off.
    const auto controlsOutside = [this] {
        QStringList outside;
        for (QWidget *w : FraViewMeas->findChildren<QWidget *>())
            if (w->isVisibleTo(window) && !window->rect().contains(QRect(w->mapTo(window, QPoint(0, 0)), w->size())))
                outside << w->objectName();
        return outside;
    };
    Screenshot(window, QStringLiteral("abi_page_results.png"));
    frame->ActNewMeasurement->trigger();
    ASSERT_TRUE(FraViewMeas);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(FraViewMeas->isVisible());
    EXPECT_TRUE(FraViewMeas->autoFillBackground());
    EXPECT_EQ(FraViewMeas->geometry(), window->rect());
    EXPECT_EQ(controlsOutside(), QStringList());
    Screenshot(window, QStringLiteral("abi_page_measuring.png"));
    // One size is lower than a usual page and the other is large; the live view has to follow each
    // resize while it is running.
    for (const QSize size : {QSize(1024, 600), QSize(1600, 900)}) {
        window->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(FraViewMeas->geometry(), window->rect()) << size.width();
        EXPECT_EQ(controlsOutside(), QStringList()) << size.width();
    }

    // The same button ends whatever is running, here the measurement and further down the sensor
    // test, and each time the results must come back.
    FraViewMeas->BtnStartClick(); // "Cancel measurement"
    EXPECT_FALSE(FraViewMeas->isVisible());
    EXPECT_TRUE(frame->isVisible());

    // The settings' sensor test takes the page alike.
    frame->StartSensorTest(false);
    EXPECT_FALSE(frame->isVisible());
    // The argument false selects the run mode rmTestA.
    EXPECT_EQ(FraViewMeas->RunMode(), rmTestA);
    FraViewMeas->BtnStartClick(); // "Finish test"
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(AbiResults, DatabaseErrorsOfDeleteAndRemarksAreReportedAndChangeNothing)
{
    TMeas m;
    m.Remarks = "kept";
    const int id = AddMeasure(m, {{"AL", {{10, 150}}}}, 1);
    frame->SrcMeasDataChange();
    // The trigger makes the database refuse every update and delete on measures, which gives both
    // commands a real error to report. It is created after the measure has been stored and
    // displayed.
    Exec("create exception e_measure_locked 'measure locked'");
    Exec("create trigger t_measure_locked for measures before update or delete as begin exception e_measure_locked; end");
    Answers() << IDYES;
    frame->ActDeleteMeasure->trigger();
    ASSERT_EQ(Boxes().size(), 2); // the question, then the database's refusal
    EXPECT_TRUE(Boxes()[1].Text.contains("measure locked")) << Boxes()[1].Text.toStdString();
    // The cuff rows must survive as well: a refused deletion may not leave a measure stripped of
    // its data.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from osz_profiles where me_id = %1").arg(id)), 1);
    EXPECT_EQ(Dm->QryMeasures->RecordCount(), 1);

    // The click on OK is answered with an error box and returns with the dialog still open, so
    // this callback must press Cancel itself or the action would never return.
    AnswerModal([](QWidget *W) {
        auto *d = qobject_cast<TFrmMeasRemarks *>(W);
        ASSERT_TRUE(d);
        d->MmoRemarks->setPlainText("lost");
        d->BtnOK->click();
        // The refused write keeps the dialog open with the text.
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->MmoRemarks->toPlainText(), "lost");
        d->BtnCancel->click();
    });
    frame->ActEditRemarks->trigger();
    // The boxes have been counted since the start of the test: the question, the refused deletion
    // and now the refused remark.
    ASSERT_EQ(Boxes().size(), 3);
    EXPECT_TRUE(Boxes()[2].Text.contains("measure locked"));
    EXPECT_EQ(Dm->SelectOneString(QStringLiteral("select remarks from measures where me_id = %1").arg(id)), "kept");
    EXPECT_EQ(frame->Label19->text(), "kept");
}
