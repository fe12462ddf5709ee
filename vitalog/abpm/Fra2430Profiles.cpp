/*
 * Builds the bottom panel shared by the three profile pages and turns what the user does there
 * into messages posted to the window behind Fra2430EditHandle. The common constructor creates
 * controls, translation and lists in an order that its later steps depend on; the page classes add
 * a chart spec, a language file and the ids of their unit texts. The Sys/Dia page also has an
 * outlier filter, whose choice is just a message until BtnSaveFilterClick writes it to
 * single_measures. The current patient and period are read from the data module's queries at the
 * moment of use, so the pages keep no copy that could go stale.
 */
#include "vitalog/abpm/Fra2430Profiles.h"

#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/UntDeviceLists.h"
#include "vitalog/reports/Bib2430Printouts.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <tuple>

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function and must not be
// used inside a namespace. The static local runs the registration once, however many pages are
// created.
static void InitVitalogAbpmResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_abpm);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Read in two places that must agree: the constructor preselects CmbAdditional from it, and
// AdditionalChartHidden decides from it whether the lower chart is shown.
const QString AddSeriesEntry = QStringLiteral("Misc\r2430AddSeries\rPUL");

// The item data of the combo box's current item (-1 without one).
int CurrentObject(const QComboBox *Box)
{
    return Box->currentIndex() < 0 ? -1 : Box->currentData().toInt();
}

// Selects the item whose data is Object; false when there is none.
bool SelectObject(QComboBox *Box, int Object)
{
    const int index = Box->findData(Object);
    if (index >= 0)
        Box->setCurrentIndex(index);
    return index >= 0;
}

// The current row of a query: its integer or date-time column; 0 without a row.
int CurrentInt(TFBDataset *Query, const char *Column)
{
    // The checks run left to right, so the field is looked up only on an open query that stands on
    // a row. Callers therefore have to treat 0 as "no patient" or "no period".
    return Query && Query->Active() && Query->HasRow() ? Query->FieldByName(QLatin1String(Column)).AsInteger() : 0;
}

// Types other than ptMap and ptPP, ptStatistics included, fall into the default branch and get the
// Sys/Dia spec, so the result is filled for every value.
TProfileFrameSpec SpecOf(TProfileType Type)
{
    TProfileFrameSpec s;
    switch (Type) {
    case ptMap:
        s = {"PnlMap", "PnlMapTop", "LblMapXPos", "LblMapYPos", "CrtMap", 0, 200, 0, 160};
        break;
    case ptPP:
        s = {"PnlPP", "PnlPPTop", "LblPPXPos", "LblPPYPos", "CrtPP", 0, 150, 0, 160};
        break;
    default:
        s = {"PnlSysDia", "PnlSysDiaTop", "LblSysDiaXPos", "LblSysDiaYPos", "CrtSysDia", 40, 240, 0, 160};
        break;
    }
    return s;
}

} // namespace

// ---- The family -------------------------------------------------------------------------------

TFra2430Profile::TFra2430Profile(QWidget *AOwner, TProfileType Type, const TProfileFrameSpec &Spec,
                                 const QString &LangTable, const char *MmHgId, const char *PerMinId)
    : TFraProfile(AOwner, Spec), FType(Type), FMmHgId(MmHgId), FPerMinId(PerMinId)
{
    // Has to come before the TSiLang below, whose language file lies under the :/vitalog/abpm
    // resource path.
    InitVitalogAbpmResources();
    Label1 = NewNamed<QLabel>(PnlBottom, "Label1");
    CmbReference = NewNamed<QComboBox>(PnlBottom, "CmbReference");
    CmbReference->setMinimumWidth(260);
    Label2 = NewNamed<QLabel>(PnlBottom, "Label2");
    CmbTimeWindow = NewNamed<QComboBox>(PnlBottom, "CmbTimeWindow");
    Label5 = NewNamed<QLabel>(PnlBottom, "Label5");
    CmbAdditional = NewNamed<QComboBox>(PnlBottom, "CmbAdditional");
    Panel1 = NewNamed<QWidget>(PnlBottom, "Panel1");
    Label3 = NewNamed<QLabel>(Panel1, "Label3");
    LblDayStart = NewNamed<QLabel>(Panel1, "LblDayStart");
    Label4 = NewNamed<QLabel>(Panel1, "Label4");
    LblNightStart = NewNamed<QLabel>(Panel1, "LblNightStart");
    // The minimum width is measured on "00:00" plus 8 pixels, so the layout does not jump when a
    // real time replaces the dashes.
    for (QLabel *l : {LblDayStart, LblNightStart}) {
        l->setText(QStringLiteral("--:--"));
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 8);
    }
    BtnModifyPeriod = NewNamed<QPushButton>(PnlBottom, "BtnModifyPeriod");
    BtnPrint = NewNamed<QPushButton>(PnlBottom, "BtnPrint");
    LblActiveFilter = NewNamed<QLabel>(PnlBottom, "LblActiveFilter");
    LblActiveFilter->setText(QStringLiteral("---"));
    Label1->setBuddy(CmbReference);
    Label2->setBuddy(CmbTimeWindow);
    Label5->setBuddy(CmbAdditional);

    auto *times = new QGridLayout(Panel1);
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(Label3, 0, 0);
    times->addWidget(LblDayStart, 0, 1);
    times->addWidget(Label4, 1, 0);
    times->addWidget(LblNightStart, 1, 1);
    // The row exists on all three pages but gets its contents from the Sys/Dia page. It already
    // has its QHBoxLayout here, and that constructor relies on the type when it casts the layout.
    FFilterRow = NewNamed<QWidget>(PnlBottom, "PnlFilterRow");
    auto *filter = new QHBoxLayout(FFilterRow);
    filter->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout(PnlBottom);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CmbReference, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(CmbTimeWindow, 0, 3);
    grid->addWidget(Label5, 0, 4);
    grid->addWidget(CmbAdditional, 0, 5);
    // Spans both grid rows, because the day and night start times stand one above the other.
    grid->addWidget(Panel1, 0, 6, 2, 1);
    grid->addWidget(BtnModifyPeriod, 0, 7);
    // The empty column 8 takes the spare width and so pushes the print button to the right edge.
    grid->setColumnStretch(8, 1);
    grid->addWidget(BtnPrint, 0, 9, Qt::AlignRight);
    grid->addWidget(FFilterRow, 1, 0, 1, 6);
    grid->addWidget(LblActiveFilter, 1, 8, 1, 2);

    // Txt dereferences siLang, so nothing that fetches a text, such as ProfileTitle at the end of
    // this constructor, may run before this line.
    siLang = new TSiLang(LangTable, ProgramLangDispatcher(), this);

    // The lists are filled and selected before their handlers are connected; only what the user
    // chooses reaches the handlers.
    connect(CmbReference, &QComboBox::activated, this, &TFra2430Profile::CmbReferenceChange);
    Fill2430RangeList(CmbTimeWindow);
    SelectObject(CmbTimeWindow, 0);
    connect(CmbTimeWindow, &QComboBox::activated, this, &TFra2430Profile::CmbTimeWindowChange);
    FillO2AddSeriesList(CmbAdditional);
    // Without a settings store the pulse is preselected. AdditionalChartHidden falls back to an
    // empty code in the same case, which leaves the lower chart visible, so both agree.
    const QString code = AppRegSettings() ? AppRegSettings()->RdString(AddSeriesEntry) : QStringLiteral("PUL");
    // The enum value cast to int is the item data of the list. A value that is not in the list
    // leaves the current item as it is.
    SelectObject(CmbAdditional, int(O2AddSeriesFromCode(code)));
    connect(CmbAdditional, &QComboBox::activated, this, &TFra2430Profile::CmbAdditionalChange);
    connect(BtnModifyPeriod, &QPushButton::clicked, this, &TFra2430Profile::BtnModifyPeriodClick);
    connect(BtnPrint, &QPushButton::clicked, this, &TFra2430Profile::BtnPrintClick);
    UpperChart()->setTitle(ProfileTitle());
}

QString TFra2430Profile::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

QString TFra2430Profile::ProfileTitle() const
{
    return Txt("IDS_0");
}

// Reverses the cast made when the list is selected: the item data is the enum value itself.
// Without a current item the pulse is assumed, so ReadoutUnit and NewPrintout get a usable value.
TO2AdditionalSeries TFra2430Profile::AdditionalSeries() const
{
    const int object = CurrentObject(CmbAdditional);
    return object < 0 ? TO2AdditionalSeries::asPuls : TO2AdditionalSeries(object);
}

// The handle is read at each post, so messages go to whichever window is registered at that
// moment. The page's own address goes along as the sender.
void TFra2430Profile::PostToEditor(int Msg, qintptr WParam)
{
    PostWindowMessage(Fra2430EditHandle, Msg, WParam, qintptr(this));
}

void TFra2430Profile::CmbReferenceChange()
{
    // CurrentObject gives -1 without a current item; max turns that into 0, the value for "none".
    PostToEditor(WM_2430_REFERENCE_PERIOD, std::max(0, CurrentObject(CmbReference)));
}

void TFra2430Profile::CmbTimeWindowChange()
{
    PostToEditor(WM_2430_TIME_WINDOW, std::max(0, CurrentObject(CmbTimeWindow)));
}

// The main window is told first because it stores the choice, and AdditionalChartHidden reads the
// stored setting, not this combo box.
void TFra2430Profile::CmbAdditionalChange()
{
    const int object = std::max(0, CurrentObject(CmbAdditional));
    PostWindowMessage(MainFormHandle, WM_ADD_SERIES_2430_CHANGED, object, qintptr(this));
    PostToEditor(WM_ADDITIONAL_SERIES_KIND, object);
}

void TFra2430Profile::BtnModifyPeriodClick()
{
    PostToEditor(WM_2430_MODIFY_PERIOD, FType);
}

void TFra2430Profile::BtnPrintClick()
{
    PrintProfile();
}

void TFra2430Profile::FillReferencePeriods(int PeID, QComboBox *Strings)
{
    TDMMain &dm = RequireDMMain();
    TFBStatement st(dm.Transaction(), QStringLiteral("select pe.* from   periods pe where   (pa_id = :paid) and "
                                                     "(device = '3') order by pe.start_date"));
    // Without a current patient the parameter is 0, which matches no period unless a patient has
    // that id.
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(CurrentInt(dm.QryPatients, "PA_ID"));
    // Strings can be any combo box, so its signals are blocked: clearing and refilling would
    // otherwise report index changes that no user made.
    const QSignalBlocker block(Strings);
    Strings->setUpdatesEnabled(false);
    Strings->clear();
    Strings->addItem(Txt("IDS_112"), 0);
    const TFormatSettings &f = FormatSettings();
    const auto when = [&f](TDateTime Value) {
        return FormatDateTime(f.ShortDateFormat, Value) + QLatin1Char(' ') + FormatDateTime(f.ShortTimeFormat, Value);
    };
    st.Open();
    while (st.Next()) {
        const int peId = st.FieldByName(QStringLiteral("pe_id")).AsInteger();
        // A period cannot serve as its own reference.
        if (peId == PeID)
            continue;
        Strings->addItem(when(st.FieldByName(QStringLiteral("start_date")).AsDateTime()) + QStringLiteral(" - ")
                             + when(st.FieldByName(QStringLiteral("end_date")).AsDateTime()),
                         peId);
    }
    Strings->setUpdatesEnabled(true);
}

bool TFra2430Profile::AdditionalChartHidden() const
{
    const QString code = AppRegSettings() ? AppRegSettings()->RdString(AddSeriesEntry) : QString();
    return code.compare(QLatin1String("NON"), Qt::CaseInsensitive) == 0;
}

// The upper chart shows pressures. The lower one shows the pulse or, for every other choice in
// CmbAdditional, a percentage.
QString TFra2430Profile::ReadoutUnit(bool Lower) const
{
    if (!Lower)
        return Txt(FMmHgId);
    return AdditionalSeries() == TO2AdditionalSeries::asPuls ? Txt(FPerMinId) : QStringLiteral("%");
}

QObject *TFra2430Profile::EditorWindow() const
{
    return Fra2430EditHandle;
}

// Collects what the page shows at this moment, including the texts of the filter label and of the
// chosen additional series. PeId is 0 when the period query has no row.
std::unique_ptr<TPrintout> TFra2430Profile::NewPrintout()
{
    T2430ProfileArgs args;
    args.PeId = CurrentInt(RequireDMMain().Qry2430Periods, "PE_ID");
    args.Profile = ProfileTitle();
    args.CrtProfile = UpperChart();
    args.CrtPuls = LowerChart();
    args.AddSeries = CmbAdditional->currentText();
    args.Fltr = LblActiveFilter->text();
    args.AddS = AdditionalSeries();
    return std::make_unique<T2430ProfilePrintout>(args);
}

QString TFra2430Profile::PdfFileName(const QString &Folder) const
{
    // Indexed by FType, so the order must follow TProfileType: 0 sys, 1 map, 2 pp. ptStatistics
    // (3) has no entry here; the three page classes do not pass it.
    static const char *const kinds[] = {"sys", "map", "pp"};
    TDMMain &dm = RequireDMMain();
    TFBDataset *periods = dm.Qry2430Periods;
    // Without a period row the name is built from date 0, and below without a patient row from an
    // empty number, so a file name still results.
    const TDateTime start = periods->Active() && periods->HasRow()
                                ? periods->FieldByName(QStringLiteral("START_DATE")).AsDateTime()
                                : TDateTime(0);
    const QString paNo = dm.QryPatients->Active() && dm.QryPatients->HasRow()
                             ? dm.QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString()
                             : QString();
    return ReportPdfFileName(Folder, QStringLiteral("tm"), paNo, start, QLatin1String(kinds[FType]));
}

// ---- Sys/Dia: the outlier filter --------------------------------------------------------------

TFra2430ProfileSysDia::TFra2430ProfileSysDia(QWidget *AOwner)
    : TFra2430Profile(AOwner, ptSysDia, SpecOf(ptSysDia), QStringLiteral(":/vitalog/abpm/lang/Fra2430ProfileSysDia.lang"),
                      "IDS_2", "IDS_1"),
      CrtSysDia(CrtUpper)
{
    LblFilter = NewNamed<QLabel>(FilterRow(), "LblFilter");
    CmbFilter = NewNamed<QComboBox>(FilterRow(), "CmbFilter");
    CmbFilter->setMinimumWidth(140);
    BtnSaveFilter = NewNamed<QPushButton>(FilterRow(), "BtnSaveFilter");
    LblFilter->setBuddy(CmbFilter);
    auto *row = static_cast<QHBoxLayout *>(FilterRow()->layout());
    row->addWidget(LblFilter);
    row->addWidget(CmbFilter);
    row->addWidget(BtnSaveFilter);
    row->addStretch();
    // These three controls were created after the base constructor had set up siLang, so the texts
    // are applied once more to reach them.
    siLang->Translate();
    Fill2430FilterList(CmbFilter, false);
    CmbFilter->setCurrentIndex(0);
    connect(CmbFilter, &QComboBox::activated, this, &TFra2430ProfileSysDia::CmbFilterChange);
    connect(BtnSaveFilter, &QPushButton::clicked, this, &TFra2430ProfileSysDia::BtnSaveFilterClick);
    SetFilterControls();
}

// Runs at construction and again on WM_2430_FILTER_SWITCHED. Without a data module the setting
// cannot be read and the controls stay hidden.
void TFra2430ProfileSysDia::SetFilterControls()
{
    const bool on = DMMain && ReadDbSetting(QStringLiteral("2430_ENABLE_FILTER")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    LblFilter->setVisible(on);
    // isVisibleTo asks whether the label would show if the row did. isVisible would be false as
    // long as the page itself is not on screen, and would hide the other two controls for good.
    CmbFilter->setVisible(LblFilter->isVisibleTo(FilterRow()));
    BtnSaveFilter->setVisible(LblFilter->isVisibleTo(FilterRow()));
}

// The button text follows the choice, since the same button saves a filter or, for entry 0, takes
// the saved ones back. BtnSaveFilterClick calls this directly after it resets the list, because
// setting the index in code does not emit activated.
void TFra2430ProfileSysDia::CmbFilterChange()
{
    const int filter = std::max(0, CurrentObject(CmbFilter));
    BtnSaveFilter->setText(Txt(filter > 0 ? "IDS_77" : "IDS_76"));
    PostWindowMessage(Fra2430EditHandle, WM_2430_OUTLIER_FILTER, filter, qintptr(this));
}

void TFra2430ProfileSysDia::BtnSaveFilterClick()
{
    const int filter = std::max(0, CurrentObject(CmbFilter));
    const bool cancel = filter == 0;
    // Only the answer -1 goes ahead; any other one leaves before the database is touched. The
    // second button is the default, so a hasty Enter does not pick the first.
    if (MsgBox2(Txt(cancel ? "IDS_23" : "IDS_26"), Txt(cancel ? "IDS_24" : "IDS_27"), Txt(cancel ? "IDS_25" : "IDS_28"),
                MB_ICONQUESTION | MB_DEFBUTTON2, this)
        != -1)
        return;
    QApplication::beep();
    TDMMain &dm = RequireDMMain();
    const int peId = CurrentInt(dm.Qry2430Periods, "PE_ID");
    const QStringList &tags = FilterTags2430();
    bool changed = true;
    try {
        // The snapshot gives the averages and the updates below the same view of the readings. The
        // object belongs to the try block, so an exception ends it without a commit.
        TFBTransaction tr(dm.Connection(), TFBIsolation::Snapshot);
        double sysDay = 0, sysNight = 0, diaDay = 0, diaNight = 0;
        Get2430DayNightAverages(tr, peId, sysDay, sysNight, diaDay, diaNight);
        // Only %1, the night flag, is filled in here; the names with a colon are statement
        // parameters. One value out of range is enough: with an average sys of 128.4 and a range
        // of 40, a reading of 170 (off by 41.6) goes and 168 (39.6) stays. The exclude = 0
        // condition keeps readings that are already excluded from getting a second tag, and
        // coalesce keeps a null remark from making the whole text null.
        const QString range = QStringLiteral(
            "update single_measures set   exclude = 1,   remarks = :rem || ' ' || coalesce(remarks, '')  where   "
            "(pe_id = :peid) and (nightflag = %1) and (exclude = 0) and   ((abs(cast(sys as num15_6) - :avgsys) > :range) "
            "or (abs(cast(dia as num15_6) - :avgdia) > :range))");
        TFBStatement day(tr, range.arg(0));
        TFBStatement night(tr, range.arg(1));
        // Finds its rows by the leading '[FILTER', so the tags have to begin that way and stay in
        // front of the remark. Readings excluded without such a tag remain excluded.
        TFBStatement undo(tr, QStringLiteral("update single_measures set exclude = 0, remarks = trim(replace(remarks, "
                                             ":rem, '')) where (pe_id = :peid) and (trim(leading from remarks) "
                                             "starting with '[FILTER')"));
        // Needs no averages and no day and night split: 110/91 (19) is excluded, 110/90 (20)
        // stays.
        TFBStatement pp(tr, QStringLiteral("update single_measures set  exclude = 1,  remarks = :rem || ' ' || "
                                           "coalesce(remarks, '')  where (pe_id = :peid) and (exclude = 0) and "
                                           "(abs(sys-dia) < 20)"));
        if (cancel) {
            undo.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
            // One pass for each tag, as the remark does not tell beforehand which filter was
            // saved. A row whose remark no longer begins with a tag drops out of the later passes.
            for (const QString &tag : tags) {
                undo.ParamByName(QStringLiteral("rem")).SetAsString(tag);
                undo.Execute();
            }
        } else if (filter <= 3) {
            // Filters 1 to 3 allow 50, 40 and 30 around the average, and tags uses the same index.
            // Filter 2 thus takes limits[1] = 40 and tags[1].
            const int limits[] = {50, 40, 30};
            qint64 rows = 0;
            // Day and night readings are each compared with their own averages. The row counts are
            // added up, so a change in either half counts as a change.
            for (auto [st, sys, dia] : {std::tuple{&day, sysDay, diaDay}, std::tuple{&night, sysNight, diaNight}}) {
                st->ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
                st->ParamByName(QStringLiteral("rem")).SetAsString(tags[filter - 1]);
                st->ParamByName(QStringLiteral("range")).SetAsInteger(limits[filter - 1]);
                st->ParamByName(QStringLiteral("avgsys")).SetAsDouble(sys);
                st->ParamByName(QStringLiteral("avgdia")).SetAsDouble(dia);
                st->Execute();
                rows += st->RowsAffected();
            }
            changed = rows > 0;
        } else {
            pp.ParamByName(QStringLiteral("peid")).SetAsInteger(peId);
            pp.ParamByName(QStringLiteral("rem")).SetAsString(tags[3]);
            pp.Execute();
            changed = pp.RowsAffected() > 0;
        }
        // Taking filters back leaves changed true, so filter is at least 1 here and the index
        // cannot become negative.
        if (!changed)
            MsgBox2(tags[filter - 1] + QLatin1Char(' '), Txt("IDS_64"), QString(), 0, this);
        // A saved filter now lives in the exclude flags, so the list returns to entry 0 and does
        // not apply it a second time.
        SelectObject(CmbFilter, 0);
        CmbFilterChange();
        tr.Commit();
    } catch (const EFBError &e) {
        // The transaction is rolled back: no reading of the period changed.
        dm.HandleFBException(e);
        return;
    }
    // Comes after the commit, because other transactions cannot see the changes before it.
    dm.Qry2430Measures->Refresh();
    PostWindowMessage(Fra2430EditHandle, WM_2430_OUTLIER_FILTER, 0, qintptr(this));
}

// The setting can change while the page exists; this message makes it read the setting again. All
// other events go on to the base class.
bool TFra2430ProfileSysDia::event(QEvent *Event)
{
    if (WindowMessage(Event, WM_2430_FILTER_SWITCHED)) {
        SetFilterControls();
        return true;
    }
    return TFra2430Profile::event(Event);
}

// ---- MAP and PP -------------------------------------------------------------------------------

TFra2430ProfileMap::TFra2430ProfileMap(QWidget *AOwner)
    : TFra2430Profile(AOwner, ptMap, SpecOf(ptMap), QStringLiteral(":/vitalog/abpm/lang/Fra2430ProfileMap.lang"), "IDS_1",
                      "IDS_2"),
      CrtMap(CrtUpper)
{
}

// The MAP and PP language files hold the two units under swapped ids compared with the Sys/Dia
// file: here IDS_1 is the pressure unit and IDS_2 the pulse unit.
TFra2430ProfilePP::TFra2430ProfilePP(QWidget *AOwner)
    : TFra2430Profile(AOwner, ptPP, SpecOf(ptPP), QStringLiteral(":/vitalog/abpm/lang/Fra2430ProfilePP.lang"), "IDS_1",
                      "IDS_2"),
      CrtPP(CrtUpper)
{
}
