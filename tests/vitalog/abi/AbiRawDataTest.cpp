// The four read-only raw-data dialogs of an ABI measure, on a data module started on a copy of
// the shipped database with a stored measure.

#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "support/ProductDb.h"
#include "support/VitalogStart.h"
#include "vitalog/abi/FrmPWARawData.h"
#include "vitalog/abi/FrmPWVRawData.h"
#include "vitalog/abi/FrmRawData.h"
#include "vitalog/abi/FrmZoom.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QStandardItemModel>
#include <QValueAxis>
#include <QtEndian>

using namespace VitalogTest;

namespace {

// Packs Count consecutive 32-bit little-endian integers, four bytes each, so that sample i reads
// back as First + i. Blob(500, 1) is 2000 bytes holding 1 to 500, and the text expected in a cell
// therefore equals its row number.
QByteArray Blob(int Count, int First)
{
    QByteArray b(4 * Count, '\0');
    for (int i = 0; i < Count; ++i)
        qToLittleEndian<qint32>(First + i, b.data() + 4 * i);
    return b;
}

// Expected numbers are written with a dot here and take the decimal separator currently in force,
// so the comparisons hold under either number format. Every dot in the text is replaced, not just
// the first.
QString Dec(const char *Text)
{
    return QString::fromLatin1(Text).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

// Works on patient 500 with two measures: 900 carries samples, factor, cuff rows and transit
// times, while 901 has nothing beyond its keys and shows how the dialogs cope with nulls.
class AbiRawData : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        UseEnglish();
        Dm = StartOnShippedCopy(QStringLiteral("abiraw"));
        ASSERT_TRUE(Dm);
        TFBConnection &db = Dm->Connection();
        db.ExecuteImmediate(QStringLiteral("insert into patients (pa_id, pa_no, name) values (500, '500', 'Muster')"));
        {
            // The transaction lives in its own block and is committed before OpenQueries, so the
            // data module's queries see the inserted rows.
            TFBTransaction tr(db);
            TFBStatement st(tr, QStringLiteral(
                                    "insert into measures (me_id, pa_id, date_pre, osz_factor_left_bottom, mad_left_bottom, "
                                    "pwa_left_top, pwa_right_bottom) values (900, 500, '2019-03-02 08:05:09', 0.75, 97, "
                                    ":la, :rl)"));
            // Only two of the four cuffs get samples, with different lengths (500 and 1200), so
            // the table has to cope with short and absent columns.
            st.ParamByName(QStringLiteral("la")).SetAsBytes(Blob(500, 1));
            st.ParamByName(QStringLiteral("rl")).SetAsBytes(Blob(1200, 1));
            st.Execute();
            TFBStatement p(tr, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values "
                                              "(:id, 900, 'BL', :pl, 0.125, :pr)"));
            // With the stored factor 0.75 the last level 80 becomes a bar of 60. Each row lasts
            // 0.125, which makes the third bar end at 0.375, and the pressures run 180, 170, 160.
            const int pls[] = {10, 40, 80};
            for (int i = 0; i < 3; ++i) {
                p.ParamByName(QStringLiteral("id")).SetAsInteger(i + 1);
                p.ParamByName(QStringLiteral("pl")).SetAsInteger(pls[i]);
                p.ParamByName(QStringLiteral("pr")).SetAsInteger(180 - 10 * i);
                p.Execute();
            }
            TFBStatement t(tr, QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values "
                                              "(:id, 900, :pos, 1, 2, :pt)"));
            for (int i = 0; i < 5; ++i) {
                t.ParamByName(QStringLiteral("id")).SetAsInteger(i + 1);
                // Three rows go to the left side and two to the right, so that swapped grids would
                // show up in the row counts.
                t.ParamByName(QStringLiteral("pos")).SetAsString(i < 3 ? QStringLiteral("AL") : QStringLiteral("AR"));
                t.ParamByName(QStringLiteral("pt")).SetAsDouble(0.1 + i / 100.0);
                t.Execute();
            }
            st.SetSQL(QStringLiteral("insert into measures (me_id, pa_id) values (901, 500)"));
            st.Execute();
            tr.Commit();
        }
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 500));
        // Measure 900 must stay the current one: TFrmPWVRawData gets no id and takes the measure
        // from the data module.
        ASSERT_TRUE(Dm->QryMeasures->Locate(QStringLiteral("ME_ID"), 900));
        profile = std::make_unique<TOszProfile>(poBottomLeft, nullptr);
        profile->LoadFromDB(900);
        ShowOszFactors = false;
    }
    void TearDown() override
    {
        // As a member the profile would outlive the base class's tear-down, so it is released
        // first. ShowOszFactors is global and is reset so that a test that turned it on cannot
        // change the titles in the next one.
        profile.reset();
        ShowOszFactors = false;
        VitalogStart::TearDown();
    }

    // Reads from the model, not the painted grid. A cell without a value gives an empty string,
    // which the tests keep apart from a displayed "0".
    static QString Cell(TQxcGridTableView *Grid, int Row, int Col)
    {
        return Grid->model()->data(Grid->model()->index(Row, Col)).toString();
    }
    static QStringList Headers(TQxcGridTableView *Grid)
    {
        QStringList h;
        for (int c = 0; c < Grid->model()->columnCount(); ++c)
            h << Grid->model()->headerData(c, Qt::Horizontal).toString();
        return h;
    }

    TDMMain *Dm = nullptr;
    std::unique_ptr<TOszProfile> profile;
};

} // namespace

TEST_F(AbiRawData, PulseWaveSamplesOfTheFourCuffsOneColumnEach)
{
    TFrmPWARawData form(nullptr, 900);
    form.FillData();
    TQxcGridTableView *g = form.VwRawData;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("PWA - Rhodaten"));
    EXPECT_EQ(Headers(g), QStringList({QStringLiteral("#"), QStringLiteral("Arm links"), QStringLiteral("Arm rechts"),
                                       QStringLiteral("Bein links"), QStringLiteral("Bein rechts")}));
    // The row count follows the longest of the four curves, here the 1200 samples of the right
    // leg.
    ASSERT_EQ(g->RecordCount(), 1200);
    EXPECT_EQ(Cell(g, 0, TFrmPWARawData::ColRowNum), QStringLiteral("1"));
    EXPECT_EQ(Cell(g, 1199, TFrmPWARawData::ColRowNum), QStringLiteral("1200"));
    EXPECT_EQ(Cell(g, 499, TFrmPWARawData::ColTopLeft), QStringLiteral("500"));
    EXPECT_EQ(Cell(g, 500, TFrmPWARawData::ColTopLeft), QString()); // the left arm has 500
    EXPECT_EQ(Cell(g, 1199, TFrmPWARawData::ColBottomRight), QStringLiteral("1200"));
    EXPECT_EQ(Cell(g, 0, TFrmPWARawData::ColTopRight), QStringLiteral("0")); // no data: index 0 only
    EXPECT_EQ(Cell(g, 1, TFrmPWARawData::ColTopRight), QString());

    // Without any samples there is still one row, with 0 for each of the four cuffs.
    TFrmPWARawData none(nullptr, 901);
    none.FillData();
    ASSERT_EQ(none.VwRawData->RecordCount(), 1);
    for (int c = TFrmPWARawData::ColTopLeft; c <= TFrmPWARawData::ColBottomRight; ++c)
        EXPECT_EQ(Cell(none.VwRawData, 0, c), QStringLiteral("0"));
}

TEST_F(AbiRawData, TheZoomShowsTheBarsOverTimeAndOverPressureWithOrWithoutTheFactors)
{
    TFrmZoom zoom(nullptr, profile.get());
    zoom.SetControls();
    EXPECT_EQ(zoom.CrtProfile->chart()->title(), QStringLiteral("left leg"));
    EXPECT_EQ(zoom.CrtAbsolute->chart()->title(), QStringLiteral("left leg"));
    ASSERT_EQ(zoom.Bars()->Count(), 3);
    EXPECT_EQ(zoom.Bars()->Bar(2), QPointF(0.375, 60)); // the summed times; 80 x 0.75
    // The same bar placed by pressure instead of time: 180 - 2 x 10 = 160, with the height
    // unchanged at 60.
    EXPECT_EQ(zoom.BarAbs()->Bar(2), QPointF(160, 60));
    auto *x = static_cast<QValueAxis *>(zoom.CrtAbsolute->chart()->axes(Qt::Horizontal).first());
    // The stored pressures fall from sample to sample, so the reversed axis keeps the samples in
    // their order from left to right.
    EXPECT_TRUE(x->isReverse());
    EXPECT_EQ(zoom.CrtProfile->chart()->series().size(), 1);
    EXPECT_EQ(zoom.PgcZoom->tabText(0), QStringLiteral("Pulse level / time"));
    EXPECT_EQ(zoom.ActRawData->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));

    // The switch is read when SetControls runs, so the open dialog has to be filled again before
    // its titles change.
    ShowOszFactors = true;
    zoom.SetControls();
    const QString factor = FloatToStrLocale(0.75, 3, true);
    EXPECT_EQ(zoom.CrtProfile->chart()->title(), QStringLiteral("left leg (F: %1 -MAP: 97)").arg(factor));
    EXPECT_EQ(zoom.CrtAbsolute->chart()->title(), zoom.CrtProfile->chart()->title());
    EXPECT_EQ(zoom.Bars()->Count(), 3); // filled anew, not added
}

// The headers are taken from the model's columns, so a key column left in the query would fail the
// comparison even if the grid hid it.
TEST_F(AbiRawData, TheCuffRawDataShowTheStoredSamplesWithoutTheirKeys)
{
    TFrmRawData form(nullptr, profile.get());
    form.SetControls();
    EXPECT_EQ(form.LblFactor->text(), FloatToStrLocale(0.75, 3, true));
    ASSERT_TRUE(form.QryRaw->Active());
    EXPECT_EQ(form.GrdRaw->model()->rowCount(), 3);
    EXPECT_EQ(Headers(form.GrdRaw),
              QStringList({QStringLiteral("Position"), QStringLiteral("PulsLevel"), QStringLiteral("PulsTime"),
                           QStringLiteral("Pressure")}));
    EXPECT_EQ(Cell(form.GrdRaw, 0, 0), QStringLiteral("BL"));
    // The level appears as stored, 80, and not multiplied by the factor as in the zoom, where it
    // is 60.
    EXPECT_EQ(Cell(form.GrdRaw, 2, 1), QStringLiteral("80"));
    // Closing the dialog must also close its query; the transit time dialog below is held to the
    // same rule for both queries of the data module.
    form.done(QDialog::Rejected);
    EXPECT_FALSE(form.QryRaw->Active());
}

TEST_F(AbiRawData, TheTransitTimesOfBothSidesOfTheCurrentMeasure)
{
    TFrmPWVRawData form(nullptr);
    form.SetControls();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Pulse wave times: raw data ") +
                                      FormatDateTime(FormatSettings().ShortDateFormat, EncodeDateTime(2019, 3, 2, 8, 5, 9, 0)) +
                                      QStringLiteral(" - ") +
                                      FormatDateTime(FormatSettings().ShortTimeFormat, EncodeDateTime(2019, 3, 2, 8, 5, 9, 0)));
    EXPECT_EQ(form.GrdLeft->model()->rowCount(), 3);
    EXPECT_EQ(form.GrdRight->model()->rowCount(), 2);
    // The first left row has pt = 0.1 + 0 / 100, shown with three decimals and its unit.
    EXPECT_EQ(Cell(form.GrdLeft, 0, 2), Dec("0.100 s"));
    form.done(QDialog::Rejected);
    EXPECT_FALSE(Dm->QryPWVRawDataL->Active());
    EXPECT_FALSE(Dm->QryPWVRawDataR->Active());
}
