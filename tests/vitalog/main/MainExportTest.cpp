// The export commands of the main window: the spreadsheet export of the current or the marked
// patients (workbooks read back from the file handed to the desktop), the export menu and the
// text export of the ABI measures (read back with Python's csv module).

#include "MainTestUtil.h"
#include "qvu/export/QvuExcel.h"
#include "qvu/ui/QvuShellOpen.h"
#include "support/TestEnv.h"
#include "support/XlsxReader.h"
#include "vitalog/main/UntExcelExport.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>

using namespace VitalogTest;

// Tests share one small database whose ids, times and values the expectations below repeat, so a
// changed row here changes them too. Finished files are not opened on the desktop: a replacement
// opener notes their paths in Opened, and Handed reads the last one back. A test calls StartIn
// first, because DMMain is used only after the main window has started.
class MainExport : public MainStart
{
protected:
    void SetUp() override
    {
        MainStart::SetUp();
        InstallShippedDb();
        // Whatever patients the shipped database holds must go, so that the grid and the exports
        // show just the rows below.
        Seed("delete from patients");
        // 601 and 602 share a name on purpose, so that two sheets of one workbook would get the
        // same title. 604 gets neither periods nor measures and stands for the empty export.
        const char *patients[] = {"(601, 'P-601', 'Meier', 'Hans')", "(602, 'P-602', 'Meier', 'Hans')",
                                  "(603, 'P-603', 'Schulz', 'Eva')", "(604, 'P-604', 'Leer', 'Otto')"};
        for (const char *p : patients)
            Seed(QStringLiteral("insert into patients (pa_id, pa_no, name, prename) values ") + p);
        // The ids do not follow the dates: 707 has the highest id of 601's periods but the
        // earliest start, so an export sorted by id would show. The devices differ as well, since
        // the exports choose the periods by them.
        const char *periods[] = {
            "(701, 601, '3', '2024-03-05 08:00', '2024-03-06 08:00')", "(702, 601, 'C', '2024-04-01 08:00', '2024-04-09 08:00')",
            "(705, 601, 'C', '2024-04-20 08:00', '2024-04-21 08:00')", "(707, 601, 'L', '2023-01-01 08:00', '2023-01-02 08:00')",
            "(709, 602, 'C', '2024-02-02 08:00', '2024-02-03 08:00')"};
        for (const char *p : periods)
            Seed(QStringLiteral("insert into periods (pe_id, pa_id, device, start_date, end_date) values ") + p);
        // Times of day: the date part means nothing (either day 0 or another).
        Seed("update periods set daystart = '2000-01-01 07:00', nightstart = '1899-12-30 22:00' where pe_id = 701");
        // The raw data must not be null: only then does the empty O2RAWDATA cell in the export
        // prove that the samples were left out. The 120 of count_88 comes back as a duration of
        // 120 seconds.
        Seed("insert into periods (pe_id, pa_id, device, start_date, end_date, avg_o2, count_88, min_abs, art_rate, o2rawdata) "
             "values (703, 601, 'O', '2024-05-02 22:00', '2024-05-03 06:00', 95.5, 120, 85, 1.5, x'5F46')");
        // 705 gets no reading, so its block ends with the header of the readings. The 118 occurs
        // for 602 alone and tells that patient's sheet from the one of the same name.
        const char *readings[] = {"(801, 701, 120, 80, '2024-03-05 09:00')", "(802, 701, 125, 82, '2024-03-05 10:00')",
                                  "(803, 702, 130, 85, '2024-04-01 09:00')", "(804, 707, 140, 90, '2023-01-01 09:00')",
                                  "(805, 709, 118, 78, '2024-02-02 09:00')"};
        for (const char *r : readings)
            Seed(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, date_time) values ") + r);
        Seed("insert into weights (we_id, pe_id, weight, exclude, date_time) values (811, 702, 81.5, 0, '2024-04-02 07:00')");
        Seed("insert into weights (we_id, pe_id, weight, exclude, date_time) values (812, 702, 81.0, 0, '2024-04-03 07:00')");
        // The two events last 30 and 12 seconds, which gives the mean length of 21 seconds
        // expected in EV_AVG. That column is not the mean of the ev_avg values 86 and 87.
        Seed("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min) values (821, 703, '2024-05-02 23:00:00', '2024-05-02 23:00:30', 86, 84)");
        Seed("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min) values (822, 703, '2024-05-03 01:00:00', '2024-05-03 01:00:12', 87, 85)");
        // The higher arm pressure is the right one, 150, so the indices are 120 / 150 = 0.8 and
        // 130 / 150. The pulse wave columns stay null to show that they are exported as empty
        // cells.
        Seed("insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, sys_right_top, sys_left_bottom, "
             "sys_right_bottom, remarks) values (704, 601, '2024-06-07 09:10:11', 140, 90, 150, 120, 130, 'ruhig, \"gut\"')");
        // Newer than 704 and with different indices (100 / 120 on the left), so that the order of
        // the rows can be told from the values.
        Seed("insert into measures (me_id, pa_id, date_pre, sys_left_top, sys_right_top, sys_left_bottom, sys_right_bottom, "
             "bapwv_l, bapwv_r, cfpwv, current_pa_size) values (708, 601, '2024-07-01 08:00', 120, 120, 100, 110, 12.34, 11.05, "
             "9.96, 175)");
        // The opener is global and the replacement holds a pointer to this fixture, so TearDown
        // has to put the saved one back before the fixture is gone.
        FSavedOpener = SetShellOpener([this](const QString &Target) {
            Opened << Target;
            return OpenerAnswer;
        });
    }
    void TearDown() override
    {
        SetShellOpener(FSavedOpener);
        // Restored even if the test never replaced it. A replacement may refer to local variables
        // of the test body, which no longer exist at this point.
        SaveDialogProc = FSavedSave;
        MainStart::TearDown();
    }
    // Starts the program with App as the only enabled application and makes PaId the current
    // patient; 0 leaves the current patient as it is. The result can be null, so callers assert it
    // before use. A patient that is not found is only an EXPECT failure, as ASSERT cannot be used
    // in a function that returns a value.
    TFrmMain *StartIn(TAppId App, int PaId = 601)
    {
        for (int i = 0; i < AppCount; ++i)
            TStubPages::Register(TAppId(i));
        // The application's number is the position of its bit in the mask.
        SetApps(1 << App);
        TFrmMain *f = Start();
        if (f && PaId) {
            EXPECT_TRUE(DMMain->QryPatients->LocateKey(PaId));
        }
        return f;
    }
    // The workbook handed to the desktop last, read back; copied to the artifacts as Name. Its
    // sheets' XML holds no decimal comma, whatever the system locale.
    std::unique_ptr<TExcelWrapper> Handed(const QString &Name)
    {
        auto book = std::make_unique<TExcelWrapper>();
        book->SetQuitAndSave(true); // reading hands nothing over
        // The book is returned even on failure, so callers can use the pointer without a null
        // check; their own expectations then fail as well.
        if (Opened.isEmpty()) {
            ADD_FAILURE() << "no workbook handed over";
            return book;
        }
        const QString dir = TestEnv::BinaryDir() + "/artifacts/print";
        QDir().mkpath(dir);
        // QFile::copy does not overwrite, so a copy left by an earlier run would otherwise stay in
        // place.
        QFile::remove(dir + "/" + Name);
        QFile::copy(Opened.last(), dir + "/" + Name);
        EXPECT_TRUE(book->OpenWorkbook(Opened.last(), false, true));
        // Read by the independent route as well (which fails on a number with a decimal comma).
        EXPECT_EQ(ReadXlsx(Opened.last()).Sheets.size(), book->WorkSheets().size()) << Name.toStdString();
        return book;
    }
    // GetCell takes the column first and then the row, both counted from 1. Empty cells are kept
    // as empty strings, so index r - 1 of the list is always row r.
    static QStringList ColumnA(TExcelWrapper &Book, int Rows)
    {
        QStringList a;
        for (int r = 1; r <= Rows; ++r)
            a << Book.GetCell(1, r);
        return a;
    }
    // Marks the patients through the selection, assuming that row r of the dataset is row r of the
    // grid. Rows are added to what is already selected, so an earlier selection of other patients
    // makes the closing check fail. That ASSERT leaves only this helper, not the calling test.
    void Mark(TFrmMain *F, const QList<int> &PaIds)
    {
        QItemSelectionModel *sel = F->GrdPatients->selectionModel();
        const TFBDataset &q = *DMMain->QryPatients;
        for (int r = 0; r < q.RecordCount(); ++r)
            if (PaIds.contains(q.Value(r, q.FieldIndex("PA_ID")).toInt()))
                sel->select(F->GrdPatients->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ASSERT_EQ(F->MarkedPatients(), QSet<int>(PaIds.begin(), PaIds.end()));
    }

    // Every target given to the opener, oldest first, including those it turned down and the text
    // files loaded into the editor.
    QStringList Opened;
    // False plays a desktop on which no application takes the file.
    bool OpenerAnswer = true;

private:
    TShellOpener FSavedOpener;
    // Taken when the fixture is constructed, thus before a test body can replace the dialog.
    TSaveDialogProc FSavedSave = SaveDialogProc;
};

TEST(ExcelExport, AbiRatio)
{
    const struct
    {
        int A, B, Leg;
        double Abi;
    } cases[] = {{0, 0, 120, 0}, {140, 150, 120, 0.8}, {150, 140, 120, 0.8}, {100, 0, 90, 0.9}, {0, 120, 0, 0}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(AbiRatio(c.A, c.B, c.Leg), c.Abi) << c.A << " " << c.B << " " << c.Leg;
}

TEST_F(MainExport, PeriodsOfTheCurrentPatient)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    TFrmMain *f = StartIn(appTonara);
    ASSERT_NE(f, nullptr);
    const QString panel = f->StbPanels[1]->text();
    f->ActExportExcel->trigger();
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(f->StbPanels[1]->text(), panel); // the progress text is gone again
    std::unique_ptr<TExcelWrapper> book = Handed("excel_periods.xlsx");
    ASSERT_EQ(book->WorkSheets().size(), 3);
    book->SetWorkSheet(book->WorkSheets()[0]);
    EXPECT_EQ(book->GetCell(1, 1), "PATIENT");
    EXPECT_EQ(book->GetCell(2, 1), "PATIENT NO.");
    EXPECT_EQ(book->GetCell(1, 2), "Meier, Hans");
    EXPECT_EQ(book->GetCell(2, 2), "P-601");
    // Every period that is not a 24-hour recording, oldest first: the old recorder's, two
    // self-measurements (one with weights, one without readings) and the SpO2 period.
    const QStringList a = ColumnA(*book, 22);
    // The start dates are taken from the sheet itself, so this comparison covers the layout only;
    // the devices checked next tell which period each block is. Index 3 is row 4. Blocks follow
    // each other without an empty row, except that weights are set off by two rows empty in column
    // A.
    const QStringList expectedA = {"PATIENT", "Meier, Hans", "START_DATE", a[3], "SYS", "140",       // 707 'L'
                                   "START_DATE", a[7], "SYS", "130", "", "", "WEIGHT", "81.5", "81", // 702 with weights
                                   "START_DATE", a[16], "SYS",                                       // 705 without readings
                                   "START_DATE", a[19], "SYS", ""};                                  // 703 SpO2
    EXPECT_EQ(a, expectedA);
    for (const auto &[row, device] : std::initializer_list<std::pair<int, const char *>>{{4, "L"}, {8, "C"}, {17, "C"}, {20, "O"}})
        EXPECT_EQ(book->GetCell(3, row), device) << row; // START_DATE, END_DATE, DEVICE
    EXPECT_EQ(book->GetCell(3, 3), "DEVICE");
    // Readings and weights typed: numbers and dates stay numbers and dates.
    EXPECT_EQ(book->GetCellValue(1, 6).typeId(), QMetaType::Double);
    EXPECT_EQ(book->GetCellValue(1, 14).typeId(), QMetaType::Double);
    EXPECT_EQ(book->GetCell(2, 13), "DATE_TIME");
    const QVariant weighed = book->GetCellValue(2, 14);
    EXPECT_TRUE(weighed.typeId() == QMetaType::QDateTime || weighed.typeId() == QMetaType::QDate) << weighed.typeName();
    // The SpO2 samples of a period are not dumped as text.
    int rawColumn = 0;
    // Row 19 holds the header of the SpO2 period. The column is looked up by name, and 0 means not
    // found, so that the check for an empty cell cannot pass on a wrong column.
    for (int c = 1; c <= 20; ++c)
        if (book->GetCell(c, 19) == "O2RAWDATA")
            rawColumn = c;
    ASSERT_GT(rawColumn, 0);
    EXPECT_EQ(book->GetCell(rawColumn, 20), "");
    // Header fills: silver.
    EXPECT_TRUE(UnzipPart(Opened.last(), "xl/styles.xml").contains("C0C0C0"));

    // The 24-hour export takes only the recordings; a patient without periods only the
    // patient rows. Each export is a workbook of its own.
    f->ActDevExecute(app2430);
    f->ActExportExcel->trigger();
    ASSERT_EQ(Opened.size(), 2);
    EXPECT_NE(Opened[0], Opened[1]);
    book = Handed("excel_2430.xlsx");
    book->SetWorkSheet(book->WorkSheets()[0]);
    // The empty eighth row shows that nothing follows the two readings of 701, the only 24-hour
    // period of this patient.
    EXPECT_EQ(ColumnA(*book, 8), QStringList({"PATIENT", "Meier, Hans", "START_DATE", book->GetCell(1, 4), "SYS", "120", "125", ""}));
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(604));
    f->ActExportExcel->trigger();
    book = Handed("excel_empty.xlsx");
    book->SetWorkSheet(book->WorkSheets()[0]);
    EXPECT_EQ(book->UsedRows(), 2);
}

// Calls the writer directly to see its callback, which counts from 1 up to the number of exported
// periods. 601 has five periods, but the 24-hour recording 701 is not part of this export, hence
// 4.
TEST_F(MainExport, ProgressPerPeriod)
{
    TFrmMain *f = StartIn(appTonara);
    ASSERT_NE(f, nullptr);
    TExcelWrapper excel;
    excel.SetQuitAndSave(true);
    excel.NewWorkbook(1);
    excel.SetWorkSheet(excel.WorkSheets()[0]);
    QStringList progress;
    WriteExcelPatient(excel, DMMain->Transaction(), 601, ekPeriodsTonara, false,
                      [&progress](int Row, int Count) { progress << QStringLiteral("%1/%2").arg(Row).arg(Count); });
    EXPECT_EQ(progress, QStringList({"1/4", "2/4", "3/4", "4/4"}));
}

TEST_F(MainExport, AbiMeasuresAndSpO2Periods)
{
    TFrmMain *f = StartIn(appAbi);
    ASSERT_NE(f, nullptr);
    f->ActExportExcel->trigger();
    std::unique_ptr<TExcelWrapper> book = Handed("excel_abi.xlsx");
    book->SetWorkSheet(book->WorkSheets()[0]);
    EXPECT_EQ(book->GetCell(1, 1), "PATIENT");
    EXPECT_EQ(book->GetCell(3, 1), "DATE_PRE");
    EXPECT_EQ(book->GetCell(6, 1), "PP_LEFT_TOP");
    EXPECT_EQ(book->GetCell(30, 1), "CURRENT_PA_SIZE");
    EXPECT_EQ(book->GetCell(31, 1), "ABI LEFT");
    EXPECT_EQ(book->GetCell(32, 1), "ABI RIGHT");
    // Oldest first; the indices follow the measures (their cells are checked in
    // WorkbooksHoldNumbersAndDates).
    EXPECT_EQ(book->GetCell(6, 2), "50"); // 140 - 90
    EXPECT_EQ(book->GetCell(22, 2), "ruhig, \"gut\"");
    // Columns 31 and 32 are the left and right index. Row 2 is measure 704, the older one, and row
    // 3 is 708.
    EXPECT_DOUBLE_EQ(book->GetCellValue(31, 2).toDouble(), 0.8);
    EXPECT_DOUBLE_EQ(book->GetCellValue(32, 2).toDouble(), 130 / 150.0);
    EXPECT_EQ(book->GetCell(27, 2), ""); // BAPWV_L never measured
    EXPECT_DOUBLE_EQ(book->GetCellValue(27, 3).toDouble(), 12.34);
    EXPECT_DOUBLE_EQ(book->GetCellValue(31, 3).toDouble(), 100 / 120.0);
    EXPECT_FALSE(UnzipPart(Opened.last(), "xl/styles.xml").contains("C0C0C0")); // no fills

    // The application can be changed in the running window; the same export command then writes
    // the other kind of data.
    f->ActDevExecute(appSpO2);
    f->ActExportExcel->trigger();
    book = Handed("excel_spo2.xlsx");
    book->SetWorkSheet(book->WorkSheets()[0]);
    EXPECT_EQ(book->GetCell(1, 3), "START_DATE"); // pe_id left out
    EXPECT_EQ(book->GetCell(3, 3), "DURATION");
    EXPECT_EQ(book->GetCell(6, 4), "2");                  // EV_COUNT
    EXPECT_EQ(book->GetCellValue(4, 4).toDouble(), 95.5); // AVG_O2
    // The events from column E, then an empty row.
    EXPECT_EQ(book->GetCell(4, 5), "");
    EXPECT_EQ(book->GetCell(5, 5), "START_TIME");
    // Row 7 is the second event and column 8 its EV_AVG.
    EXPECT_EQ(book->GetCellValue(8, 7).toInt(), 87);
    // Two patient rows, the period's header and values, the events' header and two events make 7;
    // the empty row after them does not count as used.
    EXPECT_EQ(book->UsedRows(), 7);
    const QByteArray styles = UnzipPart(Opened.last(), "xl/styles.xml");
    for (const char *fill : {"9BC2E6", "A9D08E", "FFD966"})
        EXPECT_TRUE(styles.contains(fill)) << fill;
}

// What a spreadsheet program reads in each workbook of the export (German formats): numbers
// are number cells, dates and times date cells shown in the program's formats, a period's day
// and night starts times of day, the SpO2 lengths durations; texts stay texts and what was
// never measured stays empty.
TEST_F(MainExport, WorkbooksHoldNumbersAndDates)
{
    TFrmMain *f = StartIn(appAbi);
    ASSERT_NE(f, nullptr);
    const TestEnv::TFormatLanguage german(QStringLiteral("de-DE")); // the program's, once started
    // One expected cell. Number is compared for number cells and Text for text cells; the other of
    // the two is ignored. With the type "-" only the absence of the cell is checked.
    struct TCase
    {
        int HeaderRow; // the row of the column's name
        const char *Column;
        int Row;
        const char *Type; // "s" text, "" number, "-" no cell
        double Number;
        const char *Text;
        const char *Format;
    };
    const char *dateTime = "dd.mm.yyyy hh:mm:ss";
    const char *duration = "[hh]:mm:ss";
    // Times are given as spreadsheets store them, in days: 07:00 is 7 / 24 and 12 seconds are 12 /
    // 86400. The day and night starts are stored with different date parts, yet both are expected
    // as a bare fraction of a day.
    const struct
    {
        TAppId App;
        const char *Name;
        QList<TCase> Cells;
    } exports[] = {
        {appAbi, "excel_abi_cells.xlsx",
         {{1, "DATE_PRE", 2, "", EncodeDateTime(2024, 6, 7, 9, 10, 11), "", dateTime},
          {1, "SYS_LEFT_TOP", 2, "", 140, "", "General"},
          {1, "PP_LEFT_TOP", 2, "", 50, "", "General"},
          {1, "REMARKS", 2, "s", 0, "ruhig, \"gut\"", "General"},
          {1, "BAPWV_L", 2, "-", 0, "", ""},
          {1, "BAPWV_L", 3, "", 12.34, "", "0.0"},
          {1, "BAPWV_R", 3, "", 11.05, "", "0.0"},
          {1, "CURRENT_PA_SIZE", 3, "", 175, "", "0.0"},
          {1, "ABI LEFT", 2, "", 120 / 150.0, "", "0.00"},
          {1, "ABI RIGHT", 2, "", 130 / 150.0, "", "0.00"},
          {1, "ABI LEFT", 3, "", 100 / 120.0, "", "0.00"}}},
        {app2430, "excel_2430_cells.xlsx",
         {{3, "START_DATE", 4, "", EncodeDateTime(2024, 3, 5, 8, 0, 0), "", dateTime},
          {3, "DEVICE", 4, "s", 0, "3", "General"},
          {3, "DAYSTART", 4, "", 7 / 24.0, "", "hh:mm"},
          {3, "NIGHTSTART", 4, "", 22 / 24.0, "", "hh:mm"},
          {3, "REMARKS", 4, "-", 0, "", ""},
          {5, "SYS", 6, "", 120, "", "General"},
          {5, "DIA", 7, "", 82, "", "General"},
          {5, "DATE_TIME", 7, "", EncodeDateTime(2024, 3, 5, 10, 0, 0), "", dateTime}}},
        {appTonara, "excel_tonara_cells.xlsx", // the second period, with weights
         {{7, "START_DATE", 8, "", EncodeDateTime(2024, 4, 1, 8, 0, 0), "", dateTime},
          {9, "SYS", 10, "", 130, "", "General"},
          {13, "WEIGHT", 14, "", 81.5, "", "General"},
          {13, "DATE_TIME", 15, "", EncodeDateTime(2024, 4, 3, 7, 0, 0), "", dateTime}}},
        {appSpO2, "excel_spo2_cells.xlsx",
         {{3, "END_DATE", 4, "", EncodeDateTime(2024, 5, 3, 6, 0, 0), "", dateTime},
          {3, "DURATION", 4, "", 8 / 24.0, "", duration},
          {3, "AVG_O2", 4, "", 95.5, "", "General"},
          {3, "EV_COUNT", 4, "", 2, "", "General"},
          {3, "EV_AVG", 4, "", 21 / 86400.0, "", duration}, // (30 + 12) / 2 s
          {3, "COUNT_88", 4, "", 120 / 86400.0, "", duration},
          {3, "ART_RATE", 4, "", 1.5, "", "General"},
          {5, "START_TIME", 6, "", EncodeDateTime(2024, 5, 2, 23, 0, 0), "", dateTime}, // the events
          {5, "DURATION", 7, "", 12 / 86400.0, "", duration},
          {5, "EV_MIN", 7, "", 85, "", "General"}}},
    };
    // Finds numbers with either decimal sign, dates such as 05.03.2024 or 3/5/2024, and times. The
    // number has to fill the whole text, so "P-601" is no match, whereas a date or time only has
    // to start it, so that a date followed by a time is found too.
    const QRegularExpression numberOrDate("^-?\\d+([.,]\\d+)?$|^\\d\\d?[./]\\d\\d?[./]\\d{4}|^\\d\\d?:\\d\\d");
    for (const auto &e : exports) {
        SCOPED_TRACE(e.Name);
        f->ActDevExecute(e.App);
        f->ActExportExcel->trigger();
        // Called for its own checks and the copy among the artifacts. The cells are then read with
        // ReadXlsx, which gives their stored type and number format.
        Handed(e.Name);
        const TXlsxSheet sheet = ReadXlsx(Opened.last()).Sheets.value(0);
        for (const TCase &c : e.Cells) {
            SCOPED_TRACE(QStringLiteral("%1 row %2").arg(c.Column).arg(c.Row).toStdString());
            int col = 1;
            // Searched in the header row of the case, because a name can occur twice: DURATION
            // heads a column of the SpO2 period in row 3 and another one of its events in row 5.
            // Column 41 means that the name was not found.
            while (col <= 40 && sheet.Cells.value(ExcelCellRef(col, c.HeaderRow)).Value != c.Column)
                ++col;
            ASSERT_LE(col, 40) << "no column";
            const QString ref = ExcelCellRef(col, c.Row);
            // Has to come before the next check, which demands that the cell exists.
            if (QLatin1String(c.Type) == "-") {
                EXPECT_FALSE(sheet.Cells.contains(ref));
                continue;
            }
            ASSERT_TRUE(sheet.Cells.contains(ref));
            const TXlsxCell &cell = sheet.Cells[ref];
            EXPECT_EQ(cell.Type, QLatin1String(c.Type));
            EXPECT_EQ(cell.NumberFormat, QLatin1String(c.Format));
            // The tolerance of 1e-9 days is less than a tenth of a millisecond, so it allows for
            // rounding but not for a lost second.
            if (cell.Type == "s")
                EXPECT_EQ(cell.Value, QString::fromUtf8(c.Text));
            else
                EXPECT_NEAR(cell.Value.toDouble(), c.Number, 1e-9) << cell.Value.toStdString();
        }
        // No number, date or time of the sheet is a text (the device code "3" is one).
        for (auto it = sheet.Cells.cbegin(); it != sheet.Cells.cend(); ++it)
            if (it->Type == "s" && it->Value != "3") {
                // Goes over the whole sheet, so columns missing from the table above are covered
                // too.
                EXPECT_FALSE(numberOrDate.match(it->Value).hasMatch()) << it.key().toStdString() << " " << it->Value.toStdString();
            }
    }
}

TEST_F(MainExport, MarkedPatientsEachOnASheet)
{
    // No current patient is chosen, as the marked ones decide what is exported.
    TFrmMain *f = StartIn(appTonara, 0);
    ASSERT_NE(f, nullptr);
    Mark(f, {601, 602, 603});
    // Selecting rows in code causes no mouse click, so the handler is called by hand.
    f->GrdPatientsClick();
    // Deleted only after marking, so that the export meets an id whose row no longer exists. It
    // must still finish without a box and leave an empty third sheet.
    Seed("delete from patients where pa_id = 603"); // gone since it was marked
    f->ActExportExcel->trigger();
    std::unique_ptr<TExcelWrapper> book = Handed("excel_marked.xlsx");
    const QStringList sheets = book->WorkSheets();
    ASSERT_EQ(sheets.size(), 3);
    EXPECT_EQ(sheets[0], "Meier, Hans");
    // Sheet names have to be unique within a workbook, so the second Meier, Hans needs a different
    // title that still starts with the name.
    EXPECT_NE(sheets[1], sheets[0]);
    EXPECT_TRUE(sheets[1].startsWith("Meier, Hans")) << sheets[1].toStdString();
    EXPECT_FALSE(sheets[2].contains("Schulz"));
    book->SetWorkSheet(sheets[1]);
    EXPECT_EQ(book->GetCell(1, 3), "START_DATE");
    EXPECT_EQ(book->GetCell(1, 6), "118"); // 602's reading
    book->SetWorkSheet(sheets[2]);
    EXPECT_EQ(book->GetCell(1, 1), "");
    EXPECT_EQ(book->GetCell(1, 3), "");
    EXPECT_TRUE(Boxes().isEmpty());

    // ABI: newest first.
    f->ActDevExecute(appAbi);
    f->ActExportExcel->trigger();
    book = Handed("excel_marked_abi.xlsx");
    book->SetWorkSheet(book->WorkSheets()[0]);
    // Row 2 now holds 708 with 100 / 120. The export of a single patient has 704 with 0.8 there,
    // so the order depends on whether patients are marked.
    EXPECT_DOUBLE_EQ(book->GetCellValue(31, 2).toDouble(), 100 / 120.0);
}

TEST_F(MainExport, WrapperErrorsShowTheirMessages)
{
    const struct
    {
        TExcelError Kind;
        const char *Message;
    } cases[] = {
        {EWorkbookIsNotAssigned, "Excel: File could not be opened."},
        {EWorkbookIsAlreadyOpened, "Excel: File already opened."},
        {EWorkbookCanNotBeSaved, "Excel: File could not be saved."},
        {EWorksheetIsNotAssigned, "Excel: Table could not be found."},
        {EDirtyTerminate, "Excel: Excel could not be closed properly."},
        {EExcelNotPresent, "Excel: Excel not installed (properly). Export is only possible, if Excel is installed properly. "},
        {EWorkbookIsReadOnly, "Excel: Unspecified Excel-error"},
    };
    TFrmMain *f = StartIn(app2430);
    ASSERT_NE(f, nullptr);
    for (const auto &c : cases)
        EXPECT_EQ(ExcelExportErrorMessage(c.Kind), c.Message);
    // No desktop application takes the workbook: it is written, and a box names the file, for
    // the current patient and for marked ones alike; Excel is not blamed.
    OpenerAnswer = false;
    // Nothing is marked yet, so this export takes the path for the current patient, and the one
    // after Mark the path for marked patients.
    f->ActExportExcel->trigger();
    Mark(f, {601, 602});
    f->ActExportExcel->trigger();
    ASSERT_EQ(Boxes().size(), 2);
    ASSERT_EQ(Opened.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // Each export adds one path and one box, so the same index belongs to the same export.
        EXPECT_EQ(Boxes()[i].Text, "The workbook has been saved as the file \"" + Opened[i] +
                                       "\". No application is set up to open workbooks (.xlsx). Workbooks older than a "
                                       "day are removed from that folder: copy the file elsewhere to keep it.");
        EXPECT_EQ(Boxes()[i].Flags, unsigned(MB_ICONINFORMATION));
        EXPECT_TRUE(QFile::exists(Opened[i]));
        QFile::remove(Opened[i]);
    }
}

TEST_F(MainExport, ExportMenu)
{
    TFrmMain *f = StartIn(appAbi);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->BtnExport->text(), "E&xport/Import");
    QStringList entries;
    for (QAction *a : f->MnuExport->actions())
        entries << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(entries, QStringList({"Export Excel", "-", "Export Patient (XML)", "Import Patient (XML)", "-", "Import GDT"}));
    // Disabled by hand, so that the check after the click proves that opening the menu enables the
    // entry again.
    f->ActImportXML->setEnabled(false);
    f->BtnExport->click();
    EXPECT_TRUE(f->ActImportXML->isEnabled());
    // The click returns while the menu is still open, so the menu has to be closed here before the
    // test goes on.
    EXPECT_TRUE(f->MnuExport->isVisible());
    f->MnuExport->close();
    EXPECT_TRUE(f->ActImportGDT->isEnabled());
    EXPECT_EQ(f->BtnImportGDT->text(), "Import GDT");
    // The text exports stay in the unattached measures menu.
    EXPECT_TRUE(f->MnuMeasures->actions().contains(f->ActExportCSV));
    EXPECT_TRUE(f->MnuMeasures->actions().contains(f->ActExportText));
}

TEST_F(MainExport, TextExportOfTheAbiMeasures)
{
    TFrmMain *f = StartIn(appAbi);
    ASSERT_NE(f, nullptr);
    const QString dir = TestEnv::BinaryDir() + "/artifacts/print";
    QDir().mkpath(dir);
    QStringList proposals, filters;
    // The dialog below reads this variable by reference: a new value sets the answer of the next
    // export, and an empty one stands for cancelling.
    QString answer = dir + "/measures.csv";
    SaveDialogProc = [&](QWidget *, const QString &Filter, const QString &Ext, const QString &Proposal) {
        proposals << Proposal;
        filters << Filter + " " + Ext;
        return answer;
    };
    // Has to be called before the export is triggered, because the modal box keeps the trigger
    // from returning until it is answered. Load sets the check box that decides whether the
    // finished file is opened.
    auto acceptBox = [](bool Load) {
        AnswerModal([Load](QWidget *W) {
            ASSERT_TRUE(W);
            W->findChild<QCheckBox *>("ChkDsa")->setChecked(Load);
            static_cast<QDialog *>(W)->accept();
        });
    };
    acceptBox(true);
    f->ActExportCSV->trigger();
    EXPECT_EQ(Opened, QStringList{answer}); // "Load to editor"
    // Read back by Python's csv module: the header and the rows of the select.
    QProcess py;
    py.start("python3", {"-c", "import csv, json, sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline='')))))", answer});
    ASSERT_TRUE(py.waitForFinished());
    const QJsonArray rows = QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    // The header and the two measures of 601. This is an ASSERT because the loop below indexes the
    // rows without checking.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toArray().first().toString(), "DATE_PRE");
    EXPECT_EQ(rows[0].toArray().size(), 11);
    TFBStatement st(DMMain->Transaction(), "select * from measures where pa_id = 601 order by date_pre");
    st.Open();
    // Starts at 1 to skip the header. The query has to sort by date like the export, as the rows
    // are compared by position.
    for (int r = 1; st.Next(); ++r) {
        const QJsonArray row = rows[r].toArray();
        EXPECT_EQ(row[0].toString(), st.FieldByName("DATE_PRE").AsQDateTime().toString("yyyy-MM-dd HH:mm:ss"));
        // The date in column 0 was compared above in its fixed form, which does not follow the
        // format language. The other columns are looked up by the names in the exported header,
        // and a null has to come out as an empty text.
        for (int i = 1; i < row.size(); ++i) {
            const TFBField v = st.FieldByName(rows[0].toArray()[i].toString());
            EXPECT_EQ(row[i].toString(), v.IsNull() ? QString() : v.AsString()) << r << " " << i;
        }
    }
    // Tab-separated; the proposal is the bare name of the last export; a patient without
    // measures gives the header line only.
    ASSERT_TRUE(DMMain->QryPatients->LocateKey(604));
    answer = dir + "/measures_empty.txt";
    acceptBox(false);
    f->ActExportText->trigger();
    // Nothing had been exported before the first dialog, so its proposal is empty; the second one
    // gets the name of measures.csv without folder and extension.
    EXPECT_EQ(proposals, QStringList({"", "measures"}));
    EXPECT_EQ(filters, QStringList({"Comma Separated Values (*.csv)|*.csv csv", "Text files (*.txt)|*.txt txt"}));
    QFile txt(answer);
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    const QByteArray content = txt.readAll();
    // Exactly one line end means that the header is terminated and no row follows.
    EXPECT_EQ(content.count("\r\n"), 1);
    EXPECT_TRUE(content.startsWith("DATE_PRE\tSYS_LEFT_TOP\t"));
    // Cancelled: nothing.
    answer.clear();
    f->ActExportCSV->trigger();
    // Still the one file of the first export: the text export ran with the box unchecked, and the
    // cancelled one opened nothing.
    EXPECT_EQ(Opened.size(), 1);
}
