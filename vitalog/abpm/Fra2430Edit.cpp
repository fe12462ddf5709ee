/*
 * Shows one blood-pressure period at a time: the grids of periods and readings, and the charts of
 * up to three profile frames handed in through SetViews. Requests to redraw meet in
 * PeriodsDataChange, which merges repeated ones and runs Refresh and ShowPeriod: old series are
 * freed, then the readings, the SpO2 overlay, the reference period and the limit lines are drawn
 * in that order before the axes are scaled. Commands that change readings run inside
 * RunPeriodCommand, which holds redraws back until they end. Pulse and SpO2 series exist once and
 * are drawn into the lower chart of the frame named by FSenderHandle, or of FSysDia. Messages from
 * the frames arrive in event, which also reports their errors.
 */
#include "vitalog/abpm/Fra2430Edit.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "qvu/settings/QvuAppSettings.h"
#include "vitalog/abpm/Fra2430Statistics.h"
#include "vitalog/abpm/FrmModifyPeriod.h"
#include "vitalog/abpm/Unt2430Readout.h"
#include "vitalog/abpm/Unt2430View.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/devices/UntDeviceLists.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/reports/Bib2430Printouts.h"
#include "vitalog/reports/UntReportOutput.h"
#include "vitalog/views/FrmManData.h"
#include "vitalog/views/FrmMeasEdit.h"
#include "vitalog/views/UntConnectorItem.h"
#include "vitalog/views/UntDisplayTextDelegate.h"
#include "vitalog/views/UntEditorFrames.h"
#include "vitalog/views/UntProfileSeries.h"

#include <QAction>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QCursor>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

// Q_INIT_RESOURCE declares a function of its own and therefore must be expanded outside a
// namespace, which is why this helper stands before the unnamed one. The static local runs the
// registration once, however many frames are created.
static void InitFra2430EditResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_abpm);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QColor clNightRow(0xF3, 0xF3, 0xF3);
const QColor clAboveLimit(0xFF, 0x00, 0x00);

// The readings grid's cells: background and font by the frame's rules, the moon in the night
// flag's column, the titles aligned by their column.
class TMeasuresDelegate : public QStyledItemDelegate
{
public:
    TMeasuresDelegate(TFra2430Edit *Frame, TQxcGridTableView *View) : QStyledItemDelegate(View), FFrame(Frame), FView(View) {}

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        const bool selected = opt.state & QStyle::State_Selected;
        const TFra2430Edit::TCellProps props = FFrame->MeasuresCellProps(Index.row(), Index.column(), selected);
        // The whole cell is filled first because the night column returns below without the base
        // class painting anything; without this its background would be missing.
        Painter->fillRect(opt.rect, props.Background);
        // NightColumn gives -1 while the view has no table model, and no painted cell has that
        // column, so such a grid is painted as plain text.
        if (Index.column() == NightColumn()) {
            if (NightFlag(Index.row()) >= 1)
                Painter->drawImage(opt.rect.topLeft(), MoonPicture().scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            return;
        }
        // The text and highlight colours are both replaced, so a selected cell keeps the colours
        // worked out by MeasuresCellProps. Otherwise the style's own selection colours would cover
        // the red of a value above its limit.
        opt.backgroundBrush = props.Background;
        opt.palette.setColor(QPalette::Text, props.Font);
        opt.palette.setColor(QPalette::HighlightedText, props.Font);
        opt.palette.setColor(QPalette::Highlight, props.Background);
        QStyledItemDelegate::paint(Painter, opt, Index);
    }

private:
    int NightColumn() const
    {
        auto *m = qobject_cast<TFBTableModel *>(FView->model());
        return m ? m->ModelColumn(QStringLiteral("SM.NIGHTFLAG")) : -1;
    }
    // A missing model, dataset or field counts as 0, so the reading is treated as a day reading
    // and gets no moon.
    int NightFlag(int Row) const
    {
        auto *m = qobject_cast<TFBTableModel *>(FView->model());
        if (!m || !m->Dataset())
            return 0;
        const int f = m->Dataset()->FieldIndex(QStringLiteral("NIGHTFLAG"));
        return f < 0 ? 0 : m->Dataset()->Value(Row, f).toInt();
    }

    TFra2430Edit *FFrame;
    TQxcGridTableView *FView;
};

TFBTableModel *ModelOf(const QTableView *View)
{
    return qobject_cast<TFBTableModel *>(View->model());
}

// The PDF file of a printout of the current period: tm_<pa_no>_<start>_<Kind>.pdf.
QString PdfFile(TDMMain &Dm, const QString &Folder, const QString &Kind)
{
    // The patient number and start date come from the current rows of the two queries, not from
    // parameters, so the name fits the report only while its patient and period are still the
    // current ones.
    return ReportPdfFileName(Folder, QStringLiteral("tm"), Dm.QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString(),
                             Dm.Qry2430Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime(), Kind);
}

// 0 stands for no row: a null, closed or empty query gives it, and the command methods test for it
// before they do anything.
int CurrentInt(TFBDataset *Query, const char *Column)
{
    return Query && Query->Active() && Query->HasRow() ? Query->FieldByName(QLatin1String(Column)).AsInteger() : 0;
}

} // namespace

TFra2430Edit::TFra2430Edit(QWidget *AOwner) : QFrame(AOwner)
{
    // The resources must be registered before the language file is opened below, since its path
    // begins with :/ and is looked up among them.
    InitFra2430EditResources();
    setObjectName(QStringLiteral("Fra2430Edit"));
    setMinimumSize(1176, 603);
    CreateDev2430();
    // The controls have to exist before UpdateTexts, which writes to the labels and actions, and
    // before SetGridLimits, which repaints the readings grid.
    BuildControls();
    siLang = new TSiLang(QStringLiteral(":/vitalog/abpm/lang/Fra2430Edit.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFra2430Edit::UpdateTexts);
    UpdateTexts();
    try {
        if (DMMain)
            SetGridLimits();
        else
            FLimits = Bp2430ColourLimitDefaults();
    } catch (const EQvuError &) {
        // Without a readable settings table the grid colours by the defaults.
        FLimits = Bp2430ColourLimitDefaults();
    }
}

TFra2430Edit::~TFra2430Edit()
{
    Dev2430.reset();
    // The callbacks of the two data sources are taken off here so that a later row change does not
    // call into a frame that is gone. DMMain may already be null when the program closes, hence
    // the test.
    if (DMMain) {
        DMMain->Src2430Periods->SetOnDataChange(nullptr);
        DMMain->Src2430Measures->SetOnDataChange(nullptr);
    }
    // The series of the lists belong to the charts.
    FO2SeriesList.Clear();
    FO2RefSeriesList.Clear();
}

void TFra2430Edit::BuildControls()
{
    // The object name is also the id under which UpdateTexts looks up the action's text, so a
    // renamed action needs the same new name in the language file. Adding the action to the frame
    // lets its shortcuts work there.
    auto action = [this](const char *Name, void (TFra2430Edit::*Slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        if (Slot)
            connect(a, &QAction::triggered, this, Slot);
        addAction(a);
        return a;
    };
    ActDeletePeriod = action("ActDeletePeriod", &TFra2430Edit::ActDeletePeriodExecute);
    ActManualData = action("ActManualData", &TFra2430Edit::ActManualDataExecute);
    ActTransferData = action("ActTransferData", &TFra2430Edit::ActTransferDataExecute);
    ActPrint = action("ActPrint", &TFra2430Edit::ActPrintExecute);
    ActInit = action("ActInit", &TFra2430Edit::ActInitExecute);
    ActExclude = action("ActExclude", &TFra2430Edit::ActExcludeExecute);
    ActExclude->setCheckable(true);
    ActEditMeas = action("ActEditMeas", &TFra2430Edit::ActEditMeasExecute);
    ActRemarks = action("ActRemarks", &TFra2430Edit::ActRemarksExecute);

    // A null Action is passed for two buttons that are connected in another way: BtnModifyPeriod
    // has its own click slot, and BtnGdtExport receives its action later through SetActExportGDT.
    auto button = [](QWidget *Parent, const char *Name, QAction *Action) {
        auto *b = new QPushButton(Parent);
        b->setObjectName(QLatin1String(Name));
        SetButtonAction(b, Action);
        return b;
    };

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    // Left: the readings and the day/night starts.
    auto *client = new QWidget(Splitter1);
    client->setObjectName(QStringLiteral("PnlClient"));
    auto *cv = new QVBoxLayout(client);
    cv->setContentsMargins(2, 2, 2, 2);
    Grd2430Measures = new TQxcGridTableView(client);
    Grd2430Measures->setObjectName(QStringLiteral("Grd2430Measures"));
    SetupReadingsGrid(Grd2430Measures);
    Grd2430Measures->setItemDelegate(new TMeasuresDelegate(this, Grd2430Measures));
    cv->addWidget(Grd2430Measures, 1);
    PnlBottom = new QWidget(client);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    auto *bh = new QHBoxLayout(PnlBottom);
    bh->setContentsMargins(4, 2, 4, 2);
    auto label = [](QWidget *Parent, const char *Name, const QString &Text = QString()) {
        auto *l = new QLabel(Text, Parent);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    Label1 = label(PnlBottom, "Label1");
    LblDayStart = label(PnlBottom, "LblDayStart", QStringLiteral("--:--"));
    Label2 = label(PnlBottom, "Label2");
    LblNightStart = label(PnlBottom, "LblNightStart", QStringLiteral("--:--"));
    // The width is fixed for a full time such as 00:00 plus 12 pixels, so the row does not shift
    // when --:-- is replaced by a real time.
    for (QLabel *l : {LblDayStart, LblNightStart})
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 12);
    BtnModifyPeriod = button(PnlBottom, "BtnModifyPeriod", nullptr);
    connect(BtnModifyPeriod, &QPushButton::clicked, this, &TFra2430Edit::BtnModifyPeriodClick);
    for (QWidget *w : std::initializer_list<QWidget *>{Label1, LblDayStart, Label2, LblNightStart, BtnModifyPeriod})
        bh->addWidget(w);
    bh->addStretch();
    cv->addWidget(PnlBottom);

    // Right: the periods and the commands.
    auto *right = new QWidget(Splitter1);
    right->setObjectName(QStringLiteral("Panel4"));
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(2, 2, 2, 2);
    GrdPeriods = new TQxcGridTableView(right);
    GrdPeriods->setObjectName(QStringLiteral("GrdPeriods"));
    SetupPeriodsGrid(GrdPeriods);
    GrdPeriods->setItemDelegate(
        new TDisplayTextDelegate([this](int Row, int Column) { return PeriodsDisplayText(Row, Column); }, GrdPeriods));
    // The filter lets eventFilter see the Delete key before the grid does.
    GrdPeriods->installEventFilter(this);
    rv->addWidget(GrdPeriods, 1);
    BtnDeletePeriod = button(right, "BtnDeletePeriod", ActDeletePeriod);
    BtnRemarks = button(right, "BtnRemarks", ActRemarks);
    BtnGdtExport = button(right, "BtnGdtExport", nullptr);
    BtnGdtExport->setEnabled(false);
    BtnManualData = button(right, "BtnManualData", ActManualData);
    BtnPrintMeas = button(right, "BtnPrintMeas", ActPrint);
    BtnInit = button(right, "BtnInit", ActInit);
    BtnTransferData = button(right, "BtnTransferData", ActTransferData);
    for (QPushButton *b : {BtnDeletePeriod, BtnRemarks, BtnGdtExport, BtnManualData, BtnPrintMeas, BtnInit, BtnTransferData})
        rv->addWidget(b);
    SetPeriodsPanelMinimumWidth(right, 240);
    Splitter1->addWidget(client);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({936, 240});

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(Splitter1);

    MnuPopupMe = new QMenu(this);
    MnuPopupMe->setObjectName(QStringLiteral("MnuPopupMe"));
    MnuPopupMe->addAction(ActEditMeas);
    MnuPopupMe->addSeparator();
    MnuPopupMe->addAction(ActManualData);
    MnuPopupMe->addAction(ActPrint);
    MnuPopupMe->addSeparator();
    MnuPopupMe->addAction(ActInit);
    MnuPopupMe->addAction(ActTransferData);
    MnuPopupPe = new QMenu(this);
    MnuPopupPe->setObjectName(QStringLiteral("MnuPopupPe"));
    MnuPopupPe->addAction(ActDeletePeriod);
    MnuPopupPe->addAction(ActManualData);
    MnuPopupPe->addAction(ActRemarks);
    connect(Grd2430Measures, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { MnuPopupMe->popup(Grd2430Measures->viewport()->mapToGlobal(P)); });
    connect(GrdPeriods, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &P) { MnuPopupPe->popup(GrdPeriods->viewport()->mapToGlobal(P)); });

    // Without a data module the frame still opens, but its grids are not linked to a query. The
    // methods that read a model or a query therefore test for null first.
    if (DMMain) {
        FPeriodsLink = new TGridLink(GrdPeriods, DMMain->Qry2430Periods, false);
        FMeasuresLink = new TGridLink(Grd2430Measures, DMMain->Qry2430Measures, false);
    }
    // A click in the exclude column acts like the command itself. ActExclude is checkable, so
    // trigger flips its check mark as well; after a write MeasuresDataChange sets the mark again
    // from the stored value.
    connect(Grd2430Measures, &QAbstractItemView::clicked, this, [this](const QModelIndex &Index) {
        TFBTableModel *m = ModelOf(Grd2430Measures);
        if (m && Index.column() == m->ModelColumn(QStringLiteral("SM.EXCLUDE")))
            ActExclude->trigger();
    });
    connect(Grd2430Measures, &QAbstractItemView::doubleClicked, ActEditMeas, &QAction::trigger);

    // The ToolTip flag makes this label a window of its own although the frame owns it, so
    // O2EventClick must move it in screen coordinates. SetViews hands the same label to the
    // profile frames.
    FBalloonHint = new QLabel(this, Qt::ToolTip);
    FBalloonHint->setObjectName(QStringLiteral("BalloonHint"));
    FBalloonHint->setFrameShape(QFrame::Box);
    FBalloonHint->setMargin(4);
    FBalloonHint->hide();
}

QString TFra2430Edit::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFra2430Edit::UpdateTexts()
{
    for (QAction *a : {ActDeletePeriod, ActManualData, ActTransferData, ActPrint, ActInit, ActExclude, ActEditMeas, ActRemarks})
        a->setText(Txt(a->objectName().toLatin1().constData()));
    // Once an export action is attached, the button takes its text from that action, and a change
    // of language must not overwrite it here.
    if (!FActExportGDT)
        BtnGdtExport->setText(Txt("BtnGdtExport"));
    Label1->setText(Txt("Label1"));
    Label2->setText(Txt("Label2"));
    BtnModifyPeriod->setText(Txt("BtnModifyPeriod"));
}

void TFra2430Edit::SetViews(TFra2430ProfileSysDia *SysDia, TFra2430ProfileMap *Map, TFra2430ProfilePP *PP,
                            TFra2430Statistics *Statistics)
{
    FSysDia = SysDia;
    FMap = Map;
    FPP = PP;
    FStatistics = Statistics;
    for (TFra2430Profile *f : Frames())
        f->SetBalloonHint(FBalloonHint);
}

QList<TFra2430Profile *> TFra2430Edit::Frames() const
{
    QList<TFra2430Profile *> frames;
    // Frames that were not set are left out, so callers can loop without testing for null. The
    // casts bring the three classes to their common base, which the list needs.
    for (TFra2430Profile *f : {static_cast<TFra2430Profile *>(FSysDia.data()), static_cast<TFra2430Profile *>(FMap.data()),
                               static_cast<TFra2430Profile *>(FPP.data())})
        if (f)
            frames << f;
    return frames;
}

void TFra2430Edit::SetActExportGDT(QAction *Action)
{
    // The action is remembered because SetEnabling switches it with the other period commands and
    // UpdateTexts must know whether the button has one.
    FActExportGDT = Action;
    SetButtonAction(BtnGdtExport, Action);
}

void TFra2430Edit::SetGridLimits()
{
    FLimits = Read2430ColourLimits();
    Grd2430Measures->viewport()->update();
}

bool TFra2430Edit::PeriodSelected() const
{
    return DMMain && DMMain->Qry2430Periods->Active() && !DMMain->Qry2430Periods->Bof() && !DMMain->Qry2430Periods->Eof();
}

// PeriodSelected only says that the query stands on a row. This also demands that the last read
// succeeded, so that a period whose curves could not be loaded offers no commands, although its
// row is still selected in the grid.
bool TFra2430Edit::PeriodShown() const
{
    return PeriodSelected() && !ReadFailed();
}

bool TFra2430Edit::ReadFailed() const
{
    // The readings' list knows when their period list could not be read either.
    return DMMain && (FPeriodNotRead || DMMain->Qry2430Measures->ReadFailed());
}

int TFra2430Edit::CurrentPeId() const
{
    return PeriodSelected() ? CurrentInt(DMMain->Qry2430Periods, "PE_ID") : 0;
}

int TFra2430Edit::CurrentMeId() const
{
    return DMMain ? CurrentInt(DMMain->Qry2430Measures, "ME_ID") : 0;
}

// ---- the grids ------------------------------------------------------------------------------

TFra2430Edit::TCellProps TFra2430Edit::MeasuresCellProps(int Row, int Column, bool Selected) const
{
    const QPalette pal = Grd2430Measures->palette();
    // The palette's colours are the starting point, and they are also the result for a row outside
    // the dataset or a grid without a model.
    TCellProps p{Selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base),
                 Selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text)};
    TFBTableModel *m = ModelOf(Grd2430Measures);
    if (!m || !m->Dataset() || Row < 0 || Row >= m->Dataset()->RecordCount())
        return p;
    TFBDataset *d = m->Dataset();
    auto value = [d, Row](const char *Name) {
        const int f = d->FieldIndex(QLatin1String(Name));
        return f < 0 ? QVariant() : d->Value(Row, f);
    };
    const bool night = value("NIGHTFLAG").toInt() >= 1;
    // A selected night row keeps the highlight colour; otherwise the selection could not be seen
    // there.
    if (night && !Selected)
        p.Background = clNightRow;
    // The reading's own night flag picks the limits, not its time of day. With a day limit of 140
    // for SYS, a day reading of 140 stays normal and 141 turns red, because the test is strictly
    // greater; a night reading is compared with the night limit instead.
    const TBpLimits &l = night ? FLimits.Night : FLimits.Day;
    const struct
    {
        const char *Column;
        const char *Field;
        int Limit;
    } quantities[] = {{"SM.SYS", "SYS", l.Sys}, {"SM.DIA", "DIA", l.Dia}, {"SM.PULSE", "PULSE", l.Puls},
                      {"SM.MAP", "MAP", l.Map}, {"SM.PP", "PP", l.PP}};
    // Only the cell of the quantity that exceeds its limit changes colour, not the row. The font
    // is set after the selection colours, so it also wins in a selected row, and a null value is
    // never marked.
    for (const auto &q : quantities)
        if (Column == m->ModelColumn(QLatin1String(q.Column))) {
            const QVariant v = value(q.Field);
            if (!v.isNull() && v.toDouble() > q.Limit)
                p.Font = clAboveLimit;
        }
    return p;
}

QString TFra2430Edit::PeriodsDisplayText(int Row, int Column) const
{
    TFBTableModel *m = ModelOf(GrdPeriods);
    if (!m)
        return QString();
    const QString text = m->index(Row, Column).data().toString();
    // Only the first character of the stored device decides: a text beginning with 2 shows as
    // RI-2420, one beginning with 3 as RI-2430. Texts that begin otherwise stay as they are, and
    // so do the other columns.
    if (Column == m->ModelColumn(QStringLiteral("PE.DEVICE"))) {
        if (text.startsWith(QLatin1Char('2')))
            return QStringLiteral("RI-2420");
        if (text.startsWith(QLatin1Char('3')))
            return QStringLiteral("RI-2430");
    }
    return text;
}

bool TFra2430Edit::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == GrdPeriods && Event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(Event);
        // The action is triggered instead of calling the slot, so the key does nothing while the
        // action is disabled. Returning true keeps the key from the grid; Delete together with a
        // modifier goes on to it.
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
            ActDeletePeriod->trigger();
            return true;
        }
    }
    return QFrame::eventFilter(Watched, Event);
}

void TFra2430Edit::MeasuresDataChange()
{
    // Setting the check mark emits toggled but not triggered, and only triggered is connected, so
    // following the current row here never writes to the database.
    ActExclude->setChecked(DMMain && DMMain->Qry2430Measures->Active() && DMMain->Qry2430Measures->HasRow()
                           && DMMain->Qry2430Measures->FieldByName(QStringLiteral("EXCLUDE")).AsString() == QLatin1String("1"));
    // The old state is kept and the new one stored before anything is called, so the step from
    // unreadable to readable is seen once, even if the redraw below leads back into this method.
    const bool wasNotRead = FReadingsNotRead;
    FReadingsNotRead = DMMain && DMMain->Qry2430Measures->ReadFailed();
    SetEnabling();
    // When the readings can be read again after the period had failed too, the charts are still
    // empty and must be drawn. The period is the same, so the chosen filter stays.
    if (wasNotRead && !FReadingsNotRead && FPeriodNotRead)
        PeriodsDataChange(true);
}

// ---- the commands ---------------------------------------------------------------------------

void TFra2430Edit::ActExcludeExecute()
{
    const int meId = CurrentMeId();
    if (meId == 0)
        return;
    TDMMain &dm = RequireDMMain();
    // The same period with one reading more or less: the filter choice stays.
    RunPeriodCommand(true, [&] {
        // The flag is read again inside the writing transaction and not taken from the grid, so it
        // is turned over from its stored value: 0 becomes 1, and anything else becomes 0.
        const bool written = WriteInOwnTransaction([meId](TFBTransaction &Tr) {
            TFBStatement update(Tr, QStringLiteral("update single_measures set exclude = :excl where me_id = :meid"));
            TFBStatement current(Tr, QStringLiteral("select exclude from single_measures where me_id = :meid"));
            current.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            current.Open();
            if (!current.Next())
                return; // gone meanwhile: nothing to change
            const bool included = current.Fields(0).AsString() == QLatin1String("0");
            current.Close();
            update.ParamByName(QStringLiteral("excl")).SetAsString(included ? QStringLiteral("1") : QStringLiteral("0"));
            update.ParamByName(QStringLiteral("meid")).SetAsInteger(meId);
            update.Execute();
        });
        // False tells RunPeriodCommand that nothing was written; it then redraws only if a refresh
        // was asked for during the command.
        if (!written)
            return false;
        // Just the two current rows are read again, which keeps the grids' positions. The call
        // after them takes the check mark of ActExclude from the fresh row.
        dm.Qry2430Periods->RefreshCurrentRow();
        dm.Qry2430Measures->RefreshCurrentRow();
        MeasuresDataChange();
        return true;
    });
}

void TFra2430Edit::ActDeletePeriodExecute()
{
    if (CurrentPeId() != 0)
        DeleteCurrentPeriod(RequireDMMain().Qry2430Periods, Txt("IDS_0"), Txt("IDS_1"), Txt("IDS_2"), window());
}

void TFra2430Edit::ActRemarksExecute()
{
    const int peId = CurrentPeId();
    if (peId == 0)
        return;
    QString remarks;
    // The dialog stores the remark.
    if (TFrmMeasRemarks::Execute(window(), peId, remarks, rm2430) != IDOK)
        return;
    RequireDMMain().Qry2430Periods->RefreshCurrentRow();
}

void TFra2430Edit::ActEditMeasExecute()
{
    const int meId = CurrentMeId();
    if (meId == 0)
        return;
    if (TFrmMeasEdit::Execute(window(), dmEdit, meId) == IDOK)
        RequireDMMain().Qry2430Measures->RefreshCurrentRow();
}

void TFra2430Edit::ActManualDataExecute()
{
    const int peId = CurrentPeId();
    if (peId == 0)
        return;
    TDMMain &dm = RequireDMMain();
    try {
        // New readings may move the averages: the view starts without a filter.
        RunPeriodCommand(false, [&] {
            // A cancelled dialog counts as no write, so neither query is read again and the filter
            // choice is left alone unless a refresh was held back meanwhile.
            if (TFrmManData::Execute(window(), peId) != IDOK)
                return false;
            dm.Qry2430Periods->RefreshCurrentRow();
            dm.Qry2430Measures->Refresh();
            return true;
        });
    } catch (const EFBError &e) {
        dm.HandleFBException(e);
    }
}

void TFra2430Edit::BtnModifyPeriodClick()
{
    wmModifyPeriod();
}

void TFra2430Edit::ActTransferDataExecute()
{
    Transfer2430Data(window());
}

void TFra2430Edit::ActInitExecute()
{
    Program2430Recorder(window());
}

void TFra2430Edit::wmModifyPeriod()
{
    if (CurrentPeId() == 0)
        return;
    TDMMain &dm = RequireDMMain();
    try {
        // Readings move between day and night: the view starts without a filter.
        bool written = false;
        // The result is stored outside the lambda because it is needed once more after the redraw,
        // to decide about the statistics.
        RunPeriodCommand(false, [&] {
            // The dialog re-reads the period row itself.
            written = TFrmModifyPeriod::Execute(window()) == IDOK;
            if (written)
                dm.Qry2430Measures->Refresh();
            return written;
        });
        // The statistics are computed after RunPeriodCommand has returned, when the readings have
        // been read again with their new day and night split. The id is asked for anew, since the
        // dialog re-reads the period row.
        if (written && FStatistics)
            FStatistics->SetStatistics(CurrentPeId());
    } catch (const EFBError &e) {
        dm.HandleFBException(e);
    }
}

void TFra2430Edit::ActPrintExecute()
{
    const int peId = CurrentPeId();
    if (peId == 0)
        return;
    TDMMain &dm = RequireDMMain();
    try {
        // The first function builds the printout for the period that was current when the command
        // began, as peId is captured by value. The second forms the file name from the current
        // rows, with m as its last part.
        OutputNewReport(
            [peId] {
                T2430MeasArgs args;
                args.PeId = peId;
                return std::make_unique<T2430MeasPrintout>(args);
            },
            [&dm](const QString &Folder) { return PdfFile(dm, Folder, QStringLiteral("m")); }, window());
    } catch (const EFBError &e) {
        // Database errors go to the data module's own handler and are caught first; the remaining
        // program errors only show their text.
        dm.HandleFBException(e);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, window());
    }
}

// ---- the period view ------------------------------------------------------------------------

namespace {

const QColor clSys(0xFF, 0x00, 0x00);
const QColor clDia(0x00, 0x00, 0xFF);
const QColor clReference(0x80, 0x00, 0x80);

void SetActive(QAbstractSeries *Series, bool Active)
{
    SetSeriesVisible(Series, Active);
}

void SetO2ListActive(const TLinkList &List, bool Active)
{
    for (TListNode *n = List.First(); n; n = n->Next())
        SetActive(static_cast<TO2Serie *>(n)->Serie(), Active);
}

// The series of one period's readings: SYS and DIA as curves (none in point mode, where the
// connectors carry them), MAP, pulse and PP.
struct TReadingSeries
{
    QXYSeries *Sys = nullptr, *Dia = nullptr, *Map = nullptr, *Puls = nullptr, *PP = nullptr;
};

// The series are created empty and filled by DrawReadings. Sys and Dia are either both set or both
// null, which DrawReadings relies on when it tests only Sys. Callers also rely on Curve giving
// line series and point mode giving scatter series, because they cast the pulse series to those
// types.
TReadingSeries NewReadingSeries(bool Curve, QChart *SysDia, QChart *Map, QChart *Pulse, QChart *PP, const QString &PulseTitle,
                                const QColor &Top, const QColor &Bottom, int Width)
{
    TReadingSeries s;
    if (Curve) {
        s.Sys = NewProfileCurve(SysDia, QStringLiteral("Sys"), Top, Width);
        s.Dia = NewProfileCurve(SysDia, QStringLiteral("Dia"), Bottom, Width);
    }
    s.Map = NewProfileQuantity(Curve, Map, QStringLiteral("MAP"), Top, Width);
    s.Puls = NewProfileQuantity(Curve, Pulse, PulseTitle, Top, Width);
    s.PP = NewProfileQuantity(Curve, PP, QStringLiteral("PP"), Bottom, Width);
    return s;
}

struct TReadingRow
{
    double Sys, Dia, Map, Puls, PP;
    TDateTime When;
    int Night;
};

// Reads the counted readings of a period in time order into the series and one connector item
// on SysDia (tagged Tag); Place gives a reading's x, or false to leave the reading out.
void DrawReadings(TFBTransaction &Tr, int PeId, const TReadingSeries &Series, QChart *SysDia, const QColor &Top,
                  const QColor &Bottom, bool Pointers, int Tag, const std::function<bool(const TReadingRow &, qreal &)> &Place)
{
    QList<QPointF> sysPts, diaPts, mapPts, pulsPts, ppPts;
    QList<TConnector> connectors;
    // Excluded readings are left out by the query. The time order is needed twice: a line series
    // joins its points in the order given, and the callers' Place functions take the first row as
    // the earliest reading.
    TFBStatement st(Tr, QStringLiteral("select sys, dia, map, pulse, date_time, nightflag, sys-dia as pp "
                                       "from single_measures where pe_id = :peid and exclude = 0 order by date_time"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeId);
    st.Open();
    while (st.Next()) {
        // The values follow the order of the struct's fields, not that of the select list: the
        // pulse pressure is column 6 and stands before the time, column 4, and the night flag,
        // column 5. A change to either order must be matched here.
        const TReadingRow r{st.Fields(0).AsDouble(),   st.Fields(1).AsDouble(),   st.Fields(2).AsDouble(), st.Fields(3).AsDouble(),
                            st.Fields(6).AsDouble(),   st.Fields(4).AsDateTime(), st.Fields(5).AsInteger()};
        qreal x = 0;
        // A reading that is turned down is missing from all five curves and the connectors, so
        // they keep the same points in time.
        if (!Place(r, x))
            continue;
        sysPts << QPointF(x, r.Sys);
        diaPts << QPointF(x, r.Dia);
        mapPts << QPointF(x, r.Map);
        pulsPts << QPointF(x, r.Puls);
        ppPts << QPointF(x, r.PP);
        connectors << TConnector{x, r.Sys, r.Dia};
    }
    st.Close();
    // The points are handed over as whole lists after the loop, so each chart is updated once per
    // series and not once per reading.
    if (Series.Sys) {
        Series.Sys->replace(sysPts);
        Series.Dia->replace(diaPts);
    }
    Series.Map->replace(mapPts);
    Series.Puls->replace(pulsPts);
    Series.PP->replace(ppPts);
    // The connector item is made in both modes, with Pointers set only in point mode, and not at
    // all when no reading is left. The tag -1 marks the reference period's item so that it can be
    // removed alone; the current period passes 0 and stays untagged.
    if (!connectors.isEmpty()) {
        auto *item = new TConnectorItem(SysDia, Top, Bottom, Pointers);
        if (Tag != 0)
            SetObjectTag(item, Tag);
        item->SetConnectors(connectors);
    }
}

} // namespace

// The handle is only compared with the addresses of the known frames and never followed, so 0 or
// the address of another object simply leads to FSysDia.
TFra2430Profile *TFra2430Edit::SenderFrame() const
{
    for (TFra2430Profile *f : Frames())
        if (qintptr(f) == FSenderHandle)
            return f;
    return FSysDia;
}

// The shared pulse and SpO2 series are drawn here. The answer depends on FSenderHandle, so the
// handle must not change between drawing these series and scaling their axis.
QChart *TFra2430Edit::PulseChart() const
{
    TFra2430Profile *f = SenderFrame();
    return f ? f->LowerChart() : nullptr;
}

int TFra2430Edit::AdditionalSeriesChoice() const
{
    return FSysDia ? int(FSysDia->AdditionalSeries()) : int(TO2AdditionalSeries::asPuls);
}

// Collects the lower-chart series that exist once and have to move together when another chart is
// to show them. The SpO2 limit line is not among them; it comes from SpO2LimitSeries and has to be
// moved separately.
QList<QAbstractSeries *> TFra2430Edit::SharedSeries() const
{
    QList<QAbstractSeries *> list;
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerPuls, FSerRefPuls, FSerPtPuls, FSerRefPtPuls,
                                                                       FSerLmtPulsDay1, FSerLmtPulsDay2, FSerLmtPulsNight})
        if (s)
            list << s;
    for (const TLinkList *l : {&FO2SeriesList, &FO2RefSeriesList})
        for (TListNode *n = l->First(); n; n = n->Next())
            list << static_cast<TO2Serie *>(n)->Serie();
    return list;
}

QAbstractSeries *TFra2430Edit::SpO2LimitSeries() const
{
    return FSerLmtSpO2;
}

void TFra2430Edit::PeriodsDataChange(bool KeepFilter)
{
    // While a command runs, the request is only noted; RunPeriodCommand redraws when the command
    // is done, so half-written data is not drawn.
    if (FHoldRefresh) {
        FRefreshHeld = true;
        return;
    }
    // A request during a refresh redraws once more afterwards; a new period wins over a kept
    // filter.
    FPendingKeepFilter = FPendingKeepFilter && KeepFilter;
    // The wish is read and set back to true before Refresh starts, so requests that arrive during
    // the drawing are collected from a neutral value. If one asks to keep the filter and the next
    // does not, true and false give false, and the following pass starts without a filter.
    FGuard.Run([this] {
        const bool keep = FPendingKeepFilter;
        FPendingKeepFilter = true;
        Refresh(keep);
    });
}

void TFra2430Edit::RunPeriodCommand(bool KeepFilter, const std::function<bool()> &Command)
{
    const int peId = CurrentPeId();
    // A mark left over from an earlier command that ended with an exception must not cause a
    // redraw now.
    FRefreshHeld = false;
    bool wrote = false;
    {
        // A failing command ends the hold; what it wrote is shown by the next refresh.
        struct THold
        {
            bool &Flag;
            ~THold() { Flag = false; }
        } hold{FHoldRefresh};
        // The hold ends with this inner block, also when Command throws. It has to be over before
        // the call of PeriodsDataChange below, which would otherwise only note the request again.
        FHoldRefresh = true;
        wrote = Command();
    }
    // The filter survives only if something was written and the period is still the same one. A
    // command that wrote nothing but caused a held refresh, or one that left another period
    // current, starts without a filter.
    if (wrote || FRefreshHeld)
        PeriodsDataChange(KeepFilter && wrote && CurrentPeId() == peId);
}

// ActInit and ActTransferData are not touched here because they need no period. ActExclude and
// ActEditMeas are not touched either; their slots return at once when there is no current reading.
void TFra2430Edit::SetEnabling()
{
    const bool selected = PeriodShown();
    ActDeletePeriod->setEnabled(selected);
    ActRemarks->setEnabled(ActDeletePeriod->isEnabled());
    ActManualData->setEnabled(ActDeletePeriod->isEnabled());
    ActPrint->setEnabled(ActDeletePeriod->isEnabled());
    if (FActExportGDT)
        FActExportGDT->setEnabled(GdtExportAllowed(selected));
    // The pages' buttons that print or change the period (its day and night starts, its
    // outlier filter) need one too.
    BtnModifyPeriod->setEnabled(selected);
    for (TFra2430Profile *f : Frames()) {
        f->BtnPrint->setEnabled(selected);
        f->BtnModifyPeriod->setEnabled(selected);
    }
    if (FSysDia)
        FSysDia->BtnSaveFilter->setEnabled(selected);
    if (FStatistics) {
        FStatistics->BtnPrint->setEnabled(selected);
        FStatistics->BtnModifyPeriod->setEnabled(selected);
    }
}

// Tells exclusions made by a saved outlier filter from those made by hand, by the mark in the
// remark. Readings that were counted again do not match because exclude must be 1, and the first
// match is enough. Containing ignores upper and lower case.
bool TFra2430Edit::HasFilterExclusions(int PeId)
{
    TFBStatement st(RequireDMMain().Transaction(),
                    QStringLiteral("select first 1 1 from single_measures where pe_id = :peid and exclude = 1 and "
                                   "trim(leading from remarks) containing :tag"));
    st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeId);
    st.ParamByName(QStringLiteral("tag")).SetAsString(QStringLiteral("[FILTER \u00B1"));
    st.Open();
    return st.Next();
}

void TFra2430Edit::Refresh(bool KeepFilter)
{
    // The mark must be cleared before the drawing: ShowPeriod calls SetEnabling, which would keep
    // all commands disabled while the failure of the previous attempt was still noted.
    FPeriodNotRead = false;
    try {
        ShowPeriod(KeepFilter);
    } catch (const EFBError &) {
        // Nothing of the period shown before stays under the new one's dates, and nothing
        // prints or changes a period that is not shown.
        FPeriodNotRead = true;
        FreeCharts();
        for (TFra2430Profile *f : Frames())
            f->ShowNothing();
        // This comes after the mark was set, so the commands are switched off for the unread
        // period. The error is then passed on to the caller, which reports it.
        SetEnabling();
        throw;
    }
}

void TFra2430Edit::FreeCharts()
{
    for (TFra2430Profile *f : Frames()) {
        FreeAllSeries(f->UpperChart());
        FreeConnectors(f->UpperChart());
        FreeAllSeries(f->LowerChart());
    }
    // The list nodes point to series that were deleted with the charts' contents just above, so
    // they must go before anyone walks the lists again.
    FO2SeriesList.Clear();
    FO2RefSeriesList.Clear();
}

void TFra2430Edit::ShowPeriod(bool KeepFilter)
{
    if (!DMMain || !FSysDia || !FMap || !FPP)
        return;
    TDMMain &dm = *DMMain;
    TFBDataset *periods = dm.Qry2430Periods;
    // A query without text has not been set up yet, and its fields cannot be read; line breaks
    // alone count as no text.
    if (QString(periods->SQL()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).trimmed().isEmpty())
        return;
    const bool selected = PeriodSelected();

    // The period's dates as the titles of the profile charts.
    const QString fmt = FormatSettings().ShortDateFormat;
    const QString periodText =
        selected ? FormatDateTime(fmt, periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime()) + QLatin1Char('-')
                       + FormatDateTime(fmt, periods->FieldByName(QStringLiteral("END_DATE")).AsDateTime())
                 : QString();
    for (TFra2430Profile *f : Frames())
        f->UpperChart()->setTitle(periodText);
    if (FStatistics)
        FStatistics->SetPeriodStartEnd(periodText.trimmed());

    // Day and night starts.
    LblDayStart->setText(selected ? FormatDateTime(QStringLiteral("hh:nn"), periods->FieldByName(QStringLiteral("DAYSTART")).AsDateTime())
                                  : QStringLiteral("--:--"));
    LblNightStart->setText(selected ? FormatDateTime(QStringLiteral("hh:nn"), periods->FieldByName(QStringLiteral("NIGHTSTART")).AsDateTime())
                                    : QStringLiteral("--:--"));
    for (TFra2430Profile *f : Frames()) {
        f->LblDayStart->setText(LblDayStart->text());
        f->LblNightStart->setText(LblNightStart->text());
    }

    const int peId = selected ? periods->FieldByName(QStringLiteral("PE_ID")).AsInteger() : 0;

    // The outlier filters: the short list once a filter was saved for the period.
    {
        // Refilling the list and choosing an entry would otherwise signal a new filter and ask for
        // another refresh in the middle of this one.
        const QSignalBlocker block(FSysDia->CmbFilter);
        // The choice is remembered by its value and not by its position, since the new list can
        // have a different length. If the value is not in it, findData gives -1 and no entry is
        // selected, which FillPeriodSeries treats as 0.
        const int chosen = FSysDia->CmbFilter->currentIndex() < 0 ? -1 : FSysDia->CmbFilter->currentData().toInt();
        Fill2430FilterList(FSysDia->CmbFilter, peId != 0 && HasFilterExclusions(peId));
        FSysDia->CmbFilter->setCurrentIndex(FSysDia->CmbFilter->findData(chosen));
        QString remark;
        if (peId != 0)
            Get2430FilterRemark(dm.Transaction(), peId, remark);
        for (TFra2430Profile *f : Frames())
            f->LblActiveFilter->setText(remark);
        if (!KeepFilter) {
            FSysDia->CmbFilter->setCurrentIndex(FSysDia->CmbFilter->findData(0));
            FSysDia->BtnSaveFilter->setText(Txt("IDS_144"));
        }
    }

    BeginBusy();
    SetEnabling();
    // A period cannot be its own reference; selecting the period that served as the reference
    // drops it.
    if (FReferencePeID == peId)
        FReferencePeID = 0;

    // Everything is freed before the test for an empty selection, so that the case without a
    // period leaves no curves behind either.
    FreeCharts();

    if (peId == 0) {
        // Nothing of the period shown before stays: the charts without time labels.
        for (TFra2430Profile *f : Frames()) {
            // Just the entry with the value 0, no reference, remains. Signals are blocked so that
            // emptying the list does not ask for a reference change.
            const QSignalBlocker block(f->CmbReference);
            f->CmbReference->clear();
            f->CmbReference->addItem(Txt("IDS_112"), 0);
            f->CmbReference->setCurrentIndex(0);
            f->ShowNothing();
        }
        EndBusy();
        FSenderHandle = 0;
        return;
    }
    // The drawing below can throw, so a guard ends the busy state. It also clears the sender only
    // at the end, because PulseChart needs it during the whole drawing; a later refresh then falls
    // back to FSysDia unless a message names a frame again.
    struct TFinally
    {
        TFra2430Edit *Frame;
        ~TFinally()
        {
            Frame->FSenderHandle = 0;
            EndBusy();
        }
    } finally{this};

    for (TFra2430Profile *f : Frames())
        for (QChart *c : {f->UpperChart(), f->LowerChart()})
            if (QCategoryAxis *x = ChartTimeAxis(c)) {
                // Times are counted in days, so 1.0 / 12 is a label every 24 / 12 = 2 hours.
                // SetTimeWindow replaces this further down according to the chosen window.
                SetTimeAxisIncrement(x, 1.0 / 12);
                SetTimeAxisFormat(x, FormatSettings().ShortTimeFormat);
            }
    const int b = AdditionalSeriesChoice();
    // The current period is drawn before the reference, because FillReferenceSeries takes its
    // starting day from the points already in the chart.
    FillPeriodSeries(peId, b);
    FillSpO2Overlay(peId, b);

    for (TFra2430Profile *f : Frames()) {
        f->FillReferencePeriods(peId, f->CmbReference);
        const QSignalBlocker block(f->CmbReference);
        const int index = f->CmbReference->findData(FReferencePeID);
        // Entry 0 stands for no reference and is also chosen when the reference is not found in
        // the list. Signals stay blocked, or each of the frames would report a new reference.
        f->CmbReference->setCurrentIndex(index >= 1 ? index : 0);
    }
    FillReferenceSeries(FReferencePeID, b);

    qreal minX = 0, maxX = 0, maxY = 0;
    // The extent is taken before any limit line exists and gives the lines their two ends. A chart
    // without points has none, so no limits are drawn then.
    const bool points = ChartPointExtent(FSysDia->UpperChart(), minX, maxX, maxY);
    SetTimeWindow();
    if (FDrawLimits && points)
        DrawLimitLines(b, minX, maxX);
    // Scaling comes last, when all series of the period, the reference and the limits are in the
    // charts.
    SetValueAxes(b);
}

void TFra2430Edit::FillPeriodSeries(int PeId, int AddSeries)
{
    TDMMain &dm = RequireDMMain();
    QChart *sysDia = FSysDia->UpperChart();
    QChart *pulse = PulseChart();
    // The charts have just been emptied, so for the pulse this sets the title alone; its range
    // follows in SetValueAxes once there are points.
    SetPulseAxis(AddSeries);
    const bool curve = FDrawCover;
    const bool pulsActive = AddSeries == int(TO2AdditionalSeries::asPuls);
    FFirstNight = false;
    const TReadingSeries series = NewReadingSeries(curve, sysDia, FMap->UpperChart(), pulse, FPP->UpperChart(),
                                                   Txt("IDS_49"), clSys, clDia, 2);
    // The casts hold because NewReadingSeries makes line series for curves and scatter series for
    // points.
    if (curve)
        FSerPuls = static_cast<QLineSeries *>(series.Puls);
    else
        FSerPtPuls = static_cast<QScatterSeries *>(series.Puls);
    SetActive(series.Puls, pulsActive);

    double sysDay = 0, sysNight = 0, diaDay = 0, diaNight = 0;
    Get2430DayNightAverages(dm.Transaction(), PeId, sysDay, sysNight, diaDay, diaNight);
    // No selected entry counts as the value 0, like the entry chosen when a period is opened
    // without a filter.
    const int filter = FSysDia->CmbFilter->currentIndex() < 0 ? 0 : FSysDia->CmbFilter->currentData().toInt();
    bool first = true;
    DrawReadings(dm.Transaction(), PeId, series, sysDia, clSys, clDia, !curve, 0, [&](const TReadingRow &R, qreal &X) {
        // The first reading is noted before the filter is applied, so the choice of filter cannot
        // change whether the limit lines begin with day or night. With no readings, the value
        // false set above remains and they would begin with day.
        if (first)
            FFirstNight = R.Night == 1;
        first = false;
        // One failing quantity is enough to leave out the whole reading. The day and night
        // averages let the filter judge a reading against its own part of the day.
        if (!PressurePassesFilter(R.Night, R.Sys, filter, sysDay, sysNight)
            || !PressurePassesFilter(R.Night, R.Dia, filter, diaDay, diaNight) || !PPPassesFilter(R.PP, filter))
            return false;
        X = TimeAxisX(R.When);
        return true;
    });
}

// Two spans overlap when each begins no later than the other ends: a recording from 09:00 to 11:00
// matches a period that starts at 10:00, and touching ends count too. Among several matches the
// earliest start wins, then the lowest id, so the choice is stable. The outputs are left as they
// were when the result is false.
bool TFra2430Edit::FindSpO2Period(int PaId, TDateTime Start, TDateTime End, int &SpO2PeId, TDateTime &SpO2Start)
{
    TFBStatement st(RequireDMMain().Transaction(),
                    QStringLiteral("select first 1 pe_id, start_date from periods where pa_id = :paid and device = 'O' and "
                                   "end_date >= :start and start_date <= :finish order by start_date, pe_id"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaId);
    st.ParamByName(QStringLiteral("start")).SetAsDateTime(Start);
    st.ParamByName(QStringLiteral("finish")).SetAsDateTime(End);
    st.Open();
    if (!st.Next())
        return false;
    SpO2PeId = st.Fields(0).AsInteger();
    SpO2Start = st.Fields(1).AsDateTime();
    return true;
}

void TFra2430Edit::FillSpO2Overlay(int PeId, int AddSeries)
{
    (void)PeId;
    TDMMain &dm = RequireDMMain();
    int spo2 = 0;
    TDateTime start = 0;
    if (!FindSpO2Period(CurrentInt(dm.Qry2430Periods, "PA_ID"), dm.Qry2430Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime(),
                        dm.Qry2430Periods->FieldByName(QStringLiteral("END_DATE")).AsDateTime(), spo2, start))
        return;
    QChart *chart = PulseChart();
    // Without a settings object the factor is 5. A factor of 1 takes the path that does not
    // average.
    const int factor = AppRegSettings() ? AppRegSettings()->RdInteger(QStringLiteral("SPO2\rCompressFactor\r5")) : 5;
    const TO2EventClick click = [this, chart](const TO2EventBar &Bar, const QPointF &Point) { O2EventClick(Bar, Point, chart); };
    if (factor == 1)
        AddO2Series(FO2SeriesList, spo2, chart, AddSeries, start, click);
    else
        AddO2SeriesAveraged(factor, FO2SeriesList, spo2, chart, AddSeries, start, click);
}

void TFra2430Edit::FillReferenceSeries(int RefPeID, int AddSeries)
{
    // What belongs to the former reference is removed by its tag, while the current period's
    // series stay. With an id of 0 the method ends after this clean-up.
    for (TFra2430Profile *f : Frames()) {
        FreeSeriesTag1(f->UpperChart());
        FreeConnectors(f->UpperChart(), true);
        FreeSeriesTag1(f->LowerChart());
    }
    // The objects behind these members were freed above; cleared, they no longer appear in
    // SharedSeries or when the visibility is switched.
    FSerRefPuls = nullptr;
    FSerRefPtPuls = nullptr;
    FO2RefSeriesList.Clear();
    if (RefPeID == 0)
        return;
    TDMMain &dm = RequireDMMain();
    QChart *sysDia = FSysDia->UpperChart();
    QChart *pulse = PulseChart();

    // The reference starts on the day the current period's drawing starts (its start date when
    // it shows no reading).
    qreal minX = 0, maxX = 0, maxY = 0;
    // The old reference is already gone, so the smallest x belongs to the current period. Rounding
    // down drops the time of day and leaves the date.
    const TDateTime base = ChartPointExtent(sysDia, minX, maxX, maxY)
                               ? std::floor(TimeAxisDateTime(minX))
                               : std::floor(dm.Qry2430Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime());
    const bool curve = FDrawCover;
    const TReadingSeries series = NewReadingSeries(curve, sysDia, FMap->UpperChart(), pulse, FPP->UpperChart(),
                                                   Txt("IDS_49"), clReference, clReference, 1);
    // The tag -1 is what the clean-up at the start of this method looks for on its next call. Sys
    // and Dia are null in point mode.
    for (QXYSeries *s : {series.Sys, series.Dia, series.Map, series.Puls, series.PP})
        if (s)
            SetObjectTag(s, -1);
    if (curve)
        FSerRefPuls = static_cast<QLineSeries *>(series.Puls);
    else
        FSerRefPtPuls = static_cast<QScatterSeries *>(series.Puls);

    // Each reading at its time of day, on the day as far from base as it lies from the
    // reference's first day; no filter.
    TDateTime firstDate = 0;
    bool first = true;
    DrawReadings(dm.Transaction(), RefPeID, series, sysDia, clReference, clReference, !curve, -1,
                 [&](const TReadingRow &R, qreal &X) {
                     // The rows come in time order, so the first one fixes the reference's first
                     // day, from which all later readings are counted.
                     if (first)
                         firstDate = std::floor(R.When);
                     first = false;
                     X = TimeAxisX(ReferenceMoment(base, firstDate, R.When));
                     return true;
                 });

    // The reference's SpO2 recording, at its time of day on the current period's start date.
    TFBStatement ref(dm.Transaction(), QStringLiteral("select pa_id, start_date, end_date from periods where pe_id = :peid"));
    ref.ParamByName(QStringLiteral("peid")).SetAsInteger(RefPeID);
    ref.Open();
    if (ref.Next()) {
        int spo2 = 0;
        TDateTime spo2Start = 0;
        const int paId = ref.Fields(0).AsInteger();
        const TDateTime start = ref.Fields(1).AsDateTime(), end = ref.Fields(2).AsDateTime();
        ref.Close();
        if (FindSpO2Period(paId, start, end, spo2, spo2Start)) {
            const TDateTime periodStart = dm.Qry2430Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime();
            // The date comes from the current period and the time of day from the recording. With
            // a period start of 200.4 and a recording start of 100.75 this gives 200 + 0.75 =
            // 200.75, which is 18:00 on the period's first day.
            const TDateTime timeBase = std::floor(periodStart) + (spo2Start - std::floor(spo2Start));
            const TO2EventClick click = [this, pulse](const TO2EventBar &Bar, const QPointF &Point) { O2EventClick(Bar, Point, pulse); };
            AddO2SeriesTagged(FO2RefSeriesList, spo2, pulse, AddSeries, timeBase, click);
        }
    }
    // The reference series were drawn without regard to the pulse or SpO2 choice, so a message to
    // this frame sets their visibility later. Its sender is this frame and none of the profile
    // frames, so wmAdditionalSeries updates the choice in all of them.
    PostWindowMessage(this, WM_ADDITIONAL_SERIES_KIND, AdditionalSeriesChoice(), qintptr(this));
}

void TFra2430Edit::SetPulseAxis(int AddSeries)
{
    QList<QValueAxis *> axes;
    for (TFra2430Profile *f : Frames())
        if (QValueAxis *y = ChartLeftAxis(f->LowerChart()))
            axes << y;
    if (AddSeries == int(TO2AdditionalSeries::asPuls)) {
        // The pulse series lies in only one lower chart, so the top of the first chart with points
        // is used for every frame, which keeps their scales alike. A top of 120 gives 40 to 126
        // before rounding; without points the range stays.
        qreal top = 0;
        for (TFra2430Profile *f : Frames()) {
            qreal minX = 0, maxX = 0, maxY = 0;
            if (top == 0 && ChartPointExtent(f->LowerChart(), minX, maxX, maxY))
                top = maxY;
        }
        for (QValueAxis *y : axes) {
            y->setTitleText(QStringLiteral("Puls [1/min]"));
            if (top > 0)
                SetRoundAxisRange(y, 40, 1.05 * top);
        }
    } else if (AddSeries == int(TO2AdditionalSeries::asO2)) {
        // SpO2 is a percentage and gets the fixed range of 60 to 100, whatever the points are.
        for (QValueAxis *y : axes) {
            y->setTitleText(QStringLiteral("SpO2 [%]"));
            SetRoundAxisRange(y, 60, 100);
        }
    }
}

void TFra2430Edit::SetTimeWindow()
{
    if (!DMMain || !PeriodSelected())
        return;
    TFBDataset *periods = DMMain->Qry2430Periods;
    const TDateTime start = periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime();
    const TDateTime end = periods->FieldByName(QStringLiteral("END_DATE")).AsDateTime();
    // The choice in FSysDia counts for all frames; wmTimeWindow brings it in line with the sending
    // frame before it calls this method.
    const bool day = FSysDia->CmbTimeWindow->currentIndex() >= 0 && FSysDia->CmbTimeWindow->currentData().toInt() == 1;
    for (TFra2430Profile *f : Frames())
        for (QChart *c : {f->UpperChart(), f->LowerChart()})
            if (QCategoryAxis *x = ChartTimeAxis(c)) {
                // The day window shows the first 24 hours: a start of 200.5 gives 200.5 to 201.5
                // with a label every 2 hours. Otherwise the axis runs from the start to the end of
                // the period and the increment is 0.
                SetTimeAxisIncrement(x, day ? 1.0 / 12 : 0);
                SetTimeAxisFormat(x, FormatSettings().ShortTimeFormat);
                SetTimeAxisRange(x, TimeAxisX(start), TimeAxisX(day ? start + 1 : end));
            }
}

void TFra2430Edit::SetValueAxes(int AddSeries)
{
    // A chart without points keeps the range it was designed with.
    ScaleValueAxis(FSysDia->UpperChart(), 40, FSysDia->UpperChart());
    ScaleValueAxis(FMap->UpperChart(), 0, FMap->UpperChart());
    ScaleValueAxis(FPP->UpperChart(), 0, FPP->UpperChart());
    for (TFra2430Profile *f : Frames()) {
        if (AddSeries == int(TO2AdditionalSeries::asO2)) {
            if (QValueAxis *y = ChartLeftAxis(f->LowerChart()))
                SetRoundAxisRange(y, 60, 100);
        } else {
            // Each lower axis is scaled by the points of PulseChart and not by its own chart,
            // because only that one holds the shared series.
            ScaleValueAxis(f->LowerChart(), 40, PulseChart());
        }
    }
}

void TFra2430Edit::DrawLimitLines(int AddSeries, qreal MinX, qreal MaxX)
{
    TFBDataset *periods = RequireDMMain().Qry2430Periods;
    // The limits are read again so that changed settings take effect with this redraw. It must
    // happen before the references below are bound, and the readings grid uses the same values at
    // its next painting.
    FLimits = Read2430ColourLimits();
    const TDateTime minT = TimeAxisDateTime(MinX), maxT = TimeAxisDateTime(MaxX);
    TDateTime y = 0, z = 0;
    // The period's first counted reading decides which part the lines begin with.
    const bool firstNight = FFirstNight;
    LimitSwitchTimes(firstNight, periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime(),
                     periods->FieldByName(QStringLiteral("DAYSTART")).AsDateTime(),
                     periods->FieldByName(QStringLiteral("NIGHTSTART")).AsDateTime(), minT, maxT, y, z);
    const qreal yx = TimeAxisX(y), zx = TimeAxisX(z);
    // The part in which the period begins also holds after the second switch. First therefore
    // applies from MinX to y and from z to MaxX, and Second applies between y and z.
    const TBpLimits &firstL = firstNight ? FLimits.Night : FLimits.Day;
    const TBpLimits &secondL = firstNight ? FLimits.Day : FLimits.Night;
    struct TQuantity
    {
        QChart *Chart;
        QColor Color;
        int First, Second;
        const char *DayText, *NightText;
    };
    QChart *pulse = PulseChart();
    const TQuantity quantities[] = {
        {FSysDia->UpperChart(), clSys, firstL.Sys, secondL.Sys, "IDS_184", "IDS_183"},
        {FSysDia->UpperChart(), clDia, firstL.Dia, secondL.Dia, "IDS_188", "IDS_187"},
        {FMap->UpperChart(), clSys, firstL.Map, secondL.Map, "IDS_194", "IDS_193"},
        {FPP->UpperChart(), clDia, firstL.PP, secondL.PP, "IDS_200", "IDS_199"},
        {pulse, clSys, firstL.Puls, secondL.Puls, "IDS_207", "IDS_206"},
    };
    const bool pulsActive = AddSeries == int(TO2AdditionalSeries::asPuls);
    for (const TQuantity &q : quantities) {
        const char *firstText = firstNight ? q.NightText : q.DayText;
        const char *secondText = firstNight ? q.DayText : q.NightText;
        QLineSeries *s1 = NewProfileLine(q.Chart, LimitTitle(Txt(firstText), q.First), q.Color, 2, true);
        QLineSeries *s2 = NewProfileLine(q.Chart, LimitTitle(Txt(secondText), q.Second), q.Color, 2, true);
        QLineSeries *s3 = NewProfileLine(q.Chart, LimitTitle(Txt(firstText), q.First), q.Color, 2, false);
        // For a period that begins by day with limits of 140 and 120 for SYS, the line lies at 140
        // up to y, at 120 from y to z and at 140 again after z. Three separate series are used so
        // that the steps are not joined by slanting lines.
        s1->replace({QPointF(MinX, q.First), QPointF(yx, q.First)});
        s2->replace({QPointF(yx, q.Second), QPointF(zx, q.Second)});
        s3->replace({QPointF(zx, q.First), QPointF(MaxX, q.First)});
        if (q.Chart == pulse) {
            // The member names fit a period that begins by day. If it begins at night, the first
            // and third hold the night limit and the second the day limit; the members serve only
            // to show, hide and move the lines, for which this makes no difference.
            FSerLmtPulsDay1 = s1;
            FSerLmtPulsNight = s2;
            FSerLmtPulsDay2 = s3;
            for (QLineSeries *s : {s1, s2, s3})
                SetActive(s, pulsActive);
        }
    }
    // The SpO2 limit has no day and night values, so one line runs across the whole extent. It
    // shares the chart with the pulse limits and is visible only while SpO2 is chosen.
    FSerLmtSpO2 = NewProfileLine(pulse, LimitTitle(QStringLiteral("SpO2 Limit"), O2Limit), clDia, 2, true);
    FSerLmtSpO2->replace({QPointF(MinX, O2Limit), QPointF(MaxX, O2Limit)});
    SetActive(FSerLmtSpO2, AddSeries == int(TO2AdditionalSeries::asO2));

    // Only the text NO, in upper or lower case, hides the legends; any other value, an empty one
    // included, shows them.
    const bool legend = ReadDbSetting(QStringLiteral("2430_LIMITS_LEGEND")).compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
    for (QChart *c : {FSysDia->UpperChart(), FMap->UpperChart(), FPP->UpperChart(), FSysDia->LowerChart(),
                      FMap->LowerChart(), FPP->LowerChart()})
        c->legend()->setVisible(legend);
}

void TFra2430Edit::SetAdditionalVisibility(int AddSeries)
{
    // Other values leave the charts as they are. For the two known ones the series are merely
    // shown or hidden, so a switch needs no new read from the database.
    if (AddSeries != int(TO2AdditionalSeries::asPuls) && AddSeries != int(TO2AdditionalSeries::asO2))
        return;
    const bool puls = AddSeries == int(TO2AdditionalSeries::asPuls);
    for (QAbstractSeries *s : std::initializer_list<QAbstractSeries *>{FSerPuls, FSerRefPuls, FSerPtPuls, FSerRefPtPuls,
                                                                       FSerLmtPulsDay1, FSerLmtPulsNight, FSerLmtPulsDay2})
        SetActive(s, puls);
    SetO2ListActive(FO2SeriesList, !puls);
    SetO2ListActive(FO2RefSeriesList, !puls);
    SetActive(FSerLmtSpO2, !puls);
    // The event bars beside the last SpO2 curve.
    const TLinkList &last = FO2RefSeriesList.IsFilled() ? FO2RefSeriesList : FO2SeriesList;
    // The bars are in neither of the lists, so they are found by their tag among the series of the
    // chart that holds the last curve. Both recordings are drawn into the same lower chart, so one
    // pass reaches the bars of both.
    if (last.IsFilled())
        if (QChart *c = static_cast<TO2Serie *>(last.Last())->Serie()->chart())
            for (QAbstractSeries *s : c->series())
                if (ObjectTag(s) == O2EventBarTag)
                    SetSeriesVisible(s, !puls);
}

void TFra2430Edit::wmTimeWindow(qintptr WParam, qintptr LParam)
{
    FSenderHandle = LParam;
    const QList<TFra2430Profile *> frames = Frames();
    const bool known = std::any_of(frames.begin(), frames.end(), [LParam](TFra2430Profile *f) { return qintptr(f) == LParam; });
    // The other frames take over the new window by its value, with signals blocked so that they do
    // not send the same message back. For an unknown sender no list is changed, and the axes
    // follow the choice in FSysDia.
    if (known)
        for (TFra2430Profile *f : frames)
            if (qintptr(f) != LParam) {
                const QSignalBlocker block(f->CmbTimeWindow);
                const int index = f->CmbTimeWindow->findData(int(WParam));
                if (index >= 0)
                    f->CmbTimeWindow->setCurrentIndex(index);
            }
    SetTimeWindow();
    SetValueAxes(AdditionalSeriesChoice());
}

void TFra2430Edit::wmAdditionalSeries(qintptr WParam, qintptr LParam)
{
    FSenderHandle = LParam;
    const int b = int(WParam);
    for (TFra2430Profile *f : Frames())
        if (qintptr(f) != LParam) {
            const QSignalBlocker block(f->CmbAdditional);
            // The number from the message is used as the list position here and as the
            // TO2AdditionalSeries value below, so the entries of the list must stand in the order
            // of that type.
            f->CmbAdditional->setCurrentIndex(b);
        }
    // The visibility is switched before the axis is set, so the series and the axis title of the
    // new choice follow each other within one message.
    SetAdditionalVisibility(b);
    SetPulseAxis(b);
}

void TFra2430Edit::wmAxisSync(qintptr WParam)
{
    QList<QChart *> charts;
    for (TFra2430Profile *f : Frames())
        charts << f->UpperChart() << f->LowerChart();
    // WParam carries the address of the chart that leads; the upper and lower charts of all frames
    // are passed along to be aligned with it.
    AlignChartTimeAxes(charts, reinterpret_cast<QChart *>(WParam));
}

void TFra2430Edit::O2EventClick(const TO2EventBar &Bar, const QPointF &Point, QChart *Chart)
{
    // The start and end are times of day; the length is a duration, in the SpO2 pages' own text.
    const QString fmt = FormatSettings().LongTimeFormat;
    FBalloonHint->setText(QStringLiteral("<b>") + Txt("IDS_Event") + QStringLiteral("</b><br>") + FormatDateTime(fmt, Bar.Start)
                          + QStringLiteral(" - ") + FormatDateTime(fmt, Bar.End) + QStringLiteral(" [")
                          + O2DurationText(Bar.End - Bar.Start) + QLatin1Char(']'));
    FBalloonHint->adjustSize();
    // The mouse position serves when the chart is not shown in any view. Otherwise the point is
    // carried from chart to scene, view and screen, so the hint appears at the bar itself.
    QPoint global = QCursor::pos();
    if (Chart && Chart->scene() && !Chart->scene()->views().isEmpty()) {
        QGraphicsView *view = Chart->scene()->views().first();
        global = view->viewport()->mapToGlobal(view->mapFromScene(Chart->mapToScene(ChartPositionOf(Chart, Point))));
    }
    FBalloonHint->move(global);
    FBalloonHint->show();
    // The label is the timer's context object, so the call is dropped if the label is destroyed
    // within the three seconds.
    QTimer::singleShot(3000, FBalloonHint, &QWidget::hide);
}

bool TFra2430Edit::event(QEvent *Event)
{
    // The cast below relies on this range of numbers belonging to window messages alone; an event
    // of another class with such a type must not be sent to this frame.
    if (Event->type() < QEvent::User || Event->type() > QEvent::User + 0xFF)
        return QFrame::event(Event);
    const auto *m = static_cast<const TWindowMessage *>(Event);
    // Exceptions must not leave an event handler in Qt, so errors from all the messages end here
    // with a report, and the event counts as handled.
    try {
        switch (m->Msg()) {
        case WM_2430_REFERENCE_PERIOD:
            // The sender is stored before the redraw, so the shared series are drawn into the
            // lower chart of the frame in which the reference was chosen.
            FSenderHandle = m->LParam();
            FReferencePeID = int(m->WParam());
            PeriodsDataChange();
            return true;
        case WM_SETTINGS_CHANGED:
            PeriodsDataChange();
            return true;
        case WM_2430_TIME_WINDOW:
            wmTimeWindow(m->WParam(), m->LParam());
            return true;
        case WM_PRINT_SYS_DIA:
            wmPrintSysDia(m->WParam());
            return true;
        case WM_2430_MODIFY_PERIOD:
            wmModifyPeriod();
            return true;
        case WM_CLEAR_REFERENCE_PERIOD:
            // Only the id is cleared; curves already drawn stay until the next redraw.
            FReferencePeID = 0;
            return true;
        case WM_ADDITIONAL_SERIES_KIND:
            wmAdditionalSeries(m->WParam(), m->LParam());
            return true;
        case WM_ALIGN_TIME_AXES:
            wmAxisSync(m->WParam());
            return true;
        case WM_2430_OUTLIER_FILTER:
            // The filter is kept because the message announces the choice just made; without true,
            // ShowPeriod would set the list back to 0 before the readings are drawn.
            PeriodsDataChange(true);
            return true;
        default:
            return QFrame::event(Event);
        }
    } catch (const EFBError &e) {
        if (DMMain)
            DMMain->HandleFBException(e);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, window());
    }
    return true;
}

void TFra2430Edit::wmPrintSysDia(qintptr WParam)
{
    FProfile2Print = TProfileType(WParam);
    if (!FSysDia || CurrentPeId() == 0)
        return;
    // The printout takes the lower chart of FSysDia, but the shared series may lie in another
    // frame's chart. They are therefore gathered there first, followed by the limit line.
    if (FProfile2Print == ptStatistics) {
        QAbstractSeries *limit = SpO2LimitSeries();
        // The limit line's chart is noted before the line moves, because afterwards it would name
        // the new chart and the event bars left in the old one could not be found.
        QChart *limitChart = limit ? limit->chart() : nullptr;
        for (QAbstractSeries *s : SharedSeries())
            MoveSeriesToChart(s, FSysDia->LowerChart());
        MoveSeriesToChart(limit, FSysDia->LowerChart());
        if (limitChart && limitChart != FSysDia->LowerChart())
            for (QAbstractSeries *s : limitChart->series())
                if (ObjectTag(s) == O2EventBarTag)
                    MoveSeriesToChart(s, FSysDia->LowerChart());
    }
    TDMMain &dm = RequireDMMain();
    T2430ProfileArgs args;
    args.PeId = CurrentPeId();
    args.Profile = Txt("IDS_171");
    args.CrtProfile = FSysDia->UpperChart();
    args.CrtPuls = FSysDia->LowerChart();
    args.AddSeries = FSysDia->CmbAdditional->currentText();
    args.Fltr = FSysDia->LblActiveFilter->text();
    args.AddS = FSysDia->AdditionalSeries();
    // The lambda refers to args, which therefore must live until OutputNewReport returns. Errors
    // are not caught here; they reach the handlers in event.
    OutputNewReport([&args] { return std::make_unique<T2430ProfilePrintout>(args); },
                    [&dm](const QString &Folder) { return PdfFile(dm, Folder, QStringLiteral("sys")); }, window());
}
