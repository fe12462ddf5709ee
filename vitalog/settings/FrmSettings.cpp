/*
 * Builds the settings dialog, fills it from two stores and writes it back when it is accepted.
 * Shared settings are database rows, read with ReadDbSetting and written through DMMain; the
 * others are per-user entries of AppRegSettings. Execute sets the order: constructor, SetControls,
 * exec, SaveControls. The application flags read in SetControls decide which tabs are shown,
 * loaded and later saved, so the fields of a disabled application do not touch its stored values.
 * OK passes through CheckControls first, while the two test mode buttons accept directly.
 */
#include "vitalog/settings/FrmSettings.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntApps.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/settings/FraInterfaceTabs.h"
#include "vitalog/settings/FrmABIRangeExtend.h"
#include "vitalog/settings/FrmPDFDest.h"
#include "vitalog/settings/GrpPrintCfg.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

// Resources linked in from a static library have to be registered by hand. The static makes that
// happen once, on the first call, however often this is called. Q_INIT_RESOURCE must not stand
// inside a namespace, so keep this function at global scope.
void InitVitalogSettingsResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_settings);
        return true;
    }();
    Q_UNUSED(done);
}

// Registers the resources first, since the language file is read from them: "FrmPDFDest" becomes
// ":/vitalog/settings/lang/FrmPDFDest.lang".
TSiLang *NewSettingsLang(const QString &Name, QObject *Owner)
{
    InitVitalogSettingsResources();
    return NewProgramLang(QStringLiteral(":/vitalog/settings/lang/") + Name + QStringLiteral(".lang"), Owner);
}

namespace {

// Entries of the per-user store. Section and value name are joined by a carriage return, unlike
// the database rows, which have one plain name.
const QString LoggerEntry = QStringLiteral("Debug\rHIDLoggerEnabled\r0");
const QString CopyPDFPathEntry = QStringLiteral("Misc\rCopyPDFPath\r");

// The value names and parts of the limit rows, in the order of the limit fields.
const char *const LimitValues[5] = {"SYS", "DIA", "PULS", "MAP", "PP"};
const char *const LimitParts[3] = {"TOTAL", "DAY", "NIGHT"};

// Field runs from 0 to 14; its remainder by 5 picks the value and its quotient the part. With the
// prefix "2430_LIMIT_", field 7 gives 7 % 5 = 2 and 7 / 5 = 1, so "2430_LIMIT_PULS_DAY". A larger
// number would read past LimitParts.
QString LimitRow(const QString &Prefix, int Field)
{
    return Prefix + QLatin1String(LimitValues[Field % 5]) + QLatin1Char('_') + QLatin1String(LimitParts[Field / 5]);
}

// For settings that are off until switched on: an empty or unknown text counts as off.
bool IsYes(const QString &Row)
{
    return ReadDbSetting(Row).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
}

// The counterpart for settings that are on until switched off: an empty or unknown text counts as
// on. Choosing the wrong one of the two changes what a user without a stored value gets.
bool IsNotNo(const QString &Row)
{
    return ReadDbSetting(Row).compare(QLatin1String("NO"), Qt::CaseInsensitive) != 0;
}

// Writes the two words that IsYes and IsNotNo look for.
QString YesNo(bool On)
{
    return On ? QStringLiteral("YES") : QStringLiteral("NO");
}

// A per-user store write that fails is reported; the dialog goes on with the rest.
void Store(const std::function<void()> &Write)
{
    // Only ESettingsError stops here. Any other exception leaves SaveControls and reaches Execute,
    // which unloads the FTDI library and passes it on.
    try {
        Write();
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
}

// The folder as compared: without a trailing "/", with case (file names have case here).
QString FolderKey(const QString &Path)
{
    // Works on the text alone: "/data/x/../pdf/" becomes "/data/pdf", but symbolic links are not
    // resolved, so two ways to one folder through a link give different keys.
    return QDir::cleanPath(Path.trimmed());
}

// Spaces around the path are ignored. A blank text is no folder, and neither is the path of a
// file.
bool FolderExists(const QString &Path)
{
    return !Path.trimmed().isEmpty() && QFileInfo(Path.trimmed()).isDir();
}

// The 15 limit fields from their rows; a row that is missing or no integer gives the default.
void LoadLimits(TQxcIntEdit *(&Edits)[15], void (*Read)(TBpLimitSet &, const TBpLimitSet &))
{
    // The defaults are both the starting values and the fallback handed to Read.
    TBpLimitSet limits = BpStatisticsLimitDefaults();
    Read(limits, BpStatisticsLimitDefaults());
    const TBpLimits *parts[3] = {&limits.Total, &limits.Day, &limits.Night};
    // The index has the same meaning here as in LimitRow and LimitsPage: i = 11 is part 2 and
    // value 1, that is Night.Dia, the field EdtDiaNight and the row ending in "DIA_NIGHT". A
    // change of the order has to be made in all three places, or limits end up in the wrong
    // fields.
    for (int i = 0; i < 15; ++i) {
        const TBpLimits &p = *parts[i / 5];
        const int values[5] = {p.Sys, p.Dia, p.Puls, p.Map, p.PP};
        Edits[i]->SetAsInteger(values[i % 5]);
    }
}

// Parent owns the new widget. The name matters beyond debugging: UpdateTexts builds the captions
// of the tabs from it.
template <typename T>
T *Named(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

// For the ABI limits and the BMI limit. Zero is set to appear as an empty field here, while the
// integer fields of LimitsPage switch that off.
TQxcDecimalEdit *DecimalEdit(QWidget *Parent, const char *Name, int Decimals)
{
    auto *e = Named<TQxcDecimalEdit>(Parent, Name);
    e->SetDecimals(Decimals);
    e->SetTrailingZeros(true);
    e->SetNegativeAllowed(false);
    e->SetEmptyOnZero(true);
    e->setMaxLength(12);
    e->setAlignment(Qt::AlignRight);
    e->setMaximumWidth(90);
    return e;
}

} // namespace

// ---- Execute -------------------------------------------------------------------------------

int TFrmSettings::Execute(QWidget *Owner, bool &StartTestA, bool &StartTestB, bool &ResetDevice)
{
    // Loaded before the form exists, because the port lists include USB cables only while the
    // library is loaded. Each way out of this function unloads it again.
    LoadFtdiLib();
    int result = IDCANCEL;
    try {
        TFrmSettings form(Owner, StartTestB);
        // The settings could not be read: reported, nothing opens and nothing is stored.
        if (!PrepareDialog([&form] { form.SetControls(); })) {
            // This return skips the unload at the end, so it needs its own.
            UnloadFtdiLib();
            return IDCANCEL;
        }
        if (form.exec() == QDialog::Accepted) {
            // Has to run before the results are copied, as saving the interface tabs is what sets
            // FResetDevice. On Cancel the caller's three flags stay untouched.
            form.SaveControls();
            StartTestA = form.FStartTestA;
            StartTestB = form.FStartTestB;
            ResetDevice = form.FResetDevice;
            result = IDOK;
        }
    } catch (...) {
        // Unloads and rethrows, so the library does not stay loaded when loading, running or
        // saving the form throws.
        UnloadFtdiLib();
        throw;
    }
    UnloadFtdiLib();
    return result;
}

// ---- Controls ------------------------------------------------------------------------------

TFrmSettings::TFrmSettings(QWidget *Owner, bool StartTestB) : QDialog(Owner), FStartTestB(StartTestB)
{
    setObjectName(QStringLiteral("FrmSettings"));
    setModal(true);

    PgcSettings = Named<QTabWidget>(this, "PgcSettings");

    // Doctor
    TshDoctor = NewTab("TshDoctor");
    EdtName = Named<QLineEdit>(TshDoctor, "EdtName");
    EdtStreet = Named<QLineEdit>(TshDoctor, "EdtStreet");
    EdtCity = Named<QLineEdit>(TshDoctor, "EdtCity");
    EdtPhone = Named<QLineEdit>(TshDoctor, "EdtPhone");
    EdtFax = Named<QLineEdit>(TshDoctor, "EdtFax");
    ChbLoggerEnabled = Named<QCheckBox>(TshDoctor, "ChbLoggerEnabled");
    // Hidden from the user, yet still loaded and saved, so pressing OK keeps the stored choice.
    ChbLoggerEnabled->hide();
    {
        auto *g = new QGridLayout(TshDoctor);
        const struct
        {
            const char *Label;
            QLineEdit *Edit;
        } rows[] = {{"LblName", EdtName}, {"LblStreet", EdtStreet}, {"LblCity", EdtCity}, {"LblPhone", EdtPhone}, {"LblFax", EdtFax}};
        int r = 0;
        for (const auto &row : rows) {
            g->addWidget(Named<QLabel>(TshDoctor, row.Label), r, 0);
            g->addWidget(row.Edit, r++, 1);
        }
        g->addWidget(ChbLoggerEnabled, r++, 1);
        // The five fields take rows 0 to 4 and the logger box row 5, so r is 6 here: an empty row
        // that takes the spare height and keeps the fields at the top.
        g->setRowStretch(r, 1);
    }

    // Import/Export
    TshImpExp = NewTab("TshImpExp");
    EdtImpFile = Named<QLineEdit>(TshImpExp, "EdtImpFile");
    BtnImpFile = Named<QPushButton>(TshImpExp, "BtnImpFile");
    EdtExpFile = Named<QLineEdit>(TshImpExp, "EdtExpFile");
    BtnExpFile = Named<QPushButton>(TshImpExp, "BtnExpFile");
    for (QPushButton *b : {BtnImpFile, BtnExpFile}) {
        b->setText(QStringLiteral("..."));
        // Buttons in a QDialog are auto-default unless told otherwise; one of these could then
        // take the Enter key meant for OK.
        b->setAutoDefault(false);
    }
    ChbPdfWithGdt = Named<QCheckBox>(TshImpExp, "ChbPdfWithGdt");
    ChbPermanentGDTExport = Named<QCheckBox>(TshImpExp, "ChbPermanentGDTExport");
    ChbUTF8 = Named<QCheckBox>(TshImpExp, "ChbUTF8");
    ChbBOM = Named<QCheckBox>(TshImpExp, "ChbBOM");
    {
        auto *g = new QGridLayout(TshImpExp);
        g->addWidget(Named<QLabel>(TshImpExp, "LblImpFile"), 0, 0);
        g->addWidget(EdtImpFile, 0, 1);
        g->addWidget(BtnImpFile, 0, 2);
        g->addWidget(Named<QLabel>(TshImpExp, "LblExpFile"), 1, 0);
        g->addWidget(EdtExpFile, 1, 1);
        g->addWidget(BtnExpFile, 1, 2);
        g->addWidget(ChbPdfWithGdt, 2, 1, 1, 2);
        g->addWidget(ChbPermanentGDTExport, 3, 1, 1, 2);
        g->addWidget(ChbUTF8, 4, 1, 1, 2);
        g->addWidget(ChbBOM, 5, 1, 1, 2);
        g->setRowStretch(6, 1);
    }

    // Classification
    TshRating = NewTab("TshRating");
    // Two decimals, matching the two with which SaveControls writes the limits.
    Edt1 = DecimalEdit(TshRating, "Edt1", 2);
    Edt2 = DecimalEdit(TshRating, "Edt2", 2);
    Edt3 = DecimalEdit(TshRating, "Edt3", 2);
    Edt4 = DecimalEdit(TshRating, "Edt4", 2);
    // Shows the third limit from its other side, with "<" instead of ">". It gets its value from
    // Edt3 in SetControls and has no row of its own.
    Edt4->setReadOnly(true);
    {
        auto *g = new QGridLayout(TshRating);
        const struct
        {
            const char *Label;
            const char *Sign;
            TQxcDecimalEdit *Edit;
        } rows[] = {{"Lbl1", ">", Edt1}, {"Lbl2", ">", Edt2}, {"Lbl3", ">", Edt3}, {"Lbl4", "<", Edt4}};
        int r = 0;
        for (const auto &row : rows) {
            g->addWidget(Named<QLabel>(TshRating, row.Label), r, 0);
            g->addWidget(new QLabel(QLatin1String(row.Sign), TshRating), r, 1);
            g->addWidget(row.Edit, r++, 2);
        }
        g->setRowStretch(r, 1);
        g->setColumnStretch(3, 1);
    }

    // Test mode
    TshTestMode = NewTab("TshTestMode");
    BtnStartTestModeA = Named<QPushButton>(TshTestMode, "BtnStartTestModeA");
    BtnStartTestModeB = Named<QPushButton>(TshTestMode, "BtnStartTestModeB");
    {
        auto *l = new QVBoxLayout(TshTestMode);
        l->addWidget(BtnStartTestModeA, 0, Qt::AlignLeft);
        l->addWidget(BtnStartTestModeB, 0, Qt::AlignLeft);
        l->addStretch();
    }

    // Printer settings
    TshPrintOptions = NewTab("TshPrintOptions");
    auto *grpTargets = Named<QGroupBox>(TshPrintOptions, "GrpTargets");
    ChbDestPrinter = Named<QCheckBox>(grpTargets, "ChbDestPrinter");
    ChbDestPDF = Named<QCheckBox>(grpTargets, "ChbDestPDF");
    ChbMonochrome = Named<QCheckBox>(grpTargets, "ChbMonochrome");
    ChbPreview = Named<QCheckBox>(grpTargets, "ChbPreview");
    LblPDFPath = Named<QLabel>(grpTargets, "LblPDFPath");
    EdtPDFPath = Named<QLineEdit>(grpTargets, "EdtPDFPath");
    BtnPDFPath = Named<QPushButton>(grpTargets, "BtnPDFPath");
    LblCopyPDFPath = Named<QLabel>(grpTargets, "LblCopyPDFPath");
    EdtCopyPDFPath = Named<QLineEdit>(grpTargets, "EdtCopyPDFPath");
    BtnCopyPDFPath = Named<QPushButton>(grpTargets, "BtnCopyPDFPath");
    for (QPushButton *b : {BtnPDFPath, BtnCopyPDFPath}) {
        b->setText(QStringLiteral("..."));
        b->setAutoDefault(false);
    }
    {
        auto *g = new QGridLayout(grpTargets);
        g->addWidget(ChbDestPrinter, 0, 0);
        g->addWidget(ChbPreview, 0, 1);
        g->addWidget(ChbDestPDF, 1, 0);
        g->addWidget(ChbMonochrome, 1, 1);
        g->addWidget(LblPDFPath, 2, 0);
        g->addWidget(EdtPDFPath, 2, 1);
        g->addWidget(BtnPDFPath, 2, 2);
        g->addWidget(LblCopyPDFPath, 3, 0);
        g->addWidget(EdtCopyPDFPath, 3, 1);
        g->addWidget(BtnCopyPDFPath, 3, 2);
        g->setColumnStretch(1, 1);
    }
    GrpPrintCfg = new TGrpPrintCfg(TshPrintOptions);
    {
        auto *l = new QVBoxLayout(TshPrintOptions);
        l->addWidget(grpTargets);
        l->addWidget(GrpPrintCfg, 1);
    }

    // Interfaces, limits and profiles of the applications
    Interfaces = new TFraInterfaceTabs(this);
    // LimitsPage fills the array of fields it is given; LoadLimits and SaveControls later go
    // through that array by index.
    Tsh2430Limits = LimitsPage("Tsh2430Limits", false, Edt2430Limits);
    Tsh2430Profile = NewTab("Tsh2430Profile");
    ChbCover = Named<QCheckBox>(Tsh2430Profile, "ChbCover");
    ChbLimits = Named<QCheckBox>(Tsh2430Profile, "ChbLimits");
    Chb2430LimitLegend = Named<QCheckBox>(Tsh2430Profile, "Chb2430LimitLegend");
    ChbEnableFilter = Named<QCheckBox>(Tsh2430Profile, "ChbEnableFilter");
    // Hidden like the logger box, and likewise loaded and saved to keep its row.
    ChbEnableFilter->hide();
    {
        auto *l = new QVBoxLayout(Tsh2430Profile);
        for (QCheckBox *b : {ChbCover, ChbLimits, Chb2430LimitLegend, ChbEnableFilter})
            l->addWidget(b);
        l->addStretch();
    }
    // With Tonara set, the call also creates EdtTonLimitBMI. The page is built whether or not the
    // application is enabled, so the pointer is valid in either case.
    TshTonaraLimits = LimitsPage("TshTonaraLimits", true, EdtTonLimits);
    TshTonaraProfile = NewTab("TshTonaraProfile");
    ChbTonCover = Named<QCheckBox>(TshTonaraProfile, "ChbTonCover");
    ChbTonLimits = Named<QCheckBox>(TshTonaraProfile, "ChbTonLimits");
    {
        auto *l = new QVBoxLayout(TshTonaraProfile);
        l->addWidget(ChbTonCover);
        l->addWidget(ChbTonLimits);
        l->addStretch();
    }

    // The tabs in their order.
    for (QWidget *tab : {TshDoctor, TshImpExp, TshRating, TshTestMode, TshPrintOptions, Interfaces->Tsh2430Interface,
                         Tsh2430Limits, Tsh2430Profile, Interfaces->TshTonaraInterface, TshTonaraLimits, TshTonaraProfile,
                         Interfaces->TshSpO2Interface})
        PgcSettings->addTab(tab, QString());

    // The tabs have been added without captions; UpdateTexts supplies them at the end of the
    // constructor.
    auto *main = new QVBoxLayout(this);
    main->addWidget(PgcSettings, 1);
    // Provides BtnOK, so the connections below must come after it.
    AddOkCancelRow(this, main, BtnOK, BtnCancel);

    ActRangeExtend = new QAction(this);
    ActRangeExtend->setObjectName(QStringLiteral("ActRangeExtend"));
    ActRangeExtend->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    ActRangeExtend->setShortcutContext(Qt::WindowShortcut);
    // The action sits in no menu and on no button. Its shortcut works only because the action is
    // added to the dialog itself.
    addAction(ActRangeExtend);

    connect(BtnOK, &QPushButton::clicked, this, &TFrmSettings::BtnOKClick);
    connect(BtnStartTestModeA, &QPushButton::clicked, this, &TFrmSettings::BtnStartTestModeAClick);
    connect(BtnStartTestModeB, &QPushButton::clicked, this, &TFrmSettings::BtnStartTestModeBClick);
    // clicked comes from the user only, not from setChecked, so SetControls calls this handler
    // itself after loading the box.
    connect(ChbDestPDF, &QCheckBox::clicked, this, &TFrmSettings::ChbDestPDFClick);
    // textChanged is also sent when the program sets the text, so loading a stored path already
    // runs the handler.
    connect(EdtCopyPDFPath, &QLineEdit::textChanged, this, &TFrmSettings::EdtCopyPDFPathChange);
    // With toggled instead of clicked, loading the UTF-8 box would run the handler too and set the
    // BOM box before its own row is read.
    connect(ChbUTF8, &QCheckBox::clicked, this, &TFrmSettings::ChbUTF8Click);
    connect(BtnImpFile, &QPushButton::clicked, this, &TFrmSettings::BtnImpFileClick);
    connect(BtnExpFile, &QPushButton::clicked, this, &TFrmSettings::BtnExpFileClick);
    connect(BtnPDFPath, &QPushButton::clicked, this, &TFrmSettings::BtnPDFPathClick);
    connect(BtnCopyPDFPath, &QPushButton::clicked, this, &TFrmSettings::BtnCopyPDFPathClick);
    connect(ActRangeExtend, &QAction::triggered, this, &TFrmSettings::ActRangeExtendExecute);

    siLang = NewSettingsLang(QStringLiteral("FrmSettings"), this);
    // The connection brings only later changes of language, so the first texts are set by the
    // direct call that follows.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmSettings::UpdateTexts);
    UpdateTexts();
}

TFrmSettings::~TFrmSettings() = default;

// The page starts as a child of the dialog; addTab hands it over to the tab widget.
QWidget *TFrmSettings::NewTab(const char *Name)
{
    return Named<QWidget>(this, Name);
}

// Builds three groups of five integer fields and puts them into Edits in the order LimitRow
// expects. The reference to an array of exactly 15 makes the compiler reject an array of another
// size.
QWidget *TFrmSettings::LimitsPage(const char *Name, bool Tonara, TQxcIntEdit *(&Edits)[15])
{
    // Field names of the two pages, by part and value.
    static const char *const names2430[15] = {"EdtSysTotal", "EdtDiaTotal", "EdtPulsTotal", "EdtMAPTotal", "EdtPPTotal",
                                              "EdtSysDay",   "EdtDiaDay",   "EdtPulsDay",   "EdtMAPDay",   "EdtPPDay",
                                              "EdtSysNight", "EdtDiaNight", "EdtPulsNight", "EdtMAPNight", "EdtPPNight"};
    static const char *const namesTon[15] = {"EdtTonSysTotal", "EdtTonDiaTotal", "EdtTonPulsTotal", "EdtTonMapTotal",
                                             "EdtTonPPTotal",  "EdtTonSysDay",   "EdtTonDiaDay",    "EdtTonPulsday",
                                             "EdtTonMapDay",   "EdtTonPPDay",    "EdtTonSysNight",  "EdtTonDiaNight",
                                             "EdtTonPulsNight", "EdtTonMapNight", "EdtTonPPNight"};
    static const char *const groups2430[3] = {"GrpTotal", "GrpDay", "GrpNight"};
    static const char *const groupsTon[3] = {"GrpTonTotal", "GrpTonMorning", "GrpTonAfternoon"};
    static const char *const rowLabels[5] = {"IDS_Sys", "IDS_Dia", "IDS_Puls", "IDS_MAP", "IDS_PP"};
    QWidget *page = NewTab(Name);
    auto *l = new QHBoxLayout(page);
    for (int part = 0; part < 3; ++part) {
        // The Tonara groups are named for morning and afternoon, but their fields are the ones
        // stored under DAY and NIGHT.
        auto *grp = Named<QGroupBox>(page, (Tonara ? groupsTon : groups2430)[part]);
        auto *g = new QGridLayout(grp);
        for (int v = 0; v < 5; ++v) {
            // For example part 2 and v 3 give 13: the field EdtMAPNight, stored in
            // "2430_LIMIT_MAP_NIGHT".
            const int i = part * 5 + v;
            auto *label = new QLabel(grp);
            // The same five labels appear in each group, so they carry a text identifier as a
            // property instead of a name of their own. UpdateTexts finds them by it.
            label->setProperty("TextId", QLatin1String(rowLabels[v]));
            Edits[i] = Named<TQxcIntEdit>(grp, (Tonara ? namesTon : names2430)[i]);
            Edits[i]->SetEmptyOnZero(false);
            Edits[i]->SetNegativeAllowed(false);
            Edits[i]->setMaxLength(8);
            Edits[i]->setAlignment(Qt::AlignRight);
            Edits[i]->setMaximumWidth(80);
            g->addWidget(label, v, 0);
            g->addWidget(Edits[i], v, 1);
        }
        l->addWidget(grp);
    }
    // Only the Tonara page has the weight group with the BMI limit.
    if (Tonara) {
        auto *grp = Named<QGroupBox>(page, "GrpTonWeight");
        EdtTonLimitBMI = DecimalEdit(grp, "EdtTonLimitBMI", 1);
        auto *g = new QGridLayout(grp);
        g->addWidget(Named<QLabel>(grp, "LblTonLimitBMI"), 0, 0);
        g->addWidget(EdtTonLimitBMI, 0, 1);
        g->setRowStretch(1, 1);
        l->addWidget(grp);
    }
    l->addStretch();
    return page;
}

// Needs siLang, which the constructor creates near its end, so do not call this while the controls
// are still being built.
QString TFrmSettings::Txt(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TFrmSettings::UpdateTexts()
{
    // Labels that occur more than once take their text by identifier.
    for (QLabel *l : findChildren<QLabel *>())
        if (l->property("TextId").isValid())
            l->setText(Txt(l->property("TextId").toString().toLatin1().constData()));
    // The identifier is the page's object name with a suffix, such as "TshDoctor_Caption";
    // renaming a page therefore loses its caption. Hidden tabs are counted as well, so their texts
    // are also kept up to date.
    for (int i = 0; i < PgcSettings->count(); ++i)
        PgcSettings->setTabText(i, Txt((PgcSettings->widget(i)->objectName() + QStringLiteral("_Caption")).toLatin1().constData()));
}

void TFrmSettings::ShowTabs()
{
    // Only the tabs that depend on an application are listed. The doctor, import/export and
    // printer tabs are missing here and so stay visible.
    const struct
    {
        QWidget *Tab;
        bool Shown;
    } tabs[] = {{TshRating, FIsAppABI},
                {TshTestMode, FIsAppABI},
                {Interfaces->Tsh2430Interface, FIsApp2430},
                {Tsh2430Limits, FIsApp2430},
                {Tsh2430Profile, FIsApp2430},
                {Interfaces->TshTonaraInterface, FIsAppTonara},
                {TshTonaraLimits, FIsAppTonara},
                {TshTonaraProfile, FIsAppTonara},
                {Interfaces->TshSpO2Interface, FIsAppSpO2}};
    for (const auto &t : tabs)
        PgcSettings->setTabVisible(PgcSettings->indexOf(t.Tab), t.Shown);
    // One row of tabs: the dialog is as wide as the tabs shown, up to the screen's width (the
    // row scrolls beyond it), so every tab can be reached.
    int width = 0;
    for (int i = 0; i < PgcSettings->count(); ++i)
        if (PgcSettings->isTabVisible(i))
            width += PgcSettings->tabBar()->tabRect(i).width();
    // Leaves 40 pixels of the screen free, and 8 are added to the tabs. Tabs of 900 on a screen of
    // 1280 give min(908, 1240) = 908; tabs of 1500 give 1240. Without a screen the sum of the tabs
    // is the limit.
    const QScreen *screen = PgcSettings->screen();
    const int available = screen ? screen->availableGeometry().width() - 40 : width;
    PgcSettings->setMinimumWidth(qMin(width + 8, available));
}

// ---- Loading -------------------------------------------------------------------------------

void TFrmSettings::SetControls()
{
    TSettings &user = *AppRegSettings();
    // One number holds a bit for each application. The flags must be set before ShowTabs and the
    // blocks below, which depend on them.
    const int apps = user.RdInteger(AppsEntry);
    FIsAppABI = (apps & AppAbi) != 0;
    FIsApp2430 = (apps & App2430) != 0;
    FIsAppTonara = (apps & AppTonara) != 0;
    FIsAppSpO2 = (apps & AppSpO2) != 0;
    // The starting page for all users, since it does not depend on an application. A pending test
    // mode B may replace it further down.
    PgcSettings->setCurrentWidget(TshDoctor);
    ShowTabs();

    EdtName->setText(ReadDbSetting(QStringLiteral("DOCNAME")));
    EdtStreet->setText(ReadDbSetting(QStringLiteral("DOCSTREET")));
    EdtCity->setText(ReadDbSetting(QStringLiteral("DOCCITY")));
    EdtPhone->setText(ReadDbSetting(QStringLiteral("DOCPHONE")));
    EdtFax->setText(ReadDbSetting(QStringLiteral("DOCFAX")));
    ChbLoggerEnabled->setChecked(user.RdBoolean(LoggerEntry));

    EdtImpFile->setText(ReadDbSetting(QStringLiteral("IMPFILE")));
    EdtExpFile->setText(ReadDbSetting(QStringLiteral("EXPFILE")));
    ChbPdfWithGdt->setChecked(IsYes(QStringLiteral("PDF_WITH_GDT")));
    ChbPermanentGDTExport->setChecked(IsYes(QStringLiteral("PERMANENT_GDT_EXPORT")));
    ChbUTF8->setChecked(IsYes(QStringLiteral("GDT_UTF8")));
    ChbBOM->setEnabled(ChbUTF8->isChecked());
    // The BOM box can be checked only together with UTF-8. With GDT_UTF8 on, any BOM text other
    // than NO checks it; with UTF-8 off it stays clear whatever the row says.
    ChbBOM->setChecked(ChbUTF8->isChecked() && IsNotNo(QStringLiteral("GDT_WRITE_BOM")));

    // The PAOD limits hold their defaults also while the ABI tabs are hidden (the checks see them).
    Edt1->SetAsFloat(AbiLimitDefaults[0]);
    Edt2->SetAsFloat(AbiLimitDefaults[1]);
    Edt3->SetAsFloat(AbiLimitDefaults[2]);
    if (FIsAppABI) {
        // ReadAbiLimit counts the limits from 1, while AbiLimitDefaults is indexed from 0.
        Edt1->SetAsFloat(ReadAbiLimit(1));
        Edt2->SetAsFloat(ReadAbiLimit(2));
        Edt3->SetAsFloat(ReadAbiLimit(3));
        Edt4->SetAsFloat(Edt3->AsFloat());
        // The caller's flag, passed in through the constructor, brings the user straight to the
        // page with the test buttons.
        if (FStartTestB)
            PgcSettings->setCurrentWidget(TshTestMode);
    }

    ChbDestPrinter->setChecked(IsNotNo(QStringLiteral("DEST_PRINTER")));
    ChbPreview->setChecked(IsYes(QStringLiteral("SHOW_PREVIEW")));
    ChbMonochrome->setChecked(IsYes(QStringLiteral("MONOCHROME")));
    ChbDestPDF->setChecked(IsYes(QStringLiteral("DEST_PDF")));
    // Must come before the alternative path is loaded. That path's handler disables the shared
    // folder's fields when the alternative folder exists, and this call would enable them again.
    ChbDestPDFClick();
    EdtPDFPath->setText(ReadDbSetting(QStringLiteral("PDFPATH")));
    EdtCopyPDFPath->setText(user.RdString(CopyPDFPathEntry));

    GrpPrintCfg->setVisible(FIsApp2430 || FIsAppTonara || FIsAppSpO2);
    // The dialog is not on screen yet, so isVisible would be false here. isVisibleTo asks whether
    // the group would show together with its page, which depends only on the setVisible above.
    if (GrpPrintCfg->isVisibleTo(TshPrintOptions)) {
        GrpPrintCfg->SetSpO2(FIsAppSpO2);
        GrpPrintCfg->Load();
    }

    // Only enabled applications are loaded. SaveControls tests the same flags, so fields that were
    // not filled here are not written over stored values.
    if (FIsApp2430) {
        Interfaces->Load2430();
        LoadLimits(Edt2430Limits, Read2430Limits);
        ChbCover->setChecked(IsNotNo(QStringLiteral("2430_COVER_CURVE")));
        ChbLimits->setChecked(IsNotNo(QStringLiteral("2430_LIMITS_SYS_DIA_MAP_PP")));
        Chb2430LimitLegend->setChecked(IsNotNo(QStringLiteral("2430_LIMITS_LEGEND")));
        ChbEnableFilter->setChecked(IsYes(QStringLiteral("2430_ENABLE_FILTER")));
    }
    if (FIsAppTonara) {
        Interfaces->LoadTonara();
        LoadLimits(EdtTonLimits, ReadTonLimits);
        EdtTonLimitBMI->SetAsFloat(ReadDbDecimal(QStringLiteral("TON_LIMIT_BMI"), 25));
        ChbTonCover->setChecked(IsNotNo(QStringLiteral("TON_COVER_CURVE")));
        ChbTonLimits->setChecked(IsNotNo(QStringLiteral("TON_LIMITS_SYS_DIA_MAP_PP")));
    }
    if (FIsAppSpO2)
        Interfaces->LoadSpO2();
}

// ---- Rules ---------------------------------------------------------------------------------

void TFrmSettings::ChbDestPDFClick()
{
    // Both folder rows concern PDF output only, so they follow the box together.
    const bool pdf = ChbDestPDF->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{LblPDFPath, EdtPDFPath, BtnPDFPath, LblCopyPDFPath, EdtCopyPDFPath, BtnCopyPDFPath})
        w->setEnabled(pdf);
}

// Runs on each change, so the shared fields may switch while the user types: if "/data" exists
// they go grey at that point, and "/data/p" enables them again unless it is a folder too.
void TFrmSettings::EdtCopyPDFPathChange()
{
    // Where PDF files are written, an existing alternative folder replaces the shared one.
    const bool shared = !FolderExists(EdtCopyPDFPath->text());
    for (QWidget *w : std::initializer_list<QWidget *>{LblPDFPath, EdtPDFPath, BtnPDFPath})
        w->setEnabled(shared);
}

// Switching UTF-8 on also checks the BOM box, which the user may clear afterwards; switching it
// off clears and locks that box.
void TFrmSettings::ChbUTF8Click()
{
    ChbBOM->setEnabled(ChbUTF8->isChecked());
    ChbBOM->setChecked(ChbUTF8->isChecked());
}

// Serves both the import and the export file. It only picks a name and neither reads nor writes
// the file.
void TFrmSettings::ChooseGdtFile(QLineEdit *Edit)
{
    QFileDialog dlg(this);
    dlg.setObjectName(QStringLiteral("DlgGdtFile"));
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setNameFilter(QStringLiteral("gdt files (*.gdt)"));
    // Added when the user types a name without an extension: "data" becomes "data.gdt".
    dlg.setDefaultSuffix(QStringLiteral("gdt"));
    // Save mode accepts a file that does not exist yet, which an open dialog for existing files
    // would refuse. As nothing is written here, the question about overwriting is switched off.
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!Edit->text().isEmpty())
        dlg.selectFile(Edit->text());
    if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
        Edit->setText(dlg.selectedFiles().constFirst());
}

void TFrmSettings::ChooseFolder(QLineEdit *Edit)
{
    QString dest;
    // OK without a selected folder gives "" and so empties the field, while Cancel leaves it as it
    // was. For the alternative folder an empty field means none; for the shared one CheckControls
    // asks for a folder when PDF output is on.
    if (TFrmPDFDest::Execute(this, dest) == IDOK)
        Edit->setText(dest);
}

void TFrmSettings::BtnImpFileClick()
{
    ChooseGdtFile(EdtImpFile);
}

void TFrmSettings::BtnExpFileClick()
{
    ChooseGdtFile(EdtExpFile);
}

void TFrmSettings::BtnPDFPathClick()
{
    ChooseFolder(EdtPDFPath);
}

void TFrmSettings::BtnCopyPDFPathClick()
{
    ChooseFolder(EdtCopyPDFPath);
}

void TFrmSettings::ActRangeExtendExecute()
{
    // The shortcut reaches this from any tab, so the application is checked here. The small dialog
    // stores its flag itself, and that stays in force even if the settings dialog is then
    // cancelled.
    if (FIsAppABI)
        TFrmABIRangeExtend::Execute(this);
}

// Accepting makes Execute save the settings and pass the flags on. Both flags are set, so at most
// one test is requested even if the caller came in with test mode B.
void TFrmSettings::BtnStartTestModeAClick()
{
    FStartTestA = true;
    FStartTestB = false;
    accept();
}

void TFrmSettings::BtnStartTestModeBClick()
{
    FStartTestA = false;
    FStartTestB = true;
    accept();
}

// ---- Checks --------------------------------------------------------------------------------

bool TFrmSettings::Refuse(QWidget *Tab, QWidget *Control, const QString &Message)
{
    // The page is brought to the front first, so the user sees the field in question behind the
    // message. The result is always false, which lets CheckControls return the call directly.
    PgcSettings->setCurrentWidget(Tab);
    Control->setFocus();
    MsgBox(Message, MB_ICONWARNING, this);
    return false;
}

bool TFrmSettings::CheckControls()
{
    // The three limits must fall strictly, so equal values are refused as well: 0.80 and 0.80 fail
    // here. The focus goes to the upper field of the pair.
    if (Edt2->AsFloat() >= Edt1->AsFloat())
        return Refuse(TshRating, Edt1, Txt("IDS_31"));
    if (Edt3->AsFloat() >= Edt2->AsFloat())
        return Refuse(TshRating, Edt2, Txt("IDS_31"));
    // With neither target chosen, a printout would have nowhere to go.
    if (!ChbDestPDF->isChecked() && !ChbDestPrinter->isChecked())
        return Refuse(TshPrintOptions, ChbDestPrinter, Txt("IDS_75"));
    // The folders matter only for PDF output; with it off, a path that no longer exists does not
    // keep the dialog from closing.
    if (ChbDestPDF->isChecked()) {
        if (!FolderExists(EdtPDFPath->text()))
            return Refuse(TshPrintOptions, EdtPDFPath, QLatin1Char('<') + EdtPDFPath->text() + QLatin1Char('>') + Txt("IDS_0"));
        const QString copy = EdtCopyPDFPath->text();
        // A blank alternative folder means there is none and is accepted; one that is filled in
        // must exist.
        if (!copy.trimmed().isEmpty() && !FolderExists(copy))
            return Refuse(TshPrintOptions, EdtCopyPDFPath, QLatin1Char('<') + copy + QLatin1Char('>') + Txt("IDS_0"));
        // The same folder twice is no alternative, so the second entry is dropped without a
        // message: "/data/pdf/" and "/data/pdf" count as equal. Clearing the text also runs
        // EdtCopyPDFPathChange, which enables the shared fields again.
        if (!copy.trimmed().isEmpty() && FolderKey(copy) == FolderKey(EdtPDFPath->text()))
            EdtCopyPDFPath->clear();
    }
    return true;
}

void TFrmSettings::BtnOKClick()
{
    // After a refusal the dialog stays open, on the page and field that Refuse selected.
    if (CheckControls())
        accept();
}

// ---- Saving --------------------------------------------------------------------------------

void TFrmSettings::SaveControls()
{
    TDMMain &dm = *DMMain;
    TSettings &user = *AppRegSettings();
    // Shortens the writes of database rows. Per-user entries go through Store instead, so that one
    // failed write does not stop the rest.
    auto row = [&dm](const char *Name, const QString &Value) { dm.InsertSetting(QLatin1String(Name), Value); };

    row("DOCNAME", EdtName->text());
    row("DOCSTREET", EdtStreet->text());
    row("DOCCITY", EdtCity->text());
    row("DOCPHONE", EdtPhone->text());
    row("DOCFAX", EdtFax->text());
    Store([&] { user.WrBoolean(LoggerEntry, ChbLoggerEnabled->isChecked()); });

    row("IMPFILE", EdtImpFile->text());
    row("EXPFILE", EdtExpFile->text());
    row("PDF_WITH_GDT", YesNo(ChbPdfWithGdt->isChecked()));
    row("PERMANENT_GDT_EXPORT", YesNo(ChbPermanentGDTExport->isChecked()));
    row("GDT_UTF8", YesNo(ChbUTF8->isChecked()));
    row("GDT_WRITE_BOM", YesNo(ChbBOM->isChecked()));

    // The limit fields hold defaults while ABI is disabled; writing them then would replace the
    // stored limits.
    if (FIsAppABI) {
        row("LIMIT_1", FloatToStrLocale(Edt1->AsFloat(), 2));
        row("LIMIT_2", FloatToStrLocale(Edt2->AsFloat(), 2));
        row("LIMIT_3", FloatToStrLocale(Edt3->AsFloat(), 2));
    }

    row("DEST_PRINTER", YesNo(ChbDestPrinter->isChecked()));
    row("SHOW_PREVIEW", YesNo(ChbPreview->isChecked()));
    row("MONOCHROME", YesNo(ChbMonochrome->isChecked()));
    row("DEST_PDF", YesNo(ChbDestPDF->isChecked()));
    row("PDFPATH", EdtPDFPath->text());
    Store([&] { user.WrString(CopyPDFPathEntry, EdtCopyPDFPath->text()); });

    if (FIsApp2430) {
        // Both interface tabs get the same flag, so a change on either one is enough to have the
        // devices re-created.
        Store([&] { Interfaces->Save2430(FResetDevice); });
        // The text is stored as it stands in the field. One left empty is stored empty, and the
        // next LoadLimits shows the default for it.
        for (int i = 0; i < 15; ++i)
            dm.InsertSetting(LimitRow(QStringLiteral("2430_LIMIT_"), i), Edt2430Limits[i]->text());
        row("2430_COVER_CURVE", YesNo(ChbCover->isChecked()));
        row("2430_LIMITS_SYS_DIA_MAP_PP", YesNo(ChbLimits->isChecked()));
        row("2430_LIMITS_LEGEND", YesNo(Chb2430LimitLegend->isChecked()));
        row("2430_ENABLE_FILTER", YesNo(ChbEnableFilter->isChecked()));
    }
    if (FIsAppTonara) {
        Store([&] { Interfaces->SaveTonara(FResetDevice); });
        for (int i = 0; i < 15; ++i)
            dm.InsertSetting(LimitRow(QStringLiteral("TON_LIMIT_"), i), EdtTonLimits[i]->text());
        row("TON_LIMIT_BMI", FloatToStrLocale(EdtTonLimitBMI->AsFloat(), 1));
        row("TON_COVER_CURVE", YesNo(ChbTonCover->isChecked()));
        row("TON_LIMITS_SYS_DIA_MAP_PP", YesNo(ChbTonLimits->isChecked()));
    }
    if (FIsAppSpO2)
        Store([&] { Interfaces->SaveSpO2(); });

    // The dialog is already closed here, so again only isVisibleTo gives the answer SetControls
    // got. A group that was not loaded is therefore not saved either.
    if (GrpPrintCfg->isVisibleTo(TshPrintOptions)) {
        // The other settings are stored already: a failure here is reported and the caller
        // still learns of changed ports and requested tests.
        try {
            GrpPrintCfg->Save();
        } catch (const EFBError &e) {
            dm.HandleFBException(e);
        }
    }
}
