/*
 * Builds the controls below the charts of the three self-measurement pages and passes the user's
 * choices on as posted messages; the readings themselves are drawn by the series editor.
 * TFraTonProfile holds the common work, and the pages at the end differ in chart names and scales,
 * translation table, unit texts and PDF suffix, the Sys/Dia page also in what follows the entry of
 * a height. The constructor creates the controls, loads the translations, restores the stored
 * choices and only then connects each handler. For printing, the current period and patient are
 * read from the data module.
 */
#include "vitalog/selfmeasure/FraTonProfiles.h"

#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmPaSize.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/UntDeviceLists.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>

// The static variable runs the registration once, however many pages are created.
static void InitTonProfileResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_selfmeasure);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

const QString AddSeriesEntry = QStringLiteral("Misc\rAdditionalSeries\rPUL");

// The item data of the combo box's current item (-1 without one).
int CurrentObject(const QComboBox *Box)
{
    return Box->currentIndex() < 0 ? -1 : Box->currentData().toInt();
}

// An Object that is not in the list leaves the selection as it was.
void SelectObject(QComboBox *Box, int Object)
{
    const int index = Box->findData(Object);
    if (index >= 0)
        Box->setCurrentIndex(index);
}

// Tested from left to right, so a null query is not touched and a closed one is not asked for a
// row.
bool HasRow(TFBDataset *Query)
{
    return Query && Query->Active() && Query->HasRow();
}

// Gives 0 when there is no current row, so a sheet printed without a period or patient gets the id
// 0.
int CurrentInt(TFBDataset *Query, const char *Column)
{
    return HasRow(Query) ? Query->FieldByName(QLatin1String(Column)).AsInteger() : 0;
}

void SetLeftAxisTitle(QChart *Chart, const QString &Title)
{
    for (QAbstractAxis *a : Chart->axes(Qt::Vertical))
        a->setTitleText(Title);
}

// A name other than "Map" or "PP" gives the Sys/Dia page. The QByteArray makes the comparisons
// work on the text, where two plain pointers would compare addresses. The first number pair
// differs by page (0 to 200, 0 to 150, 0 to 240), the second is 0 to 160 for all three.
TProfileFrameSpec SpecOf(const char *Upper)
{
    const QByteArray u(Upper);
    if (u == "Map")
        return {"PnlMap", "PnlMapTop", "LblMapXPos", "LblMapYPos", "CrtMap", 0, 200, 0, 160};
    if (u == "PP")
        return {"PnlPP", "PnlPPTop", "LblPPXPos", "LblPPYPos", "CrtPP", 0, 150, 0, 160};
    return {"PnlSysDia", "PnlSysDiaTop", "LblSysDiaXPos", "LblSysDiaYPos", "CrtSysDia", 0, 240, 0, 160};
}

} // namespace

// ---- The family -------------------------------------------------------------------------------

TFraTonProfile::TFraTonProfile(QWidget *AOwner, const TProfileFrameSpec &Spec, const QString &LangTable,
                               const char *MmHgId, const char *PerMinId, const char *PdfSuffix)
    : TFraProfile(AOwner, Spec), FMmHgId(MmHgId), FPerMinId(PerMinId), FPdfSuffix(PdfSuffix)
{
    InitTonProfileResources();
    GrpFilter = NewNamed<QGroupBox>(PnlBottom, "GrpFilter");
    FFilterButtons = new QButtonGroup(this);
    auto *radios = new QHBoxLayout(GrpFilter);
    radios->setContentsMargins(6, 2, 6, 2);
    // The ids follow the order of the names: 0 all, 1 morning, 2 afternoon. They are posted to the
    // editor and matched against the stored filter, so a new order of the names would change the
    // meaning of both.
    int id = 0;
    for (const char *name : {"RbAll", "RbMorning", "RbAfternoon"}) {
        auto *b = NewNamed<QRadioButton>(GrpFilter, name);
        FFilterButtons->addButton(b, id++);
        radios->addWidget(b);
    }
    Label1 = NewNamed<QLabel>(PnlBottom, "Label1");
    CmbTimeScope = NewNamed<QComboBox>(PnlBottom, "CmbTimeScope");
    ChbPartial = NewNamed<QCheckBox>(PnlBottom, "ChbPartial");
    DtpFrom = NewNamed<QDateEdit>(PnlBottom, "DtpFrom");
    Label2 = NewNamed<QLabel>(PnlBottom, "Label2");
    DtpTo = NewNamed<QDateEdit>(PnlBottom, "DtpTo");
    for (QDateEdit *d : {DtpFrom, DtpTo}) {
        d->setCalendarPopup(true);
        SelectPartOnClick(d);
        d->setEnabled(false); // the editor enables them with the partial range
    }
    Label3 = NewNamed<QLabel>(PnlBottom, "Label3");
    CmbAdditional = NewNamed<QComboBox>(PnlBottom, "CmbAdditional");
    BtnPrint = NewNamed<QPushButton>(PnlBottom, "BtnPrint");
    Label1->setBuddy(CmbTimeScope);
    Label3->setBuddy(CmbAdditional);

    auto *grid = new QGridLayout(PnlBottom);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->addWidget(GrpFilter, 0, 0, 2, 1);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(CmbTimeScope, 1, 1);
    grid->addWidget(ChbPartial, 0, 2, 1, 3);
    grid->addWidget(DtpFrom, 1, 2);
    grid->addWidget(Label2, 1, 3);
    grid->addWidget(DtpTo, 1, 4);
    grid->addWidget(Label3, 0, 5);
    grid->addWidget(CmbAdditional, 1, 5);
    // The empty column 6 takes the spare width and so keeps BtnPrint at the right edge.
    grid->setColumnStretch(6, 1);
    grid->addWidget(BtnPrint, 1, 7, Qt::AlignRight);

    siLang = new TSiLang(LangTable, ProgramLangDispatcher(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraTonProfile::UpdateTexts);

    // The stored choices are selected before the handlers are connected: construction posts
    // nothing, and only what the user chooses reaches the handlers.
    TRegistrySettings *settings = AppRegSettings();
    // A stored number outside 0 to 2 finds no button; none is ticked then, and FilterIndex gives
    // -1 until the user clicks one.
    SetFilterIndex(settings ? settings->RdInteger(QStringLiteral("Misc\rTonPeriodsFilter\r0")) : 0);
    connect(FFilterButtons, &QButtonGroup::idClicked, this, &TFraTonProfile::GrpFilterClick);
    // The list has to be filled before SelectObject, which searches its items.
    FillTonRangeList(CmbTimeScope);
    SelectObject(CmbTimeScope, TonRangeFromCode(settings ? settings->RdString(QStringLiteral("Misc\rTimeScope\rAU")) : QString()));
    // activated, like clicked and idClicked, comes only from the user; currentIndexChanged would
    // also answer a selection made by code.
    connect(CmbTimeScope, &QComboBox::activated, this, &TFraTonProfile::CmbTimeScopeChange);
    connect(ChbPartial, &QCheckBox::clicked, this, &TFraTonProfile::ChbPartialClick);
    // Unlike the signals above, dateChanged also follows a setDate call, so code that writes the
    // pickers has to block their signals or its own change is posted back. Both pickers share one
    // handler because it passes on the whole range.
    connect(DtpFrom, &QDateEdit::dateChanged, this, &TFraTonProfile::DtpFromChange);
    connect(DtpTo, &QDateEdit::dateChanged, this, &TFraTonProfile::DtpFromChange);
    FillTonAddSeriesList(CmbAdditional);
    SelectObject(CmbAdditional, TonAddSeriesFromCode(settings ? settings->RdString(AddSeriesEntry) : QStringLiteral("PUL")));
    connect(CmbAdditional, &QComboBox::activated, this, &TFraTonProfile::CmbAdditionalChange);
    connect(BtnPrint, &QPushButton::clicked, this, &TFraTonProfile::BtnPrintClick);
    // LanguageChanged covers later changes of the language; this call sets the first texts and has
    // to come after siLang is created.
    UpdateTexts();
}

void TFraTonProfile::UpdateTexts()
{
    // Indexed by TAdditionalSeries, so the order must stay pulse, weight, BMI, none. The last text
    // is empty because a hidden chart has no unit.
    FAddCaptions = {Txt(FPerMinId), Txt("IDS_5"), Txt("IDS_6"), QString()};
    UpperChart()->setTitle(ProfileTitle());
    SetLeftAxisTitle(UpperChart(), Txt("IDS_3"));
    SetLeftAxisTitle(LowerChart(), Txt("IDS_4"));
    // These pages' charts carry no hint (the family's handler has set it before this one).
    CrtUpper->setToolTip(QString());
    CrtPuls->setToolTip(QString());
}

QString TFraTonProfile::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

QString TFraTonProfile::ProfileTitle() const
{
    return Txt("IDS_0");
}

TAdditionalSeries TFraTonProfile::AdditionalSeries() const
{
    const int object = CurrentObject(CmbAdditional);
    // Anything outside the enumeration counts as pulse, also the -1 of a box without a current
    // item. This keeps the result usable as an index into the four texts of FAddCaptions.
    return object < asPuls || object > asNone ? asPuls : TAdditionalSeries(object);
}

int TFraTonProfile::FilterIndex() const
{
    return FFilterButtons->checkedId();
}

void TFraTonProfile::SetFilterIndex(int Index)
{
    if (QAbstractButton *b = FFilterButtons->button(Index))
        b->setChecked(true);
}

TDateTime TFraTonProfile::DateFrom() const
{
    return QDateToDateTime(DtpFrom->date());
}

TDateTime TFraTonProfile::DateTo() const
{
    return QDateToDateTime(DtpTo->date());
}

// The frame travels as the number of a TFraTonProfile pointer, so the receiver has to turn it back
// into that type. The message is posted, so the caller goes on before the editor has reacted.
void TFraTonProfile::PostToEditor(int Msg, qintptr WParam)
{
    PostWindowMessage(FraTonaraEditHandle, Msg, WParam, qintptr(this));
}

void TFraTonProfile::GrpFilterClick()
{
    // Without a ticked button the -1 becomes 0, all readings.
    PostToEditor(WM_TON_FILTER, std::max(0, FilterIndex()));
}

void TFraTonProfile::CmbTimeScopeChange()
{
    PostToEditor(WM_TON_TIME_SCOPE, std::max(0, CurrentObject(CmbTimeScope)));
}

void TFraTonProfile::ChbPartialClick()
{
    PostToEditor(WM_TON_PARTIAL_RANGE, ChbPartial->isChecked() ? 1 : 0);
}

// The message carries no dates, so both ends of the range have to be stored before it is posted.
void TFraTonProfile::DtpFromChange()
{
    PartialStart = DateFrom();
    PartialEnd = DateTo();
    PostToEditor(WM_TON_DATE_RANGE, 0);
}

void TFraTonProfile::CmbAdditionalChange()
{
    const int object = std::max(0, CurrentObject(CmbAdditional));
    PostWindowMessage(MainFormHandle, WM_TON_ADDITIONAL_SERIES_CHANGED, object, qintptr(this));
    PostToEditor(WM_ADDITIONAL_SERIES_KIND, object);
    // Only BMI needs the patient's height. Both messages are already posted here, so the choice
    // stands even if the height dialog is cancelled.
    if (object != asBMI || !DMMain)
        return;
    TFBDataset *patients = DMMain->QryPatients;
    // The height is in centimetres: 175 needs no question, while 0 or a value such as 1.75 counts
    // as missing and opens the dialog.
    if (!HasRow(patients) || patients->FieldByName(QStringLiteral("PA_SIZE")).AsDouble() >= 10)
        return;
    if (TFrmPaSize::Execute(this, false) == IDOK)
        HeightEntered();
}

// The printing sequence comes from the base class; NewPrintout and PdfFileName below supply this
// page's sheet and file name.
void TFraTonProfile::BtnPrintClick()
{
    PrintProfile();
}

// Reads the stored choice and not this page's combo box, so the three pages agree whichever of
// them the user changed. Without settings the chart counts as shown.
bool TFraTonProfile::AdditionalChartHidden() const
{
    const QString code = AppRegSettings() ? AppRegSettings()->RdString(AddSeriesEntry) : QString();
    return code == QLatin1String("NON");
}

QString TFraTonProfile::ReadoutUnit(bool Lower) const
{
    return Lower ? FAddCaptions[AdditionalSeries()] : Txt(FMmHgId);
}

// BMI is named before its number, as in "BMI 24.5" if that is the caption. Other units follow the
// value directly, so a gap between them has to be part of the translated text.
QString TFraTonProfile::ReadoutText(bool Lower, const QString &Value) const
{
    if (Lower && AdditionalSeries() == asBMI)
        return FAddCaptions[asBMI] + QLatin1Char(' ') + Value;
    return Value + ReadoutUnit(Lower);
}

QObject *TFraTonProfile::EditorWindow() const
{
    return FraTonaraEditHandle;
}

TTonProfileArgs TFraTonProfile::ProfileArgs() const
{
    TDMMain &dm = RequireDMMain();
    TTonProfileArgs args;
    args.PeId = CurrentInt(dm.QryTonaraPeriods, "PE_ID");
    args.PaId = CurrentInt(dm.QryPatients, "PA_ID");
    args.Profile = ProfileTitle();
    args.AddProfile = CmbAdditional->currentText();
    // These are pointers to the page's own charts, not copies, so the page has to outlive the
    // arguments.
    args.CrtProfile = UpperChart();
    args.CrtPuls = LowerChart();
    args.Partial = ChbPartial->isChecked();
    // The dates are filled in even when the box is not ticked; Partial carries that state beside
    // them.
    args.From = DateFrom();
    args.To = DateTo();
    args.AddS = AdditionalSeries();
    return args;
}

// Built from ProfileArgs so that both sheets name the same period, patient and charts. The lower
// chart goes into CrtBMIWeight whatever series it shows, and AddS says which one that is; the
// partial range is left out.
TTonWeightArgs TFraTonProfile::WeightArgs() const
{
    const TTonProfileArgs p = ProfileArgs();
    TTonWeightArgs args;
    args.PeId = p.PeId;
    args.PaId = p.PaId;
    args.Profile = p.Profile;
    args.ProfileAdd = p.AddProfile;
    args.CrtSysDia = p.CrtProfile;
    args.CrtBMIWeight = p.CrtPuls;
    args.AddS = p.AddS;
    return args;
}

std::unique_ptr<TPrintout> TFraTonProfile::NewPrintout()
{
    return std::make_unique<TTonProfilePrintout>(ProfileArgs());
}

// A missing period gives the start 0 and a missing patient an empty number, so a name results in
// either case. The suffix keeps the three pages of one period in separate files: they end in
// "_sys.pdf", "_map.pdf" and "_pp.pdf".
QString TFraTonProfile::PdfFileName(const QString &Folder) const
{
    TDMMain &dm = RequireDMMain();
    const TDateTime start = HasRow(dm.QryTonaraPeriods) ? dm.QryTonaraPeriods->FieldByName(QStringLiteral("START_DATE")).AsDateTime() : 0;
    const QString paNo = HasRow(dm.QryPatients) ? dm.QryPatients->FieldByName(QStringLiteral("PA_NO")).AsString() : QString();
    return ReportPdfFileName(Folder, QStringLiteral("tona"), paNo, start, QLatin1String(FPdfSuffix));
}

// ---- The three pages --------------------------------------------------------------------------

TFraTonProfileSysDia::TFraTonProfileSysDia(QWidget *AOwner)
    : TFraTonProfile(AOwner, SpecOf("SysDia"), QStringLiteral(":/vitalog/selfmeasure/lang/FraTonProfileSysDia.lang"), "IDS_2",
                     "IDS_1", "sys"),
      CrtSysDia(CrtUpper)
{
}

// Needed because the message posted on choosing BMI went out before the height was known.
void TFraTonProfileSysDia::HeightEntered()
{
    // The editor draws the BMI series again, now with the height.
    PostToEditor(WM_ADDITIONAL_SERIES_KIND, std::max(0, CurrentObject(CmbAdditional)));
}

// In this page's table IDS_1 is the mmHg text and IDS_2 the per-minute text, the other way round
// than for Sys/Dia; arguments copied from there would swap the units.
TFraTonProfileMap::TFraTonProfileMap(QWidget *AOwner)
    : TFraTonProfile(AOwner, SpecOf("Map"), QStringLiteral(":/vitalog/selfmeasure/lang/FraTonProfileMap.lang"), "IDS_1", "IDS_2",
                     "map"),
      CrtMap(CrtUpper)
{
}

// CrtPP is a second name for the upper chart view, not a chart of its own. It can be set here
// because the base class is constructed first.
TFraTonProfilePP::TFraTonProfilePP(QWidget *AOwner)
    : TFraTonProfile(AOwner, SpecOf("PP"), QStringLiteral(":/vitalog/selfmeasure/lang/FraTonProfilePP.lang"), "IDS_1", "IDS_2",
                     "pp"),
      CrtPP(CrtUpper)
{
}
