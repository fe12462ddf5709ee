// A dataset in a linked table view: its column widths, and its row as the view's current row.

#include "DMMainFixture.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/core/UntGridLink.h"

#include <QHeaderView>
#include <QTableView>
#include <QTest>

class GridLink : public DMMainOnProductDb
{
protected:
    // The 24-hour period list with one period.
    TFBDataset *OnePeriod()
    {
        Exec("insert into periods (pe_id, pa_id, device, start_date, end_date) select 10, pa_id, '3', '2024-12-14 08:00', "
             "'2024-12-15 08:00' from patients");
        Dm->OpenQueries();
        return Dm->Qry2430Periods;
    }
};

// A set width too narrow for the column's texts is shown at the width they need, unwrapped
// (the view wraps words), and so is a column without a set width (not the last one); wider set
// widths stay as they are. Only the user's drag changes the stored width.
TEST_F(GridLink, NarrowColumnsShownAtTheWidthTheirTextsNeed)
{
    TFBDataset *q = OnePeriod();
    ASSERT_EQ(q->RecordCount(), 1);
    const struct
    {
        const char *Column;
        int Width;
        bool Widened;
    } cases[] = {
        {"PE.START_DATE", 20, true}, // "12/14/24 -": a space to wrap at
        {"PE.DEVICE", 300, false},
        {"PE.END_DATE", 0, true}, // the header's default is narrower than its text
    };
    for (const auto &c : cases)
        q->SetColumnWidth(c.Column, c.Width);

    QTableView view;
    view.setWordWrap(true);
    view.resize(700, 300);
    view.horizontalHeader()->setMinimumSectionSize(10);
    view.horizontalHeader()->setDefaultSectionSize(20);
    auto &link = *new TGridLink(&view, q, false); // owned by the view
    view.show();
    QCoreApplication::processEvents();
    q->Refresh(); // a reset applies the widths again
    QHeaderView *header = view.horizontalHeader();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Column);
        const int section = link.Model()->ModelColumn(c.Column);
        ASSERT_GE(section, 0);
        const QString text = link.Model()->index(0, section).data().toString();
        ASSERT_FALSE(text.isEmpty());
        if (c.Widened) {
            EXPECT_GT(header->sectionSize(section), view.fontMetrics().horizontalAdvance(text));
            EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section));
        } else {
            EXPECT_EQ(header->sectionSize(section), c.Width);
        }
        EXPECT_EQ(q->ColumnWidth(c.Column), c.Width);
    }

    const int date = link.Model()->ModelColumn("PE.START_DATE");
    header->resizeSection(date, 170);
    EXPECT_EQ(q->ColumnWidth("PE.START_DATE"), 170);
}

// A list filled while its page was hidden, in a font that is not yet the one it is shown in,
// is measured again when the page comes up.
TEST_F(GridLink, MeasuredAgainWhenShown)
{
    TFBDataset *q = OnePeriod();
    ASSERT_EQ(q->RecordCount(), 1);
    q->SetColumnWidth("PE.START_DATE", 20);

    QTableView view;
    view.resize(700, 300);
    view.horizontalHeader()->setMinimumSectionSize(10);
    auto &link = *new TGridLink(&view, q, false); // owned by the view
    const int section = link.Model()->ModelColumn("PE.START_DATE");
    const int hidden = view.horizontalHeader()->sectionSize(section);
    QFont big = view.font();
    big.setPointSize(big.pointSize() * 3);
    view.setFont(big);
    view.show();
    QCoreApplication::processEvents();
    const QString text = link.Model()->index(0, section).data().toString();
    EXPECT_GT(view.horizontalHeader()->sectionSize(section), hidden);
    EXPECT_GT(view.horizontalHeader()->sectionSize(section), QFontMetrics(big).horizontalAdvance(text));
    EXPECT_EQ(q->ColumnWidth("PE.START_DATE"), 20);
}

// The rule on a list as the program shows it: the 24-hour period list with its own widths and
// titles, on screen while a read-out stores the patient's first periods and the list is read
// again (in German and English dates): every date is shown whole, and the remark column of the
// readings takes the free width.
TEST_F(GridLink, DatesWholeAfterAStore)
{
    for (const char *tag : {"de-DE", "en-US"}) {
        SCOPED_TRACE(tag);
        SetFormatSettings(FormatSettingsForLanguage(tag));
        Exec("delete from periods");
        Dm->OpenQueries();
        TFBDataset *q = Dm->Qry2430Periods;
        ASSERT_EQ(q->RecordCount(), 0);
        QTableView view;
        view.setWordWrap(true);
        view.resize(400, 300);
        new TGridLink(&view, q, false);
        view.show();
        QCoreApplication::processEvents();

        Exec("insert into periods (pe_id, pa_id, device, start_date, end_date) select 10, pa_id, '3', '2026-12-14 08:00', "
             "'2026-12-15 08:00' from patients");
        Exec("insert into periods (pe_id, pa_id, device, start_date, end_date) select 11, pa_id, '3', '2026-11-28 08:00', "
             "'2026-11-29 08:00' from patients");
        q->Refresh();
        ASSERT_EQ(q->RecordCount(), 2);
        EXPECT_EQ(CutCells(&view), QStringList());
    }
    SetFormatSettings(FormatSettingsForLanguage("en-US"));
}

// The remark column of the readings (no set width, the last one) takes the width the view has
// left: a remark that fits there is not wrapped; the other columns keep their widths.
TEST_F(GridLink, RemarksTakeTheFreeWidth)
{
    OnePeriod();
    Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, date_time, remarks) values "
         "(1, 10, 120, 80, 60, '2024-12-14 09:00', 'manueller Start')");
    Dm->Qry2430Periods->Refresh();
    TFBDataset *q = Dm->Qry2430Measures;
    ASSERT_EQ(q->RecordCount(), 1);
    QTableView view;
    view.setWordWrap(true);
    view.resize(1000, 300);
    auto &link = *new TGridLink(&view, q, false);
    view.show();
    QCoreApplication::processEvents();
    QHeaderView *header = view.horizontalHeader();
    const int rem = link.Model()->ModelColumn("SM.REM");
    ASSERT_GE(rem, 0);
    EXPECT_EQ(header->logicalIndex(header->count() - 1), rem);
    EXPECT_GE(header->sectionSize(rem), view.sizeHintForIndex(link.Model()->index(0, rem)).width());
    EXPECT_EQ(header->length(), view.viewport()->width()); // no empty space right of it
    const int date = link.Model()->ModelColumn("SM.DATE_TIME");
    EXPECT_EQ(header->sectionSize(date),
              qMax(q->ColumnWidth("SM.DATE_TIME"), static_cast<QAbstractItemView &>(view).sizeHintForColumn(date)));

    // The view narrowed: the remark keeps at least its title's width, the others theirs; the
    // stretching is not stored as a width of the remark.
    view.resize(300, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(header->sectionSize(rem), header->sectionSizeHint(rem));
    EXPECT_EQ(q->ColumnWidth("SM.REM"), 0);
}

// A click on another row: when the dataset moves there (and the reads of the new row start,
// which a server may keep waiting), the view already highlights that row, in a list of single
// rows and in one of marked rows; ctrl-clicks that mark a row and unmark it again move the
// dataset there as well.
TEST_F(GridLink, AClickHighlightsTheRowBeforeTheDatasetMoves)
{
    Exec("insert into patients (pa_id, pa_no, name) values (701, '701', 'A')");
    Exec("insert into patients (pa_id, pa_no, name) values (702, '702', 'B')");
    Exec("insert into patients (pa_id, pa_no, name) values (703, '703', 'C')");
    Dm->OpenQueries();
    TFBDataset *q = Dm->QryPatients;
    ASSERT_GE(q->RecordCount(), 3);
    for (const auto mode : {QAbstractItemView::SingleSelection, QAbstractItemView::ExtendedSelection}) {
        SCOPED_TRACE(mode);
        QTableView view;
        view.setSelectionMode(mode);
        view.resize(500, 300);
        auto &link = *new TGridLink(&view, q); // owned by the view
        link.SetSelectRow(mode == QAbstractItemView::SingleSelection);
        q->First();
        view.show();
        QCoreApplication::processEvents();
        const auto highlighted = [&view] {
            QList<int> rows;
            for (const QModelIndex &i : view.selectionModel()->selectedRows())
                rows << i.row();
            std::sort(rows.begin(), rows.end());
            return rows;
        };
        // The dataset's rows as it moved, and whether the view highlighted the row each time.
        QList<int> moves;
        QObject::connect(q, &TFBDataset::Scrolled, &view, [&] {
            moves << q->RowIndex();
            EXPECT_TRUE(highlighted().contains(q->RowIndex())) << q->RowIndex();
        });
        const auto click = [&](int Row, Qt::KeyboardModifiers Keys = {}) {
            QTest::mouseClick(view.viewport(), Qt::LeftButton, Keys, view.visualRect(link.Model()->index(Row, 0)).center());
        };
        click(2);
        EXPECT_EQ(moves, QList<int>{2});
        if (mode == QAbstractItemView::ExtendedSelection) {
            click(1, Qt::ControlModifier);
            click(2, Qt::ControlModifier); // unmarked once the button is up
            EXPECT_EQ(moves, (QList<int>{2, 1, 2}));
            EXPECT_EQ(highlighted(), QList<int>{1});
        }
    }
}
