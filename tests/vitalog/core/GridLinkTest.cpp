// A dataset's column widths in a linked table view.

#include "DMMainFixture.h"
#include "qvu/db/QvuFBTableModel.h"
#include "vitalog/core/UntGridLink.h"

#include <QHeaderView>
#include <QTableView>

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
// (the view wraps words); wider set widths and columns without one stay as they are. Only
// the user's drag changes the stored width.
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
        {"PE.END_DATE", 0, false}, // at the header's default, narrower than its text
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
            EXPECT_EQ(header->sectionSize(section), c.Width > 0 ? c.Width : header->defaultSectionSize());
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
