// Which target patient a source patient becomes, the numbers of new patients, and the list of
// patients that cannot be migrated: the same person is updated, another person is added, a
// patient that cannot be told apart is skipped and listed before the run.

#include "KonverterTest.h"

#include "konverter/FrmPatientList.h"

#include <QFile>
#include <QLabel>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QTreeWidget>

using namespace KonverterTest;

namespace {

QStringList TargetPatients(const QString &Target, const QString &Where)
{
    return Query(Target, QStringLiteral("select pa_no, name, prename, date_of_birth from patients where %1 order by pa_no_sort").arg(Where));
}

} // namespace

class Matching : public KonverterFixture
{
};

TEST_F(Matching, SamePersonUpdatedOtherPersonAddedUnclearOnesSkipped)
{
    const QString source = AbiSourceWith({
        "1, '11', x'4DFC6C6C6572', 'Anna', 'f', '1970-05-01'", // Müller, Anna
        "2, '21', 'Maier', NULL, 'm', '1960-01-01'",          // no first name
        "3, '31', 'Huber', 'Anna', 'f', '1970-05-01'",        // the target's Huber has no birth date
        "4, '41', 'Schulz', 'Anna', 'f', '1970-05-01'",       // the target's Schulz is another person
        "5, '12', 'Neu', 'Nina', 'f', '1980-01-01'",          // number 12 is taken by 0012
        "6, '61', 'Frei', 'Fritz', 'm', NULL",                // a name the target does not have
    });
    const QString target = TargetWith({
        "'T1', 'MÜLLER', 'anna', '1970-05-01'",
        "'T2', 'Maier', 'Max', '1955-01-01'",
        "'T3', 'Huber', 'Hans', NULL",
        "'T4', 'Schulz', 'Hans', '1950-01-01'",
        "'0012', 'Zwoelf', 'Zora', '2000-01-01'",
        "'7-B', 'Sieben', 'Sina', '2000-01-07'",
        "'12-B', 'Zwoelf', 'Berta', '2000-01-12'",
    });
    const QString t1Id = Query(target, QStringLiteral("select pa_id from patients where pa_no = 'T1'")).value(0);

    StartProgram();
    ASSERT_TRUE(Connect(TFrmMain::skABI, source, target));
    TModals modals;
    modals.ListGo().EndWithErrors(false);
    Convert(TFrmMain::skABI, modals);

    // The pre-scan lists exactly the two patients the matching skips.
    EXPECT_EQ(modals.ListLines, (QStringList{"21\tMaier\t\t01.01.1960", "31\tHuber\tAnna\t01.05.1970"}));
    EXPECT_EQ(Window().PatientList(), (QStringList{"21\tMaier\t\t01.01.1960", "31\tHuber\tAnna\t01.05.1970"}));
    const QString log = Window().LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("\nFehler (Quellpatient ohne Vorname oder Geburtstag): 21 Maier  01.01.1960\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("\nFehler (Zielpatient ohne Vorname oder Geburtstag): T3 Huber Hans \n"))) << log.toStdString();
    EXPECT_EQ(modals.Texts.value(0), "Übernahme mit Fehlern abgeschlossen (siehe Protokoll).");
    EXPECT_EQ(modals.Texts.value(1), "Protokoll speichern");
    EXPECT_TRUE(Window().DecideError());

    // MÜLLER/anna is the same person: updated in place, its number kept.
    EXPECT_EQ(TargetPatients(target, "name_upper = 'MÜLLER'"), QStringList{"T1|Müller|Anna|1970-05-01"});
    EXPECT_EQ(Query(target, QStringLiteral("select pa_id from patients where pa_no = 'T1'")).value(0), t1Id);
    // Skipped patients are left as they were.
    EXPECT_EQ(TargetPatients(target, "name in ('Maier', 'Huber')"), (QStringList{"T2|Maier|Max|1955-01-01", "T3|Huber|Hans|<null>"}));
    // Another person of the same name, a number taken in its padded form, a new name.
    EXPECT_EQ(TargetPatients(target, "name = 'Schulz'"), (QStringList{"41|Schulz|Anna|1970-05-01", "T4|Schulz|Hans|1950-01-01"}));
    EXPECT_EQ(TargetPatients(target, "name = 'Neu'"), QStringList{"13-B|Neu|Nina|1980-01-01"});
    EXPECT_EQ(TargetPatients(target, "name = 'Frei'"), QStringList{"61|Frei|Fritz|<null>"});
}

// When no number is left (99999999-B exists and the source number is taken) or the source
// number is empty, a box says so and the patient is skipped without a log line; the run
// counts as successful.
TEST_F(Matching, NoNumberLeftShowsABoxPerPatient)
{
    UseEnglish();
    const QString source = AbiSourceWith({"1, '12', 'Neu', 'Nina', 'f', '1980-01-01'", "2, '', 'Leer', 'Lotte', 'f', '1990-01-01'"});
    const QString target = TargetWith({"'0012', 'Zwoelf', 'Zora', '2000-01-01'", "'99999999-B', 'Letzte', 'Lara', '2000-01-02'"});
    const QString before = DumpTarget(target);
    StartProgram();
    ASSERT_TRUE(Connect(TFrmMain::skABI, source, target));
    TModals modals;
    modals.SaveLogCancel();
    Convert(TFrmMain::skABI, modals);

    ASSERT_EQ(FBoxes->Calls().size(), 3);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(FBoxes->Calls()[i].Text, "Converter");
        EXPECT_EQ(FBoxes->Calls()[i].Flags, MB_ICONWARNING);
        EXPECT_EQ(FBoxes->Calls()[i].Owner, &Window());
    }
    EXPECT_EQ(FBoxes->Calls()[0].Text2, "No further patient number available.\r\nPatient Neu cannot be migrated.");
    EXPECT_EQ(FBoxes->Calls()[1].Text2, "No further patient number available.\r\nPatient Leer cannot be migrated.");
    EXPECT_EQ(FBoxes->Calls()[2].Text, "Migration completed successfully.");
    EXPECT_FALSE(Window().DecideError());
    EXPECT_FALSE(Window().LogText().contains(QStringLiteral("Neu")));
    EXPECT_EQ(DumpTarget(target), before);
}

// Cancel at the list writes nothing. The ABI page still offers the log and closes both
// databases; the oldest generation's page returns at once and keeps them connected.
TEST_F(Matching, CancelAtTheListWritesNothing)
{
    struct
    {
        TSource Source;
        QString TargetPatient; // makes the pre-scan list a source patient
        bool LogOffer;
    } cases[] = {
        {TSource::Abi10, "'T1', 'Schmidt', 'Hans', NULL", true},
        {TSource::Vl3, "'T1', 'Novak', 'Eva', NULL", false},
    };
    for (const auto &c : cases) {
        const QString target = TargetWith({c.TargetPatient});
        const QString before = DumpTarget(target);
        StartProgram();
        ASSERT_TRUE(Connect(SourceKind(c.Source), BuildSource(c.Source), target));
        TModals modals;
        modals.ListCancel();
        if (c.LogOffer)
            modals.SaveLogCancel();
        Convert(SourceKind(c.Source), modals);
        EXPECT_TRUE(FBoxes->Calls().isEmpty());
        EXPECT_EQ(Window().ProgressBar->value(), 0);
        EXPECT_EQ(Dm().ConnDest.Connected(), !c.LogOffer) << SourceName(c.Source).toStdString();
        Dm().ConnDest.Disconnect();
        EXPECT_EQ(DumpTarget(target), before) << SourceName(c.Source).toStdString();
    }
}

// The notes above and below the list show every line of their German text, also in a
// narrower window, where the text wraps more.
TEST_F(Matching, PatientListNotesShowTheirWholeText)
{
    StartProgram();
    TFrmPatientList dialog(&Window(), {"21\tMaier\t\t01.01.1960"});
    dialog.show();
    for (int width : {580, 420}) {
        dialog.resize(width, dialog.height());
        QCoreApplication::processEvents();
        for (const char *name : {"MmoTop", "MmoBottom"}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(width));
            auto *note = dialog.findChild<QWidget *>(QLatin1String(name));
            ASSERT_NE(note, nullptr);
            const QString text = note->property("text").isValid() ? note->property("text").toString()
                                                                   : note->property("plainText").toString();
            EXPECT_TRUE(text.contains(QStringLiteral("Sie"))) << text.toStdString(); // the German text
            // The room the text has: a text edit keeps its document's margin free.
            QRect area = note->contentsRect();
            if (auto *edit = qobject_cast<QPlainTextEdit *>(note)) {
                const int margin = qRound(edit->document()->documentMargin());
                area = edit->viewport()->rect().adjusted(margin, margin, -margin, -margin);
            }
            const QRect needed = note->fontMetrics().boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, text);
            EXPECT_LE(needed.height(), area.height());
        }
    }
}

// The list dialog: its lines in four columns, the count, and the printout through Qt (left in
// build/artifacts/konverter/ for a look).
TEST_F(Matching, PatientListPrintsFourColumns)
{
    UseEnglish();
    StartProgram();
    const QStringList list = {"21\tMaier\t\t01.01.1960", "31\tHuber\tAnna\t01.05.1970", "5\tNowak\tJan\t"};
    TFrmPatientList dialog(&Window(), list);
    EXPECT_EQ(dialog.windowTitle(), "List of non transferable patients");
    EXPECT_EQ(dialog.LblCount->text(), "Anzahl: 3");
    ASSERT_EQ(dialog.GrdPatients->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.GrdPatients->topLevelItem(1)->text(2), "Anna");
    EXPECT_EQ(dialog.GrdPatients->headerItem()->text(3), "Date of birth");
    // A sort the user chose is printed so.
    dialog.GrdPatients->sortByColumn(1, Qt::AscendingOrder);

    const QString pdf = ArtifactPath(QStringLiteral("patient-list.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    dialog.PrintList(printer);

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(text.readAllStandardOutput()).split(QLatin1Char('\n'));
    auto row = [&lines](const QString &First) {
        for (const QString &l : lines) {
            if (l.trimmed().startsWith(First))
                return l.simplified();
        }
        return QString();
    };
    EXPECT_EQ(row("No."), "No. Surname Forename Date of birth");
    EXPECT_EQ(row("21"), "21 Maier 01.01.1960");
    EXPECT_EQ(row("31"), "31 Huber Anna 01.05.1970");
    QStringList order;
    for (const QString &l : lines) {
        const QString first = l.simplified().section(QLatin1Char(' '), 0, 0);
        if (first == "21" || first == "31" || first == "5")
            order << first;
    }
    EXPECT_EQ(order, (QStringList{"31", "21", "5"})); // Huber, Maier, Nowak
}
