/*
 * Builds the program's main window and steers it from start to end: header, tab sheets, status
 * bar, actions and one page adapter per application. The constructor ends with FormCreate, which
 * has the adapters create their frames; the first show event runs FormShow, which opens the
 * queries and hooks up the data. The four FIsApp flags decide which sheets are visible,
 * FAllowChange locks the pages during a measurement, and the selected patient decides whether the
 * patient page may be left. Frames report back through posted window messages, handled in event.
 * Closing runs FormCloseQuery, which frees the HID controller, then FormClose, which stores the
 * settings and disconnects the database.
 */
#include "vitalog/main/Main.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuLoggers.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmPaSize.h"
#include "vitalog/core/FrmSplash.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainCharts.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/main/UntPageControl.h"
#include "vitalog/main/UntProgram.h"

#include <QAbstractSeries>
#include <QAction>
#include <QChart>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Set by the constructor just before FormCreate, so it is valid while the frames are being
// created, though the window is not finished then. The destructor and a failed construction clear
// it.
TFrmMain *FrmMain = nullptr;
// Called when WM_IMPORT_GDT_REQUEST arrives. While it is empty the message is taken and nothing
// happens.
std::function<void(TFrmMain &Main)> GdtImportRequestProc;
// Called by FormClose after the data sources are detached but before the patient and measure
// queries are closed, and only while the connection still stands.
std::function<void(TFrmMain &Main)> GdtPendingResultsProc;
// File name without a path; OfferConverter puts the program folder in front of it.
QString ConverterProgramName = QStringLiteral("Konverter");

// Stays outside the unnamed namespace below because Q_INIT_RESOURCE declares an external function
// and cannot be used inside a namespace.
static void InitVitalogMainResources()
{
    // The static local makes the registration run once per process, however many windows are
    // constructed.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_main);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Indexed by TAppId, as are AppLabelIds and the local flag, switch and action arrays further down.
// A new application needs its entry at the same position in each of them.
const int AppBits[AppCount] = {AppAbi, App2430, AppTonara, AppSpO2};
// The label texts of the applications.
const char *const AppLabelIds[AppCount] = {"IDS_726", "IDS_727", "IDS_728", "IDS_44"};

// The grid layouts the window keeps per user: entry and query.
struct TGridEntry
{
    // Key below "Grid" in the user's settings. A changed text here would leave the stored column
    // layout unread.
    const char *Entry;
    // A pointer to member, resolved against DMMain when the table is used, so the table itself
    // needs no data module.
    TFBDataset *TDMMain::*Query;
};
const TGridEntry GridWidthEntries[] = {
    {"PatientsFieldsWidths", &TDMMain::QryPatients},        {"2430FieldsWidths", &TDMMain::Qry2430Measures},
    {"TonaraFieldsWidths", &TDMMain::QryTonaraMeasures},    {"WeightsFieldsWidths", &TDMMain::QryTonWeights},
    {"EventsFieldsWidths", &TDMMain::QrySpO2Events},        {"TonPeriodsFieldsWidths", &TDMMain::QryTonaraPeriods},
    {"2430PeriodsFieldsWidths", &TDMMain::Qry2430Periods},  {"SpO2PeriodsFieldsWidths", &TDMMain::QrySpO2Periods},
};

// The pe_id of a period query's current row (0 without one).
int CurrentPeId(TFBDataset *Query)
{
    // A query standing before its first row counts as having none. The 0 is handed on to
    // SetStatistics as it is.
    return Query && Query->HasRow() ? Query->FieldByName(QStringLiteral("PE_ID")).AsInteger() : 0;
}

// False as well when there is no data module at all, so callers can use DMMain right after a true
// result.
bool DatabaseOpen()
{
    return DMMain && DMMain->Connection().Connected();
}

} // namespace

// ---- Creation ------------------------------------------------------------------------------

QAction *TFrmMain::NewAction(const char *Name, void (TFrmMain::*Slot)())
{
    // The window owns the action. The object name is set from the same text as the member's name,
    // so that actions can be found by name.
    auto *a = new QAction(this);
    a->setObjectName(QLatin1String(Name));
    addAction(a); // shortcuts work anywhere in the window
    // With a null slot the action stays unconnected here: the application switches, ActClose and
    // ActSettings get their own lambdas or targets in the constructor.
    if (Slot)
        connect(a, &QAction::triggered, this, [this, Slot] { (this->*Slot)(); });
    return a;
}

// The order of the steps matters: the header buttons and the menu take the actions, UpdateTexts
// walks through the finished sheets and needs siLang, and FormCreate puts frames into the sheets,
// so it comes last.
TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    InitVitalogMainResources();
    setObjectName(QStringLiteral("FrmMain"));
    setMinimumSize(1200, 750);

    // Actions
    ActDevABI = NewAction("ActDevABI");
    ActDev2430 = NewAction("ActDev2430");
    ActDevTonara = NewAction("ActDevTonara");
    ActDevSpO2 = NewAction("ActDevSpO2");
    const QList<QAction *> switches = {ActDevABI, ActDev2430, ActDevTonara, ActDevSpO2};
    for (int i = 0; i < AppCount; ++i) {
        switches[i]->setCheckable(true);
        // Connected to triggered, not toggled: setChecked in FormShow and ActDevExecute then marks
        // a switch without starting another application change.
        connect(switches[i], &QAction::triggered, this, [this, i] { ActDevExecute(TAppId(i)); });
    }
    ActClose = NewAction("ActClose", nullptr);
    // QWidget::close returns bool, so it does not fit the slot parameter of NewAction and is
    // connected separately.
    connect(ActClose, &QAction::triggered, this, &QWidget::close);
    ActNewPatient = NewAction("ActNewPatient", &TFrmMain::ActNewPatientExecute);
    ActEditPatient = NewAction("ActEditPatient", &TFrmMain::ActEditPatientExecute);
    ActDeletePatient = NewAction("ActDeletePatient", &TFrmMain::ActDeletePatientExecute);
    ActPrintPatient = NewAction("ActPrintPatient");
    ActPrintCfg = NewAction("ActPrintCfg");
    ActCalcList = NewAction("ActCalcList");
    ActExportGDT = NewAction("ActExportGDT");
    ActExportGDT_SM = NewAction("ActExportGDT_SM");
    ActExportGDT_SpO2 = NewAction("ActExportGDT_SpO2");
    ActExportExcel = NewAction("ActExportExcel");
    ActExportXML = NewAction("ActExportXML");
    ActExportCSV = NewAction("ActExportCSV");
    ActExportText = NewAction("ActExportText");
    ActResetOrder = NewAction("ActResetOrder", &TFrmMain::ActResetOrderExecute);
    ActUnSelectUnFilter = NewAction("ActUnSelectUnFilter", &TFrmMain::ActUnSelectUnFilterExecute);
    ActSettings = NewAction("ActSettings", nullptr);
    connect(ActSettings, &QAction::triggered, this, [this] { ActSettingsExecute(true); });
    ActShowFilter = NewAction("ActShowFilter", &TFrmMain::ActShowFilterExecute);
    ActShowFilter->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    ActShowPulse = NewAction("ActShowPulse", &TFrmMain::ActShowPulseExecute);
    ActShowPulse->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ActHelp = NewAction("ActHelp", &TFrmMain::ActHelpExecute);
    ActHelp->setShortcut(QKeySequence(Qt::Key_F1));
    ActHiddenFeatures = NewAction("ActHiddenFeatures", &TFrmMain::ActHiddenFeaturesExecute);
    ActHiddenFeatures->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    for (QAction *a : {ActShowFilter, ActShowPulse, ActHelp, ActHiddenFeatures})
        a->setShortcutContext(Qt::WindowShortcut);
    // The GDT export commands are on only by their rule (UpdateGdtExportActions).
    for (QAction *a : {ActExportGDT, ActExportGDT_SM, ActExportGDT_SpO2})
        a->setEnabled(false);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("PnlMain"));
    auto *layout = new QVBoxLayout(central);

    // Header: the active application, the current patient, the switch and the small buttons.
    PnlHeader = new QWidget(central);
    PnlHeader->setObjectName(QStringLiteral("PnlHeader"));
    auto *header = new QHBoxLayout(PnlHeader);
    LblActiveTshCaption = new QLabel(PnlHeader);
    LblActiveTshCaption->setObjectName(QStringLiteral("LblActiveTshCaption"));
    QFont big = LblActiveTshCaption->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    LblActiveTshCaption->setFont(big);
    LblActiveTshCaption->setMinimumWidth(320);
    header->addWidget(LblActiveTshCaption);
    auto *patient = new QGridLayout;
    auto headerLabel = [this](const char *Name) {
        auto *l = new QLabel(PnlHeader);
        l->setObjectName(QLatin1String(Name));
        return l;
    };
    const struct
    {
        const char *Caption;
        // Address of the window's label member, which the loop below fills with the new label.
        QLabel **Value;
        const char *Name;
    } headerRows[] = {{"LblPatNameCaption", &LblPatName, "LblPatName"},
                      {"LblForeNameCaption", &LblForeName, "LblForeName"},
                      {"LblBirthdayCaption", &LblBirthday, "LblBirthday"},
                      {"LblPatNoCaption", &LblPatNo, "LblPatNo"},
                      {"LblInsuranceNoCaption", &LblInsuranceNo, "LblInsuranceNo"}};
    // Fills the grid column by column, three rows each, with a caption and a value side by side.
    // Example: i = 4, the insurance number, gives row 4 % 3 = 1, caption column (4 / 3) * 2 = 2
    // and value column 3. The minimum widths below are therefore set on columns 1 and 3.
    for (int i = 0; i < 5; ++i) {
        *headerRows[i].Value = headerLabel(headerRows[i].Name);
        QFont bold = (*headerRows[i].Value)->font();
        bold.setBold(true);
        (*headerRows[i].Value)->setFont(bold);
        patient->addWidget(headerLabel(headerRows[i].Caption), i % 3, (i / 3) * 2);
        patient->addWidget(*headerRows[i].Value, i % 3, (i / 3) * 2 + 1);
    }
    patient->setColumnMinimumWidth(1, 160);
    patient->setColumnMinimumWidth(3, 120);
    header->addSpacing(24);
    header->addLayout(patient);
    header->addStretch();
    BtnDevices = new QPushButton(PnlHeader);
    BtnDevices->setObjectName(QStringLiteral("BtnDevices"));
    connect(BtnDevices, &QPushButton::clicked, this, &TFrmMain::BtnDevicesClick);
    header->addWidget(BtnDevices);
    auto speed = [this](const char *Name, QAction *Action, QStyle::StandardPixmap Icon) {
        auto *b = new QToolButton(PnlHeader);
        b->setObjectName(QLatin1String(Name));
        b->setAutoRaise(true);
        if (Action)
            b->setDefaultAction(Action);
        b->setIcon(style()->standardIcon(Icon));
        return b;
    };
    BtnPrintCfg = speed("BtnPrintCfg", ActPrintCfg, QStyle::SP_FileDialogDetailedView);
    BtnPrintCfg->hide(); // until the configured printout is connected
    BtnHelp = speed("BtnHelp", ActHelp, QStyle::SP_DialogHelpButton);
    BtnClose = speed("BtnClose", ActClose, QStyle::SP_DialogCloseButton);
    header->addWidget(BtnPrintCfg);
    header->addWidget(BtnHelp);
    header->addWidget(BtnClose);
    ImgLogo = new QLabel(PnlHeader);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    header->addWidget(ImgLogo);
    layout->addWidget(PnlHeader);

    MnuDevices = new QMenu(this);
    MnuDevices->setObjectName(QStringLiteral("MnuDevices"));
    MnuDevices->addAction(ActDevABI);
    MnuDevices->addAction(ActDev2430);
    MnuDevices->addAction(ActDevSpO2);
    MnuDevices->addAction(ActDevTonara);
    // The Ctrl key is read at the moment the menu opens, because MnuDevicesPopup decides by it
    // whether the SpO2 entry is shown.
    connect(MnuDevices, &QMenu::aboutToShow, this,
            [this] { MnuDevicesPopup(QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier); });

    PgcMain = new TPageControl(central);
    PgcMain->setObjectName(QStringLiteral("PgcMain"));
    PgcMain->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 120px; }"));
    QWidget **sheets[] = {&TshPatient,          &TshMeasures,        &TshProfiles,          &Tsh2430Measures,
                          &Tsh2430ProfileSysDia, &Tsh2430ProfileMap, &Tsh2430ProfilePP,     &Tsh2430Statistics,
                          &TshTonMeasures,       &TshTonProfileSysDia, &TshTonProfileMap,   &TshTonProfilePP,
                          &TshTonStatistics,     &TshSpO2Measures,   &TshSpO2Profiles,      &TshSpO2Statistics};
    // Runs parallel to sheets: entry i names sheet i. UpdateTexts derives the text id of the tab
    // from this name, for example "TshPatient_Caption", so a renamed sheet needs a renamed entry
    // in the language table too.
    const char *names[] = {"TshPatient",          "TshMeasures",         "TshProfiles",      "Tsh2430Measures",
                           "Tsh2430ProfileSysDia", "Tsh2430ProfileMap",  "Tsh2430ProfilePP", "Tsh2430Statistics",
                           "TshTonMeasures",       "TshTonProfileSysDia", "TshTonProfileMap", "TshTonProfilePP",
                           "TshTonStatistics",     "TshSpO2Measures",    "TshSpO2Profiles",  "TshSpO2Statistics"};
    for (size_t i = 0; i < std::size(sheets); ++i) {
        *sheets[i] = new QWidget(PgcMain);
        (*sheets[i])->setObjectName(QLatin1String(names[i]));
        PgcMain->addTab(*sheets[i], QString());
    }
    // Both handlers are set after the sheets were added, so adding them cannot call code that
    // relies on the finished window.
    PgcMain->OnChanging = [this](int NewIndex) { return PgcMainChanging(NewIndex); };
    PgcMain->OnChange = [this] { PgcMainChange(); };
    layout->addWidget(PgcMain, 1);
    setCentralWidget(central);
    CreatePatientPage();

    StbMain = new QStatusBar(this);
    StbMain->setObjectName(QStringLiteral("StbMain"));
    const int widths[6] = {150, 180, 150, 160, 120, 75};
    for (int i = 0; i < 6; ++i) {
        StbPanels[i] = new QLabel(StbMain);
        StbPanels[i]->setObjectName(QStringLiteral("StbPanel%1").arg(i));
        StbPanels[i]->setMinimumWidth(widths[i]);
        // The sixth panel, which holds the database name, gets the stretch and takes the width the
        // other five leave over.
        StbMain->addWidget(StbPanels[i], i == 5 ? 1 : 0);
    }
    setStatusBar(StbMain);

    // Must exist before UpdateTexts, since Txt reads from it. Without a data module it works
    // without a dispatcher.
    siLang = new TSiLang(QStringLiteral(":/vitalog/main/lang/Main.lang"), DMMain ? DMMain->siLangDispatcher() : nullptr, this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmMain::UpdateTexts);
    UpdateTexts();
    CreatePrintCommands();
    CreateExportCommands();
    CreateGdtCommands();
    siLangExchange = new TSiLang(QStringLiteral(":/vitalog/main/lang/MainExchange.lang"),
                                 DMMain ? DMMain->siLangDispatcher() : nullptr, this);

    FrmMain = this;
    try {
        FormCreate();
    } catch (...) {
        // No destructor runs for a window whose construction failed: the global must not
        // point at it.
        FrmMain = nullptr;
        throw;
    }
}

TFrmMain::~TFrmMain()
{
    // The frames go with the sheets; the adapters before the widgets they point to.
    for (auto &pages : FAppPages)
        pages.reset();
    // Clears the globals only if they belong to this window. ShowAllPatientsProc holds a lambda
    // that captured this window, so it must not outlive it.
    if (FrmMain == this) {
        FrmMain = nullptr;
        ShowAllPatientsProc = nullptr;
    }
}

QString TFrmMain::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

// Called once by the constructor and again at every LanguageChanged. It may therefore run before
// FormCreate has created any frame and must not touch the adapters.
void TFrmMain::UpdateTexts()
{
    for (int i = 0; i < PgcMain->count(); ++i)
        PgcMain->setTabText(i, siLang->GetTextOrDefault(PgcMain->widget(i)->objectName() + QStringLiteral("_Caption")));
    // Actions missing from this table, such as the exports, ActCalcList, ActShowFilter and
    // ActShowPulse, get no text here.
    const struct
    {
        QAction *Action;
        const char *Id;
    } actions[] = {{ActDevABI, "IDS_726"},           {ActDev2430, "IDS_727"},
                   {ActDevTonara, "IDS_728"},        {ActDevSpO2, "IDS_44"},
                   {ActClose, "ActClose"},           {ActNewPatient, "ActNewPatient"},
                   {ActEditPatient, "ActEditPatient"}, {ActDeletePatient, "ActDeletePatient"},
                   {ActResetOrder, "ActResetOrder"}, {ActUnSelectUnFilter, "ActUnSelectUnFilter"},
                   {ActSettings, "ActSettings"},     {ActHelp, "ActHelp"},
                   {ActHiddenFeatures, "ActHiddenFeatures"}, {ActPrintPatient, "ActPrintPatient"}};
    for (const auto &a : actions)
        a.Action->setText(Txt(a.Id));
    BtnClose->setToolTip(Txt("ActClose"));
    BtnHelp->setToolTip(Txt("ActHelp"));
    // The table gave the label its "no application" text: the active one's name again.
    ShowActiveAppCaption();
}

// The first flag that is set wins, in the order of TAppId: with ABI and Tonara both active the
// label names ABI. With no flag set the label keeps the text it has.
void TFrmMain::ShowActiveAppCaption()
{
    const bool flags[AppCount] = {FIsAppAbi, FIsApp2430, FIsAppTonara, FIsAppSpO2};
    for (int i = 0; i < AppCount; ++i)
        if (flags[i]) {
            LblActiveTshCaption->setText(Txt(AppLabelIds[i]));
            break;
        }
}

QString TFrmMain::VersionText()
{
    return QStringLiteral("Version ") + GetFileVersionStr();
}

// Maps an application to its sheets. The first entry is the sheet ActDevExecute opens, so no
// application's list may be empty; PgcMainChange uses the lists the other way round, to find the
// owner of a sheet.
QList<QWidget *> TFrmMain::AppSheets(TAppId Id) const
{
    switch (Id) {
    case appAbi: return {TshMeasures, TshProfiles};
    case app2430: return {Tsh2430Measures, Tsh2430ProfileSysDia, Tsh2430ProfileMap, Tsh2430ProfilePP, Tsh2430Statistics};
    case appTonara: return {TshTonMeasures, TshTonProfileSysDia, TshTonProfileMap, TshTonProfilePP, TshTonStatistics};
    case appSpO2: return {TshSpO2Measures, TshSpO2Profiles, TshSpO2Statistics};
    }
    return {};
}

// Being positioned before the first row counts as no patient. FormShow uses this to start without
// a selection although the list has rows.
bool TFrmMain::PatientSelected() const
{
    return DMMain && DMMain->QryPatients->Active() && DMMain->QryPatients->HasRow();
}

void TFrmMain::FormCreate()
{
    // The stored number is a set of bits, so several applications can be active after a start.
    // ActDevExecute later reduces it to one.
    const int apps = AppRegSettings()->RdInteger(AppsEntry);
    FIsAppAbi = (apps & AppAbi) != 0;
    FIsApp2430 = (apps & App2430) != 0;
    FIsAppTonara = (apps & AppTonara) != 0;
    FIsAppSpO2 = (apps & AppSpO2) != 0;

    // Every registered application's frames, once, whichever application is active.
    QAction *gdtActions[AppCount] = {ActExportGDT, ActExportGDT_SM, ActExportGDT_SM, ActExportGDT_SpO2};
    // The adapters are created for all applications, not just the active ones, so a later switch
    // needs to change no more than tab visibility. The 2430 and Tonara applications share one GDT
    // export action.
    for (int i = 0; i < AppCount; ++i) {
        // Null for an application that is not registered. Each later use of FAppPages has to allow
        // for the empty entry.
        FAppPages[i] = NewAppPages(TAppId(i));
        if (!FAppPages[i])
            continue;
        FAppPages[i]->CreateFrames(*this);
        FAppPages[i]->SetGdtExportAction(gdtActions[i]);
        FAppPages[i]->SetPostMessages(true);
    }
    if (FAppPages[app2430])
        Fra2430EditHandle = FAppPages[app2430]->EditFrame();
    if (FAppPages[appTonara])
        FraTonaraEditHandle = FAppPages[appTonara]->EditFrame();
    if (FAppPages[appSpO2])
        FraSpO2EditHandle = FAppPages[appSpO2]->EditFrame();
    if (DatabaseOpen()) {
        // Just the word "NO", in upper or lower case, turns an option off; any other value, an
        // empty one included, leaves it on.
        auto notNo = [](const char *Row) {
            return ReadDbSetting(QLatin1String(Row)).compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
        };
        if (TAppPages *p = FAppPages[app2430].get())
            p->SetDrawOptions(notNo("2430_COVER_CURVE"), notNo("2430_LIMITS_SYS_DIA_MAP_PP"));
        if (TAppPages *p = FAppPages[appTonara].get())
            p->SetDrawOptions(notNo("TON_COVER_CURVE"), notNo("TON_LIMITS_SYS_DIA_MAP_PP"));
    }
    ShowAppPages();
}

// Depends on the frames being in place, because a sheet's frame is recognised as a direct child
// widget. FormCreate therefore calls it after CreateFrames. Sheets are hidden, not removed, so the
// tab indexes stay the same.
void TFrmMain::ShowAppPages()
{
    const bool shown[AppCount] = {FIsAppAbi, FIsApp2430, FIsAppTonara, FIsAppSpO2};
    PgcMain->setTabVisible(PgcMain->indexOf(TshPatient), true);
    for (int i = 0; i < AppCount; ++i)
        for (QWidget *sheet : AppSheets(TAppId(i))) {
            // A sheet without a frame stays hidden.
            const bool hasFrame = !sheet->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
            PgcMain->setTabVisible(PgcMain->indexOf(sheet), shown[i] && hasFrame);
        }
}

// ---- Showing -------------------------------------------------------------------------------

void TFrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        // Set before FormShow runs: message boxes in there have their own event loop, and a
        // further show event must not start it a second time. It also stays set when FormShow
        // fails.
        FShown = true;
        try {
            FormShow();
        } catch (const std::exception &ex) {
            // No handler of its own: the application's, which only logs.
            LogApplicationException(QString::fromUtf8(ex.what()));
        }
    }
}

void TFrmMain::FormShow()
{
    // Without a database the window stays as the constructor left it: no status texts, no queries
    // and no HID watcher.
    if (!DatabaseOpen())
        return;
    // Its destructor posts the repaint on every way out from here, early return and exception
    // included. On the full path it is posted after WM_CREATE_HID_WATCHER and so is handled after
    // it.
    struct TRepaintLast
    {
        TFrmMain *Main;
        ~TRepaintLast() { PostWindowMessage(Main, WM_REPAINT_MAIN); }
    } repaintLast{this};

    CloseSplash();
    MainFormHandle = this;
    QDir::setCurrent(ProgramFolder());
    // Opens the pages for the user. WM_MEASUREMENT_STARTED takes this back and
    // WM_MEASUREMENT_FINISHED gives it again.
    FAllowChange = true;
    const QString logo = ProgramFolder() + QStringLiteral("printlogo.bmp");
    if (QFileInfo::exists(logo))
        ImgLogo->setPixmap(QPixmap(logo));
    PgcMain->setCurrentWidget(TshPatient);

    TFBConnection &db = DMMain->Connection();
    StbPanels[0]->setText(VersionText());
    // The checksum is padded to eight hex digits in upper case: 0x1a2b3c is shown as 001A2B3C.
    StbPanels[1]->setText(QStringLiteral("CRC32: ") +
                          QStringLiteral("%1").arg(GetFileCrc32(QCoreApplication::applicationFilePath()), 8, 16, QLatin1Char('0')).toUpper());
    StbPanels[2]->setText(Txt("IDS_88") + db.UserName());
    StbPanels[3]->setText(Txt("IDS_89") + (LocalMode ? Txt("IDS_90") : db.Server()));
    StbPanels[4]->setText(Txt("IDS_105") + QString::number(DMMain->GetSchemaVersion()));
    StbPanels[5]->setText(Txt("IDS_106") + db.Database());

    RestoreFormPlacement(this);
    for (auto &pages : FAppPages)
        if (pages)
            pages->ShowOptions();
    ReadPermanentGdtExport();
    AbiLimit = ReadAbiLimit(1);
    // Must come before OfferConverter, which counts the patients, and before the step to "no
    // patient" below, which moves within the opened list.
    DMMain->OpenQueries();
    // The lists and the lists that follow them (a period's readings, which may fail to read).
    for (TFBDataset *q : {DMMain->QryMeasures, DMMain->Qry2430Periods, DMMain->Qry2430Measures, DMMain->QryTonaraPeriods,
                          DMMain->QryTonaraMeasures, DMMain->QryTonWeights, DMMain->QrySpO2Periods, DMMain->QrySpO2Events})
        connect(q, &TFBDataset::Scrolled, this, &TFrmMain::UpdatePeriodCommands, Qt::UniqueConnection);
    OfferConverter();
    // The boxes in OfferConverter run an event loop in which the window can be closed. FormClose
    // has then already closed the queries, and nothing may be hooked up to them again.
    if (FClosed)
        return;
    SetSearchFields();
    // Start without a selected patient: from the first row one row back is "before the first".
    TFBDataset *patients = DMMain->QryPatients;
    if (patients->HasRow())
        patients->Prior();
    // Set after the step back, so the handler does not depend on being told of it; the direct call
    // of PatientDataChange below brings the window in line with the starting position.
    DMMain->SrcPatients->SetOnDataChange([this](TFBDataSource *) { PatientDataChange(); });
    // A command that stored data for a patient the search hides ends the search to show him.
    ShowAllPatientsProc = [this] { ActUnSelectUnFilterExecute(); };
    PatientDataChange();
    for (auto &pages : FAppPages)
        if (pages)
            pages->HookDataSources();
    // Posted, not called, so the import starts after FormShow has finished its remaining steps.
    if (QFileInfo::exists(ReadDbSetting(QStringLiteral("IMPFILE"))))
        PostWindowMessage(this, WM_IMPORT_GDT_REQUEST);

    const bool flags[AppCount] = {FIsAppAbi, FIsApp2430, FIsAppTonara, FIsAppSpO2};
    const QList<QAction *> switches = {ActDevABI, ActDev2430, ActDevTonara, ActDevSpO2};
    for (int i = 0; i < AppCount; ++i)
        switches[i]->setChecked(flags[i]);
    // An action that lacks the "Connected" property yields an invalid variant, which reads as
    // false, so the button stays hidden.
    BtnPrintCfg->setVisible(!FIsAppAbi && ActPrintCfg->property("Connected").toBool());
    setWindowTitle(QStringLiteral("Orvana Vitalog NX"));
    ShowActiveAppCaption();
    PostToProfileFrames({appTonara, app2430});
    PostWindowMessage(this, WM_CREATE_HID_WATCHER);
}

void TFrmMain::OfferConverter()
{
    TSettings &user = *AppRegSettings();
    const QString entry = QStringLiteral("Misc\rDontAskForConverter\r0");
    TFBDataset *q = DMMain->QryPatients;
    // The record count is tested before the name, so row 0 is read only when it exists. The offer
    // is made for a list of exactly one patient with this name, compared without regard to case.
    if (user.RdBoolean(entry) || q->RecordCount() != 1 ||
        q->Value(0, q->FieldIndex(QStringLiteral("NAME"))).toString().compare(QLatin1String("mustermann"), Qt::CaseInsensitive) != 0)
        return;
    bool dontAsk = false;
    const int answer = MsgBoxDsa(Txt("IDS_1227") + QStringLiteral("\r\n") + Txt("IDS_1228"), Txt("IDS_1229"), dontAsk,
                                 MB_YESNO | MB_ICONQUESTION, {});
    // The "do not ask again" choice is stored whichever answer was given. If storing fails, the
    // user is told and the answer still counts.
    try {
        user.WrBoolean(entry, dontAsk);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    if (answer != IDYES)
        return;
    const QString program = ProgramFolder() + ConverterProgramName;
    if (!QProcess::startDetached(program, {}, ProgramFolder())) {
        // Nothing started: the program goes on.
        MsgBox(Txt("IDS_ConverterNotStarted").replace(QStringLiteral("((1))"), program), MB_ICONERROR, this);
        return;
    }
    // The converter works on the database: this program ends (closing steps, no question).
    QMetaObject::invokeMethod(this, &TFrmMain::CloseWithoutQuestion, Qt::QueuedConnection);
}

// ---- Application switch --------------------------------------------------------------------

void TFrmMain::ActDevExecute(TAppId Id)
{
    // Makes this the single active application, even when several were active after the start. The
    // flags must be set first, since the caption and the tab visibility are read from them.
    FIsAppAbi = Id == appAbi;
    FIsApp2430 = Id == app2430;
    FIsAppTonara = Id == appTonara;
    FIsAppSpO2 = Id == appSpO2;
    ShowActiveAppCaption();
    ShowAppPages();
    QWidget *first = AppSheets(Id).constFirst();
    // Tests the visibility ShowAppPages has just set: a sheet without a frame is hidden, and then,
    // as without a patient, the patient page is opened.
    PgcMain->setCurrentWidget(PatientSelected() && PgcMain->isTabVisible(PgcMain->indexOf(first)) ? first : TshPatient);
    const QList<QAction *> switches = {ActDevABI, ActDev2430, ActDevTonara, ActDevSpO2};
    // Clicking a checkable action toggles it, so choosing the active application again would clear
    // its mark. This sets all four marks to match Id.
    for (int i = 0; i < AppCount; ++i)
        switches[i]->setChecked(i == Id);
    try {
        // A failed write brings a warning, but the switch stays in effect; FormClose stores the
        // choice again.
        AppRegSettings()->WrInteger(QStringLiteral("Misc\rApps"), AppBits[Id]);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    BtnPrintCfg->setVisible(Id != appAbi && ActPrintCfg->property("Connected").toBool());
    ActCalcList->setEnabled(Id == appAbi || Id == app2430);
    UpdatePeriodCommands();
}

void TFrmMain::BtnDevicesClick()
{
    const struct
    {
        QAction *Action;
        TFBDataset *TDMMain::*Query;
    } apps[] = {{ActDevABI, &TDMMain::QryMeasures},
                {ActDev2430, &TDMMain::Qry2430Periods},
                {ActDevTonara, &TDMMain::QryTonaraPeriods},
                {ActDevSpO2, &TDMMain::QrySpO2Periods}};
    // The entries of applications with data of the current patient are marked.
    for (const auto &a : apps) {
        // Without a data module, or with a query that is not open, the application gets the plain
        // icon.
        const TFBDataset *q = DMMain ? DMMain->*a.Query : nullptr;
        const bool hasData = q && q->Active() && q->RecordCount() > 0;
        a.Action->setIcon(style()->standardIcon(hasData ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon));
    }
    const QRect r = BtnDevices->rect();
    MnuDevices->popup(BtnDevices->mapToGlobal(QPoint(r.center().x(), r.bottom())));
}

void TFrmMain::MnuDevicesPopup(bool CtrlHeld)
{
    // Hides the action itself and is decided anew at each opening, so the entry shown once with
    // Ctrl is gone the next time without it.
    ActDevSpO2->setVisible(CtrlHeld);
}

// ---- Pages ---------------------------------------------------------------------------------

bool TFrmMain::PgcMainChanging(int NewIndex)
{
    // Returning false keeps the current page. The checks depend on the page being left, not on the
    // one being entered.
    Q_UNUSED(NewIndex);
    if (!FAllowChange) {
        MsgBox(Txt("IDS_198"), MB_ICONWARNING, this);
        return false;
    }
    const bool onPatients = PgcMain->currentWidget() == TshPatient;
    TAppPages *rec = FAppPages[app2430].get();
    if (FIsApp2430 && rec && onPatients && !PatientSelected() &&
        !AppRegSettings()->RdBoolean(QStringLiteral("Interface\r2430OldCommandSet\r0"))) {
        // The recorder may name the patient.
        int id = -1;
        // The FTDI library is loaded just for this one request. If it cannot be loaded, id stays
        // -1 and the check further down refuses the change with its "no patient" message.
        if (rec->RecorderUsesFtdi()) {
            LoadFtdiLib();
            if (FtdiLibLoaded())
                id = rec->DoSelectPatient();
            UnloadFtdiLib();
        } else {
            id = rec->DoSelectPatient();
        }
        // -2 refuses the change without a message box from here.
        if (id == -2)
            return false;
        // A patient named by the recorder is selected, but the page change is refused even so; the
        // next attempt passes because a patient is then selected. With 0 or -1 the ordinary check
        // below decides.
        if (id > 0) {
            if (!LocatePatient(id))
                MsgBox(Txt("IDS_1684"), MB_ICONWARNING, this);
            return false;
        }
    }
    if (onPatients && !PatientSelected()) {
        MsgBox(Txt("IDS_354"), MB_ICONWARNING, this);
        return false;
    }
    return true;
}

void TFrmMain::MoveSharedSeries(TAppPages &Pages, QWidget *Sheet)
{
    // The profile sheets of an application share one set of series, which is moved into the chart
    // of the sheet being shown. A sheet without a profile frame or pulse chart leaves the series
    // where they are.
    TProfileFrameInfo info;
    if (!Pages.ProfileFrame(Sheet, info) || !info.PulseChart)
        return;
    for (QLabel *l : info.PositionLabels)
        if (l)
            l->clear();
    // The old chart of the limit line has to be remembered before the loop: the line may be among
    // the shared series, and after the move chart() would return the new one. The bars left behind
    // could then no longer be found.
    QAbstractSeries *limit = Pages.SpO2LimitSeries();
    QChart *limitChart = limit ? limit->chart() : nullptr;
    for (QAbstractSeries *s : Pages.SharedSeries())
        MoveSeriesToChart(s, info.PulseChart);
    MoveSeriesToChart(limit, info.PulseChart); // nothing when it was among the shared ones
    // The desaturation bars follow their limit line.
    if (limitChart && limitChart != info.PulseChart)
        for (QAbstractSeries *s : limitChart->series())
            if (ObjectTag(s) == -3)
                MoveSeriesToChart(s, info.PulseChart);
}

void TFrmMain::PgcMainChange()
{
    // A list left empty by a read that failed (the server did not answer) is read again now.
    if (DMMain)
        DMMain->ReadFailedListsAgain();
    // Message posting of the ABI pages is turned on at each page change and turned off below when
    // the ABI measures sheet is entered, so it is off while that sheet is shown.
    TAppPages *abi = FAppPages[appAbi].get();
    if (abi)
        abi->SetPostMessages(true);
    QWidget *page = PgcMain->currentWidget();
    TAppPages *owner = nullptr;
    for (auto &pages : FAppPages)
        if (pages && AppSheets(pages->Id()).contains(page))
            owner = pages.get();
    // The patient page belongs to no application, so nothing below runs for it.
    if (!owner)
        return;
    if (page == TshMeasures) {
        owner->SetPostMessages(false);
    } else if (page == TshProfiles) {
        if (owner->PwvHeightsDiffer())
            MsgBox2(Txt("IDS_1746"), Txt("IDS_1747"), QString(), MB_ICONWARNING, this);
    } else if (page == Tsh2430Measures || page == Tsh2430ProfileSysDia) {
        // The measures sheet shares this branch: going back to it returns the series to the
        // systole/diastole chart.
        MoveSharedSeries(*owner, Tsh2430ProfileSysDia);
    } else if (page == Tsh2430ProfileMap || page == Tsh2430ProfilePP) {
        MoveSharedSeries(*owner, page);
    } else if (page == Tsh2430Statistics) {
        owner->SetStatistics(CurrentPeId(DMMain->Qry2430Periods), false, 0, 0);
    } else if (page == TshTonMeasures || page == TshTonProfileSysDia) {
        MoveSharedSeries(*owner, TshTonProfileSysDia);
    } else if (page == TshTonProfileMap || page == TshTonProfilePP) {
        MoveSharedSeries(*owner, page);
    } else if (page == TshTonStatistics) {
        bool partial = false;
        TDateTime from = 0, to = 0;
        owner->DateRange(partial, from, to);
        // TDateTime counts in days, so the upper end moves on by one day: from 45000 and to 45002
        // are passed as 45000 and 45003.
        owner->SetStatistics(CurrentPeId(DMMain->QryTonaraPeriods), partial, from, to + 1);
    } else if (page == TshSpO2Statistics) {
        owner->SetStatistics(CurrentPeId(DMMain->QrySpO2Periods), false, 0, 0);
    }
    // Comes last, so the adapter finds the series already moved and the statistics already set.
    owner->PageEntered(page);
}

void TFrmMain::ShowPatientsPage()
{
    PgcMain->setCurrentWidget(TshPatient);
    // Called directly because selecting the page that is already current signals no change. Failed
    // lists are then still read again and message posting is turned back on.
    PgcMainChange();
}

void TFrmMain::CheckPatientHeight()
{
    // The height is in centimetres, so a value below 10 cannot be one: 1.75, typed in metres,
    // brings up the dialog, while 175 ends here.
    if (!PatientSelected() || DMMain->QryPatients->FieldByName(QStringLiteral("PA_SIZE")).AsDouble() >= 10)
        return;
    TFrmPaSize::Execute(this, true);
    // Whatever the answer, the measures frame shows its PWV labels again.
    if (TAppPages *abi = FAppPages[appAbi].get())
        PostWindowMessage(abi->MeasuresFrame(), WM_UPDATE_PWV_LABELS);
}

void TFrmMain::PostToProfileFrames(const QList<TAppId> &Apps)
{
    // Posted, so the frames react after the current handler has returned. Applications without
    // pages are skipped.
    for (TAppId id : Apps)
        if (TAppPages *p = FAppPages[id].get())
            for (QWidget *frame : p->ProfileFrames())
                PostWindowMessage(frame, WM_SHOW_ADDITIONAL_SERIES);
}

// ---- Window messages -----------------------------------------------------------------------

void TFrmMain::StoreAdditionalSeries(const char *Entry, const QStringList &Codes, int Kind, TAppId Id)
{
    // Kind is the position in Codes: 1 with PUL, O2, NON stores "O2". A value outside the list
    // stores nothing, but the frames are told all the same, as they are after a failed write.
    if (Kind >= 0 && Kind < Codes.size()) {
        try {
            AppRegSettings()->WrString(QStringLiteral("Misc\r") + QLatin1String(Entry), Codes[Kind]);
        } catch (const ESettingsError &e) {
            MsgBox(e.Message(), MB_ICONWARNING, this);
        }
    }
    PostToProfileFrames({Id});
}

// Receives the window messages as user events. Ids without a branch here go on to QMainWindow, as
// do events outside the range.
bool TFrmMain::event(QEvent *e)
{
    if (e->type() < QEvent::User || e->type() > QEvent::User + 0xFF)
        return QMainWindow::event(e);
    // The cast relies on events in this range being window messages; an event of another class
    // sent to this window with such a type would be read wrongly.
    auto *m = static_cast<const TWindowMessage *>(e);
    TAppPages *abi = FAppPages[appAbi].get();
    if (WindowMessage(e, WM_SHOW_PATIENTS_PAGE)) {
        ShowPatientsPage();
    } else if (WindowMessage(e, WM_MEASUREMENT_STARTED)) {
        FAllowChange = false;
    } else if (WindowMessage(e, WM_MEASUREMENT_FINISHED)) {
        // Unlocks the pages before the ABI pages react, so the lock is lifted whatever they do
        // next.
        FAllowChange = true;
        if (abi)
            abi->MeasurementFinished();
    } else if (WindowMessage(e, WM_IMPORT_GDT_REQUEST)) {
        if (GdtImportRequestProc)
            GdtImportRequestProc(*this);
    } else if (WindowMessage(e, WM_TON_ADDITIONAL_SERIES_CHANGED)) {
        // The order of the codes must match the numbers the sender puts into WParam.
        StoreAdditionalSeries("AdditionalSeries", {QStringLiteral("PUL"), QStringLiteral("WEI"), QStringLiteral("BMI"), QStringLiteral("NON")},
                              int(m->WParam()), appTonara);
    } else if (WindowMessage(e, WM_SHOW_MAX_DURATION_WARNING)) {
        if (abi)
            abi->ShowMaxDurationWarning(int(m->WParam()));
    } else if (WindowMessage(e, WM_CHECK_PATIENT_HEIGHT)) {
        CheckPatientHeight();
    } else if (WindowMessage(e, WM_OPEN_SETTINGS_FOR_SENSOR_TEST)) {
        ShowPatientsPage();
        ActSettingsExecute(false);
    } else if (WindowMessage(e, WM_CLEAR_SEARCH_TEXTS)) {
        EdtSearch1->clear();
        EdtSearch2->clear();
    } else if (WindowMessage(e, WM_ADD_SERIES_2430_CHANGED)) {
        StoreAdditionalSeries("2430AddSeries", {QStringLiteral("PUL"), QStringLiteral("O2"), QStringLiteral("NON")},
                              int(m->WParam()), app2430);
    } else if (WindowMessage(e, WM_CREATE_HID_WATCHER)) {
        // The window owns the logger, and the HID watcher gets a plain pointer to it. The logger
        // must therefore outlive the controller: FormCloseQuery frees the controller first,
        // FormClose resets the logger later.
        auto logger = std::make_unique<TUdpLogger>();
        logger->SetEnabled(AppRegSettings()->RdBoolean(QStringLiteral("Debug\rHIDLoggerEnabled\r0")));
        FLogger = std::move(logger);
        if (abi)
            abi->CreateHidWatcher(FLogger.get(), FRcvLock);
    } else if (WindowMessage(e, WM_REPAINT_MAIN)) {
        // Merely schedules the painting; the processEvents call that follows has it carried out at
        // once.
        update();
        QCoreApplication::processEvents();
    } else {
        return QMainWindow::event(e);
    }
    return true;
}

// ---- Closing -------------------------------------------------------------------------------

void TFrmMain::CloseWithoutQuestion()
{
    // Holds for a single attempt: FormCloseQuery sets the flag back to true as soon as it has
    // passed the question.
    FAskOnClose = false;
    close();
}

void TFrmMain::closeEvent(QCloseEvent *e)
{
    // A further close event after a completed closing is accepted without running the steps again,
    // which would otherwise work on a disconnected database.
    if (FClosed) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    // Also read by FormShow, which stops when the window was closed during one of its message
    // boxes.
    FClosed = true;
    e->accept();
}

bool TFrmMain::FormCloseQuery()
{
    // Any answer but yes keeps the window open with nothing released yet.
    if (FAskOnClose && MsgBox(Txt("IDS_353"), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return false;
    FAskOnClose = true;
    if (FLogger)
        FLogger->Log(QStringLiteral("FormCloseQuery"), ltInfo);
    if (TAppPages *abi = FAppPages[appAbi].get()) {
        try {
            // A failure is logged and does not stop the closing.
            abi->FreeHidController();
        } catch (const std::exception &ex) {
            if (FLogger)
                FLogger->Log(QStringLiteral("HID DestroyError - Message: ") + QString::fromUtf8(ex.what()), ltError);
        }
    }
    return true;
}

// The order counts: settings are collected while the queries are open, handlers are detached
// before the queries close, and the transaction is ended before the connection is released.
void TFrmMain::FormClose()
{
    // From here on the program asks nothing more of a server that does not answer.
    if (DMMain)
        DMMain->BeginEnding();
    if (FLogger)
        FLogger->Log(QStringLiteral("FormClose"), ltInfo);
    FLogger.reset();
    // Settings that cannot be stored are reported once; the database is closed all the same.
    QString storeError;
    // Each group of settings gets its own call, so a failure in one does not keep the others from
    // being written. The first message is kept and shown after the last group.
    auto store = [&storeError](const std::function<void()> &Write) {
        try {
            Write();
        } catch (const ESettingsError &e) {
            if (storeError.isEmpty())
                storeError = e.Message();
        }
    };
    TSettings &user = *AppRegSettings();
    store([&] {
        if (DMMain && DMMain->QryPatients->Active()) {
            // The layouts of grids that were shown; a start without database leaves the stored ones.
            for (const TGridEntry &g : GridWidthEntries)
                user.WrString(QStringLiteral("Grid\r") + QLatin1String(g.Entry),
                              (DMMain->*g.Query)->FieldsDisplayWidth().join(QStringLiteral("\r\n")));
            user.WrString(QStringLiteral("Grid\rPatientsFieldsIndex"), DMMain->QryPatients->FieldsIndex().join(QStringLiteral("\r\n")));
            user.WrInteger(QStringLiteral("Grid\rPatientsOrderItemNo"), DMMain->QryPatients->OrderingItemNo());
        }
    });
    store([&] {
        // Puts the bits together that FormCreate takes apart: with 2430 and Tonara checked it
        // stores App2430 | AppTonara.
        user.WrInteger(QStringLiteral("Misc\rApps"), (ActDevABI->isChecked() ? AppAbi : 0) | (ActDev2430->isChecked() ? App2430 : 0) |
                                                         (ActDevTonara->isChecked() ? AppTonara : 0) |
                                                         (ActDevSpO2->isChecked() ? AppSpO2 : 0));
    });
    // The handler refers to this window and its patient view, so it is removed before QryPatients
    // is closed below.
    if (DMMain)
        DMMain->SrcPatients->SetOnDataChange(nullptr);
    ShowAllPatientsProc = nullptr;
    const bool active[AppCount] = {FIsAppAbi, FIsApp2430, FIsAppTonara, FIsAppSpO2};
    for (int i = 0; i < AppCount; ++i) {
        if (!FAppPages[i])
            continue;
        // Every adapter is detached, but only those of active applications store their options;
        // the stored options of the others stay as they are.
        FAppPages[i]->DetachDataSources();
        if (active[i])
            store([&] { FAppPages[i]->StoreOptions(); });
    }
    if (DMMain && DMMain->Connection().Connected() && !DMMain->ConnectionLost() && GdtPendingResultsProc)
        GdtPendingResultsProc(*this);
    if (DMMain) {
        // Closed after the pending GDT results were handled, since that hook may still need the
        // current rows.
        DMMain->QryMeasures->Close();
        DMMain->QryPatients->Close();
    }
    store([&] { SaveFormPlacement(this); });
    if (!storeError.isEmpty())
        MsgBox(storeError, MB_ICONWARNING, this);
    if (!DMMain)
        return;
    // Closing goes on whatever the database answers.
    TFBTransaction &tr = DMMain->Transaction();
    // Work still open is committed, not dropped; a rollback follows only when the commit fails.
    // With a lost connection neither is tried.
    if (tr.InTransaction() && !DMMain->ConnectionLost()) {
        try {
            tr.Commit();
        } catch (const EFBError &e) {
            try {
                tr.Rollback();
            } catch (const EQvuError &) {
                // A transaction that cannot be rolled back is gone with the connection.
            }
            // A lost connection was said already: the program ends without another box.
            if (!IsConnectionLost(e))
                DMMain->HandleFBException(e);
        }
    }
    try {
        DMMain->Connection().Disconnect();
    } catch (const EQvuError &) {
        // A broken connection is released all the same.
    }
}
