/*
 * Shows a patient's SpO2 recordings as a list of periods with the events of the selected one, and
 * draws the curves into the charts of the profile frame given by SetViews. A change of period runs
 * through PeriodsDataChange, RefreshPeriod and ShowPeriod, which sets the title, frees the old
 * series and draws the new ones. EventsDataChange decides what may be edited, printed, exported or
 * deleted, from the period present and from FPeriodNotRead and FEventsNotRead. Without a profile
 * frame the charts are null and the drawing is left out. Requests about the charts arrive as
 * window messages in event.
 */
#include "vitalog/spo2/FraSpO2Edit.h"
#include "vitalog/views/UntEditorFrames.h"
#include "vitalog/views/UntProfileSeries.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuQuantumGrid.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmMeasRemarks.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntGridLink.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/devices/BibStatistics.h"
#include "vitalog/reports/BibSpO2Printouts.h"
#include "vitalog/reports/UntReportOutput.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/spo2/FraSpO2Profile.h"
#include "vitalog/spo2/FraSpO2Statistics.h"
#include "vitalog/spo2/FrmEvRemark.h"
#include "vitalog/spo2/FrmSpO2RawData.h"
#include "vitalog/spo2/UntSpO2Readout.h"
#include "vitalog/spo2/UntSpO2Resources.h"

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QXYSeries>

namespace {

// The period query's device column and the events query's duration column.
const QString DeviceColumn = QStringLiteral("DEVICE");
const QString DurationColumn = QStringLiteral("DURATION");

QTableView *NewGrid(QWidget *Parent, const char *Name)
{
    auto *g = NewNamed<QTableView>(Parent, Name);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Without edit triggers a double click is free for the action that BuildControls connects to
    // it.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The custom policy makes the grid emit customContextMenuRequested, which opens the popup
    // menus.
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    return g;
}

// A date with its time in the saved default formats: "27.11.2026 22:15".
QString DateAndTime(TDateTime Value)
{
    const TFormatSettings &fs = DefaultFormatSettings();
    return FormatDateTime(fs.ShortDateFormat, Value) + QLatin1Char(' ') + FormatDateTime(fs.ShortTimeFormat, Value);
}

} // namespace

TFraSpO2Edit::TFraSpO2Edit(QWidget *AOwner) : QFrame(AOwner)
{
    InitVitalogSpO2Resources();
    setObjectName(QStringLiteral("FraSpO2Edit"));
    setMinimumSize(1176, 603);
    // The controls must exist before the texts: UpdateTexts goes through the actions and
    // LblNoEvents.
    BuildControls();
    siLang = new TSiLang(QStringLiteral(":/vitalog/spo2/lang/FraSpO2Edit.lang"), ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraSpO2Edit::UpdateTexts);
    UpdateTexts();
    // Stays hidden until EventsDataChange knows whether there is something to report.
    LblNoEvents->hide();
}

TFraSpO2Edit::~TFraSpO2Edit()
{
    // The data sources belong to the data module and can outlive this frame, so their handlers are
    // taken off here; otherwise a later change of row would call a destroyed object. When the data
    // module went first there is nothing to do.
    if (DMMain) {
        DMMain->SrcSpO2Periods->SetOnDataChange(nullptr);
        DMMain->SrcSpO2Events->SetOnDataChange(nullptr);
    }
}

void TFraSpO2Edit::BuildControls()
{
    auto action = [this](const char *Name, void (TFraSpO2Edit::*Slot)()) {
        auto *a = new QAction(this);
        a->setObjectName(QLatin1String(Name));
        connect(a, &QAction::triggered, this, Slot);
        // Adding the action to the frame as well lets its shortcut work without a button or menu.
        addAction(a);
        return a;
    };
    ActDeletePeriod = action("ActDeletePeriod", &TFraSpO2Edit::ActDeletePeriodExecute);
    ActRemarks = action("ActRemarks", &TFraSpO2Edit::ActRemarksExecute);
    ActPrint = action("ActPrint", &TFraSpO2Edit::ActPrintExecute);
    ActInit = action("ActInit", &TFraSpO2Edit::ActInitExecute);
    ActTransferData = action("ActTransferData", &TFraSpO2Edit::ActTransferDataExecute);
    ActRawData = action("ActRawData", &TFraSpO2Edit::ActRawDataExecute);
    ActEventEdit = action("ActEventEdit", &TFraSpO2Edit::ActEventEditExecute);
    // These four need a period or an event and wait for EventsDataChange. The actions for
    // programming, transfer and raw data are not switched there.
    for (QAction *a : {ActDeletePeriod, ActRemarks, ActPrint, ActEventEdit})
        a->setEnabled(false);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    PnlClient = NewNamed<QWidget>(Splitter1, "PnlClient");
    GrdSpO2Events = NewGrid(PnlClient, "GrdSpO2Events");
    GrdSpO2Events->setFont(QFont(QStringLiteral("Courier New"), 8));
    GrdSpO2Events->setWordWrap(true);
    GrdSpO2Events->setTextElideMode(Qt::ElideRight);
    GrdSpO2Events->verticalHeader()->setFixedWidth(25);
    LblNoEvents = NewNamed<QLabel>(PnlClient, "LblNoEvents");
    QPalette red = LblNoEvents->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    LblNoEvents->setPalette(red);
    auto *cl = new QVBoxLayout(PnlClient);
    cl->setContentsMargins(4, 4, 4, 4);
    cl->addWidget(GrdSpO2Events, 1);
    cl->addWidget(LblNoEvents);

    PnlRight = NewNamed<QWidget>(Splitter1, "PnlRight");
    GrdSpO2Periods = NewGrid(PnlRight, "GrdSpO2Periods");
    SetupPeriodsGrid(GrdSpO2Periods);
    GrdSpO2Periods->setShowGrid(false);
    GrdSpO2Periods->setWordWrap(false);
    auto *rl = new QVBoxLayout(PnlRight);
    rl->setContentsMargins(4, 4, 4, 4);
    rl->addWidget(GrdSpO2Periods, 1);
    BtnDeletePeriod = NewActionButton(PnlRight, "BtnDeletePeriod", ActDeletePeriod);
    BtnRemarks = NewActionButton(PnlRight, "BtnRemarks", ActRemarks);
    // Gets its action later from SetActExportGDT and stays disabled until then.
    BtnGdtExport = NewActionButton(PnlRight, "BtnGdtExport", nullptr);
    BtnGdtExport->setEnabled(false);
    BtnPrint = NewActionButton(PnlRight, "BtnPrint", ActPrint);
    BtnInit = NewActionButton(PnlRight, "BtnInit", ActInit);
    BtnTransferData = NewActionButton(PnlRight, "BtnTransferData", ActTransferData);
    for (QPushButton *b : {BtnDeletePeriod, BtnRemarks, BtnGdtExport, BtnPrint, BtnInit, BtnTransferData})
        rl->addWidget(b);
    SetPeriodsPanelMinimumWidth(PnlRight, 240);
    Splitter1->addWidget(PnlClient);
    Splitter1->addWidget(PnlRight);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(Splitter1);

    MnuPopupPe = new QMenu(this);
    MnuPopupPe->setObjectName(QStringLiteral("MnuPopupPe"));
    MnuPopupPe->addAction(ActDeletePeriod);
    MnuPopupPe->addAction(ActRemarks);
    MnuPopupEv = new QMenu(this);
    MnuPopupEv->setObjectName(QStringLiteral("MnuPopupEv"));
    MnuPopupEv->addAction(ActEventEdit);
    connect(GrdSpO2Periods, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { MnuPopupPe->popup(GrdSpO2Periods->viewport()->mapToGlobal(Pos)); });
    connect(GrdSpO2Events, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &Pos) { MnuPopupEv->popup(GrdSpO2Events->viewport()->mapToGlobal(Pos)); });
    connect(GrdSpO2Periods, &QAbstractItemView::doubleClicked, ActRemarks, &QAction::trigger);
    connect(GrdSpO2Events, &QAbstractItemView::doubleClicked, ActEventEdit, &QAction::trigger);
    InstallGridActionKeys(GrdSpO2Periods, nullptr, ActRemarks, ActDeletePeriod);
    InstallGridActionKeys(GrdSpO2Events, nullptr, ActEventEdit, nullptr);

    // Without the data module the frame is still built, just with grids that have no data.
    if (!DMMain)
        return;
    FPeriodsLink = new TGridLink(GrdSpO2Periods, DMMain->QrySpO2Periods, false);
    FEventsLink = new TGridLink(GrdSpO2Events, DMMain->QrySpO2Events, false);
    // The device code as the recorder's name; a duration as a time of day.
    const auto formatter = [](const QString &Column, const std::function<QString(const QVariant &)> &Text) {
        // Column and Text are captured by value, because the formatter is kept by the model and
        // runs long after this method has returned.
        return [Column, Text](const QVariant &Value, const TFBColumnInfo &Info, const QString &Format) {
            if (Info.Name.compare(Column, Qt::CaseInsensitive) == 0 && !Value.isNull())
                return Text(Value);
            // Other columns and null values keep the default text.
            return TFBTableModel::DefaultValueFormatter()(Value, Info, Format);
        };
    };
    FPeriodsLink->Model()->SetValueFormatter(
        formatter(DeviceColumn, [](const QVariant &V) { return DeviceText(V.toString()); }));
    FEventsLink->Model()->SetValueFormatter(
        formatter(DurationColumn, [](const QVariant &V) { return DurationText(V.toLongLong()); }));
}

void TFraSpO2Edit::UpdateTexts()
{
    // The actions' captions come from the table; the buttons follow their actions.
    for (QAction *a : {ActDeletePeriod, ActRemarks, ActPrint, ActInit, ActTransferData, ActRawData, ActEventEdit})
        emit a->changed();
    // After a change of language the label must keep saying that the data could not be read.
    // isVisibleTo asks whether it is shown within the frame, which also holds while the frame
    // itself is on a hidden page.
    if (LblNoEvents->isVisibleTo(this) && (FEventsNotRead || FPeriodNotRead))
        LblNoEvents->setText(TQxcGridTableView::NotReadText());
}

QString TFraSpO2Edit::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

QString TFraSpO2Edit::DeviceText(const QString &Code)
{
    // Only the first letter counts. Any other code gives "?", and an empty one stays empty.
    if (Code.startsWith(QLatin1Char('O')))
        return QStringLiteral("QX71");
    return Code.isEmpty() ? QString() : QStringLiteral("?");
}

QString TFraSpO2Edit::DurationText(qint64 Seconds)
{
    // Zero and negative values are shown as the plain number.
    if (Seconds <= 0)
        return QString::number(Seconds);
    // O2DurationText takes days, as a TDateTime does: 5400 seconds become 5400 / 86400 = 0.0625,
    // an hour and a half.
    return O2DurationText(double(Seconds) / 86400.0);
}

void TFraSpO2Edit::SetActExportGDT(QAction *Action)
{
    FActExportGDT = Action;
    SetButtonAction(BtnGdtExport, Action);
}

void TFraSpO2Edit::SetViews(TFraSpO2Profile *Profile, TFraSpO2Statistics *Statistics)
{
    FProfile = Profile;
    FStatistics = Statistics;
}

QChart *TFraSpO2Edit::SpO2Chart() const
{
    // Null as long as no profile frame is set; callers have to check.
    return FProfile ? FProfile->CrtSpO2->chart() : nullptr;
}

QChart *TFraSpO2Edit::PulsChart() const
{
    return FProfile ? FProfile->CrtPuls->chart() : nullptr;
}

bool TFraSpO2Edit::PeriodPresent() const
{
    // The order matters: the row is asked for only when the data module exists and the query is
    // open.
    return DMMain && DMMain->QrySpO2Periods->Active() && DMMain->QrySpO2Periods->HasRow();
}

int TFraSpO2Edit::PeId() const
{
    // 0 stands for no period; ShowPeriod draws only for a number above 0.
    return PeriodPresent() ? DMMain->QrySpO2Periods->FieldByName(QStringLiteral("PE_ID")).AsInteger() : 0;
}

TDateTime TFraSpO2Edit::StartDate() const
{
    return PeriodPresent() ? DMMain->QrySpO2Periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime() : 0;
}

// ---- the period view -------------------------------------------------------------------------

void TFraSpO2Edit::PeriodsDataChange(TFBDataSource *)
{
    // Runs under the same guard as wmCompressFactor, since both free and redraw the same series.
    FGuard.Run([this] { RefreshPeriod(); });
}

void TFraSpO2Edit::EventsDataChange(TFBDataSource *Sender)
{
    // The events follow the period after its own notification: what depends on them is set here.
    const bool present = PeriodPresent();
    // Kept before the flag is overwritten; the end of the method needs the change from failed to
    // read.
    const bool wasNotRead = FEventsNotRead;
    // A list whose read failed (the period's events, or the periods of the patient) holds none.
    FEventsNotRead = DMMain && DMMain->QrySpO2Events->ReadFailed();
    const bool notRead = FEventsNotRead || FPeriodNotRead;
    const bool shown = present && !notRead;
    // Two levels of permission follow. Editing and printing events need at least one event, the
    // others just a shown period: a recording without events can be deleted and given a remark,
    // but ActPrint stays off.
    const bool hasEvents = shown && DMMain->QrySpO2Events->Active() && DMMain->QrySpO2Events->HasRow();
    ActEventEdit->setEnabled(hasEvents);
    ActPrint->setEnabled(hasEvents);
    ActDeletePeriod->setEnabled(shown);
    ActRemarks->setEnabled(shown);
    if (FActExportGDT)
        FActExportGDT->setEnabled(GdtExportAllowed(shown));
    if (FProfile)
        FProfile->BtnPrint->setEnabled(shown);
    if (FStatistics)
        FStatistics->BtnPrint->setEnabled(shown);
    // "No events" only for events that were read.
    LblNoEvents->setText(notRead ? TQxcGridTableView::NotReadText() : Text("LblNoEvents.text"));
    // With no period selected and no failure the label is hidden, as there is nothing that could
    // lack events.
    LblNoEvents->setVisible(notRead || (present && !hasEvents));
    // The events can be read again after a failure while the period is still marked as failed, so
    // the period is tried once more. The calls from ShowPeriod and RefreshPeriod pass no Sender
    // and therefore cannot start this again.
    if (Sender && wasNotRead && !FEventsNotRead && FPeriodNotRead)
        PeriodsDataChange();
}

bool TFraSpO2Edit::ReadFailed() const
{
    // The events' list knows when their period list could not be read either.
    return DMMain && (FPeriodNotRead || DMMain->QrySpO2Events->ReadFailed());
}

void TFraSpO2Edit::RefreshPeriod()
{
    // Reset before the attempt, because ShowPeriod calls EventsDataChange, which reads the flag.
    FPeriodNotRead = false;
    try {
        ShowPeriod();
    } catch (const EFBError &) {
        // Nothing of the recording shown before stays, and nothing prints or changes a period
        // that is not shown.
        FPeriodNotRead = true;
        if (QChart *c = SpO2Chart())
            c->setTitle(QStringLiteral("-"));
        FreeCharts();
        if (FProfile)
            FProfile->ShowNothing();
        // Comes after FPeriodNotRead was set, so the commands are switched off and the label shows
        // the failure.
        EventsDataChange();
        // The error goes on to the caller; only the display has been put in order here.
        throw;
    }
}

void TFraSpO2Edit::ShowPeriod()
{
    const bool present = PeriodPresent();
    const int peId = PeId();
    const TDateTime start = StartDate();
    QString title = QStringLiteral("-");
    if (present) {
        TDateTime first = 0, last = 0;
        // The title takes its times from the raw data, not from the dates of the period's row.
        // When this read fails, RefreshPeriod clears the old curves.
        GetO2RawDataTimeRange(peId, start, first, last);
        title = DateAndTime(first) + QStringLiteral(" - ") + DateAndTime(last);
    }
    if (QChart *c = SpO2Chart())
        c->setTitle(title);

    const TBusy busy;
    // No Sender is passed, so this call cannot lead back into PeriodsDataChange.
    EventsDataChange();

    FreeCharts();
    // The read-out and the time labels of the recording shown before go with its curves; a
    // recording drawn sets its own range below.
    if (FProfile)
        FProfile->ShowNothing();
    if (peId > 0 && FProfile) {
        // The position of UpDown is the averaging factor; DrawCharts averages from 2 upwards.
        DrawCharts(peId, start, FProfile->UpDown->Position());
        // Both charts show the whole recording.
        qreal minX = 0, maxX = 0;
        bool any = false;
        for (QAbstractSeries *s : SpO2Chart()->series()) {
            const auto *xy = qobject_cast<QXYSeries *>(s);
            // Looks at the first and the last point only, which is enough with points in order of
            // time. With 500 points i is 0, then 499, then 998 and the loop ends. With a single
            // point the step is at least 1, so the loop cannot stand still. A series of another
            // type leaves xy null and is passed over.
            for (int i = 0; xy && i < xy->count(); i += std::max<qsizetype>(1, xy->count() - 1)) {
                const qreal x = xy->at(i).x();
                // The first point found sets both limits; starting from 0 would stretch the range
                // back to day zero.
                minX = any ? std::min(minX, x) : x;
                maxX = any ? std::max(maxX, x) : x;
                any = true;
            }
        }
        // The range comes from the SpO2 chart and is given to both charts, so their time axes
        // agree. Without a single point the axes are left alone.
        if (any)
            for (QChart *c : {SpO2Chart(), PulsChart()})
                SetTimeAxisRange(ChartTimeAxis(c), minX, maxX);
    }
}

void TFraSpO2Edit::FreeCharts()
{
    for (QChart *c : {SpO2Chart(), PulsChart()})
        if (c)
            FreeAllSeries(c);
    // The lists are emptied together with the charts, so that the next drawing starts from empty
    // ones.
    FO2SeriesList.Clear();
    FPulsSeriesList.Clear();
}

void TFraSpO2Edit::DrawCharts(int PeID, TDateTime Start, int Factor)
{
    if (!FProfile)
        return;
    // The click handler is handed on to the charts, which belong to the profile frame and may live
    // longer than this frame. The QPointer becomes null when the frame is destroyed, and a late
    // click then does nothing.
    QPointer<TFraSpO2Edit> self = this;
    const TO2EventClick click = [self](const TO2EventBar &Bar, const QPointF &Point) {
        if (self)
            self->EventSeriesClick(Bar, Point);
    };
    // A factor of 1 or less draws without averaging.
    if (Factor <= 1)
        FillSpO2Charts(FO2SeriesList, FPulsSeriesList, PeID, click, PulsChart(), SpO2Chart(), Start);
    else
        FillSpO2ChartsAveraged(Factor, FO2SeriesList, FPulsSeriesList, PeID, click, PulsChart(), SpO2Chart(), Start);
}

void TFraSpO2Edit::wmAxisSync(QChart *Chart)
{
    if (FProfile)
        AlignChartTimeAxes({SpO2Chart(), PulsChart()}, Chart);
}

void TFraSpO2Edit::wmCompressFactor(int Factor)
{
    // The factor is stored even when no recording is shown, and before drawing, so an error while
    // drawing does not lose it.
    if (AppRegSettings())
        AppRegSettings()->WrInteger(QStringLiteral("SPO2\rCompressFactor"), Factor);
    // Unlike ShowPeriod this sets no time range of its own after drawing; it replaces just the
    // series.
    FGuard.Run([this, Factor] {
        FreeCharts();
        DrawCharts(PeId(), StartDate(), Factor);
    });
}

void TFraSpO2Edit::EventSeriesClick(const TO2EventBar &Bar, const QPointF &Point)
{
    if (!FProfile)
        return;
    const QString format = FormatSettings().LongTimeFormat;
    TSpO2BalloonHint *hint = FProfile->BalloonHint;
    hint->SetTitle(Text("IDS_6"));
    // Start and end are in days, so their difference can go to O2DurationText as it is.
    hint->SetDescription(FormatDateTime(format, Bar.Start) + QStringLiteral(" - ") + FormatDateTime(format, Bar.End)
                         + QStringLiteral(" [") + O2DurationText(Bar.End - Bar.Start) + QLatin1Char(']'));
    QChartView *view = FProfile->CrtSpO2;
    // The clicked point is in axis values. It is mapped to a position in the chart, then to the
    // scene, to the view's viewport and at last to the screen, where the hint is placed.
    const QPointF scene = view->chart()->mapToScene(view->chart()->mapToPosition(Point));
    hint->ShowHint(view->viewport()->mapToGlobal(view->mapFromScene(scene)));
}

// ---- commands --------------------------------------------------------------------------------

void TFraSpO2Edit::ActDeletePeriodExecute()
{
    // The state of the action is asked for as well as the period, because it also tells whether
    // the period could be read and shown.
    if (!ActDeletePeriod->isEnabled() || !PeriodPresent())
        return;
    // Start and end with their times: two periods of one night differ in them alone.
    TFBDataset *q = DMMain->QrySpO2Periods;
    const QString detail = Text("IDS_1") + DateAndTime(q->FieldByName(QStringLiteral("START_DATE")).AsDateTime())
                           + QStringLiteral(" - ") + DateAndTime(q->FieldByName(QStringLiteral("END_DATE")).AsDateTime())
                           + Text("IDS_5");
    // Only -1 goes on to delete; every other answer leaves the period alone.
    if (MsgBox2(Text("IDS_0"), detail, Text("IDS_4"), MB_ICONQUESTION, window()) != -1)
        return;
    // A failure is rolled back and reported; the list stays as it is.
    const int peId = PeId();
    // The number was read beforehand and is captured by value, so the statement does not depend on
    // the list's current row.
    if (!WriteInOwnTransaction([peId](TFBTransaction &Tr) {
            TFBStatement st(Tr, QStringLiteral("delete from periods where pe_id = :peid"));
            st.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
            st.Execute();
        }))
        return;
    // The row is gone, so the whole list is read again; the selection that results brings its own
    // events and curves.
    DMMain->QrySpO2Periods->Refresh();
}

void TFraSpO2Edit::ActRemarksExecute()
{
    if (!ActRemarks->isEnabled() || !PeriodPresent())
        return;
    const int peId = PeId();
    QString remarks;
    // The dialog stores the remark.
    if (TFrmMeasRemarks::Execute(this, peId, remarks, rm2430) != IDOK)
        return;
    // Only the remark can have changed here, so one row is read again and the list keeps its
    // place.
    DMMain->QrySpO2Periods->RefreshCurrentRow();
}

void TFraSpO2Edit::ActEventEditExecute()
{
    if (!ActEventEdit->isEnabled() || !DMMain->QrySpO2Events->HasRow())
        return;
    // Taken before the dialog opens, since the check after it needs the number of the event that
    // was edited.
    const int evId = DMMain->QrySpO2Events->FieldByName(QStringLiteral("EV_ID")).AsInteger();
    if (TFrmEvRemark::Execute(this, evId) == IDOK) {
        DMMain->QrySpO2Events->RefreshCurrentRow();
        return;
    }
    // The dialog may have found the event gone (its recording cut or deleted at another
    // workstation): then the page reads its period again.
    try {
        // A count of 0 means the event no longer exists. If it is still there, the dialog was
        // simply cancelled and nothing is read again.
        if (DMMain->SelectOneInt(QStringLiteral("select count(*) from o2events where ev_id = %1").arg(evId)) == 0)
            DMMain->QrySpO2Periods->Refresh();
    } catch (const EFBError &e) {
        // An error of this check is reported here and does not leave the method.
        DMMain->HandleFBException(e);
    }
}

void TFraSpO2Edit::ActRawDataExecute()
{
    // ActRawData is not switched off without a period, so this check is what stops the dialog from
    // opening with number 0.
    if (!PeriodPresent())
        return;
    TFrmSpO2RawData::Execute(this, PeId());
}

void TFraSpO2Edit::ActPrintExecute()
{
    PrintPeriod(false);
}

void TFraSpO2Edit::wmPrintProfile()
{
    PrintPeriod(true);
}

void TFraSpO2Edit::PrintPeriod(bool Profile)
{
    if (!PeriodPresent())
        return;
    const TOutputPlan plan = ReadOutputPlan();
    // The folder is checked before the printout is built, so an unusable one ends the command
    // before the longer work.
    if (!CheckPdfFolder(plan, window()))
        return;
    const int peId = PeId();
    std::unique_ptr<TPrintout> printout;
    {
        // The busy state ends with this block, before OutputReport is called.
        TBusy busy;
        // The profile printout is given the charts of the profile frame, the event printout just
        // the number of the period.
        if (Profile)
            printout = std::make_unique<TSpO2ProfilePrintout>(peId, PulsChart(), SpO2Chart());
        else
            printout = std::make_unique<TSpO2EventPrintout>(peId);
    }
    // The last part, "stat" or "e", keeps the two printouts of one recording in separate files.
    // Without PDF output the name stays empty.
    const QString file = plan.Pdf ? ReportPdfFileName(plan.PdfFolder, QStringLiteral("o2"),
                                                      DMMain->QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString(),
                                                      StartDate(), Profile ? QStringLiteral("stat") : QStringLiteral("e"))
                                  : QString();
    OutputReport(*printout, plan, file, window());
}

void TFraSpO2Edit::ActInitExecute()
{
    ProgramSpO2Recorder(window());
}

void TFraSpO2Edit::ActTransferDataExecute()
{
    TransferSpO2Data(window());
}

// ---- messages and keys -----------------------------------------------------------------------

bool TFraSpO2Edit::event(QEvent *Event)
{
    // The three messages are sent to this frame by number. WindowMessage gives null for an event
    // that is not the one asked for, so the checks can follow one another; returning true marks
    // the message as handled.
    if (const TWindowMessage *m = WindowMessage(Event, WM_ALIGN_TIME_AXES)) {
        // The chart travels as a pointer in WParam, so it must still exist when the message is
        // delivered.
        wmAxisSync(reinterpret_cast<QChart *>(m->WParam()));
        return true;
    }
    if (const TWindowMessage *m = WindowMessage(Event, WM_SPO2_COMPRESS_FACTOR)) {
        wmCompressFactor(int(m->WParam()));
        return true;
    }
    if (WindowMessage(Event, WM_SPO2_PRINT_PROFILE)) {
        wmPrintProfile();
        return true;
    }
    // Everything else needs the normal handling of QFrame.
    return QFrame::event(Event);
}
