/*
 * Runs the self-measurement screen: a pressure and a weight grid, the period list, the filter, the
 * partial date range and the commands on them. Input comes as clicks, as window messages from
 * other frames and as change calls of the data module's data sources. Changes of period, filter or
 * range end in PeriodsDataChange, whose guard runs Refresh to set titles, filter the datasets,
 * draw through FView and enable commands. The partial check box and the pickers hold the state
 * that other methods read, and are mirrored into the frames with signals blocked. Charts appear
 * once SetViews has been called, and follow the data after HookDataSources.
 */
#include "vitalog/selfmeasure/FraTonaraEdit.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/reports/BibListPrintouts.h"
#include "vitalog/reports/BibTonPrintouts.h"
#include "vitalog/reports/UntReportOutput.h"
#include "vitalog/selfmeasure/FraTonProfiles.h"
#include "vitalog/selfmeasure/FraTonStatistics.h"
#include "vitalog/selfmeasure/FrmIntervalLimits.h"
#include "vitalog/selfmeasure/FrmWeightEdit.h"
#include "vitalog/selfmeasure/FrmWeightManData.h"
#include "vitalog/selfmeasure/UntTonaraReadout.h"
#include "vitalog/views/FrmManData.h"
#include "vitalog/views/FrmMeasEdit.h"
#include "vitalog/views/UntDisplayTextDelegate.h"
#include "vitalog/views/UntEditorFrames.h"

#include <QAction>
#include <QButtonGroup>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

static void InitFraTonaraEditResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_selfmeasure);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// The entries this file reads have a third part after the second \r, here "0"; the entries it
// writes have just the first two.
const QString FilterEntry = QStringLiteral("Misc\rTonPeriodsFilter\r0");
const QColor clCream(0xFD, 0xFC, 0xEA);
// wParam of WM_PRINT_SYS_DIA when the statistics page asks.
constexpr qintptr PrintFromStatistics = 3;

TFBTableModel *ModelOf(const QTableView *View)
{
    // Gives null when the view has no model yet or one of another kind, and the callers here test
    // for that.
    return qobject_cast<TFBTableModel *>(View->model());
}

bool OnRow(const TFBDataset *Query)
{
    // Accepts a null dataset, and is false for a closed or empty one and for a cursor before the
    // first or behind the last row. The readers below rely on it so that they don't touch a field
    // without a row.
    return Query && Query->Active() && !Query->Bof() && !Query->Eof();
}

int CurrentInt(const TFBDataset *Query, const char *Column)
{
    // The result 0 stands for "no row" throughout this file, for periods, patients and readings
    // alike.
    return OnRow(Query) ? Query->FieldByName(QLatin1String(Column)).AsInteger() : 0;
}

bool CurrentExcluded(const TFBDataset *Query)
{
    return OnRow(Query) && Query->FieldByName(QStringLiteral("EXCLUDE")).AsString() == QLatin1String("1");
}

void SelectItemData(QComboBox *Box, int Data)
{
    // The value is looked up as item data first. If no item carries it, the number itself is used
    // as the position: a value of 2 that is not found selects the third item.
    const int index = Box->findData(Data);
    Box->setCurrentIndex(index >= 0 ? index : Data);
}

} // namespace

TFraTonaraEdit::TFraTonaraEdit(QWidget *AOwner) : QFrame(AOwner)
{
    InitFraTonaraEditResources();
    setObjectName(QStringLiteral("FraTonaraEdit"));
    setMinimumSize(1176, 603);
    CreateDevTonara();
    BuildControls();
    siLang = new TSiLang(QStringLiteral(":/vitalog/selfmeasure/lang/FraTonaraEdit.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraTonaraEdit::UpdateTexts);
    UpdateTexts();

    // The partial range of the last session comes back into the pickers; the partial view
    // itself always starts off.
    TRegistrySettings *settings = AppRegSettings();
    // Stays 0 when there are no settings. The test against 1 below treats a value under one whole
    // day as "no date stored" and falls back to the first or last day of the current year.
    const TDateTime storedFrom = settings ? settings->RdDate(QStringLiteral("Misc\rPartStart\r")) : 0;
    const TDateTime storedTo = settings ? settings->RdDate(QStringLiteral("Misc\rPartEnd\r")) : 0;
    int year = 0, month = 0, day = 0;
    DecodeDate(Today(), year, month, day);
    // The frames are left out because SetViews has not handed them over yet; it copies this range
    // to them later.
    SetPickers(storedFrom >= 1 ? storedFrom : EncodeDate(year, 1, 1), storedTo >= 1 ? storedTo : EncodeDate(year, 12, 31), false);
    DtpFrom->setEnabled(false);
    DtpTo->setEnabled(false);
    // An id that no button has gives null, and then no button is checked; FilterIndex reads that
    // as 0.
    if (QAbstractButton *b = FFilterButtons->button(settings ? settings->RdInteger(FilterEntry) : 0))
        b->setChecked(true);
    // Connected after the stored values are in place, so restoring them neither writes settings
    // nor posts a range message.
    connect(FFilterButtons, &QButtonGroup::idClicked, this, &TFraTonaraEdit::GrpFilterClick);
    connect(ChbPartial, &QCheckBox::clicked, this, &TFraTonaraEdit::ChbPartialClick);
    connect(DtpFrom, &QDateEdit::dateChanged, this, &TFraTonaraEdit::DtpFromChange);
    connect(DtpTo, &QDateEdit::dateChanged, this, &TFraTonaraEdit::DtpFromChange);
}

TFraTonaraEdit::~TFraTonaraEdit()
{
    DevTonara.reset();
    // The data sources belong to the data module and can outlive this frame. They must drop their
    // handlers before the widgets those handlers work on are destroyed.
    DetachDataSources();
    if (TRegistrySettings *settings = AppRegSettings()) {
        try {
            settings->WrDate(QStringLiteral("Misc\rPartStart"), DateFrom());
            settings->WrDate(QStringLiteral("Misc\rPartEnd"), DateTo());
        } catch (const EQvuError &) {
            // Nothing throws from a destructor: the range of this session is not kept.
        }
    }
}

void TFraTonaraEdit::BuildControls()
{
    // The object name given here is also the key under which UpdateTexts looks up the caption, so
    // renaming an action takes its text away as well.
    auto action = [this](const char *Name, void (TFraTonaraEdit::*Slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, Slot);
        addAction(a);
        return a;
    };
    ActDeletePeriod = action("ActDeletePeriod", &TFraTonaraEdit::ActDeletePeriodExecute);
    ActManualData = action("ActManualData", &TFraTonaraEdit::ActManualDataExecute);
    ActTransferData = action("ActTransferData", &TFraTonaraEdit::ActTransferDataExecute);
    ActPrint = action("ActPrint", &TFraTonaraEdit::ActPrintExecute);
    ActExclude = action("ActExclude", &TFraTonaraEdit::ActExcludeExecute);
    ActExclude->setCheckable(true);
    ActEditMeas = action("ActEditMeas", &TFraTonaraEdit::ActEditMeasExecute);
    ActIntervalLimits = action("ActIntervalLimits", &TFraTonaraEdit::ActIntervalLimitsExecute);
    ActWeightExclude = action("ActWeightExclude", &TFraTonaraEdit::ActWeightExcludeExecute);
    ActWeightExclude->setCheckable(true);
    ActEditWeight = action("ActEditWeight", &TFraTonaraEdit::ActEditWeightExecute);
    ActWeightManData = action("ActWeightManData", &TFraTonaraEdit::ActWeightManDataExecute);
    ActPrintWeightsList = action("ActPrintWeightsList", &TFraTonaraEdit::ActPrintWeightsListExecute);
    // Off until a period is shown (the period view's enabling).
    for (QAction *a : {ActDeletePeriod, ActIntervalLimits, ActPrint})
        a->setEnabled(false);

    // A null Action is allowed and used for BtnGdtExport, whose action arrives later through
    // SetActExportGDT.
    auto button = [](QWidget *Parent, const char *Name, QAction *Action) {
        auto *b = new QPushButton(Parent);
        b->setObjectName(QLatin1String(Name));
        b->setFixedWidth(226);
        SetButtonAction(b, Action);
        return b;
    };
    auto grid = [](QWidget *Parent, const char *Name) {
        auto *g = new TQxcGridTableView(Parent);
        g->setObjectName(QLatin1String(Name));
        SetupReadingsGrid(g);
        return g;
    };

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    // Left: the two grid pages, the filter and the partial range.
    PnlClient = new QWidget(Splitter1);
    PnlClient->setObjectName(QStringLiteral("PnlClient"));
    auto *cv = new QVBoxLayout(PnlClient);
    cv->setContentsMargins(2, 2, 2, 2);
    PgcGrids = new QTabWidget(PnlClient);
    PgcGrids->setObjectName(QStringLiteral("PgcGrids"));
    TshPressure = new QWidget;
    TshPressure->setObjectName(QStringLiteral("TshPressure"));
    TshWeight = new QWidget;
    TshWeight->setObjectName(QStringLiteral("TshWeight"));
    GrdTonMeasures = grid(TshPressure, "GrdTonMeasures");
    GrdTonWeights = grid(TshWeight, "GrdTonWeights");
    for (auto [sheet, g] : {std::pair<QWidget *, QWidget *>{TshPressure, GrdTonMeasures}, {TshWeight, GrdTonWeights}}) {
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(g);
    }
    PgcGrids->addTab(TshPressure, QString());
    PgcGrids->addTab(TshWeight, QString());
    PgcGrids->setCurrentIndex(0);
    cv->addWidget(PgcGrids, 1);

    auto *bottom = new QWidget(PnlClient);
    bottom->setObjectName(QStringLiteral("PnlBottom"));
    auto *bh = new QHBoxLayout(bottom);
    bh->setContentsMargins(4, 2, 4, 2);
    GrpFilter = new QGroupBox(bottom);
    GrpFilter->setObjectName(QStringLiteral("GrpFilter"));
    FFilterButtons = new QButtonGroup(this);
    auto *radios = new QHBoxLayout(GrpFilter);
    radios->setContentsMargins(6, 2, 6, 2);
    // The ids 0, 1 and 2 follow the order of the names and carry meaning: ApplyGridFilter turns
    // them into conditions, ListArgs casts them to TRange, and the settings store them. A new
    // button belongs at the end.
    int id = 0;
    for (const char *name : {"RbAll", "RbMorning", "RbAfternoon"}) {
        auto *b = new QRadioButton(GrpFilter);
        b->setObjectName(QLatin1String(name));
        FFilterButtons->addButton(b, id++);
        radios->addWidget(b);
    }
    ChbPartial = new QCheckBox(bottom);
    ChbPartial->setObjectName(QStringLiteral("ChbPartial"));
    DtpFrom = new QDateEdit(bottom);
    DtpFrom->setObjectName(QStringLiteral("DtpFrom"));
    Label1 = new QLabel(QStringLiteral("-"), bottom);
    Label1->setObjectName(QStringLiteral("Label1"));
    DtpTo = new QDateEdit(bottom);
    DtpTo->setObjectName(QStringLiteral("DtpTo"));
    for (QDateEdit *d : {DtpFrom, DtpTo}) {
        d->setCalendarPopup(true);
        SelectPartOnClick(d);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{GrpFilter, ChbPartial, DtpFrom, Label1, DtpTo})
        bh->addWidget(w);
    bh->addStretch();
    cv->addWidget(bottom);

    // Right: the periods and the commands.
    Panel4 = new QWidget(Splitter1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *rv = new QVBoxLayout(Panel4);
    rv->setContentsMargins(2, 2, 2, 2);
    GrdPeriods = new TQxcGridTableView(Panel4);
    GrdPeriods->setObjectName(QStringLiteral("GrdPeriods"));
    SetupPeriodsGrid(GrdPeriods);
    GrdPeriods->setItemDelegate(
        new TDisplayTextDelegate([this](int Row, int Column) { return PeriodsDisplayText(Row, Column); }, GrdPeriods, false));
    InstallGridActionKeys(GrdPeriods, nullptr, nullptr, ActDeletePeriod);
    GrdTonMeasures->setItemDelegate(
        new TDisplayTextDelegate([this](int Row, int Column) { return MeasuresDisplayText(Row, Column); }, GrdTonMeasures));
    rv->addWidget(GrdPeriods, 1);
    BtnDeletePeriod = button(Panel4, "BtnDeletePeriod", ActDeletePeriod);
    BtnGdtExport = button(Panel4, "BtnGdtExport", nullptr);
    BtnGdtExport->setEnabled(false);
    BtnManualData = button(Panel4, "BtnManualData", ActManualData);
    BtnPrintMeas = button(Panel4, "BtnPrintMeas", ActPrint);
    BtnTransferData = button(Panel4, "BtnTransferData", ActTransferData);
    BtnIntervalLimits = button(Panel4, "BtnIntervalLimits", ActIntervalLimits);
    for (QPushButton *b : {BtnDeletePeriod, BtnGdtExport, BtnManualData, BtnPrintMeas, BtnTransferData, BtnIntervalLimits})
        rv->addWidget(b, 0, Qt::AlignHCenter);
    SetPeriodsPanelMinimumWidth(Panel4, 240);
    Splitter1->addWidget(PnlClient);
    Splitter1->addWidget(Panel4);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({936, 240});

    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(Splitter1);

    // A null entry in the list of actions becomes a separator.
    auto menu = [this](const char *Name, QTableView *Grid, const QList<QAction *> &Actions) {
        auto *m = new QMenu(this);
        m->setObjectName(QLatin1String(Name));
        for (QAction *a : Actions) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
        // For a scroll area such as a table view, Qt gives the point of this signal in viewport
        // coordinates, so it is mapped from the viewport and not from the grid.
        connect(Grid, &QWidget::customContextMenuRequested, this,
                [m, Grid](const QPoint &P) { m->popup(Grid->viewport()->mapToGlobal(P)); });
        return m;
    };
    MnuPopupPe = menu("MnuPopupPe", GrdPeriods, {ActDeletePeriod, ActManualData, ActIntervalLimits});
    MnuPopupMe = menu("MnuPopupMe", GrdTonMeasures, {ActEditMeas, nullptr, ActManualData, ActPrint, nullptr, ActTransferData});
    MnuPopupWeights = menu("MnuPopupWeights", GrdTonWeights, {ActEditWeight, ActWeightManData});

    SetPeriodColours(false);
    // Without a data module the frame still builds, just with grids that have no data.
    if (DMMain) {
        FPeriodsLink = new TGridLink(GrdPeriods, DMMain->QryTonaraPeriods, false);
        ShowPartialGrids(false);
    }
    // A click in the exclude column toggles the exclusion, a double click edits the remark.
    auto excludeClick = [this](TQxcGridTableView *Grid, const char *Column, QAction *Exclude) {
        // Model and column are looked up at each click, because ShowPartialGrids puts another
        // model into the same grid when the partial view is switched.
        connect(Grid, &QAbstractItemView::clicked, this, [Grid, Column, Exclude](const QModelIndex &Index) {
            TFBTableModel *m = ModelOf(Grid);
            if (m && Index.column() == m->ModelColumn(QLatin1String(Column)))
                Exclude->trigger();
        });
    };
    excludeClick(GrdTonMeasures, "SM.EXCLUDE", ActExclude);
    excludeClick(GrdTonWeights, "WE.EXCLUDE", ActWeightExclude);
    connect(GrdTonMeasures, &QAbstractItemView::doubleClicked, ActEditMeas, &QAction::trigger);
    connect(GrdTonWeights, &QAbstractItemView::doubleClicked, ActEditWeight, &QAction::trigger);
}

QString TFraTonaraEdit::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFraTonaraEdit::UpdateTexts()
{
    for (QAction *a : {ActDeletePeriod, ActManualData, ActTransferData, ActPrint, ActExclude, ActEditMeas, ActIntervalLimits,
                       ActWeightExclude, ActEditWeight, ActWeightManData, ActPrintWeightsList})
        a->setText(Txt(a->objectName().toLatin1().constData()));
    // Once an export action is attached, the button takes its caption from that action, and this
    // text would overwrite it.
    if (!FActExportGDT)
        BtnGdtExport->setText(Txt("BtnGdtExport"));
    PgcGrids->setTabText(0, Txt("TshPressure"));
    PgcGrids->setTabText(1, Txt("TshWeight"));
    for (QAbstractButton *b : FFilterButtons->buttons())
        b->setText(Txt(b->objectName().toLatin1().constData()));
    ChbPartial->setText(Txt("ChbPartial"));
}

void TFraTonaraEdit::SetViews(TFraTonProfileSysDia *SysDia, TFraTonProfileMap *Map, TFraTonProfilePP *PP,
                              TFraTonStatistics *Statistics)
{
    FSysDia = SysDia;
    FMap = Map;
    FPP = PP;
    FStatistics = Statistics;
    // Until this exists Frames is empty and Refresh returns at once, so data changes that arrive
    // earlier draw nothing.
    FView = std::make_unique<TTonaraView>(SysDia, Map, PP);
    // The frames' pickers show this frame's range from the start, never a placeholder date.
    SetPickers(DateFrom(), DateTo(), true);
}

QList<TFraTonProfile *> TFraTonaraEdit::Frames() const
{
    return FView ? FView->Frames() : QList<TFraTonProfile *>();
}

TFraTonProfile *TFraTonaraEdit::SenderFrame() const
{
    // The handle is just compared with the addresses of the known frames and not used as a
    // pointer. A sender that is no profile frame, or the reset value 0, therefore gives null.
    for (TFraTonProfile *f : Frames())
        if (qintptr(f) == FSenderHandle)
            return f;
    return nullptr;
}

void TFraTonaraEdit::SetActExportGDT(QAction *Action)
{
    FActExportGDT = Action;
    SetButtonAction(BtnGdtExport, Action);
}

QList<QAbstractSeries *> TFraTonaraEdit::SharedSeries() const
{
    return FView ? FView->SharedSeries() : QList<QAbstractSeries *>();
}

// ---- state ----------------------------------------------------------------------------------

bool TFraTonaraEdit::Partial() const
{
    // The check box is the one place where the state of the partial view is kept; no second flag
    // has to be held in step.
    return ChbPartial->isChecked();
}

TDateTime TFraTonaraEdit::DateFrom() const
{
    return QDateToDateTime(DtpFrom->date());
}

TDateTime TFraTonaraEdit::DateTo() const
{
    return QDateToDateTime(DtpTo->date());
}

int TFraTonaraEdit::FilterIndex() const
{
    // checkedId gives -1 when no button is checked, which here counts as "all readings".
    return std::max(0, FFilterButtons->checkedId());
}

bool TFraTonaraEdit::PeriodSelected() const
{
    return DMMain && OnRow(DMMain->QryTonaraPeriods);
}

int TFraTonaraEdit::CurrentPeId() const
{
    return PeriodSelected() ? CurrentInt(DMMain->QryTonaraPeriods, "PE_ID") : 0;
}

TFBDataset *TFraTonaraEdit::MeasuresDataset() const
{
    // Picks the dataset of the view being shown. DMMain is not tested here, so callers do it
    // first.
    return Partial() ? DMMain->QryTonMeasPartial : DMMain->QryTonaraMeasures;
}

TFBDataset *TFraTonaraEdit::WeightsDataset() const
{
    return Partial() ? DMMain->QryWeightsPartial : DMMain->QryTonWeights;
}

TFBDataSource *TFraTonaraEdit::MeasuresSource() const
{
    return Partial() ? DMMain->SrcTonMeasPartial : DMMain->SrcTonaraMeasures;
}

TTonListArgs TFraTonaraEdit::ListArgs() const
{
    TTonListArgs args;
    args.PeId = CurrentPeId();
    args.Range = TRange(FilterIndex());
    args.Partial = Partial();
    args.From = DateFrom();
    args.To = DateTo();
    return args;
}

void TFraTonaraEdit::SetPickers(TDateTime From, TDateTime To, bool InFrames)
{
    // Since signals are blocked below, DtpFromChange does not run and PartialStart and PartialEnd
    // keep their old values. A caller that wants the new range to count for the titles has to set
    // them too, as ChbPartialClick does.
    QList<QDateEdit *> froms{DtpFrom}, tos{DtpTo};
    if (InFrames)
        for (TFraTonProfile *f : Frames()) {
            froms << f->DtpFrom;
            tos << f->DtpTo;
        }
    // Written with their signals blocked: a picker the program sets posts nothing.
    for (QDateEdit *d : froms) {
        const QSignalBlocker block(d);
        d->setDate(DateTimeToQDate(From));
    }
    for (QDateEdit *d : tos) {
        const QSignalBlocker block(d);
        d->setDate(DateTimeToQDate(To));
    }
}

// ---- data hooks -----------------------------------------------------------------------------

void TFraTonaraEdit::Shown(const std::function<void()> &Work)
{
    // An exception ends Work where it stands, is reported, and the caller goes on with its next
    // statement. Database errors go to the data module's handler and other program errors to a
    // message box. Steps that depend on each other therefore belong into one Work.
    try {
        Work();
    } catch (const EFBError &e) {
        if (DMMain)
            DMMain->HandleFBException(e);
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, window());
    }
}

void TFraTonaraEdit::HookDataSources()
{
    TDMMain &dm = RequireDMMain();
    // The handlers hold a guarded pointer and not a bare "this": it turns null when the frame is
    // destroyed, and a late call then does nothing.
    QPointer<TFraTonaraEdit> frame = this;
    dm.SrcTonaraPeriods->SetOnDataChange([frame](TFBDataSource *S) {
        if (frame)
            frame->Shown([frame, S] { frame->PeriodsDataChange(S); });
    });
    // Both sources are hooked whichever view is on. The handler ignores which one called and reads
    // the dataset of the current view.
    for (TFBDataSource *s : {dm.SrcTonaraMeasures, dm.SrcTonMeasPartial})
        s->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                frame->Shown([frame] { frame->MeasuresDataChange(); });
        });
    for (TFBDataSource *s : {dm.SrcTonWeights, dm.SrcWeightsPartial})
        s->SetOnDataChange([frame](TFBDataSource *) {
            if (frame)
                frame->Shown([frame] { frame->WeightsDataChange(); });
        });
    // Called once by hand so that rows already open at this moment are shown without waiting for
    // the next change.
    Shown([this, &dm] {
        PeriodsDataChange(dm.SrcTonaraPeriods);
        MeasuresDataChange();
        WeightsDataChange();
    });
}

void TFraTonaraEdit::DetachDataSources()
{
    if (!DMMain)
        return;
    for (TFBDataSource *s : {DMMain->SrcTonaraPeriods, DMMain->SrcTonaraMeasures, DMMain->SrcTonMeasPartial, DMMain->SrcTonWeights,
                             DMMain->SrcWeightsPartial})
        s->SetOnDataChange(nullptr);
}

void TFraTonaraEdit::MeasuresDataChange()
{
    // setChecked does not emit triggered, so mirroring the stored value does not run
    // ActExcludeExecute and toggle the reading again.
    ActExclude->setChecked(DMMain && CurrentExcluded(MeasuresDataset()));
    ReadingsReadChange();
}

void TFraTonaraEdit::WeightsDataChange()
{
    ActWeightExclude->setChecked(DMMain && CurrentExcluded(WeightsDataset()));
    ReadingsReadChange();
}

bool TFraTonaraEdit::ReadingsRead() const
{
    // Three things must hold: the last drawing did not fail, and neither the measures nor the
    // weights dataset of the current view reports a failed read.
    return DMMain && !FPeriodNotRead && !MeasuresDataset()->ReadFailed() && !WeightsDataset()->ReadFailed();
}

bool TFraTonaraEdit::ReadFailed() const
{
    // The weights page covers the current period in the partial view too.
    return DMMain && (!ReadingsRead() || DMMain->QryTonaraPeriods->ReadFailed());
}

void TFraTonaraEdit::ReadingsReadChange()
{
    if (!DMMain)
        return;
    // Kept from the last call in order to notice the step from "failed" to "read". If the charts
    // had been cleared by a failed drawing as well, that step draws the period again; otherwise
    // just the commands are updated.
    const bool wasNotRead = FReadingsNotRead;
    FReadingsNotRead = MeasuresDataset()->ReadFailed() || WeightsDataset()->ReadFailed();
    TFBDataSource *source = Partial() ? DMMain->SrcTonMeasPartial : DMMain->SrcTonaraPeriods;
    SetEnabling(source);
    if (wasNotRead && !FReadingsNotRead && FPeriodNotRead)
        PeriodsDataChange(source);
}

// ---- the grids ------------------------------------------------------------------------------

QString TFraTonaraEdit::PeriodDeviceName(const QString &Letter)
{
    // Only these four letters are translated, by the first character and with its case respected.
    // An empty text or any other letter is shown as it is stored.
    static const QString letters = QStringLiteral("CULS");
    if (Letter.isEmpty() || !letters.contains(Letter.at(0)))
        return Letter;
    return DeviceName(DevTypeFromLetter(Letter.left(1)));
}

QString TFraTonaraEdit::PeriodsDisplayText(int Row, int Column) const
{
    TFBTableModel *m = ModelOf(GrdPeriods);
    if (!m)
        return QString();
    const QString text = m->index(Row, Column).data().toString();
    // The column is found by its field name, so the translation follows the column when the grid's
    // columns change places.
    return Column == m->ModelColumn(QStringLiteral("PE.DEVICE")) ? PeriodDeviceName(text) : text;
}

QString TFraTonaraEdit::MeasuresDisplayText(int Row, int Column) const
{
    TFBTableModel *m = ModelOf(GrdTonMeasures);
    if (!m)
        return QString();
    const QVariant value = m->index(Row, Column).data();
    // A count of 1 or more shows as X. Zero and NULL both convert to 0 and leave the cell empty.
    if (Column == m->ModelColumn(QStringLiteral("SM.IHB")))
        return value.toInt() >= 1 ? QStringLiteral("X") : QString();
    return value.toString();
}

void TFraTonaraEdit::ShowPartialGrids(bool Partial)
{
    if (!DMMain)
        return;
    // The new link takes the view before the old one (and its model) goes.
    auto relink = [](TGridLink *&Link, TQxcGridTableView *Grid, TFBDataset *Dataset) {
        // Nothing to do when the grid already shows this dataset, so calling with an unchanged
        // state keeps the link.
        if (Link && Link->Model()->Dataset() == Dataset)
            return;
        TGridLink *old = Link;
        Link = new TGridLink(Grid, Dataset, false);
        delete old;
    };
    relink(FMeasuresLink, GrdTonMeasures, Partial ? DMMain->QryTonMeasPartial : DMMain->QryTonaraMeasures);
    relink(FWeightsLink, GrdTonWeights, Partial ? DMMain->QryWeightsPartial : DMMain->QryTonWeights);
}

// ---- the refresh ----------------------------------------------------------------------------

void TFraTonaraEdit::PeriodsDataChange(TFBDataSource *Source)
{
    // A request during a refresh redraws once more afterwards, with the last source asked for.
    FPendingSource = Source;
    // The function reads FPendingSource when it runs, not when it is handed over. That is how a
    // repeated run picks up the source set by a request that came in meanwhile.
    FGuard.Run([this] { Refresh(FPendingSource); });
}

TTonaraDrawArgs TFraTonaraEdit::DrawArgs() const
{
    TDMMain &dm = RequireDMMain();
    TTonaraDrawArgs a;
    a.PeId = CurrentPeId();
    // Without a period the two dates keep the defaults of TTonaraDrawArgs.
    if (a.PeId) {
        a.PeriodStart = dm.QryTonaraPeriods->FieldByName(QStringLiteral("START_DATE")).AsDateTime();
        a.PeriodEnd = dm.QryTonaraPeriods->FieldByName(QStringLiteral("END_DATE")).AsDateTime();
    }
    a.PaId = CurrentInt(dm.QryPatients, "PA_ID");
    // The height as stored now: the height dialog of a BMI choice may just have written it.
    if (a.PaId) {
        TFBStatement st(dm.Transaction(), QStringLiteral("select pa_size from patients where pa_id = :paid"));
        st.ParamByName(QStringLiteral("paid")).SetAsInteger(a.PaId);
        st.Execute();
        // A missing patient row and a NULL height both give 0.
        a.PaSize = st.HasRow() && !st.Fields(0).IsNull() ? st.Fields(0).AsDouble() : 0;
    }
    a.Partial = Partial();
    a.From = DateFrom();
    a.To = DateTo();
    a.Filter = FilterIndex();
    a.DrawCover = FDrawCover;
    a.DrawLimits = FDrawLimits;
    // Has to be read during the refresh, since Refresh sets the sender handle back to 0 when it
    // ends.
    a.Sender = SenderFrame();
    return a;
}

// Works in a fixed order: titles, clearing, enabling, filtering, drawing. The charts are cleared
// before anything can fail, so an old period's curves don't remain under a new title.
void TFraTonaraEdit::Refresh(TFBDataSource *Source)
{
    if (!DMMain || !FView || !Source || !Source->DataSet())
        return;
    TDMMain &dm = *DMMain;
    // A dataset without a statement has not been set up yet, so there is nothing to read.
    if (QString(Source->DataSet()->SQL()).trimmed().isEmpty())
        return;
    // The destructor clears the sender however the rest of the method is left, by return or by
    // exception, so a later refresh is not taken for a request of the same frame.
    struct TFinally
    {
        TFraTonaraEdit *Frame;
        ~TFinally() { Frame->FSenderHandle = 0; }
    } finally{this};

    // The period's or the range's dates as the titles of the profile charts.
    const QString fmt = FormatSettings().ShortDateFormat;
    QString title;
    // The partial title uses the stored range and not the pickers. Without a period the title
    // stays empty, which also clears the charts' old titles.
    if (Partial())
        title = FormatDateTime(fmt, PartialStart) + QLatin1Char('-') + FormatDateTime(fmt, PartialEnd);
    else if (PeriodSelected())
        title = FormatDateTime(fmt, dm.QryTonaraPeriods->FieldByName(QStringLiteral("START_DATE")).AsDateTime()) + QLatin1Char('-')
                + FormatDateTime(fmt, dm.QryTonaraPeriods->FieldByName(QStringLiteral("END_DATE")).AsDateTime());
    for (TFraTonProfile *f : Frames())
        f->UpperChart()->setTitle(title);
    if (FStatistics)
        FStatistics->SetPeriodStartEnd(title.trimmed());

    FView->Clear();
    // Must be reset before SetEnabling, which asks ReadingsRead and would otherwise keep the
    // commands off because of an earlier failure.
    FPeriodNotRead = false;
    // Without a period the commands that need one go off too.
    SetEnabling(Source);
    if (CurrentPeId() == 0)
        return;
    try {
        // Comes before the drawing, so that datasets whose filter changed have been read again by
        // then. A failure here ends in the same handler as one in Draw.
        ApplyGridFilter();
        BeginBusy();
        // As a local object it ends the busy state during unwinding, before the handler below runs
        // and before an error message can appear.
        struct TBusy
        {
            ~TBusy() { EndBusy(); }
        } busy;
        FView->Draw(DrawArgs());
    } catch (const EFBError &) {
        // Nothing half drawn, and nothing prints or changes a period that is not shown.
        FView->Clear();
        // Set before SetEnabling, which reads it through ReadingsRead. The rethrow then hands the
        // error to the caller, where Shown reports it.
        FPeriodNotRead = true;
        SetEnabling(Source);
        throw;
    }
}

void TFraTonaraEdit::ApplyGridFilter()
{
    const int index = FilterIndex();
    // The morning is nightflag 0 and the afternoon nightflag 1. Index 0 and any other value give
    // an empty text, meaning no filter.
    const QString filter = index == 1 ? QStringLiteral("nightflag=0") : index == 2 ? QStringLiteral("nightflag=1") : QString();
    for (TFBDataset *d : {MeasuresDataset(), WeightsDataset()}) {
        // An unchanged dataset is skipped to save reading it again. Just the two datasets of the
        // current view are handled; those of the other view get the filter when a refresh runs
        // after the switch.
        if (d->SqlFilter() == filter && d->Filtered() == !filter.isEmpty())
            continue;
        d->SetSqlFilter(filter);
        d->SetFiltered(!filter.isEmpty());
        // A closed dataset keeps the new settings but is not opened here.
        if (d->Active())
            d->Refresh();
    }
}

void TFraTonaraEdit::SetEnabling(TFBDataSource *Source)
{
    // A period whose readings could not be read shows none: its print-outs would show an
    // empty or another period's values.
    const bool row = OnRow(Source->DataSet()) && ReadingsRead();
    // Deleting and the interval limits act on one period, so they are off in the partial view even
    // when it has rows. The export and the manual entries below take up this same result.
    ActDeletePeriod->setEnabled(row && !Partial());
    ActIntervalLimits->setEnabled(ActDeletePeriod->isEnabled());
    // Manual entries without a period go into a new one of today (not while the periods could
    // not be read: the patient may have one).
    const bool newPeriod = !Partial() && CurrentPeId() == 0 && OnRow(DMMain ? DMMain->QryPatients : nullptr)
                           && !DMMain->QryTonaraPeriods->ReadFailed();
    for (QAction *a : {ActManualData, ActWeightManData})
        a->setEnabled(ActDeletePeriod->isEnabled() || newPeriod);
    if (FActExportGDT)
        FActExportGDT->setEnabled(GdtExportAllowed(ActDeletePeriod->isEnabled()));
    ActPrint->setEnabled(row);
    for (TFraTonProfile *f : Frames())
        f->BtnPrint->setEnabled(row);
    if (FStatistics)
        FStatistics->BtnPrint->setEnabled(row);
}

// ---- filter and partial view ----------------------------------------------------------------

void TFraTonaraEdit::GrpFilterClick()
{
    // The frames are brought into line after the redraw, and just those whose index differs.
    // Should one of them answer with WM_TON_FILTER, wmFilter finds the button already checked and
    // stops, so no loop arises.
    const int index = FilterIndex();
    if (TRegistrySettings *settings = AppRegSettings())
        settings->WrInteger(QStringLiteral("Misc\rTonPeriodsFilter"), index);
    if (DMMain)
        PeriodsDataChange(Partial() ? DMMain->SrcTonMeasPartial : DMMain->SrcTonaraPeriods);
    for (TFraTonProfile *f : Frames())
        if (f->FilterIndex() != index)
            f->SetFilterIndex(index);
}

void TFraTonaraEdit::GetPatientDataRange(TDateTime &From, TDateTime &To)
{
    // Both stay 0 when the patient has no readings that count. The query still returns one row
    // then, with NULL in it, which is why NULL is tested besides HasRow.
    From = To = 0;
    TDMMain &dm = RequireDMMain();
    // Excluded readings do not widen the range, and the weights count as much as the pressure
    // readings. The four device letters are those PeriodDeviceName knows.
    TFBStatement st(dm.Transaction(),
                    QStringLiteral("select min(d), max(d) from ("
                                   "select sm.date_time as d from single_measures sm join periods pe on pe.pe_id = sm.pe_id "
                                   "where pe.pa_id = :paid and pe.device in ('C', 'U', 'L', 'S') and sm.exclude = 0 "
                                   "union all "
                                   "select we.date_time from weights we join periods pe on pe.pe_id = we.pe_id "
                                   "where pe.pa_id = :paid and pe.device in ('C', 'U', 'L', 'S') and we.exclude = 0)"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(CurrentInt(dm.QryPatients, "PA_ID"));
    st.Execute();
    if (st.HasRow() && !st.Fields(0).IsNull()) {
        From = DateOf(st.Fields(0).AsDateTime());
        To = DateOf(st.Fields(1).AsDateTime());
    }
}

void TFraTonaraEdit::OpenPartialQueries(bool Refresh)
{
    TDMMain &dm = RequireDMMain();
    for (TFBDataset *d : {dm.QryTonMeasPartial, dm.QryWeightsPartial}) {
        // The end is the midnight after the last day. For 31 January it is 1 February 00:00, so a
        // reading at 23:59 on the 31st still lies before it.
        d->ParamByName(QStringLiteral("ds")).SetAsDateTime(DateFrom());
        d->ParamByName(QStringLiteral("de")).SetAsDateTime(DateTo() + 1); // the last day included
        // Switching the partial view off closes both queries. That is why ChbPartialClick can pass
        // false: on the next switch they are inactive and read anyway. After a change of dates
        // they may be open, and wmDateRange has to pass true.
        if (!Partial())
            d->Close();
        else if (Refresh || !d->Active())
            d->Refresh();
    }
}

void TFraTonaraEdit::SetPeriodColours(bool p)
{
    // The period list greyed while the partial view is on, pale cream otherwise.
    QPalette pal = GrdPeriods->palette();
    const QPalette base = palette();
    pal.setColor(QPalette::Text, p ? base.color(QPalette::Disabled, QPalette::Text) : base.color(QPalette::WindowText));
    pal.setColor(QPalette::Base, p ? base.color(QPalette::Button) : clCream);
    pal.setColor(QPalette::Highlight, p ? base.color(QPalette::Button) : base.color(QPalette::Highlight));
    pal.setColor(QPalette::HighlightedText, p ? base.color(QPalette::Disabled, QPalette::Text) : base.color(QPalette::HighlightedText));
    GrdPeriods->setPalette(pal);
    GrdPeriods->horizontalHeader()->setStyleSheet(p ? QStringLiteral("color: gray") : QString());
}

// Carries out a switch that the check box already shows. The range is worked out first, then the
// queries are opened with it, then the grids change datasets, and the redraw comes last, so that
// it finds the new data in place.
void TFraTonaraEdit::ChbPartialClick()
{
    const bool p = Partial();
    // A partial range sets the time span itself, so the frames' choice of a time scope is off
    // meanwhile.
    for (TFraTonProfile *f : Frames()) {
        f->Label1->setEnabled(!p);
        f->CmbTimeScope->setEnabled(!p);
    }
    if (TRegistrySettings *settings = AppRegSettings())
        settings->WrInteger(QStringLiteral("Misc\rPartial"), p ? 1 : 0);
    GrdPeriods->setEnabled(!p);
    DtpFrom->setEnabled(p);
    DtpTo->setEnabled(p);
    if (!DMMain)
        return;
    Shown([this, p] {
        if (p) {
            TDateTime from = 0, to = 0;
            GetPatientDataRange(from, to);
            // Both values are 0 when the patient has no readings; the range is then today alone.
            if (from + to < 1)
                from = to = Today();
            SetPickers(from, to, true);
            // SetPickers posts no change, so the stored range used by the titles is set here by
            // hand.
            PartialStart = from;
            PartialEnd = to;
        }
        // Has to follow SetPickers, because the query parameters are taken from the pickers.
        OpenPartialQueries(false);
    });
    SetPeriodColours(p);
    ShowPartialGrids(p);
    // Used for its redraw with the present filter. It also stores the filter and aligns the
    // frames.
    GrpFilterClick();
    // The check box already has this state, so the call does not come back here; it just passes
    // the state on to the frames.
    wmPartial(p ? 1 : 0, 0);
}

void TFraTonaraEdit::DtpFromChange()
{
    // Serves both pickers and takes over the whole range. The reading itself is left to
    // wmDateRange, which the posted message reaches.
    PartialStart = DateFrom();
    PartialEnd = DateTo();
    PostWindowMessage(this, WM_TON_DATE_RANGE, 0, qintptr(this));
}

void TFraTonaraEdit::SetDateRange(TDateTime From, TDateTime To)
{
    // A new range from outside ends the partial view first; the pickers are set afterwards.
    if (Partial())
        wmPartial(0, 0);
    // A value of 1 or less means "not given" and leaves that picker's date as it is.
    SetPickers(From > 1 ? From : DateFrom(), To > 1 ? To : DateTo(), true);
}

// ---- window messages ------------------------------------------------------------------------

bool TFraTonaraEdit::event(QEvent *Event)
{
    // The cast below is valid just for events in this number range, which the program uses for its
    // window messages. Everything else goes straight to QFrame.
    if (Event->type() < QEvent::User || Event->type() > QEvent::User + 0xFF)
        return QFrame::event(Event);
    const auto *m = static_cast<const TWindowMessage *>(Event);
    bool handled = true;
    // Runs inside Shown because Qt does not allow exceptions to leave an event handler. After an
    // error "handled" is still true, so the message is not passed on to QFrame.
    Shown([this, m, &handled] {
        switch (m->Msg()) {
        case WM_TON_FILTER:
            wmFilter(m->WParam(), m->LParam());
            break;
        case WM_SETTINGS_CHANGED:
            if (DMMain)
                PeriodsDataChange(DMMain->SrcTonaraPeriods);
            break;
        case WM_PRINT_SYS_DIA:
            wmPrintSysDia(m->WParam());
            break;
        case WM_TON_TIME_SCOPE:
            wmTimeScope(m->WParam(), m->LParam());
            break;
        case WM_TON_PARTIAL_RANGE:
            wmPartial(m->WParam(), m->LParam());
            break;
        case WM_TON_DATE_RANGE:
            wmDateRange(m->LParam());
            break;
        case WM_ADDITIONAL_SERIES_KIND:
            wmAdditionalSeries(m->WParam(), m->LParam());
            break;
        case WM_ALIGN_TIME_AXES:
            if (FView)
                FView->AlignTimeAxes(reinterpret_cast<QChart *>(m->WParam()));
            break;
        case WM_PRINT_WEIGHT:
            wmPrintWeight();
            break;
        default:
            handled = false;
        }
    });
    return handled || QFrame::event(Event);
}

void TFraTonaraEdit::wmFilter(qintptr WParam, qintptr LParam)
{
    FSenderHandle = LParam;
    QAbstractButton *b = FFilterButtons->button(int(WParam));
    // Ends the exchange of messages between the frames and this one: a filter that is already set
    // causes no further redraw.
    if (!b || b->isChecked())
        return;
    // Checking a button from code does not emit idClicked, so the handler is called by hand.
    b->setChecked(true);
    GrpFilterClick();
}

void TFraTonaraEdit::wmTimeScope(qintptr WParam, qintptr LParam)
{
    FSenderHandle = LParam;
    // The choice sits in the lowest byte; higher bits of the parameter are ignored.
    const int s = int(WParam & 0xFF);
    const QList<TFraTonProfile *> frames = Frames();
    // The other frames follow just when the message comes from one of the profile frames. The
    // redraw below happens in either case.
    const bool known = std::any_of(frames.begin(), frames.end(), [LParam](TFraTonProfile *f) { return qintptr(f) == LParam; });
    if (known)
        for (TFraTonProfile *f : frames)
            if (qintptr(f) != LParam) {
                const QSignalBlocker block(f->CmbTimeScope);
                SelectItemData(f->CmbTimeScope, s);
            }
    if (DMMain)
        PeriodsDataChange(Partial() ? DMMain->SrcTonMeasPartial : DMMain->SrcTonaraPeriods);
}

void TFraTonaraEdit::wmPartial(qintptr WParam, qintptr LParam)
{
    FSenderHandle = LParam;
    const bool p = WParam != 0;
    // Tested first because ChbPartialClick calls this method in turn; with the box already right
    // the second call goes on to the frames and ends. setChecked emits no clicked signal, hence
    // the direct call.
    if (ChbPartial->isChecked() != p) {
        ChbPartial->setChecked(p);
        ChbPartialClick();
    }
    for (TFraTonProfile *f : Frames()) {
        const QSignalBlocker block(f->ChbPartial);
        f->ChbPartial->setChecked(p);
        f->DtpFrom->setEnabled(p);
        f->DtpTo->setEnabled(p);
    }
}

void TFraTonaraEdit::wmDateRange(qintptr LParam)
{
    FSenderHandle = LParam;
    // The message carries no dates. They are taken from PartialStart and PartialEnd, which the
    // sender must have set before, and go into the pickers so that the queries below read them.
    SetPickers(PartialStart, PartialEnd, true);
    if (!DMMain)
        return;
    OpenPartialQueries(true);
    PeriodsDataChange(MeasuresSource());
}

void TFraTonaraEdit::wmAdditionalSeries(qintptr WParam, qintptr LParam)
{
    FSenderHandle = LParam;
    const int a = int(WParam & 0xFF);
    for (TFraTonProfile *f : Frames())
        if (qintptr(f) != LParam) {
            // Blocked so that setting the other frames' boxes does not send this message out again
            // from each of them.
            const QSignalBlocker block(f->CmbAdditional);
            SelectItemData(f->CmbAdditional, a);
        }
    if (!FView)
        return;
    // BMI is drawn anew: the height may just have been entered for it.
    if (a == asBMI && DMMain)
        PeriodsDataChange(Partial() ? DMMain->SrcTonMeasPartial : DMMain->SrcTonaraPeriods);
    FView->SetAdditionalSeries(TAdditionalSeries(a));
    // This path can do without Refresh, which would otherwise clear the sender.
    FSenderHandle = 0;
}

// ---- the commands ---------------------------------------------------------------------------

bool TFraTonaraEdit::ToggleExclude(const QString &Table, const QString &Key, int Id)
{
    // A failure is rolled back and shown; the views keep their state then.
    return WriteInOwnTransaction([&Table, &Key, Id](TFBTransaction &Tr) {
        // The new value comes from the row itself and not from the action's check mark, which the
        // click has already changed. Reading and writing share one transaction. Table and column
        // names can't be bound as parameters, so they are joined in as text and have to be
        // constants, as both callers pass them.
        TFBStatement current(Tr, QStringLiteral("select exclude from ") + Table + QStringLiteral(" where ") + Key
                                     + QStringLiteral(" = :id"));
        current.ParamByName(QStringLiteral("id")).SetAsInteger(Id);
        current.Execute();
        if (!current.HasRow())
            return; // gone meanwhile: nothing to change
        const bool included = current.Fields(0).AsInteger() == 0;
        TFBStatement update(Tr, QStringLiteral("update ") + Table + QStringLiteral(" set exclude = :excl where ") + Key
                                    + QStringLiteral(" = :id"));
        // A stored 0 becomes 1 and anything else becomes 0.
        update.ParamByName(QStringLiteral("excl")).SetAsInteger(included ? 1 : 0);
        update.ParamByName(QStringLiteral("id")).SetAsInteger(Id);
        update.Execute();
    });
}

void TFraTonaraEdit::AfterExclude(TFBDataset *Normal, TFBDataset *PartialQuery, TFBDataSource *PartialSource)
{
    // The database moved the period's start and end: the period row, the grid and the charts
    // are read again, each redraw once.
    TDMMain &dm = RequireDMMain();
    Shown([&] {
        {
            // Holds the periods' change handler off while the row is read again; the direct call
            // after this block does the one redraw.
            const TFBDetachedHandler periods(dm.SrcTonaraPeriods);
            dm.QryTonaraPeriods->RefreshCurrentRow();
            Normal->Refresh();
        }
        PeriodsDataChange(dm.SrcTonaraPeriods);
        // The period's own dataset was read again above in either view, so it is up to date when
        // the partial view is switched off. The partial dataset is needed just while that view is
        // on.
        if (Partial()) {
            PartialQuery->Refresh();
            PeriodsDataChange(PartialSource);
        }
    });
}

void TFraTonaraEdit::ActExcludeExecute()
{
    if (!DMMain)
        return;
    // The action's check always mirrors the stored value again (a click toggled it).
    const int id = CurrentInt(MeasuresDataset(), "ME_ID");
    if (id != 0 && ToggleExclude(QStringLiteral("single_measures"), QStringLiteral("me_id"), id))
        AfterExclude(DMMain->QryTonaraMeasures, DMMain->QryTonMeasPartial, DMMain->SrcTonMeasPartial);
    // Runs on each path past the first test, even without a row or after a failed write, as the
    // check mark would otherwise stay in the state the click gave it.
    MeasuresDataChange();
}

void TFraTonaraEdit::ActWeightExcludeExecute()
{
    if (!DMMain)
        return;
    // The action's check always mirrors the stored value again (a click toggled it).
    const int id = CurrentInt(WeightsDataset(), "WE_ID");
    if (id != 0 && ToggleExclude(QStringLiteral("weights"), QStringLiteral("we_id"), id))
        AfterExclude(DMMain->QryTonWeights, DMMain->QryWeightsPartial, DMMain->SrcWeightsPartial);
    WeightsDataChange();
}

void TFraTonaraEdit::ActDeletePeriodExecute()
{
    if (CurrentPeId() != 0)
        Shown([this] { DeleteCurrentPeriod(DMMain->QryTonaraPeriods, Txt("IDS_0"), Txt("IDS_1"), Txt("IDS_2"), window()); });
}

void TFraTonaraEdit::ActEditMeasExecute()
{
    if (!DMMain)
        return;
    TFBDataset *d = MeasuresDataset();
    const int meId = CurrentInt(d, "ME_ID");
    // The dialog is opened for the reading's id, and after OK just this row is read again, not the
    // whole grid.
    if (meId != 0 && TFrmMeasEdit::Execute(window(), dmEdit, meId) == IDOK)
        Shown([d] { d->RefreshCurrentRow(); });
}

void TFraTonaraEdit::ActEditWeightExecute()
{
    if (!DMMain)
        return;
    TFBDataset *d = WeightsDataset();
    const int weId = CurrentInt(d, "WE_ID");
    if (weId != 0 && TFrmWeightEdit::Execute(window(), dmEdit, weId) == IDOK)
        Shown([d] { d->RefreshCurrentRow(); });
}

// Returns the id of the new period with the list standing on it, or 0 when there is no patient,
// the write failed or the row can't be found afterwards. Callers open no dialog for 0.
int TFraTonaraEdit::CreateEmptyPeriod()
{
    TDMMain &dm = RequireDMMain();
    const int paId = CurrentInt(dm.QryPatients, "PA_ID");
    if (paId == 0)
        return 0;
    int peId = 0;
    // A failure is rolled back and shown; no dialog opens then.
    const bool written = WriteInOwnTransaction([&dm, paId, &peId](TFBTransaction &Tr) {
        // The id is fetched before the insert, because it is needed afterwards to find the row.
        // Firebird generators are not rolled back, so a failed insert leaves a gap in the numbers.
        peId = int(dm.Connection().GenId(QStringLiteral("gen_periods_id")));
        TFBStatement st(Tr, QStringLiteral("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) "
                                           "values (:peid, :paid, :sd, :ed, 'C', :ds, :ns)"));
        st.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
        st.ParamByName(QStringLiteral("paid")).SetAsInteger(paId);
        st.ParamByName(QStringLiteral("sd")).SetAsDateTime(Today());
        st.ParamByName(QStringLiteral("ed")).SetAsDateTime(Today());
        // The new period is split at midnight and noon, the same division the statistics page
        // falls back to without a period.
        st.ParamByName(QStringLiteral("ds")).SetAsDateTime(EncodeTime(0, 0, 0));
        st.ParamByName(QStringLiteral("ns")).SetAsDateTime(EncodeTime(12, 0, 0));
        st.Execute();
    });
    if (!written)
        return 0;
    bool found = false;
    Shown([&dm, peId, &found] {
        dm.QryTonaraPeriods->Refresh();
        // The list must stand on the new period, since the steps after the dialog read the current
        // row again and draw it.
        found = dm.QryTonaraPeriods->LocateKey(peId);
    });
    return found ? peId : 0;
}

bool TFraTonaraEdit::DeletePeriodIfEmpty(int PeId)
{
    TDMMain &dm = RequireDMMain();
    bool deleted = false;
    const bool written = WriteInOwnTransaction([PeId, &deleted](TFBTransaction &Tr) {
        // Test and deletion are one statement, so a period that holds a pressure reading or a
        // weight is left alone. It then affects no row, and the method returns false.
        TFBStatement st(Tr, QStringLiteral("delete from periods where (pe_id = :peid) and not exists (select 1 from "
                                           "single_measures where pe_id = :peid) and not exists (select 1 from weights "
                                           "where pe_id = :peid)"));
        st.ParamByName(QStringLiteral("peid")).SetAsInteger(PeId);
        st.Execute();
        deleted = st.RowsAffected() > 0;
    });
    if (!written || !deleted)
        return false;
    // The list without it; its change handler redraws the pages.
    Shown([&dm] { dm.QryTonaraPeriods->Refresh(); });
    return true;
}

// Shared course of both manual entry dialogs: find or create the period, run the dialog, remove a
// created period that stayed empty, then read the data again. Dialog gets the period's id and
// returns the dialog result; Grid is the dataset its entries appear in.
void TFraTonaraEdit::ManualEntries(const std::function<int(int PeId)> &Dialog, TFBDataset *Grid)
{
    if (!DMMain)
        return;
    TDMMain &dm = *DMMain;
    // Without a selected period the entries go into a new one of today.
    const bool created = !PeriodSelected();
    const int peId = created ? CreateEmptyPeriod() : CurrentPeId();
    if (peId == 0)
        return;
    const int result = Dialog(peId);
    // Asked whatever the dialog returned, so neither a cancelled dialog nor an OK without entries
    // leaves an empty period behind. A period that existed before is never removed here.
    if (created && DeletePeriodIfEmpty(peId))
        return;
    if (result != IDOK)
        return;
    Shown([this, &dm, Grid, created] {
        // A new period moves the range of all pickers to the patient's data, as a read-out does.
        if (created && !Partial()) {
            TDateTime from = 0, to = 0;
            GetPatientDataRange(from, to);
            if (from >= 1 && to >= 1)
                SetPickers(from, to, true);
        }
        {
            const TFBDetachedHandler periods(dm.SrcTonaraPeriods);
            dm.QryTonaraPeriods->RefreshCurrentRow();
        }
        PeriodsDataChange(dm.SrcTonaraPeriods);
        Grid->Refresh();
    });
}

void TFraTonaraEdit::ActManualDataExecute()
{
    // The general command follows the tab in front, so one button and menu entry serve both kinds
    // of entries.
    if (PgcGrids->currentWidget() == TshWeight)
        ActWeightManDataExecute();
    else if (DMMain)
        ManualEntries([this](int PeId) { return TFrmManData::Execute(window(), PeId); }, DMMain->QryTonaraMeasures);
}

void TFraTonaraEdit::ActWeightManDataExecute()
{
    if (DMMain)
        ManualEntries([this](int PeId) { return TFrmWeightManData::Execute(window(), PeId); }, DMMain->QryTonWeights);
}

void TFraTonaraEdit::ActIntervalLimitsExecute()
{
    if (CurrentPeId() == 0 || TFrmIntervalLimits::Execute(window()) != IDOK)
        return;
    TDMMain &dm = RequireDMMain();
    Shown([this, &dm] {
        {
            const TFBDetachedHandler periods(dm.SrcTonaraPeriods);
            dm.QryTonaraPeriods->RefreshCurrentRow();
        }
        // The night flags changed: the grids read again with the filter applied anew.
        for (TFBDataset *d : {MeasuresDataset(), WeightsDataset()}) {
            d->SetFiltered(false);
            d->SetSqlFilter(QString());
        }
        GrpFilterClick();
        for (TFBDataset *d : {MeasuresDataset(), WeightsDataset()})
            d->Refresh();
    });
}

void TFraTonaraEdit::ActTransferDataExecute()
{
    TransferTonaraData(window());
}

// ---- printing -------------------------------------------------------------------------------

void TFraTonaraEdit::OutputPrintout(const std::function<std::unique_ptr<TPrintout>()> &Make, const QString &Kind, bool Busy)
{
    Shown([&] {
        OutputNewReport(Make,
                        [&Kind](const QString &Folder) {
                            TDMMain &dm = RequireDMMain();
                            // The file name is put together from the current rows; without a
                            // period the start is 0, and without a patient the number is empty.
                            // The Kind texts differ, so the print-outs of one period get different
                            // names.
                            const TDateTime start =
                                OnRow(dm.QryTonaraPeriods) ? dm.QryTonaraPeriods->FieldByName(QStringLiteral("START_DATE")).AsDateTime() : 0;
                            const QString paNo = OnRow(dm.QryPatients) ? dm.QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString() : QString();
                            return ReportPdfFileName(Folder, QStringLiteral("tona"), paNo, start, Kind);
                        },
                        window(), Busy);
    });
}

void TFraTonaraEdit::ActPrintExecute()
{
    // A list of a period, or of the partial range.
    if (!Partial() && CurrentPeId() == 0)
        return;
    if (PgcGrids->currentWidget() == TshWeight) {
        ActPrintWeightsListExecute();
        return;
    }
    const TTonListArgs args = ListArgs();
    OutputPrintout([&args] { return std::make_unique<TTonMeasPrintout>(args); }, QStringLiteral("m"), true);
}

void TFraTonaraEdit::ActPrintWeightsListExecute()
{
    // The weights list has a file of its own beside the readings list.
    const TTonListArgs args = ListArgs();
    OutputPrintout([&args] { return std::make_unique<TTonWeightsListPrintout>(args); }, QStringLiteral("w"), true);
}

void TFraTonaraEdit::wmPrintSysDia(qintptr WParam)
{
    if (!FSysDia || !FView)
        return;
    // The sheet draws the Sys/Dia page's lower chart: the series come there first.
    if (WParam == PrintFromStatistics)
        FView->MoveLowerSeries(FSysDia->LowerChart());
    const TTonProfileArgs args = FSysDia->ProfileArgs();
    OutputPrintout([&args] { return std::make_unique<TTonProfilePrintout>(args); }, QStringLiteral("sys"), false);
}

void TFraTonaraEdit::wmPrintWeight()
{
    if (!FSysDia || !FView)
        return;
    // The weight sheet moves the series whoever asked, and again before the arguments are taken.
    FView->MoveLowerSeries(FSysDia->LowerChart());
    const TTonWeightArgs args = FSysDia->WeightArgs();
    OutputPrintout([&args] { return std::make_unique<TTonWeightPrintout>(args); }, QStringLiteral("weight"), false);
}
