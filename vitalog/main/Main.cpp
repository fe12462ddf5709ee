#include "vitalog/main/Main.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmSplash.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

TFrmMain *FrmMain = nullptr;

static void InitVitalogMainResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_main);
        return true;
    }();
    Q_UNUSED(done);
}

namespace {

// Bits of the per-user entry Misc\Apps: the enabled applications.
constexpr int AppAbi = 1;
constexpr int App2430 = 2;
constexpr int AppTonara = 4;
constexpr int AppSpO2 = 8;

const QString AppsEntry = QStringLiteral("Misc\rApps\r2");

// The grid layouts the window keeps per user: entry and query.
struct TGridEntry
{
    const char *Entry;
    TFBDataset *TDMMain::*Query;
};
const TGridEntry GridWidthEntries[] = {
    {"PatientsFieldsWidths", &TDMMain::QryPatients},        {"2430FieldsWidths", &TDMMain::Qry2430Measures},
    {"TonaraFieldsWidths", &TDMMain::QryTonaraMeasures},    {"WeightsFieldsWidths", &TDMMain::QryTonWeights},
    {"EventsFieldsWidths", &TDMMain::QrySpO2Events},        {"TonPeriodsFieldsWidths", &TDMMain::QryTonaraPeriods},
    {"2430PeriodsFieldsWidths", &TDMMain::Qry2430Periods},  {"SpO2PeriodsFieldsWidths", &TDMMain::QrySpO2Periods},
};

} // namespace

TFrmMain::TFrmMain(QWidget *parent) : QMainWindow(parent)
{
    InitVitalogMainResources();
    setObjectName(QStringLiteral("FrmMain"));
    setMinimumSize(1200, 750);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("PnlMain"));
    auto *layout = new QVBoxLayout(central);
    PnlHeader = new QWidget(central);
    PnlHeader->setObjectName(QStringLiteral("PnlHeader"));
    auto *header = new QHBoxLayout(PnlHeader);
    LblActiveTshCaption = new QLabel(PnlHeader);
    LblActiveTshCaption->setObjectName(QStringLiteral("LblActiveTshCaption"));
    QFont big = LblActiveTshCaption->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    LblActiveTshCaption->setFont(big);
    ImgLogo = new QLabel(PnlHeader);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    header->addWidget(LblActiveTshCaption);
    header->addStretch();
    header->addWidget(ImgLogo);
    layout->addWidget(PnlHeader);

    PgcMain = new QTabWidget(central);
    PgcMain->setObjectName(QStringLiteral("PgcMain"));
    PgcMain->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 120px; }"));
    QWidget **sheets[] = {&TshPatient,          &TshMeasures,        &TshProfiles,          &Tsh2430Measures,
                          &Tsh2430ProfileSysDia, &Tsh2430ProfileMap, &Tsh2430ProfilePP,     &Tsh2430Statistics,
                          &TshTonMeasures,       &TshTonProfileSysDia, &TshTonProfileMap,   &TshTonProfilePP,
                          &TshTonStatistics,     &TshSpO2Measures,   &TshSpO2Profiles,      &TshSpO2Statistics};
    const char *names[] = {"TshPatient",          "TshMeasures",         "TshProfiles",      "Tsh2430Measures",
                           "Tsh2430ProfileSysDia", "Tsh2430ProfileMap",  "Tsh2430ProfilePP", "Tsh2430Statistics",
                           "TshTonMeasures",       "TshTonProfileSysDia", "TshTonProfileMap", "TshTonProfilePP",
                           "TshTonStatistics",     "TshSpO2Measures",    "TshSpO2Profiles",  "TshSpO2Statistics"};
    for (size_t i = 0; i < std::size(sheets); ++i) {
        *sheets[i] = new QWidget(PgcMain);
        (*sheets[i])->setObjectName(QLatin1String(names[i]));
        PgcMain->addTab(*sheets[i], QString());
    }
    layout->addWidget(PgcMain, 1);
    setCentralWidget(central);

    StbMain = new QStatusBar(this);
    StbMain->setObjectName(QStringLiteral("StbMain"));
    const int widths[6] = {150, 180, 150, 160, 120, 75};
    for (int i = 0; i < 6; ++i) {
        StbPanels[i] = new QLabel(StbMain);
        StbPanels[i]->setObjectName(QStringLiteral("StbPanel%1").arg(i));
        StbPanels[i]->setMinimumWidth(widths[i]);
        StbMain->addWidget(StbPanels[i], i == 5 ? 1 : 0);
    }
    setStatusBar(StbMain);

    siLang = new TSiLang(QStringLiteral(":/vitalog/main/lang/Main.lang"), DMMain ? DMMain->siLangDispatcher() : nullptr, this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmMain::UpdateTexts);
    UpdateTexts();

    FrmMain = this;
    FormCreate();
}

TFrmMain::~TFrmMain()
{
    if (FrmMain == this)
        FrmMain = nullptr;
}

void TFrmMain::UpdateTexts()
{
    const QWidget *sheets[] = {TshPatient,          TshMeasures,         TshProfiles,       Tsh2430Measures,
                               Tsh2430ProfileSysDia, Tsh2430ProfileMap,  Tsh2430ProfilePP,  Tsh2430Statistics,
                               TshTonMeasures,       TshTonProfileSysDia, TshTonProfileMap, TshTonProfilePP,
                               TshTonStatistics,     TshSpO2Measures,    TshSpO2Profiles,   TshSpO2Statistics};
    for (const QWidget *sheet : sheets)
        PgcMain->setTabText(PgcMain->indexOf(sheet), siLang->GetTextOrDefault(sheet->objectName() + QStringLiteral("_Caption")));
}

QString TFrmMain::VersionText()
{
    return QStringLiteral("Version ") + GetFileVersionStr();
}

void TFrmMain::FormCreate()
{
    const int apps = AppRegSettings()->RdInteger(AppsEntry);
    FIsAppAbi = (apps & AppAbi) != 0;
    FIsApp2430 = (apps & App2430) != 0;
    FIsAppTonara = (apps & AppTonara) != 0;
    FIsAppSpO2 = (apps & AppSpO2) != 0;
    ShowAppPages();
}

void TFrmMain::ShowAppPages()
{
    const struct
    {
        bool Shown;
        QList<QWidget *> Sheets;
    } apps[] = {
        {FIsAppAbi, {TshMeasures, TshProfiles}},
        {FIsApp2430, {Tsh2430Measures, Tsh2430ProfileSysDia, Tsh2430ProfileMap, Tsh2430ProfilePP, Tsh2430Statistics}},
        {FIsAppTonara, {TshTonMeasures, TshTonProfileSysDia, TshTonProfileMap, TshTonProfilePP, TshTonStatistics}},
        {FIsAppSpO2, {TshSpO2Measures, TshSpO2Profiles, TshSpO2Statistics}},
    };
    PgcMain->setTabVisible(PgcMain->indexOf(TshPatient), true);
    for (const auto &app : apps)
        for (QWidget *sheet : app.Sheets)
            PgcMain->setTabVisible(PgcMain->indexOf(sheet), app.Shown);
}

void TFrmMain::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        FShown = true;
        try {
            FormShow();
        } catch (const std::exception &ex) {
            // No handler of its own: the application's, which only logs.
            qWarning("ApplicationException - Message: %s", ex.what());
        }
    }
}

void TFrmMain::FormShow()
{
    if (!DMMain || !DMMain->Connection().Connected())
        return;
    try {
        CloseSplash();
        MainFormHandle = this;
        QDir::setCurrent(ProgramFolder());
        FAllowChange = true;
        const QString logo = ProgramFolder() + QStringLiteral("printlogo.bmp");
        if (QFileInfo::exists(logo))
            ImgLogo->setPixmap(QPixmap(logo));
        PgcMain->setCurrentWidget(TshPatient);

        TFBConnection &db = DMMain->Connection();
        StbPanels[0]->setText(VersionText());
        StbPanels[1]->setText(QStringLiteral("CRC32: ") +
                              QStringLiteral("%1").arg(GetFileCrc32(QCoreApplication::applicationFilePath()), 8, 16, QLatin1Char('0')).toUpper());
        StbPanels[2]->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_88")) + db.UserName());
        StbPanels[3]->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_89")) +
                              (LocalMode ? siLang->GetTextOrDefault(QStringLiteral("IDS_90")) : db.Server()));
        StbPanels[4]->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_105")) + QString::number(DMMain->GetSchemaVersion()));
        StbPanels[5]->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_106")) + db.Database());

        RestoreFormPlacement(this);
        ReadPermanentGdtExport();
        AbiLimit = StrToFloatSepDef(ReadDbSetting(QStringLiteral("LIMIT_1")), FormatSettings().DecimalSeparator, 0.9);
        DMMain->OpenQueries();
        // Start without a selected patient: from the first row one row back is "before the first".
        TFBDataset *patients = DMMain->QryPatients;
        if (patients->HasRow())
            patients->Prior();
        setWindowTitle(QStringLiteral("Orvana Vitalog NX"));
    } catch (...) {
        PostWindowMessage(this, WM_REPAINT_MAIN);
        throw;
    }
    PostWindowMessage(this, WM_REPAINT_MAIN);
}

bool TFrmMain::event(QEvent *e)
{
    if (WindowMessage(e, WM_REPAINT_MAIN)) {
        update();
        QCoreApplication::processEvents();
        return true;
    }
    return QMainWindow::event(e);
}

void TFrmMain::CloseWithoutQuestion()
{
    FAskOnClose = false;
    close();
}

void TFrmMain::closeEvent(QCloseEvent *e)
{
    if (FClosed) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    FClosed = true;
    e->accept();
}

bool TFrmMain::FormCloseQuery()
{
    if (FAskOnClose && MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_353")), MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return false;
    FAskOnClose = true;
    return true;
}

void TFrmMain::FormClose()
{
    // Settings that cannot be stored are reported; the database is closed all the same.
    try {
        TSettings &user = *AppRegSettings();
        if (DMMain && DMMain->QryPatients->Active()) {
            // The layouts of grids that were shown; a start without database leaves the stored ones.
            for (const TGridEntry &g : GridWidthEntries)
                user.WrString(QStringLiteral("Grid\r") + QLatin1String(g.Entry),
                              (DMMain->*g.Query)->FieldsDisplayWidth().join(QStringLiteral("\r\n")));
            user.WrString(QStringLiteral("Grid\rPatientsFieldsIndex"), DMMain->QryPatients->FieldsIndex().join(QStringLiteral("\r\n")));
            user.WrInteger(QStringLiteral("Grid\rPatientsOrderItemNo"), DMMain->QryPatients->OrderingItemNo());
        }
        user.WrInteger(AppsEntry, (FIsAppAbi ? AppAbi : 0) | (FIsApp2430 ? App2430 : 0) | (FIsAppTonara ? AppTonara : 0) |
                                      (FIsAppSpO2 ? AppSpO2 : 0));
        SaveFormPlacement(this);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    if (DMMain) {
        DMMain->QryMeasures->Close();
        DMMain->QryPatients->Close();
    }
    if (!DMMain)
        return;
    // Closing goes on whatever the database answers.
    TFBTransaction &tr = DMMain->Transaction();
    if (tr.InTransaction()) {
        try {
            tr.Commit();
        } catch (const EFBError &e) {
            try {
                tr.Rollback();
            } catch (const EQvuError &) {
                // A transaction that cannot be rolled back is gone with the connection.
            }
            DMMain->HandleFBException(e);
        }
    }
    try {
        DMMain->Connection().Disconnect();
    } catch (const EQvuError &) {
        // A broken connection is released all the same.
    }
}
