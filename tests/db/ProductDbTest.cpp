// The shipped product database: its objects, backup and restore, and what its procedures
// and triggers compute, each test on a copy of its own.

#include "qvu/db/QvuFBStatement.h"
#include "support/ProductDb.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Names are spelled in upper case because they are searched for as literal, case-sensitive text.
// Each is embedded in "CREATE TABLE %1 (", so MEASURES cannot be satisfied by SINGLE_MEASURES: the
// keyword stands directly before the name and the parenthesis directly after it.
const QStringList Tables = {"PATIENTS", "PERIODS",      "SINGLE_MEASURES", "WEIGHTS",       "O2EVENTS",
                            "MEASURES", "OSZ_PROFILES", "PWTS",            "REM_TEMPLATES", "SETTINGS"};
// The double quotes are part of the name searched for: the first entry becomes CREATE DOMAIN
// "BOOLEAN" AS, since a delimited identifier appears quoted in the script.
const QStringList Domains = {"\"BOOLEAN\"", "NUM15_6", "MEMO"};
const QStringList Generators = {"GEN_PATIENTS_ID", "GEN_PERIODS_ID", "GEN_SI_MEASURES_ID", "GEN_MEASURES_ID", "GEN_PROFILE_ID",
                                "GEN_PWT_ID",      "GEN_TE_ID",      "GEN_WE_ID",          "GEN_EV_ID"};
// STDDEV and LIMIT_EX are also the tails of PART_STDDEV and PART_LIMIT_EX. They stay distinct
// because the search pattern puts the word PROCEDURE and one space directly before the name.
const QStringList Procedures = {"SP_GEN_PATIENTS_ID", "WEIGHT_STDDEV", "STDDEV",       "LIMIT_EX",     "MBPS",
                                "PART_STDDEV",        "PART_LIMIT_EX", "ABIBYPATIENT", "PWVBYPATIENT", "PWV_20"};
const QStringList Triggers = {"PATIENTS_BIU0", "SINGLE_MEASURES_AU", "WEIGHTS_AU0"};

// Works on the text of the extracted schema first and on queried rows after that. The checks are
// EXPECTs, so one missing object does not hide the next, and each failure prints the name that was
// looked for.
TEST(ShippedDatabase, HoldsEveryObjectAtSchema53)
{
    const QString db = ProductDb::CopyShipped();
    const QString x = ProductDb::Extract(db);
    // The dialect and page size belong to the head of the script, so a failure prints its first
    // 300 characters instead of the whole schema.
    EXPECT_TRUE(x.contains(QStringLiteral("SET SQL DIALECT 3;"))) << qPrintable(x.left(300));
    EXPECT_TRUE(x.contains(QStringLiteral("PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8"))) << qPrintable(x.left(300));
    for (const QString &t : Tables)
        EXPECT_TRUE(x.contains(QStringLiteral("CREATE TABLE %1 (").arg(t))) << qPrintable(t);
    for (const QString &d : Domains)
        EXPECT_TRUE(x.contains(QStringLiteral("CREATE DOMAIN %1 AS").arg(d))) << qPrintable(d);
    for (const QString &g : Generators)
        EXPECT_TRUE(x.contains(QStringLiteral("CREATE GENERATOR %1;").arg(g))) << qPrintable(g);
    // A pattern is used here because what follows the name is not fixed. The closing \b still
    // demands the name's end: PWV_20 would not match a procedure called PWV_200, as digits and
    // underscores count as word characters.
    for (const QString &p : Procedures)
        EXPECT_TRUE(x.contains(QRegularExpression(QStringLiteral("CREATE OR ALTER PROCEDURE %1\\b").arg(p)))) << qPrintable(p);
    for (const QString &t : Triggers)
        EXPECT_TRUE(x.contains(QStringLiteral("CREATE TRIGGER %1 FOR").arg(t))) << qPrintable(t);
    // Columns of the three updates.
    for (const char *column : {"O2RAWDATA BLOB SUB_TYPE 0 SEGMENT SIZE 4096", "MIN_ABS_TIME TIMESTAMP", "PWA_RIGHT_BOTTOM BLOB",
                               "ERR_RIGHT_BOTTOM VARCHAR(100)", "REMARKS MEMO"})
        EXPECT_TRUE(x.contains(QLatin1String(column))) << column;

    // With "set list on" isql prints a column per line, name first and value after it. A row thus
    // reads as NAME, value, CONTENT, value, and the patterns below bridge padding and line breaks
    // with \s+.
    const QString rows = ProductDb::Isql(db, QStringLiteral("set list on; select name, content from settings order by name;"));
    // Name and content are matched in one pattern, so a 53 in another setting's row does not
    // count. The \b after it rejects a longer number such as 530.
    EXPECT_TRUE(rows.contains(QRegularExpression(QStringLiteral("NAME\\s+SCHEMA_VERSION\\s+CONTENT\\s+53\\b")))) << qPrintable(rows);
    EXPECT_TRUE(rows.contains(QRegularExpression(QStringLiteral("NAME\\s+O2_CURRENT_CFG\\s+CONTENT\\s+Komplett\\b"))));
    EXPECT_TRUE(rows.contains(QRegularExpression(QStringLiteral("NAME\\s+O2_PRN_CFG\\|Komplett\\s+CONTENT\\s+1\\|0\\|0\\|0\\|0\\|1\\|1\\b"))));
    // The sample patient that makes the main program offer the converter.
    EXPECT_TRUE(ProductDb::Isql(db, QStringLiteral("select name from patients;")).contains(QStringLiteral("Mustermann")));
}

// Compares the schema script of the restored database with that of its source as whole strings, so
// a difference in a single character fails. One settings row is then read back from the restored
// file, to show that data came along with the schema.
TEST(ShippedDatabase, SurvivesBackupAndRestore)
{
    const QString db = ProductDb::CopyShipped();
    // A fresh directory matters for the restore: gbak -c creates its target and refuses a file
    // that already exists.
    const QString dir = TestEnv::NewTempDir(QStringLiteral("gbak"));
    const QString backup = dir + QStringLiteral("/vitalog5.fbk");
    const QString restored = dir + QStringLiteral("/restored.fdb");
    // The backup has to be finished before the next call, which reads the file written here. In
    // gbak -b is backup and -c is restore into a new database; source comes before target in both.
    ProductDb::RunTool(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), db, backup});
    ProductDb::RunTool(QStringLiteral("gbak"), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), backup, restored});
    EXPECT_EQ(ProductDb::Extract(restored), ProductDb::Extract(db));
    EXPECT_TRUE(ProductDb::Isql(restored, QStringLiteral("select content from settings where name = 'SCHEMA_VERSION';"))
                    .contains(QStringLiteral("53")));
}

// ---- procedures and triggers on seeded data ---------------------------------------------

struct TReading
{
    // The tables below fill these by position: Sys, Dia, Pulse, Map, Exclude, NightFlag, At.
    // Exclude 0 means the reading counts; 1 and 2 both keep it out. NightFlag is 0 for day and 1
    // for night. Map is stored as given, while the pulse pressure has no field and is taken as Sys
    // - Dia.
    int Sys, Dia, Pulse, Map, Exclude, NightFlag;
    QDateTime At;
};

// Gives each test its own database copy, one connection and one snapshot transaction. All helpers
// run their statements in that transaction, so a query sees the rows and trigger effects of the
// inserts before it without a commit.
class ProductDbTest : public testing::Test
{
protected:
    // googletest calls this before each test, so fixed ids such as we_id 1 or 100 cannot collide
    // between tests. The order counts: file and user are set before Connect, and the transaction
    // is begun on the connected database.
    void SetUp() override
    {
        FConnection.SetDatabase(ProductDb::CopyShipped());
        FConnection.SetUserName(QStringLiteral("SYSDBA"));
        FConnection.Connect();
        FTransaction = std::make_unique<TFBTransaction>(FConnection, TFBIsolation::Snapshot);
    }

    // Runs a statement with "?" parameters bound in order (a null QVariant is NULL).
    void Exec(const QString &sql, const QVariantList &values = {})
    {
        // Values go to the question marks from left to right, counted from 0. The count is taken
        // from the list, so the caller has to pass as many values as the statement has marks.
        TFBStatement st(*FTransaction, sql);
        for (int i = 0; i < values.size(); ++i)
            st.Params(i).SetValue(values[i]);
        st.Execute();
    }

    // The first row of a query (or selectable procedure) as variants.
    QVariantList Row(const QString &sql, const QVariantList &values = {})
    {
        // Uses Execute and reads the fields straight away, where Rows opens a cursor and steps
        // through it. The list holds one entry per column in select order, which lets callers
        // index it, as in Row(...)[0] for a single value.
        TFBStatement st(*FTransaction, sql);
        for (int i = 0; i < values.size(); ++i)
            st.Params(i).SetValue(values[i]);
        st.Execute();
        QVariantList row;
        for (int i = 0; i < st.FieldCount(); ++i)
            row << st.Fields(i).Value();
        return row;
    }

    // Runs the query through a cursor and collects the rows in the order the database delivers
    // them. Next is called before the first row is read too, so a query without rows gives an
    // empty vector.
    std::vector<QVariantList> Rows(const QString &sql, const QVariantList &values = {})
    {
        TFBStatement st(*FTransaction, sql);
        for (int i = 0; i < values.size(); ++i)
            st.Params(i).SetValue(values[i]);
        st.Open();
        std::vector<QVariantList> rows;
        while (st.Next()) {
            QVariantList row;
            for (int i = 0; i < st.FieldCount(); ++i)
                row << st.Fields(i).Value();
            rows.push_back(row);
        }
        return rows;
    }

    // Returns the new pa_id. The size is in centimetres, 175 for 1.75 m, and stays NULL when
    // omitted. The insert throws EFBError if the sort key derived from paNo is already taken.
    int AddPatient(const QString &paNo, const QVariant &paSize = QVariant())
    {
        // The id is drawn before the insert so that it can be both stored and returned, with no
        // need to find the row again.
        const int id = Row(QStringLiteral("select * from sp_gen_patients_id"))[0].toInt();
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size) values (?, ?, ?, ?)"), {id, paNo, QStringLiteral("Test"), paSize});
        return id;
    }

    // The device code decides which statistics see the period: readings under C and U enter the
    // patient-wide PART_ procedures, those under 3 do not. Start and end are left unset here.
    int AddPeriod(int paId, const QString &device)
    {
        // rdb$database is Firebird's system table with exactly one row, so the select yields one
        // value. gen_id with step 1 advances the generator and returns the new number.
        const int id = Row(QStringLiteral("select gen_id(gen_periods_id, 1) from rdb$database"))[0].toInt();
        Exec(QStringLiteral("insert into periods (pe_id, pa_id, device) values (?, ?, ?)"), {id, paId, device});
        return id;
    }

    // Stores the reading exactly as given, including a map that need not agree with sys and dia.
    // The returned me_id is what the exclusion test uses to update single readings later.
    int AddReading(int peId, const TReading &r)
    {
        const int id = Row(QStringLiteral("select gen_id(gen_si_measures_id, 1) from rdb$database"))[0].toInt();
        Exec(QStringLiteral("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, exclude, nightflag, date_time) "
                            "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {id, peId, r.Sys, r.Dia, r.Pulse, r.Map, r.Exclude, r.NightFlag, r.At});
        return id;
    }

    // Keep this order of the two members: C++ destroys them in reverse, so the transaction ends
    // while the connection it was built on still exists.
    TFBConnection FConnection;
    std::unique_ptr<TFBTransaction> FTransaction;
};

// The arguments are day, hour and minute within March 2024, not hour and minute: At(12, 1) is the
// 12th at 01:00, and At(2, 8, 1) is the 2nd at 08:01.
QDateTime At(int day, int hour, int minute = 0) { return QDateTime(QDate(2024, 3, day), QTime(hour, minute)); }

// Reference for the deviation procedures, with n - 1 as divisor. For 1, 2, 3 the mean is 2, the
// squares add up to 2, and the result is sqrt(2 / 2) = 1.
double SampleStdDev(const std::vector<double> &v)
{
    // One value would give 0 / 0, a NaN that no EXPECT_NEAR accepts, and for an empty vector the
    // unsigned size() - 1 would wrap around. The procedures are expected to answer 0 in both cases
    // as well.
    if (v.size() < 2)
        return 0;
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= double(v.size());
    double sq = 0;
    for (double x : v)
        sq += (x - mean) * (x - mean);
    return std::sqrt(sq / double(v.size() - 1));
}

// Reference for the limit procedures: the percentage of values strictly above the limit, so a
// value equal to it does not count. An empty set gives 0 instead of a division by zero.
double ShareAbove(const std::vector<double> &v, double limit)
{
    if (v.empty())
        return 0;
    return 100.0 * double(std::count_if(v.begin(), v.end(), [limit](double x) { return x > limit; })) / double(v.size());
}

// Readings of a recording: day and night, one excluded with extreme values, one with an
// exclude digit other than 0 or 1 (counts nowhere).
const std::vector<TReading> Recording = {
    {131, 80, 61, 97, 0, 0, At(1, 8)},    {142, 91, 70, 108, 0, 0, At(1, 9)},  {135, 85, 66, 102, 0, 0, At(1, 12)},
    {150, 95, 77, 113, 0, 0, At(1, 18)},  {136, 86, 101, 103, 0, 0, At(1, 21)}, {118, 70, 55, 86, 0, 1, At(1, 23)},
    {112, 66, 52, 81, 0, 1, At(2, 2)},    {125, 77, 58, 93, 0, 1, At(2, 5)},   {250, 20, 190, 97, 1, 0, At(2, 7)},
    {240, 30, 180, 100, 2, 1, At(2, 4)},
};

// Recomputes both statistics in C++ from the same readings and compares them column by column, for
// all readings, for day and for night.
TEST_F(ProductDbTest, StdDevAndLimitExMatchTheReadings)
{
    const int pa = AddPatient(QStringLiteral("7-B"));
    const int pe = AddPeriod(pa, QStringLiteral("3"));
    for (const TReading &r : Recording)
        AddReading(pe, r);
    // In the order systolic, diastolic, pulse, map, pulse pressure. Several readings lie exactly
    // on a limit. Of the eight that count, systolic 142, 150 and 136 exceed 135 while 135 itself
    // does not, which makes 3 / 8 = 37.5 percent.
    const int limits[5] = {135, 85, 100, 100, 50};

    // An empty optional stands for both day and night and is passed as NULL. By day 3 of 5
    // systolic values exceed 135, which is 60 percent; by night none of the 3 does.
    for (std::optional<int> nf : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        std::vector<double> q[5];
        for (const TReading &r : Recording) {
            // Testing for anything but 0 drops the reading with exclude 2 as well as the one with
            // 1. Their systolic values of 240 and 250 would shift the results clearly if a
            // procedure let them in.
            if (r.Exclude != 0 || (nf && r.NightFlag != *nf))
                continue;
            q[0].push_back(r.Sys);
            q[1].push_back(r.Dia);
            q[2].push_back(r.Pulse);
            q[3].push_back(r.Map);
            // The pulse pressure is formed per reading before any statistics. Its deviation cannot
            // be derived from those of the systolic and diastolic columns.
            q[4].push_back(r.Sys - r.Dia);
        }
        const QVariant nfValue = nf ? QVariant(*nf) : QVariant();
        // With "select *" the columns are compared by position, so the procedure's output order
        // has to stay the order in which q is filled.
        const QVariantList sd = Row(QStringLiteral("select * from stddev(?, ?)"), {pe, nfValue});
        const QVariantList ex = Row(QStringLiteral("select * from limit_ex (?, ?, ?, ?, ?, ?, ?)"),
                                    {pe, limits[0], limits[1], limits[2], limits[3], limits[4], nfValue});
        // ASSERT ends the test here, because the loop below would otherwise index past the end of
        // a shorter row.
        ASSERT_EQ(sd.size(), 5);
        ASSERT_EQ(ex.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // In a failure message -1 stands for the run without a night flag, since 0 and 1 are
            // real flag values.
            EXPECT_NEAR(sd[i].toDouble(), SampleStdDev(q[i]), 1e-9) << "nf " << nf.value_or(-1) << " column " << i;
            EXPECT_NEAR(ex[i].toDouble(), ShareAbove(q[i], limits[i]), 1e-9) << "nf " << nf.value_or(-1) << " column " << i;
        }
    }

    // A part with one reading, and a period without readings: all 0.
    const int single = AddPeriod(pa, QStringLiteral("3"));
    AddReading(single, {120, 80, 60, 93, 0, 0, At(3, 8)});
    const int empty = AddPeriod(pa, QStringLiteral("3"));
    for (int period : {single, empty}) {
        for (const QVariant &v : Row(QStringLiteral("select * from stddev(?, null)"), {period}))
            EXPECT_EQ(v.toDouble(), 0.0);
    }
    // The period with one reading is left out here: against limits of 0 its values 120, 80, 60, 93
    // and 40 all lie above, so its shares would be 100 and not 0.
    for (const QVariant &v : Row(QStringLiteral("select * from limit_ex (?, 0, 0, 0, 0, 0, null)"), {empty}))
        EXPECT_EQ(v.toDouble(), 0.0);
}

// Seeds four periods of two patients and expects the result to cover just the readings marked as
// counting. The time range applies to each reading by itself: the same period holds readings
// inside and outside it.
TEST_F(ProductDbTest, PartialStatisticsCoverThePatientsOtherPeriodsInTheRange)
{
    const int pa = AddPatient(QStringLiteral("8-B"));
    const int other = AddPatient(QStringLiteral("9-B"));
    const int recorder = AddPeriod(pa, QStringLiteral("3"));
    const int tonara = AddPeriod(pa, QStringLiteral("C"));
    const int manual = AddPeriod(pa, QStringLiteral("U"));
    const int foreign = AddPeriod(other, QStringLiteral("C"));
    // The range runs from the 10th at 00:00 to the 12th at 00:00, with both ends included. The
    // reading on the 12th at 01:00 is therefore already outside.
    const QDateTime ds = At(10, 0), de = At(12, 0);
    struct TSeeded
    {
        int Period;
        TReading R;
        // The expected outcome is written down per row, not computed from device, patient and
        // time, so the loop below does not repeat the rule that the procedures are tested for.
        bool Counts;
    };
    const std::vector<TSeeded> seeded = {
        {tonara, {130, 80, 60, 97, 0, 0, At(10, 0)}, true},   // at the start: inclusive
        {tonara, {141, 92, 71, 108, 0, 1, At(10, 14)}, true},
        {manual, {152, 88, 66, 109, 0, 0, At(11, 9)}, true},
        {manual, {128, 79, 64, 95, 0, 1, At(12, 0)}, true},   // at the end: inclusive
        {manual, {200, 120, 99, 147, 1, 0, At(11, 10)}, false}, // excluded
        {tonara, {160, 100, 80, 120, 0, 0, At(12, 1)}, false},  // after the range
        {recorder, {170, 110, 90, 130, 0, 0, At(11, 8)}, false}, // RI-2430 period
        {foreign, {180, 115, 95, 137, 0, 0, At(11, 8)}, false},  // another patient
    };
    for (const TSeeded &s : seeded)
        AddReading(s.Period, s.R);
    // The pulse limit is 65 here because the counted pulses are 60, 71, 66 and 64: two of four lie
    // above it, which gives 50 percent.
    const int limits[5] = {135, 85, 65, 100, 50};

    for (std::optional<int> nf : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        std::vector<double> q[5];
        for (const TSeeded &s : seeded) {
            // Each night flag keeps two of the four counted readings, just enough for a deviation
            // other than 0. By day the systolic values are 130 and 152: mean 141, squares 121 +
            // 121, result sqrt(242), about 15.56.
            if (!s.Counts || (nf && s.R.NightFlag != *nf))
                continue;
            q[0].push_back(s.R.Sys);
            q[1].push_back(s.R.Dia);
            q[2].push_back(s.R.Pulse);
            q[3].push_back(s.R.Map);
            q[4].push_back(s.R.Sys - s.R.Dia);
        }
        const QVariant nfValue = nf ? QVariant(*nf) : QVariant();
        // Mind the argument order: here the night flag follows the patient directly, while
        // part_limit_ex takes the five limits in between. Start and end come last in both.
        const QVariantList sd = Row(QStringLiteral("select * from part_stddev(?, ?, ?, ?)"), {pa, nfValue, ds, de});
        const QVariantList ex = Row(QStringLiteral("select * from part_limit_ex (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                    {pa, limits[0], limits[1], limits[2], limits[3], limits[4], nfValue, ds, de});
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(sd[i].toDouble(), SampleStdDev(q[i]), 1e-9) << "nf " << nf.value_or(-1) << " column " << i;
            EXPECT_NEAR(ex[i].toDouble(), ShareAbove(q[i], limits[i]), 1e-9) << "nf " << nf.value_or(-1) << " column " << i;
        }
    }
}

// Checks the deviation of the weights and that of the body mass indexes derived from them, then
// the cases with too few weights or no usable height.
TEST_F(ProductDbTest, WeightStdDevOfWeightsAndBodyMassIndexes)
{
    const double height = 1.75;
    // The patient's size is stored in centimetres, while the index needs metres. For 81.2 kg the
    // expected index is 81.2 / (1.75 * 1.75), about 26.51.
    const int pa = AddPatient(QStringLiteral("10-B"), height * 100);
    const int pe = AddPeriod(pa, QStringLiteral("C"));
    struct TWeight
    {
        double Kg;
        int Exclude, NightFlag;
    };
    const std::vector<TWeight> weights = {{81.2, 0, 0}, {80.4, 0, 1}, {82.9, 0, 0}, {79.75, 0, 1}, {95.0, 1, 0}, {80.1, 0, 1}};
    // A braced list is evaluated from left to right, so ++id takes effect before At(1, 8 + id)
    // reads it. The first weight gets id 1 and 09:00, the sixth id 6 and 14:00.
    int id = 0;
    for (const TWeight &w : weights)
        Exec(QStringLiteral("insert into weights (we_id, pe_id, weight, exclude, nightflag, date_time) values (?, ?, ?, ?, ?, ?)"),
             {++id, pe, w.Kg, w.Exclude, w.NightFlag, At(1, 8 + id)});

    for (std::optional<int> nf : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1)}) {
        std::vector<double> kg, bmi;
        for (const TWeight &w : weights) {
            if (w.Exclude == 0 && (!nf || w.NightFlag == *nf)) {
                kg.push_back(w.Kg);
                bmi.push_back(w.Kg / (height * height));
            }
        }
        // Columns are selected by name here, so r[0] is the weight's deviation and r[1] the
        // index's, whatever order the procedure declares.
        const QVariantList r = Row(QStringLiteral("select we_stddev, bm_stddev from weight_stddev(?, ?)"), {pe, nf ? QVariant(*nf) : QVariant()});
        // The procedure works in numeric(15,6): six decimals.
        EXPECT_NEAR(r[0].toDouble(), SampleStdDev(kg), 2e-6) << nf.value_or(-1);
        EXPECT_NEAR(r[1].toDouble(), SampleStdDev(bmi), 2e-6) << nf.value_or(-1);
    }

    // One weight: 0 and 0. Without a height (none, or 0) the BMI deviation is NULL for two or
    // more weights and 0 for fewer.
    const int one = AddPeriod(pa, QStringLiteral("C"));
    // Id 100 keeps clear of 1 to 6 used above. The period gets this one weight and nothing else.
    Exec(QStringLiteral("insert into weights (we_id, pe_id, weight, date_time) values (100, ?, 70, ?)"), {one, At(2, 8)});
    EXPECT_EQ(Row(QStringLiteral("select we_stddev, bm_stddev from weight_stddev(?, null)"), {one}), QVariantList({0.0, 0.0}));
    // Both a NULL and a zero height have to be handled, as the index divides by the squared
    // height. The deviation of the weights themselves does not depend on it and stays above 0.
    for (const QVariant &size : {QVariant(), QVariant(0)}) {
        Exec(QStringLiteral("update patients set pa_size = ? where pa_id = ?"), {size, pa});
        const QVariantList all = Row(QStringLiteral("select we_stddev, bm_stddev from weight_stddev(?, null)"), {pe});
        EXPECT_GT(all[0].toDouble(), 0.0);
        EXPECT_FALSE(all[1].isValid());
        EXPECT_EQ(Row(QStringLiteral("select bm_stddev from weight_stddev(?, null)"), {one})[0].toDouble(), 0.0);
    }
}

// The expected surge is the mean of the day readings in the first two hours after the night, less
// the mean of the lowest night reading and its two neighbours. Excluded readings take part in
// neither.
TEST_F(ProductDbTest, MorningSurgeFromDayStartAndNightLow)
{
    const int pa = AddPatient(QStringLiteral("11-B"));
    const int pe = AddPeriod(pa, QStringLiteral("3"));
    // Readings in storing order: evening (day), night, then the morning.
    const std::vector<TReading> readings = {
        {150, 90, 70, 110, 0, 0, At(1, 20)},
        {120, 80, 60, 93, 0, 1, At(1, 23)},
        {110, 70, 60, 83, 0, 1, At(2, 1)},
        {100, 60, 55, 73, 0, 1, At(2, 3)},  // lowest night value
        {105, 65, 55, 78, 0, 1, At(2, 4)},
        {90, 50, 50, 63, 1, 1, At(2, 5)},   // excluded: not the lowest
        {141, 85, 66, 104, 0, 0, At(2, 6)}, // day start
        {150, 90, 70, 110, 0, 0, At(2, 7)},
        {200, 90, 70, 127, 1, 0, At(2, 7, 30)}, // excluded
        {160, 95, 72, 117, 0, 0, At(2, 8)}, // day start + 2 h: inclusive
        {170, 99, 75, 123, 0, 0, At(2, 8, 1)},
    };
    for (const TReading &r : readings)
        AddReading(pe, r);
    // Day start is the first day reading after the night, 06:00, so the window ends at 08:00
    // inclusive. The reading at 08:01 falls out, as does the one of the evening before, although
    // both carry the day flag.
    const double morning = (141.0 + 150.0 + 160.0) / 3.0; // 150.333..., not truncated
    // The lowest value 100 is averaged with the readings before and after it, 110 and 105, which
    // gives 105. The expected surge is then 150.333 - 105 = 45.333.
    const double nightLow = (110.0 + 100.0 + 105.0) / 3.0;
    EXPECT_NEAR(Row(QStringLiteral("select mbps from mbps(?)"), {pe})[0].toDouble(), morning - nightLow, 1e-9);

    // Without night readings there is no surge.
    const int dayOnly = AddPeriod(pa, QStringLiteral("3"));
    // With a day reading but no night value there is nothing to subtract, and the result is NULL
    // rather than 0.
    AddReading(dayOnly, {130, 80, 60, 97, 0, 0, At(5, 8)});
    EXPECT_FALSE(Row(QStringLiteral("select mbps from mbps(?)"), {dayOnly})[0].isValid());
}

// Changes exclude flags one after the other and checks the period after each step. The steps build
// on each other: what one has excluded stays so for the next unless it is set back.
TEST_F(ProductDbTest, ExclusionMovesThePeriodsStartAndEnd)
{
    const int pa = AddPatient(QStringLiteral("12-B"));
    const int pe = AddPeriod(pa, QStringLiteral("C"));
    const int first = AddReading(pe, {130, 80, 60, 97, 0, 0, At(1, 8)});
    const int last = AddReading(pe, {131, 81, 61, 98, 0, 0, At(1, 20)});
    Exec(QStringLiteral("insert into weights (we_id, pe_id, weight, date_time) values (1, ?, 80, ?)"), {pe, At(1, 6)});
    // Queries the period anew on each call, so it shows what the triggers wrote in the statement
    // just before.
    auto range = [&] { return Row(QStringLiteral("select start_date, end_date from periods where pe_id = ?"), {pe}); };

    // The evening reading drops out, leaving the weight of 06:00 and the reading of 08:00. Start
    // and end therefore come from two different tables, and changes in either one have to look at
    // both.
    Exec(QStringLiteral("update single_measures set exclude = 1 where me_id = ?"), {last});
    EXPECT_EQ(range(), QVariantList({At(1, 6), At(1, 8)}));
    // Without the weight the 08:00 reading is the last one that counts, so it is start and end at
    // once.
    Exec(QStringLiteral("update weights set exclude = 1 where we_id = 1"));
    EXPECT_EQ(range(), QVariantList({At(1, 8), At(1, 8)}));
    // The last reading that counted is excluded: no start and no end.
    Exec(QStringLiteral("update single_measures set exclude = 1 where me_id = ?"), {first});
    // Compared through isValid because NULL is expected here, not some default date.
    const QVariantList none = range();
    EXPECT_FALSE(none[0].isValid());
    EXPECT_FALSE(none[1].isValid());
    // Other changes leave the period alone.
    Exec(QStringLiteral("update periods set start_date = ?, end_date = ? where pe_id = ?"), {At(9, 9), At(9, 10), pe});
    // The range set just before matches no reading. If a change of sys triggered a recalculation,
    // the values of the 9th would vanish.
    Exec(QStringLiteral("update single_measures set sys = 140 where me_id = ?"), {first});
    EXPECT_EQ(range(), QVariantList({At(9, 9), At(9, 10)}));
    // Changing exclude does recalculate, and from the readings alone: the range of the 9th is
    // replaced, not widened. The first reading is still excluded, so 20:00 is both start and end.
    Exec(QStringLiteral("update single_measures set exclude = 0 where me_id = ?"), {last});
    EXPECT_EQ(range(), QVariantList({At(1, 20), At(1, 20)}));
}

// The expected keys are the patient numbers filled up with zeros on the left to ten characters,
// and left as they are from ten characters on. This makes 2-B sort before 12345678-B as text.
TEST_F(ProductDbTest, PatientSortKeyAndUpperName)
{
    struct TCase
    {
        const char *PaNo;
        const char *Key;
    };
    // The suffix counts towards the ten characters: 2-B gets seven zeros and 123 also seven.
    // ABC-12345678 already has twelve characters and is stored unchanged.
    const TCase cases[] = {
        {"2-B", "00000002-B"},
        {"123", "0000000123"},
        {"12345678-B", "12345678-B"},
        {"1234567890", "1234567890"},
        {"12345678901", "12345678901"},   // longer numbers are kept whole ...
        {"12345678902", "12345678902"},   // ... so they do not collide
        {"ABC-12345678", "ABC-12345678"},
    };
    for (const TCase &c : cases) {
        const int id = AddPatient(QString::fromUtf8(c.PaNo));
        EXPECT_EQ(Row(QStringLiteral("select pa_no_sort from patients where pa_id = ?"), {id})[0].toString(), QString::fromUtf8(c.Key))
            << c.PaNo;
    }
    // The key and the upper-case name have to follow an update as well as an insert. After it the
    // key is 00000033-B, the same one 033-B yields with five zeros in front, which is why that
    // number is refused below.
    const int id = AddPatient(QStringLiteral("3-B"));
    Exec(QStringLiteral("update patients set name = ?, pa_no = ? where pa_id = ?"), {QStringLiteral("Müller-Lüdenscheidt"), QStringLiteral("33-B"), id});
    EXPECT_EQ(Row(QStringLiteral("select name_upper, pa_no_sort from patients where pa_id = ?"), {id}),
              QVariantList({QStringLiteral("MÜLLER-LÜDENSCHEIDT"), QStringLiteral("00000033-B")}));
    // A second number with the same sort key is refused.
    EXPECT_THROW(AddPatient(QStringLiteral("033-B")), EFBError);
}

// Builds two measures of one patient, one complete and one with gaps, and checks the velocity per
// position first and the lists per patient after that.
TEST_F(ProductDbTest, PulseWaveVelocityAndAbiPerMeasure)
{
    const int pa = AddPatient(QStringLiteral("13-B"), 180);
    // Pressures are passed left before right and arms before legs; top in the column names is the
    // arm, bottom the leg. A null size makes the procedures fall back on the patient's height, and
    // a null cfpwv on an estimate.
    auto addMeasure = [&](int meId, const QDateTime &at, QVariant size, int armL, int armR, int legL, int legR, QVariant cfpwv) {
        Exec(QStringLiteral("insert into measures (me_id, pa_id, date_pre, current_pa_size, sys_left_top, sys_right_top, "
                            "sys_left_bottom, sys_right_bottom, cfpwv) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {meId, pa, at, size, armL, armR, legL, legR, cfpwv});
    };
    // Counts on across all calls of addTimes, as the lambda captures it by reference. Each time
    // thus gets a pwt_id of its own, whatever its measure and position.
    int pwtId = 0;
    auto addTimes = [&](int meId, const char *pos, std::initializer_list<double> times) {
        for (double t : times)
            Exec(QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (?, ?, ?, 1, 2, ?)"),
                 {++pwtId, meId, QString::fromLatin1(pos), t});
    };
    // Path length from heart to ankle less heart to upper arm, for a height in metres.
    auto pathLength = [](double h) { return (0.8129 * h + 0.12328) - (0.2195 * h - 0.020734); };

    addMeasure(1, At(5, 10), 170, 120, 130, 117, 143, 6.5);
    addTimes(1, "AL", {0.100, 0.110, 0.300}); // 0.300 lies outside 0.04 .. 0.2
    addTimes(1, "AR", {0.090, 0.120, 0.150}); // m1 = 0.12: 0.09 and 0.15 lie outside 0.8 .. 1.2 x m1
    addTimes(1, "BL", {0.5});
    addMeasure(2, At(4, 10), QVariant(), 0, 0, 100, 100, QVariant()); // older; no arm values, height of the patient
    addTimes(2, "AL", {0.300, 0.010});                                  // none in the window
    addTimes(2, "AR", {0.100});

    auto pwv = [&](int meId, const char *pos) {
        return Row(QStringLiteral("select pwv_20 from pwv_20(?, ?, 0.04, 0.2)"), {meId, QString::fromLatin1(pos)})[0];
    };
    EXPECT_NEAR(pwv(1, "AL").toDouble(), pathLength(1.70) / 0.105, 1e-9);
    EXPECT_NEAR(pwv(1, "AL").toDouble(), 10.979, 1e-3);
    EXPECT_NEAR(pwv(1, "AR").toDouble(), pathLength(1.70) / 0.12, 1e-9);
    EXPECT_NEAR(pwv(2, "AR").toDouble(), pathLength(1.80) / 0.100, 1e-9);
    EXPECT_EQ(pwv(2, "AL").toDouble(), 0.0);
    EXPECT_FALSE(pwv(3, "AL").isValid()); // no such measure
    Exec(QStringLiteral("update patients set pa_size = null where pa_id = ?"), {pa});
    EXPECT_FALSE(pwv(2, "AR").isValid()); // no height known
    Exec(QStringLiteral("update patients set pa_size = 180 where pa_id = ?"), {pa});

    const std::vector<QVariantList> abi = Rows(QStringLiteral("select * from AbiByPatient (?)"), {pa});
    ASSERT_EQ(abi.size(), 2u); // in date order: measure 2 first
    EXPECT_EQ(abi[0], QVariantList({At(4, 10), 0.0, 0.0}));
    EXPECT_EQ(abi[1][0], QVariant(At(5, 10)));
    EXPECT_NEAR(abi[1][1].toDouble(), 0.9, 1e-12);
    EXPECT_NEAR(abi[1][2].toDouble(), 1.1, 1e-12);

    const std::vector<QVariantList> pwvRows = Rows(QStringLiteral("select * from PwvByPatient (?, 0.04, 0.2)"), {pa});
    ASSERT_EQ(pwvRows.size(), 2u);
    // DATEPRE, PWV_LEFT, PWV_RIGHT, ABI_LEFT, ABI_RIGHT, CF_PWV
    EXPECT_EQ(pwvRows[0][0], QVariant(At(4, 10)));
    EXPECT_EQ(pwvRows[0][1].toDouble(), 0.0);
    EXPECT_NEAR(pwvRows[0][2].toDouble(), pathLength(1.80) / 0.100, 1e-9);
    EXPECT_NEAR(pwvRows[0][5].toDouble(), std::max(0.0, pathLength(1.80) / 0.100 * 0.833 - 2.333), 1e-9); // none stored
    EXPECT_NEAR(pwvRows[1][1].toDouble(), pathLength(1.70) / 0.105, 1e-9);
    EXPECT_NEAR(pwvRows[1][3].toDouble(), 0.9, 1e-12);
    EXPECT_EQ(pwvRows[1][5].toDouble(), 6.5); // the stored estimate
}

// The statements the program runs on the schema (the shared queries and the writers) must
// prepare: a renamed or missing column fails here.
TEST_F(ProductDbTest, ProgramStatementsPrepare)
{
    const char *statements[] = {
        // shared queries
        "select   patients.*,   (name || coalesce(', ' || prename, '')) as fullname,   remarks as rmk from   patients order by pa_no_sort",
        "select me.*,   case when me.remarks is not null then 'B'  else '' end as remarks_empty from   measures me order by date_pre desc",
        "select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart,   case when pe.remarks is not null "
        "then 'B'  else '' end as remarks_empty from   periods pe where   (device = '3') or (device = '2') order by pe.start_date desc",
        "select   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, sm.date_time,   sm.sys-sm.dia as pp, "
        "sm.nightflag,   sm.remarks as rem from   single_measures sm order by sm.date_time",
        "select   pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart, pe.remarks from   periods pe "
        "where   (pe.device = 'C') or   (pe.device = 'U') or   (pe.device = 'L') or   (pe.device = 'S') order by pe.start_date desc",
        "select   we.we_id, we.pe_id, we.weight, we.exclude, we.date_time,   we.remarks as rem from   weights we order by we.date_time",
        "select pa.pa_id,   sm.me_id, sm.pe_id, sm.sys, sm.dia, sm.map, sm.ihb, sm.pulse, sm.exclude, sm.date_time,   sm.sys-sm.dia as pp, "
        "sm.nightflag,   sm.remarks as rem from   patients pa   left join periods pe on (pa.pa_id = pe.pa_id)   left join single_measures sm "
        "on (pe.pe_id = sm.pe_id) where   ((pe.device = 'C') or (pe.device = 'U') or (pe.device = 'L') or (pe.device = 'S')) and   "
        "(sm.date_time between :ds and :de) order by sm.date_time",
        "select pa.pa_id,   we.we_id, we.pe_id, we.weight, we.exclude, we.date_time,   we.remarks as rem from   patients pa   left join "
        "periods pe on (pa.pa_id = pe.pa_id)   left join weights we on (pe.pe_id = we.pe_id) where   ((pe.device = 'C') or (pe.device = "
        "'U') or (pe.device = 'L') or (pe.device = 'S')) and   (we.date_time between :ds and :de) order by we.date_time",
        "select * from   pwts where (me_id = :meid) and (pos = :pos) order by pwt_id",
        "select pe.pe_id, pe.pa_id, pe.start_date, pe.end_date, pe.device, pe.daystart, pe.nightstart,   case when pe.remarks is not null "
        "then 'B'  else '' end as remarks_empty,   avg_o2, art_rate, count_88, min_abs from   periods pe where   (device = 'O') order by "
        "pe.start_date desc",
        "select   ev.ev_id, ev.pe_id, ev.start_time, ev.end_time, ev.ev_avg, ev.ev_min,   datediff(second, start_time, end_time) as duration, "
        "  ev.remarks as rem from   o2events ev order by ev.start_time",
        // settings and helpers
        "select content from settings where upper(name) = 'SCHEMA_VERSION'",
        "update or insert into settings   (name, content) values   (:name, :content)",
        "select * from settings where name like '2430_LIMIT_%'",
        "select 1 from patients where pa_no_sort = :pns",
        "select * from sp_gen_patients_id",
        // writers
        "insert into patients   (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, weight, street, plz, city, remarks) "
        "values   (:paid, :pano, :name, :prename, :sex, :dob, :insno, :pasize, :weight, :street, :plz, :city, :remarks)",
        "insert into periods   (pe_id, pa_id, start_date, end_date, device, daystart, nightstart)values   (:peid, :paid, :sd, :ed, :dev, :ds, :ns)",
        "insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, remarks, date_time, nightflag)values   (:meid, "
        ":peid, :sys, :dia, :pulse, :map, :ihb, :excl, :rem, :dt, :nf)",
        "update or insert into single_measures   (me_id, pe_id, sys, dia, pulse, map, remarks, ismanually, date_time, nightflag) values   "
        "(:meid, :peid, :sys, :dia, :pulse, :map, :rem, :im, :dt, :nf)",
        "update or insert into weights   (we_id, pe_id, weight, remarks, ismanually, date_time, nightflag) values   (:weid, :peid, :weight, "
        ":rem, :im, :dt, :nf)",
        "select avg(cast(sys as num15_6)) as avgsys, avg(cast(dia as num15_6)) as avgdia from single_measures where (pe_id = :peid) and "
        "(exclude = 0) and (nightflag = :nf)",
        "update or insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, puls_left_top, arrhythm_left_top, "
        "osz_factor_left_top, mad_left_top, bapwv_l, pwa_left_top, err_left_top) values (:meid, :paid, :dp, :s, :d, :p, :a, :o, :m, :b, "
        ":pwa, :err) matching (me_id)",
        "insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (:prid, :meid, :pos, :pl, :pt, :pr)",
        "insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (:pwtid, :meid, :pos, :pa, :pl, :pt)",
        "update measures set cfpwv = :cfpwv, current_pa_size = :pasize where me_id = :meid",
        "select * from pwv_20(:meid, :pos, :l1, :l2)",
        "update periods set o2rawdata = :raw, avg_o2 = :a, art_rate = :r, count_88 = :c, min_abs = :m, min_abs_time = :t where pe_id = :peid",
        "insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min) values (:id, :pe, :s, :e, :a, :m)",
        "select te_id, te_name from rem_templates order by upper(te_name)",
        "insert into rem_templates (te_id, te_name, te_content) values (:teid, :tename, :tecontent)",
        "select count(distinct current_pa_size) from measures where pa_id = :paid and current_pa_size is not null",
        "select * from PwvByPatient (:paid, :l1, :l2)",
    };
    for (const char *sql : statements) {
        TFBStatement st(*FTransaction, QString::fromUtf8(sql));
        EXPECT_NO_THROW(st.Prepare()) << sql;
    }
}

} // namespace
