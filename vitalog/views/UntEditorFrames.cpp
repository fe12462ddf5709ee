/*
 * Sets the look of two kinds of grid and deletes a period once the user agrees. The setup
 * functions work on the widgets passed to them and keep no state. DeleteCurrentPeriod follows a
 * fixed order: take the current row's id and dates, ask, delete in a transaction, and refresh the
 * dataset if that succeeded.
 */
#include "vitalog/views/UntEditorFrames.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "vitalog/core/UntDialogs.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QTableView>

void SetupPeriodsGrid(QTableView *Grid)
{
    QFont bold = Grid->horizontalHeader()->font();
    bold.setBold(true);
    Grid->horizontalHeader()->setFont(bold);
    Grid->verticalHeader()->hide();
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    ShowAllColumns(Grid);
}

void SetPeriodsPanelMinimumWidth(QWidget *Panel, int Width)
{
    // A strut of the panel's layout, not the panel's own minimum: that would hide the list's
    // growing minimum from the splitter.
    auto *layout = qobject_cast<QBoxLayout *>(Panel->layout());
    if (!layout) {
        Panel->setMinimumWidth(Width);
        return;
    }
    // The strut lies inside the margins, so they come off first: a Width of 200 with margins of 9
    // on both sides gives a strut of 182. It acts across the box, so it sets a width in a vertical
    // layout.
    const QMargins m = layout->contentsMargins();
    layout->addStrut(Width - m.left() - m.right());
}

void SetupReadingsGrid(QTableView *Grid)
{
    QFont courier(QStringLiteral("Courier New"), 8);
    // Where Courier New is not installed, the hint steers Qt to another typewriter-style font.
    courier.setStyleHint(QFont::TypeWriter);
    Grid->setFont(courier);
    Grid->verticalHeader()->show();
    Grid->verticalHeader()->setFixedWidth(25);
    Grid->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
}

bool DeleteCurrentPeriod(TFBDataset *Periods, const QString &Heading, const QString &Question, const QString &Buttons,
                         QWidget *Owner)
{
    if (!Periods || !Periods->Active() || !Periods->HasRow())
        return false;
    const int peId = Periods->FieldByName(QStringLiteral("PE_ID")).AsInteger();
    const QString fmt = FormatSettings().ShortDateFormat;
    // Question is joined to the start date without a space, so the caller's text has to bring its
    // own.
    const QString text = Question + FormatDateTime(fmt, Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime())
                         + QStringLiteral(" - ") + FormatDateTime(fmt, Periods->FieldByName(QStringLiteral("END_DATE")).AsDateTime())
                         + QLatin1Char('?');
    if (MsgBox2(Heading, text, Buttons, MB_ICONQUESTION, Owner) != -1)
        return false;
    const bool deleted = WriteInOwnTransaction([peId](TFBTransaction &Tr) {
        TFBStatement st(Tr, QStringLiteral("delete from periods where pe_id = :peid"));
        st.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
        st.Execute();
    });
    if (deleted)
        Periods->Refresh();
    return deleted;
}
