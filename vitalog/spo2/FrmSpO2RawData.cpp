/*
 * Lists the seconds of a recording, lets the user cut off its end and exports the list to Excel.
 * Execute fills the model through FillGrid, runs the dialog and afterwards calls StoreCuts if
 * anything was cut. The model holds its own copy of the raw data, and this copy is what the table
 * shows, Cut shortens, WriteWorkbook exports and StoreCuts writes. Closing the dialog does not
 * discard cuts: the result of exec() is not looked at.
 */
#include "vitalog/spo2/FrmSpO2RawData.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/export/QvuExcelRun.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/spo2/UntSpO2Resources.h"

#include <QAction>
#include <QBrush>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// ---- the model --------------------------------------------------------------------------------

void TSpO2RawDataModel::SetData(const TO2RawData &Raw, TDateTime Start)
{
    // The whole content changes, so the views are told to start over instead of following single
    // rows. FCount is a number of rows: 3600 gives rows 0 to 3599.
    beginResetModel();
    FRaw = Raw;
    FStart = Start;
    FCount = Raw.LastPulsSecond();
    FDelMark = -1;
    endResetModel();
}

void TSpO2RawDataModel::Cut(int Count)
{
    // Cutting at or behind the end would announce a removal whose last row lies before its first,
    // which Qt does not allow.
    if (Count < 0 || Count >= FCount)
        return;
    // With 100 rows, Cut(60) removes rows 60 to 99 and keeps 0 to 59. FCount must change between
    // the begin and end calls, as the views rely on rowCount at both moments.
    beginRemoveRows(QModelIndex(), Count, FCount - 1);
    // Zeroed in the buffer as well, because StoreCuts passes on the whole buffer and not FCount.
    for (int s = Count; s < FCount; ++s)
        FRaw.Set(s, 0, 0);
    FCount = Count;
    endRemoveRows();
}

void TSpO2RawDataModel::SetDelMark(int Mark)
{
    FDelMark = Mark;
    // All rows are announced, since moving or clearing the mark can change the colour on either
    // side of it. An empty list has no valid index to announce.
    if (FCount > 0)
        emit dataChanged(index(0, 0), index(FCount - 1, ColCount - 1), {Qt::ForegroundRole});
}

void TSpO2RawDataModel::SetHeaders(const QStringList &Headers)
{
    FHeaders = Headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColCount - 1);
}

int TSpO2RawDataModel::rowCount(const QModelIndex &Parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children.
    return Parent.isValid() ? 0 : FCount;
}

int TSpO2RawDataModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : ColCount;
}

QVariant TSpO2RawDataModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FCount)
        return {};
    const int row = Index.row();
    switch (Role) {
    case Qt::DisplayRole:
        switch (Index.column()) {
        case ColRowNum: return row + 1;
        case ColTimestamp: return FormatDateTime(FTimeFormat, Timestamp(row));
        case ColSpO2: return int(FRaw.O2(row));
        case ColPuls: return int(FRaw.Puls(row));
        }
        return {};
    case Qt::TextAlignmentRole:
        return int(Index.column() == ColRowNum ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
    case Qt::ForegroundRole:
        // The marked row itself is red too, as it is the first to go; -1 fails the first test and
        // colours nothing.
        if (FDelMark >= 0 && row >= FDelMark)
            return QBrush(Qt::red);
        return {};
    default: return {};
    }
}

QVariant TSpO2RawDataModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    // Vertical headers, other roles and sections without a text fall back to Qt's own answer.
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section < FHeaders.size())
        return FHeaders.at(Section);
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// ---- the dialog -------------------------------------------------------------------------------

TFrmSpO2RawData::TFrmSpO2RawData(QWidget *Owner, int PeID) : QDialog(Owner), FPeID(PeID)
{
    InitVitalogSpO2Resources();
    setObjectName(QStringLiteral("FrmSpO2RawData"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(562, 395);
    Model = new TSpO2RawDataModel;
    Model->setParent(this);
    GrdRawData = new QTableView(this);
    GrdRawData->setObjectName(QStringLiteral("GrdRawData"));
    GrdRawData->setModel(Model);
    GrdRawData->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdRawData->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdRawData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdRawData->verticalHeader()->hide();
    GrdRawData->verticalHeader()->setDefaultSectionSize(20);
    // The dialog sees the table's key presses before the table does; eventFilter picks Delete out
    // of them. The action itself has no shortcut set here.
    GrdRawData->installEventFilter(this);
    // The time stamps whole in any font.
    new TGridColumnFit(
        GrdRawData,
        [](int Column) {
            constexpr int widths[] = {40, 150, 100, 100};
            return Column >= 0 && Column < TSpO2RawDataModel::ColCount ? widths[Column] : 0;
        },
        GrdRawData);
    ActDeleteLastRec = new QAction(this);
    ActDeleteLastRec->setObjectName(QStringLiteral("ActDeleteLastRec"));
    connect(ActDeleteLastRec, &QAction::triggered, this, &TFrmSpO2RawData::ActDeleteLastRecExecute);
    // Makes the table show its own actions as context menu, so adding the action below is enough.
    GrdRawData->setContextMenuPolicy(Qt::ActionsContextMenu);
    GrdRawData->addAction(ActDeleteLastRec);
    BtnExportExcel = new QPushButton(this);
    BtnExportExcel->setObjectName(QStringLiteral("BtnExportExcel"));
    // Stays off until FillGrid has found at least one second to export.
    BtnExportExcel->setEnabled(false);
    connect(BtnExportExcel, &QPushButton::clicked, this, &TFrmSpO2RawData::BtnExportExcelClick);
    PrgExport = new QProgressBar(this);
    PrgExport->setObjectName(QStringLiteral("PrgExport"));
    PrgExport->setTextVisible(false);
    PrgExport->hide();
    BtnClose = new QPushButton(this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(BtnExportExcel);
    bottom->addWidget(PrgExport, 1);
    bottom->addStretch();
    bottom->addWidget(BtnClose);
    auto *main = new QVBoxLayout(this);
    main->addWidget(GrdRawData, 1);
    main->addLayout(bottom);
    siLang = new TSiLang(QStringLiteral(":/vitalog/spo2/lang/FrmSpO2RawData.lang"), ProgramLangDispatcher(), this);
    // Run once below for the first texts and again at each language change, as the model keeps
    // plain strings.
    const auto headers = [this] {
        Model->SetHeaders({QStringLiteral("#"), siLang->GetTextOrDefault(QStringLiteral("ColTimestamp")),
                           siLang->GetTextOrDefault(QStringLiteral("ColSpO2")),
                           siLang->GetTextOrDefault(QStringLiteral("ColPuls"))});
    };
    connect(siLang, &TSiLang::LanguageChanged, this, headers);
    headers();
}

void TFrmSpO2RawData::FillGrid()
{
    TO2RawData raw;
    LoadO2RawData(FPeID, raw);
    // The start comes from the current row of the periods query, not from a search for FPeID, so
    // the query has to stand on this period. Without a row the stamps count from zero.
    TDateTime start = 0;
    if (DMMain && DMMain->QrySpO2Periods->Active() && DMMain->QrySpO2Periods->HasRow())
        start = DMMain->QrySpO2Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime();
    const TFormatSettings &fs = FormatSettings();
    // Set before SetData, because setting the format tells the views nothing; the model reset that
    // follows makes them read the stamps anew.
    Model->SetTimeFormat(fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat);
    Model->SetData(raw, start);
    BtnExportExcel->setEnabled(Model->Count() > 0);
}

bool TFrmSpO2RawData::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == GrdRawData && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        // Only Shift, Ctrl and Alt are ruled out, so Delete on the numeric keypad, which carries a
        // modifier of its own, works as well.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0) {
            ActDeleteLastRecExecute();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TFrmSpO2RawData::ActDeleteLastRecExecute()
{
    const QModelIndex current = GrdRawData->currentIndex();
    if (!current.isValid())
        return;
    const int mark = current.row();
    // Marked and painted at once, so the seconds in question are already red when the box opens.
    Model->SetDelMark(mark);
    GrdRawData->viewport()->repaint();
    const TFormatSettings &fs = FormatSettings();
    const QString when = FormatDateTime(fs.ShortDateFormat + QLatin1Char(' ') + fs.LongTimeFormat, Model->Timestamp(mark));
    // The question keeps its German texts in every language.
    const int answer = MsgBox2(QStringLiteral("Löschen von Rohdaten"),
                               QStringLiteral("Sollen die Messungen ab ") + when + QStringLiteral(" wirklich gelöscht werden? "),
                               QStringLiteral("Löschen|Abbrechen"), MB_ICONQUESTION | MB_DEFBUTTON2, this);
    // -1 is the first button, the one that deletes; the second is the default. With 3600 rows and
    // mark 3000, rows 3000 to 3599 go and row 2999 becomes the current one.
    if (answer == -1) {
        Model->Cut(mark);
        if (Model->Count() > 0)
            GrdRawData->setCurrentIndex(Model->index(Model->Count() - 1, 0));
        // Outside this method only the list being non-empty counts: HasCuts reads it to decide
        // whether anything has to be stored.
        FDelList.append(mark);
    }
    // Cleared after either answer: after a refusal the rows are still there and must lose their
    // red.
    Model->SetDelMark(-1);
    GrdRawData->viewport()->repaint();
}

namespace {

// All three colour bytes are equal, so the value is the same in RGB and BGR order.
constexpr int clExcelSilver = 0xC0C0C0;

} // namespace

QString TFrmSpO2RawData::ExcelErrorMessage(TExcelError Kind) const
{
    auto txt = [this](const char *Id) { return siLang->GetTextOrDefault(QLatin1String(Id)); };
    switch (Kind) {
    case EWorkbookIsNotAssigned: return txt("IDS_4");
    case EWorkbookIsAlreadyOpened: return txt("IDS_5");
    case EWorkbookCanNotBeSaved: return txt("IDS_6");
    case EWorksheetIsNotAssigned: return txt("IDS_7");
    case EDirtyTerminate: return txt("IDS_8");
    case EExcelNotPresent: return txt("IDS_9") + txt("IDS_10");
    default: return txt("IDS_11");
    }
}

// Cells are addressed column first, counted from 1. Rows 1 and 2 hold the patient, row 3 stays
// empty, row 4 has the column titles and the seconds start in row 5.
void TFrmSpO2RawData::WriteWorkbook(TExcelWrapper &Excel)
{
    Excel.NewWorkbook(1);
    Excel.SetWorkSheet(Excel.WorkSheets().constFirst());
    Excel.SetCell(1, 1, QStringLiteral("PATIENT"));
    Excel.SetCell(2, 1, QStringLiteral("PATIENT NO."));
    if (DMMain && DMMain->QryPatients->Active() && DMMain->QryPatients->HasRow()) {
        Excel.SetCell(1, 2, DMMain->QryPatients->FieldByName(QStringLiteral("FULLNAME")).AsString());
        Excel.SetCell(2, 2, DMMain->QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString());
    }
    Excel.GetCellRange(1, 1, 2, 1);
    Excel.RangeCellColor(clExcelSilver);
    // The model's columns 1 to 3 match the sheet's columns by number; the row number, column 0, is
    // left out.
    for (int c = TSpO2RawDataModel::ColTimestamp; c <= TSpO2RawDataModel::ColPuls; ++c)
        Excel.SetCell(c, 4, Model->headerData(c, Qt::Horizontal).toString());
    Excel.GetCellRange(1, 4, 3, 4);
    Excel.RangeCellColor(clExcelSilver);

    const int count = Model->Count();
    const TO2RawData &raw = Model->Raw();
    PrgExport->setRange(0, std::max(0, count - 1));
    PrgExport->setValue(0);
    PrgExport->show();
    QElapsedTimer shown;
    shown.start();
    for (int i = 0; i < count; ++i) {
        const int row = 5 + i;
        Excel.SetCellValue(1, row, DateTimeToQDateTime(Model->Timestamp(i)));
        Excel.SetCellValue(2, row, double(raw.O2(i)));
        Excel.SetCellValue(3, row, double(raw.Puls(i)));
        // The bar moves at most ten times a second: redrawing it per row would cost more than
        // the rows.
        if (shown.elapsed() >= 100) {
            PrgExport->setValue(i);
            // Painted directly, since this loop does not return to the event loop.
            PrgExport->repaint();
            shown.restart();
        }
    }
    if (count > 0) {
        // The seconds shown as the list shows them.
        const TFormatSettings &fs = FormatSettings();
        // The time column from row 5 on: 3600 seconds fill rows 5 to 3604.
        Excel.GetCellRange(1, 5, 1, 4 + count);
        Excel.RangeNumberFormat(ExcelDateTimeFormat(fs.LongTimeFormat, fs));
    }
    PrgExport->hide();
    // Fitted after values and number format are in place, as both affect the width. The range
    // covers the top ten rows, not the whole list.
    Excel.GetCellRange(1, 1, 3, 10);
    Excel.RangeAutoFitColumns();
    Excel.SetVisible(true);
}

void TFrmSpO2RawData::BtnExportExcelClick()
{
    if (Model->Count() == 0)
        return;
    // Lets pending events, such as repaints, through before the long export blocks the window.
    QCoreApplication::processEvents();
    TBusy busy;
    TExcelWrapper excel;
    RunExcelExport(excel, nullptr, [this, &excel] { WriteWorkbook(excel); },
                   [this](TExcelError Kind) { return ExcelErrorMessage(Kind); });
    // Hidden here too, because an error that leaves WriteWorkbook early skips its own hide.
    PrgExport->hide();
}

bool TFrmSpO2RawData::StoreCuts()
{
    const int peId = FPeID;
    const TO2RawData &raw = Model->Raw();
    const bool ok = WriteInOwnTransaction([peId, &raw](TFBTransaction &Tr) {
        // The events are computed anew first, as the period's update takes the resulting
        // statistics. Both share one transaction, so events and summary cannot drift apart.
        const TO2Statistics stats = RecalcO2Events(Tr, peId, raw);
        UpdateO2Period(peId, raw, Tr, stats);
    });
    // The period list is read again on its row: the events list follows it (new events have
    // new rows), and so do the charts and commands of the page.
    if (ok && DMMain && DMMain->QrySpO2Periods->Active()) {
        try {
            // Has its own catch: a failed refresh must not make the finished store look like a
            // failure to Execute.
            DMMain->QrySpO2Periods->Refresh();
        } catch (const EFBError &e) {
            // Stored all the same; the lists keep what they showed.
            DMMain->HandleFBException(e);
        }
    }
    return ok;
}

int TFrmSpO2RawData::Execute(QWidget *Owner, int PeID)
{
    TFrmSpO2RawData f(Owner, PeID);
    {
        // The busy object ends with this block, before the user works in the dialog.
        TBusy busy;
        RestoreFormPlacement(&f);
        f.FillGrid();
    }
    f.exec();
    int result = IDCANCEL;
    // Without cuts StoreCuts is not called and the database stays untouched. A failed store gives
    // IDCANCEL, like a dialog closed without cuts.
    if (f.HasCuts() && f.StoreCuts())
        result = IDOK;
    SaveFormPlacement(&f);
    return result;
}
