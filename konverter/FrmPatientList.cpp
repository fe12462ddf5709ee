/*
 * Shows tab-separated patient lines in a sortable grid and turns the user's answer into 1 or 2.
 * The constructor creates the widgets, then the translator, and only then fills in texts and rows,
 * since UpdateTexts needs both the widgets and siLang. A language change renews the notes and
 * column titles, while the rows stay as they were filled from FPL. Printing reads the grid and not
 * FPL, which is how the user's sorting reaches the paper.
 */
#include "konverter/FrmPatientList.h"

#include "konverter/UntDM.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuTranslation.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A note above or below the list: wrapped, as high as its text needs at the window's width.
QLabel *NoteLabel(const char *Name, QWidget *Parent)
{
    auto *note = new QLabel(Parent);
    note->setObjectName(QLatin1String(Name));
    note->setWordWrap(true);
    // Plain text keeps characters such as "<" in a note from being taken as markup.
    note->setTextFormat(Qt::PlainText);
    note->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return note;
}

// Text ids of the column titles, in the order of the fields in a list line. The count of four is
// repeated in the column count, the widths and the loops over cells, so a new column has to be
// added in all of them.
const char *const ColumnIds[] = {"ColPaNo", "ColName", "ColPreName", "ColBirthday"};

} // namespace

int TFrmPatientList::Execute(QWidget *Owner, const QStringList &List)
{
    TFrmPatientList dialog(Owner, List);
    // Every result other than Accepted becomes 2, so Escape cancels as well.
    return dialog.exec() == QDialog::Accepted ? 1 : 2;
}

TFrmPatientList::TFrmPatientList(QWidget *Owner, const QStringList &List) : QDialog(Owner), FPL(List)
{
    // Comes before siLang is created, whose texts lie under a Qt resource path.
    InitKonverterResources();
    setObjectName(QStringLiteral("FrmPatientList"));
    MmoTop = NoteLabel("MmoTop", this);
    GrdPatients = new QTreeWidget(this);
    GrdPatients->setObjectName(QStringLiteral("GrdPatients"));
    GrdPatients->setColumnCount(4);
    GrdPatients->setRootIsDecorated(false);
    GrdPatients->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The order of the list until the user sorts by a column (a click on its title).
    QHeaderView *header = GrdPatients->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // Section -1 means that no column is sorted. It is set before the connection below, so it
    // cannot trigger a sort itself.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int Column, Qt::SortOrder Order) { GrdPatients->sortItems(Column, Order); });
    const int widths[] = {80, 200, 150, 80};
    for (int i = 0; i < 4; ++i)
        GrdPatients->setColumnWidth(i, widths[i]);
    MmoBottom = NoteLabel("MmoBottom", this);
    LblCount = new QLabel(this);
    LblCount->setObjectName(QStringLiteral("LblCount"));
    BtnPrint = new QPushButton(this);
    BtnPrint->setObjectName(QStringLiteral("BtnPrint"));
    BtnGo = new QPushButton(this);
    BtnGo->setObjectName(QStringLiteral("BtnGo"));
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnGo->setAutoDefault(false);
    // Cancel is the default and BtnGo is not even auto-default: Enter does not start the
    // migration, even with the focus on BtnGo.
    BtnCancel->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(LblCount);
    buttons->addStretch();
    buttons->addWidget(BtnPrint);
    buttons->addWidget(BtnGo);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MmoTop);
    layout->addWidget(GrdPatients, 1);
    layout->addWidget(MmoBottom);
    layout->addLayout(buttons);

    connect(BtnPrint, &QPushButton::clicked, this, &TFrmPatientList::BtnPrintClick);
    connect(BtnGo, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // DM may be null; the dialog then has no dispatcher.
    siLang = new TSiLang(QStringLiteral(":/konverter/lang/FrmPatientList.lang"), DM ? DM->siLangDispatcher() : nullptr, this);
    siLang->SetFallbackTag(QStringLiteral("de-DE"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmPatientList::UpdateTexts);
    // The signal only reports later changes, so the first texts are set by a direct call.
    UpdateTexts();
    SetControls();
    resize(580, 394);
    // Needs the final size, so it follows resize(). For an owner centred at (800, 500), the centre
    // (289, 196) of the 580 by 394 dialog puts its corner at (511, 304). The owner must be a
    // top-level window, as a child's geometry is relative to its parent.
    if (Owner)
        move(Owner->geometry().center() - rect().center());
}

void TFrmPatientList::UpdateTexts()
{
    MmoTop->setText(siLang->GetTextOrDefault(QStringLiteral("StrTop")));
    MmoBottom->setText(siLang->GetTextOrDefault(QStringLiteral("StrBottom")));
    QStringList headers;
    for (const char *id : ColumnIds)
        headers << siLang->GetTextOrDefault(QLatin1String(id));
    GrdPatients->setHeaderLabels(headers);
}

void TFrmPatientList::SetControls()
{
    // The count's prefix is the same in every language.
    LblCount->setText(QStringLiteral("Anzahl: ") + QString::number(FPL.size()));
    // No repainting while the rows are exchanged; the items are collected first and added in one
    // call.
    GrdPatients->setUpdatesEnabled(false);
    GrdPatients->clear();
    QList<QTreeWidgetItem *> items;
    for (const QString &line : FPL) {
        QStringList cells;
        // Fields count from 1 and columns from 0: field 1, the number, goes to column 0 and field
        // 4, the birth date, to column 3.
        for (int i = 1; i <= 4; ++i)
            cells << GetField(line, QStringLiteral("\t"), i);
        items << new QTreeWidgetItem(cells);
    }
    // The tree takes ownership of the items here, and its clear() deletes them on the next fill.
    GrdPatients->addTopLevelItems(items);
    GrdPatients->setUpdatesEnabled(true);
}

void TFrmPatientList::BtnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
        PrintList(printer);
}

void TFrmPatientList::PrintList(QPrinter &Printer)
{
    // All texts are escaped, since a "<" or "&" in a name would otherwise be read as HTML. Each
    // piece gets its own arg() before it is appended, so a "%1" inside a name is not replaced by a
    // later value.
    QString html = QStringLiteral("<h3>%1</h3><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>")
                       .arg(windowTitle().toHtmlEscaped());
    for (int c = 0; c < 4; ++c)
        html += QStringLiteral("<th align=\"left\">%1</th>").arg(GrdPatients->headerItem()->text(c).toHtmlEscaped());
    html += QStringLiteral("</tr>");
    // The rows as the grid shows them, in the user's sort order.
    for (int r = 0; r < GrdPatients->topLevelItemCount(); ++r) {
        const QTreeWidgetItem *item = GrdPatients->topLevelItem(r);
        html += QStringLiteral("<tr>");
        for (int c = 0; c < 4; ++c)
            html += QStringLiteral("<td>%1</td>").arg(item->text(c).toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table><p>%1</p>").arg(LblCount->text().toHtmlEscaped());
    QTextDocument document;
    document.setHtml(html);
    // QTextDocument splits the table over as many pages as it needs.
    document.print(&Printer);
}
