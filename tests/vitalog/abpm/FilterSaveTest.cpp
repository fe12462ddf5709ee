// The Sys/Dia page's outlier filter made permanent: which readings each filter excludes (the
// averages of the reading's own part, strictly more than the range away; PP strictly below 20),
// the tags written and stripped again, the message when nothing matched, the answer that
// changes nothing, and a database error that leaves the period as it was.

#include "Abpm2430Fixture.h"
#include "vitalog/abpm/Fra2430Profiles.h"
#include "vitalog/devices/BibRI2430.h"

#include <QComboBox>
#include <QPushButton>

using namespace Abpm;
using namespace VitalogTest;

namespace {

// N readings of Sys/Dia in one part, a minute apart from Start, then the extra readings.
QList<TReading> Part(int N, int Sys, int Dia, int Night, const QList<QPair<int, int>> &Extra = {})
{
    QList<TReading> r;
    const QDateTime start(QDate(2024, 5, 6), Night ? QTime(23, 0) : QTime(9, 0));
    for (int i = 0; i < N + Extra.size(); ++i) {
        const auto v = i < N ? QPair<int, int>(Sys, Dia) : Extra[i - N];
        r.append({start.addSecs(60 * i).toString("yyyy-MM-dd HH:mm"), v.first, v.second, 70, Night, 0, QString()});
    }
    return r;
}

class FilterSave : public Abpm2430Test
{
protected:
    void SetUp() override
    {
        Abpm2430Test::SetUp();
        if (HasFatalFailure())
            return;
        Exec("insert into settings (name, content) values ('2430_ENABLE_FILTER', 'YES')");
        Frame = std::make_unique<TFra2430ProfileSysDia>();
    }
    void TearDown() override
    {
        Frame.reset();
        Abpm2430Test::TearDown();
    }
    // Chooses the filter and answers the question with Answer (-1: the first button).
    void Save(int Filter, int Answer = -1)
    {
        Frame->CmbFilter->setCurrentIndex(Frame->CmbFilter->findData(Filter));
        Answers() = {Answer};
        Boxes().clear();
        Frame->BtnSaveFilterClick();
        Deliver();
    }
    // "me_id:exclude:remark" of the period's readings that are excluded or carry a remark.
    QStringList Marked(int PeId)
    {
        return TestDb::Rows(Dm->Connection(), QStringLiteral("select me_id, exclude, remarks from single_measures where pe_id = %1 "
                                                             "and (exclude <> 0 or remarks is not null) order by me_id")
                                                  .arg(PeId));
    }

    std::unique_ptr<TFra2430ProfileSysDia> Frame;
};

} // namespace

TEST_F(FilterSave, WhichReadingsEachFilterExcludes)
{
    const struct
    {
        const char *Label;
        QList<TReading> Readings;
        int Filter;
        QStringList Marked; // afterwards
    } cases[] = {
        // 31 readings at 120 and one at 152: day average 121, 152 lies 31 above.
        {"±30: 31 above the day average", Part(31, 120, 80, 0, {{152, 80}}), 3, {"71032|1|[FILTER ±30 mmHg] "}},
        // 30 at 120 and one at 151: average 121, 151 lies exactly 30 above.
        {"±30: exactly 30 above stays", Part(30, 120, 80, 0, {{151, 80}}), 3, {}},
        {"±40: 31 above stays", Part(31, 120, 80, 0, {{152, 80}}), 2, {}},
        // The night's own average; the diastolic value alone suffices: 31 at 60 and one at 92.
        {"±30 at night on DIA", Part(31, 100, 60, 1, {{100, 92}}), 3, {"71032|1|[FILTER ±30 mmHg] "}},
        // Averages 125.9 / 75: 190 lies 64 above, the diastolic 20 lies 55 below.
        {"±50 far outliers", Part(10, 120, 80, 0, {{190, 80}, {121, 20}}), 1,
         {"71011|1|[FILTER ±50 mmHg] ", "71012|1|[FILTER ±50 mmHg] "}},
        {"PP >= 20: 118/100 out, 120/100 in", Part(0, 0, 0, 0, {{118, 100}, {120, 100}, {130, 80}}), 4,
         {"71001|1|[FILTER PP >= 20 mmHg] "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Label);
        Exec(QStringLiteral("delete from single_measures where pe_id = 71"));
        Exec(QStringLiteral("delete from periods where pe_id = 71"));
        AddPeriod(71, c.Readings);
        Select(71);
        Editor.Messages.clear();
        Save(c.Filter);
        EXPECT_EQ(Marked(71), c.Marked);
        if (c.Marked.isEmpty()) {
            // Nothing matched: the tag and a blank, the detail, no icon.
            ASSERT_EQ(Boxes().size(), 2); // the question, then the message
            EXPECT_EQ(Boxes()[1].Text, FilterTags2430()[c.Filter - 1] + " ");
            EXPECT_EQ(Boxes()[1].Text2, "No measurements were found.");
            EXPECT_EQ(Boxes()[1].Flags, 0u);
        } else {
            EXPECT_EQ(Boxes().size(), 1);
        }
        // Back to "Without", and the recording frame redraws (before and after the commit).
        EXPECT_EQ(Frame->CmbFilter->currentData().toInt(), 0);
        EXPECT_EQ(Frame->BtnSaveFilter->text(), "Cancel...");
        EXPECT_EQ(Editor.Requests(), QList<int>({0x22, 0x22}));
        EXPECT_EQ(Editor.Messages[1].WParam, 0);
    }
}

TEST_F(FilterSave, OneTagPerReadingAndCancelling)
{
    // Day: ten at 120/80, one at 200 (80 above any average) and one at 165 with a remark.
    QList<TReading> r = Part(10, 120, 80, 0, {{200, 80}, {165, 80}});
    r[11].Remarks = "nach Treppe";
    AddPeriod(72, r);
    Select(72);
    // "Don't eliminate" changes nothing.
    Save(1, -2);
    EXPECT_TRUE(Marked(72) == QStringList({"72012|0|nach Treppe"}));
    ASSERT_FALSE(Boxes().isEmpty());
    EXPECT_EQ(Boxes()[0].Text, "Save filter settings");
    EXPECT_EQ(Boxes()[0].Text2, "Eliminate measurements that don't match filtering?");
    EXPECT_EQ(Boxes()[0].Flags, unsigned(MB_ICONQUESTION | MB_DEFBUTTON2));

    // ±50 takes the 200 (average 130.4); ±30 then averages without it (124.1) and takes the 165;
    // the 200 is never touched again.
    Save(1);
    Save(3);
    EXPECT_EQ(Marked(72), QStringList({"72011|1|[FILTER ±50 mmHg] ", "72012|1|[FILTER ±30 mmHg] nach Treppe"}));
    EXPECT_EQ(One("select count(*) from single_measures where remarks containing '[FILTER' and remarks containing '] [FILTER'"), "0");
    Dm->Qry2430Measures->Refresh();

    // "Without": every filtered reading counts again, the tags go; a remark that was only the
    // tag becomes empty, not NULL.
    Save(0);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Cancel filter settings");
    EXPECT_EQ(Boxes()[0].Text2, "Cancel previous filtering?");
    EXPECT_EQ(Marked(72), QStringList({"72011|0|", "72012|0|nach Treppe"}));
}

TEST_F(FilterSave, DatabaseErrorChangesNothing)
{
    // The night's update fails after the day's has run: the day's exclusion goes back too.
    Seed("set autoddl on;"
         "create exception e_no_night 'no night updates';"
         "set term ^ ;"
         "create trigger t_no_night for single_measures before update as begin "
         "if (new.nightflag = 1 and new.exclude = 1) then exception e_no_night; end^"
         "set term ; ^");
    AddPeriod(73, Part(31, 120, 80, 0, {{152, 80}}) + Part(31, 100, 60, 1, {{100, 92}}));
    Select(73);
    Save(3);
    EXPECT_TRUE(Marked(73).isEmpty());
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[1].Flags, unsigned(MB_ICONWARNING));
    EXPECT_FALSE(Boxes()[1].Text.isEmpty());
}
