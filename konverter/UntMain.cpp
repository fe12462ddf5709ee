/*
 * Guides the user through one migration: default paths are filled in, source and target are
 * checked and connected, and the converter that fits the source's schema is run. Page ties each
 * kind of source to its field, buttons, connection and transaction, so the steps can be shared. A
 * page's Convert button is enabled by FinishConnect after a successful check, and Convert ends in
 * EndOfRun or, after an exception, in AbortRun. During a run the converter calls back into the
 * window for log, progress and patient display. Log lines gather in FPendingLog until FlushLog
 * shows them.
 */
#include "konverter/UntMain.h"

#include "konverter/FrmPatientList.h"
#include "konverter/UntConvertABI.h"
#include "konverter/UntConvertVl3.h"
#include "konverter/UntConvertVlNx.h"
#include "konverter/UntDM.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainStartup.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

// A variable rather than a direct call, so another routine can be put in its place. Both connect
// paths ask through it and refuse a server below svFirebird25.
TServerVersionProc ServerVersionProc = IboServerVersion;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Returns the widget it was given, with its own type, so creating, naming and assigning fit into
// one expression.
template <class T>
T *Named(T *Widget, const char *Name)
{
    Widget->setObjectName(QLatin1String(Name));
    return Widget;
}

// Paths below the common data folder (it ends with "/").
QString CadPath(const QString &Relative)
{
    return CommonAppDataFolder() + Relative;
}

// What differs between the Connect checks of the ABI, NX 4.x and NX 5.x sources.
struct TConnectTexts
{
    // The char pointers are IDs of translated texts, not the texts themselves; Connect looks them
    // up when it writes the line, so they follow the current language.
    const char *ConnectLine;
    const char *SchemaLine;
    QStringList Accepted; // empty: any non-empty value
    const char *Refusal;
    const char *SourceOds;
    const char *TargetOds;
    const char *FirebirdRefusal;
    const char *ErrorSeparator;
};

// Not meant for skVitalog, which would fall through to the NX 5 entry; ConnectVitalog names its
// own IDs. The ABI entry has no accepted list, so its empty refusal ID is never looked up.
const TConnectTexts &ConnectTexts(TFrmMain::TSourceKind Kind)
{
    static const TConnectTexts abi{"IDS_5", "IDS_6", {}, "", "IDS_8", "IDS_12", "IDS_14", "IDS_16"};
    static const TConnectTexts nx4{"IDS_19", "IDS_20", {"40", "41", "42"}, "IDS_21", "IDS_22", "IDS_23", "IDS_24", "IDS_25"};
    static const TConnectTexts nx5{"IDS_73", "IDS_74", {"50", "51", "52", "53"}, "IDS_77", "IDS_78", "IDS_23", "IDS_24", "IDS_25"};
    return Kind == TFrmMain::skABI ? abi : Kind == TFrmMain::skVlNx4 ? nx4 : nx5;
}

// A small button ("...") no wider than its text needs.
void FitButtonToText(QPushButton *Button)
{
    // Call it after the text is set, as the width is measured once and then fixed.
    Button->setFixedWidth(Button->fontMetrics().horizontalAdvance(Button->text()) + 20);
}

} // namespace

// Builds the window in a fixed order: widgets, then translation, then signals. Paths and login are
// not read here but in LoadDefaults, when the window is first shown.
TFrmMain::TFrmMain(TDM &Dm, QWidget *Parent) : QWidget(Parent), FDm(Dm)
{
    InitKonverterResources();
    setObjectName(QStringLiteral("FrmMain"));
    setMinimumSize(800, 500);

    // Top left: the numbered steps.
    auto *settings = new QWidget(this);
    auto *grid = new QGridLayout(settings);
    grid->setContentsMargins(0, 0, 0, 0);
    LblServer = Named(new QLabel(settings), "LblServer");
    EdtServer = Named(new QLineEdit(settings), "EdtServer");
    LblUserName = Named(new QLabel(settings), "LblUserName");
    EdtUserName = Named(new QLineEdit(settings), "EdtUserName");
    LblPassword = Named(new QLabel(settings), "LblPassword");
    EdtPassword = Named(new QLineEdit(settings), "EdtPassword");
    EdtPassword->setEchoMode(QLineEdit::Password);
    auto *lblDest = Named(new QLabel(settings), "LblDest");
    EdtDest = Named(new QLineEdit(settings), "EdtDest");
    BtnSearchDestDB = Named(new QPushButton(QStringLiteral("..."), settings), "BtnSearchDestDB");
    auto *lblLang = Named(new QLabel(settings), "LblLangVlNx");
    CmbLangVlNx = Named(new QComboBox(settings), "CmbLangVlNx");
    auto *lblSource = Named(new QLabel(settings), "LblSourceDB");
    CmbSourceDB = Named(new QComboBox(settings), "CmbSourceDB");
    lblLang->setBuddy(CmbLangVlNx);
    lblSource->setBuddy(CmbSourceDB);
    LblInstType = Named(new QLabel(settings), "LblInstType");
    // The order must match the values of TSourceKind and the order of the addPage calls:
    // LoadDefaults selects an entry by its kind, and CmbSourceDBChange uses the index as page
    // number.
    CmbSourceDB->addItems({QStringLiteral("ABI"), QStringLiteral("Vitalog 3"), QStringLiteral("Vitalog NX 4.x"), QStringLiteral("Vitalog NX 5.x")});
    // Placeholders whose texts come from UpdateTexts. Their positions count: Convert takes 2 and 3
    // for the languages that need code page 1250.
    for (int i = 0; i < 4; ++i)
        CmbLangVlNx->addItem(QString());
    // The row number moves on with the last widget of a row, so a row can be inserted without
    // renumbering the others.
    int r = 0;
    for (auto [label, edit] : {std::pair<QLabel *, QWidget *>{LblServer, EdtServer}, {LblUserName, EdtUserName},
                               {LblPassword, EdtPassword}}) {
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r++, 1, 1, 2);
    }
    grid->addWidget(lblDest, r, 0);
    grid->addWidget(EdtDest, r, 1);
    grid->addWidget(BtnSearchDestDB, r++, 2);
    grid->addWidget(lblLang, r, 0);
    grid->addWidget(CmbLangVlNx, r++, 1, 1, 2);
    grid->addWidget(lblSource, r, 0);
    grid->addWidget(CmbSourceDB, r++, 1, 1, 2);
    grid->addWidget(LblInstType, r++, 0, 1, 3);
    // The edits take the room; the "..." buttons are as wide as their text.
    grid->setColumnStretch(1, 1);
    FitButtonToText(BtnSearchDestDB);

    // One page per kind of source, without tabs: the source selector chooses.
    PgcMain = Named(new QStackedWidget(this), "PgcMain");
    // Builds one source page and hands its controls back through the reference parameters, which
    // are members of the window. The order of the calls decides the page index.
    auto addPage = [this](const char *Label, const char *Edit, const char *Search, const char *ConnectName,
                          const char *ConvertName, QLineEdit *&EdtOut, QPushButton *&SearchOut, QPushButton *&ConnectOut,
                          QPushButton *&ConvertOut) {
        auto *page = new QWidget(PgcMain);
        auto *layout = new QGridLayout(page);
        layout->addWidget(Named(new QLabel(page), Label), 0, 0, 1, 2);
        EdtOut = Named(new QLineEdit(page), Edit);
        SearchOut = Named(new QPushButton(QStringLiteral("..."), page), Search);
        FitButtonToText(SearchOut);
        ConnectOut = Named(new QPushButton(page), ConnectName);
        ConvertOut = Named(new QPushButton(page), ConvertName);
        QFont bold = ConvertOut->font();
        bold.setBold(true);
        ConvertOut->setFont(bold);
        // Stays off until FinishConnect has both databases open and the patients counted.
        ConvertOut->setEnabled(false);
        layout->addWidget(EdtOut, 1, 0);
        layout->addWidget(SearchOut, 1, 1);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(ConnectOut);
        buttons->addWidget(ConvertOut);
        buttons->addStretch();
        layout->addLayout(buttons, 2, 0, 1, 2);
        layout->setRowStretch(3, 1);
        PgcMain->addWidget(page);
    };
    addPage("LblSrcABI", "EdtSrcABI", "BtnSearchABI", "BtnConnectABI", "BtnConvertABI", EdtSrcABI, BtnSearchABI,
            BtnConnectABI, BtnConvertABI);
    addPage("LblSrcVl3", "EdtSrcVl3", "BtnSearchVitalog", "BtnConnectVitalog", "BtnConvertVitalog", EdtSrcVl3,
            BtnSearchVitalog, BtnConnectVitalog, BtnConvertVitalog);
    addPage("LblSrcVlNx4", "EdtSrcVlNx4", "BtnSearchVlNx4", "BtnConnectVlNx4", "BtnConvertVlNx4", EdtSrcVlNx4,
            BtnSearchVlNx4, BtnConnectVlNx4, BtnConvertVlNx4);
    addPage("LblSrcVlNx5", "EdtSrcVlNx5", "BtnSearchVlNx5", "BtnConnectVlNx5", "BtnConvertVlNx5", EdtSrcVlNx5,
            BtnSearchVlNx5, BtnConnectVlNx5, BtnConvertVlNx5);

    // Right: the patient being migrated and the log.
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto *logHead = new QHBoxLayout;
    logHead->addWidget(Named(new QLabel(right), "LblLog"));
    LblCurrPat = Named(new QLabel(QStringLiteral("---"), right), "LblCurrPat");
    logHead->addWidget(LblCurrPat, 1);
    rightLayout->addLayout(logHead);
    MmoLog = Named(new QPlainTextEdit(right), "MmoLog");
    MmoLog->setReadOnly(true);
    MmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ActSaveLog = Named(new QAction(this), "ActSaveLog");
    // Enabled by EndOfRun once there is a log. ActSaveLogExecute checks this state itself, so a
    // direct call does nothing before that.
    ActSaveLog->setEnabled(false);
    // With this policy the right-click menu of the log shows the action added below instead of the
    // standard edit menu.
    MmoLog->setContextMenuPolicy(Qt::ActionsContextMenu);
    MmoLog->addAction(ActSaveLog);
    rightLayout->addWidget(MmoLog, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(settings);
    left->addWidget(PgcMain, 1);
    auto *body = new QHBoxLayout;
    body->addLayout(left, 2);
    body->addWidget(right, 3);

    BtnClose = Named(new QPushButton(this), "BtnClose");
    ProgressBar = Named(new QProgressBar(this), "ProgressBar");
    ProgressBar->setValue(0);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(ProgressBar, 1);
    bottom->addWidget(BtnClose);
    StbMain = Named(new QStatusBar(this), "StbMain");
    auto *main = new QVBoxLayout(this);
    main->addLayout(body, 1);
    main->addLayout(bottom);
    main->addWidget(StbMain);

    // Must exist before UpdateTexts is called, because Text reads from it. The direct call fills
    // the language box for the first time; later changes arrive through the signal.
    siLang = new TSiLang(QStringLiteral(":/konverter/lang/FrmMain.lang"), FDm.siLangDispatcher(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    siLang->SetFallbackTag(QStringLiteral("de-DE"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmMain::UpdateTexts);
    UpdateTexts();

    // Connected after the box was filled, since adding the first entry already changes the current
    // index and would call the handler.
    connect(CmbSourceDB, &QComboBox::currentIndexChanged, this, &TFrmMain::CmbSourceDBChange);
    const std::pair<QPushButton *, void (TFrmMain::*)()> handlers[] = {
        {BtnSearchDestDB, &TFrmMain::BtnSearchDestDBClick},   {BtnSearchABI, &TFrmMain::BtnSearchABIClick},
        {BtnSearchVitalog, &TFrmMain::BtnSearchVitalogClick}, {BtnSearchVlNx4, &TFrmMain::BtnSearchVlNx4Click},
        {BtnSearchVlNx5, &TFrmMain::BtnSearchVlNx5Click},     {BtnConnectABI, &TFrmMain::BtnConnectABIClick},
        {BtnConnectVitalog, &TFrmMain::BtnConnectVitalogClick}, {BtnConnectVlNx4, &TFrmMain::BtnConnectVlNx4Click},
        {BtnConnectVlNx5, &TFrmMain::BtnConnectVlNx5Click},   {BtnConvertABI, &TFrmMain::BtnConvertABIClick},
        {BtnConvertVitalog, &TFrmMain::BtnConvertVitalogClick}, {BtnConvertVlNx4, &TFrmMain::BtnConvertVlNx4Click},
        {BtnConvertVlNx5, &TFrmMain::BtnConvertVlNx5Click},   {BtnClose, &TFrmMain::BtnCloseClick},
    };
    // Every button goes through Guarded, so an exception from a handler doesn't escape into Qt's
    // event loop. The handler is copied into the lambda because the table ends with the
    // constructor, and a structured binding needs this form to be captured.
    for (const auto &[button, handler] : handlers)
        connect(button, &QPushButton::clicked, this, [this, handler = handler] { Guarded(handler); });
    connect(ActSaveLog, &QAction::triggered, this, [this] { Guarded(&TFrmMain::ActSaveLogExecute); });
    // Escape acts as a click on the button and so ends in closeEvent, which still refuses while a
    // migration runs.
    BtnClose->setShortcut(QKeySequence(Qt::Key_Escape));

    // The database fields show their whole paths.
    for (QLineEdit *e : {EdtDest, EdtSrcABI, EdtSrcVl3, EdtSrcVlNx4, EdtSrcVlNx5})
        FitLineEditToText(e);

    resize(qMax(900, minimumWidth()), qMax(560, minimumHeight()));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TFrmMain::~TFrmMain() = default;

// Runs at start and after each change of language. Changing the item texts keeps the current
// index, so the user's choice survives.
void TFrmMain::UpdateTexts()
{
    const char *languages[] = {"StrLangGerman", "StrLangEnglish", "StrLangCzech", "StrLangHungarian"};
    for (int i = 0; i < 4; ++i)
        CmbLangVlNx->setItemText(i, Text(QLatin1String(languages[i])));
}

QString TFrmMain::Text(const QString &Id) const
{
    return siLang->GetTextOrDefault(Id);
}

// A window can be shown more than once. FShown lets the defaults load the first time only, so that
// they don't overwrite paths entered since.
void TFrmMain::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TFrmMain::closeEvent(QCloseEvent *Event)
{
    // A running migration finishes first (the window only repaints while it runs); when the
    // program is ending it stops at its next patient, keeps nothing, and the window closes then.
    if (FRunning)
        Event->ignore();
    else
        QWidget::closeEvent(Event);
}

// ---- Start-up --------------------------------------------------------------------------------

QString TFrmMain::Mode() const
{
    return FDm.VitalogMachine().RdString(QStringLiteral("Database\rMode\rLOC"));
}

bool TFrmMain::LocalInstallation() const
{
    return Mode() == QLatin1String("LOC");
}

void TFrmMain::FormShow()
{
    LoadDefaults();
}

// Works in two passes. The first sets paths by installation mode and selects the NX 4 page if
// traces of an older installation are found. The second fills the login fields and, for a local
// installation, sets the source and target paths again, so its values are the ones that stay.
void TFrmMain::LoadDefaults()
{
    const QString nx4Default = CadPath(QStringLiteral("Orvana/VitalogNX/vitalog.fdb"));
    const QString destDefault = CadPath(QStringLiteral("Orvana/VitalogNX/") + VitalogDbFileName);
    TIniSettings &ini = FDm.VitalogIni();
    if (Mode().compare(QLatin1String("LOC"), Qt::CaseInsensitive) == 0) {
        if (QFileInfo::exists(nx4Default)) {
            EdtSrcVlNx4->setText(nx4Default);
            CmbSourceDB->setCurrentIndex(skVlNx4);
        }
        EdtDest->setText(destDefault);
    } else {
        // The older installation's ini file names its database.
        const QString oldIni = FDm.ProgramFolder() + QStringLiteral("vitalognx.ini");
        // Without this file the NX 4 path stays empty and the selector keeps its entry.
        if (QFileInfo::exists(oldIni)) {
            TIniSettings old(oldIni, false);
            EdtSrcVlNx4->setText(old.RdString(QStringLiteral("Database\rPath\rvitalog.fdb")));
            CmbSourceDB->setCurrentIndex(skVlNx4);
        }
        if (QFileInfo::exists(ini.FileName()))
            EdtDest->setText(ReadServerLogin(ini).Path);
    }
    // Called directly because selecting the entry that is already current sends no signal; the
    // page then matches the box in either case.
    CmbSourceDBChange();
    StbMain->showMessage(Text(QStringLiteral("IDS_52")) + GetFileVersionStr());
    FGlobalError = false;

    // The ABI program has its own mode in its own store, so its path is decided apart from the
    // main program's mode.
    if (FDm.AbiMachine().RdString(QStringLiteral("Database\rMode\rLOC")) == QLatin1String("LOC"))
        EdtSrcABI->setText(CadPath(QStringLiteral("Orvana/Abi/abi.fdb")));
    else
        EdtSrcABI->clear();

    const bool local = LocalInstallation();
    // Locally these fields are locked, as server and login are then fixed by the program.
    for (QWidget *w : {static_cast<QWidget *>(LblServer), static_cast<QWidget *>(EdtServer), static_cast<QWidget *>(LblUserName),
                       static_cast<QWidget *>(EdtUserName), static_cast<QWidget *>(LblPassword), static_cast<QWidget *>(EdtPassword)})
        w->setEnabled(!local);
    if (!local) {
        const TServerLogin login = ReadServerLogin(ini);
        EdtServer->setText(login.Server);
        EdtUserName->setText(login.UserName);
        EdtPassword->setText(login.Password);
        LblInstType->setText(Text(QStringLiteral("IDS_54")));
    } else {
        EdtServer->clear();
        // Needed although the fields are disabled: ConnectVitalog reads user and password from
        // them in local mode too, while Connect sets them itself.
        EdtUserName->setText(QStringLiteral("Sysdba"));
        EdtPassword->setText(LocalModePassword(FDm.VitalogMachine()));
        EdtSrcVl3->setText(CadPath(QStringLiteral("Orvana/Vitalog/orvana_vl3.gdb")));
        EdtSrcVlNx4->setText(nx4Default);
        EdtDest->setText(destDefault);
        LblInstType->setText(Text(QStringLiteral("IDS_53")));
    }
}

void TFrmMain::CmbSourceDBChange()
{
    // A box without a selection has index -1, which becomes the first page.
    PgcMain->setCurrentIndex(qMax(0, CmbSourceDB->currentIndex()));
}

// ---- File buttons ----------------------------------------------------------------------------

void TFrmMain::SearchFile(QLineEdit *Edit, const QString &FilterId)
{
    // One dialog, made at first use, serves all five search buttons. That is why the filter is set
    // again on each call.
    if (!DlgOpen) {
        DlgOpen = Named(new QFileDialog(this), "DlgOpen");
        DlgOpen->setFileMode(QFileDialog::ExistingFile);
        DlgOpen->setOption(QFileDialog::DontUseNativeDialog);
    }
    // "fdb Files|*.fdb": description and pattern.
    const QString filter = Text(FilterId);
    // Qt wants the pattern in brackets: "fdb Files|*.fdb" becomes "fdb Files (*.fdb)".
    DlgOpen->setNameFilter(QStringLiteral("%1 (%2)").arg(GetField(filter, QStringLiteral("|"), 1), GetField(filter, QStringLiteral("|"), 2)));
    // Cancelling leaves the path in the field as it was.
    if (DlgOpen->exec() == QDialog::Accepted && !DlgOpen->selectedFiles().isEmpty())
        Edit->setText(DlgOpen->selectedFiles().constFirst());
}

void TFrmMain::BtnSearchDestDBClick() { SearchFile(EdtDest, QStringLiteral("IDS_44")); }
void TFrmMain::BtnSearchABIClick() { SearchFile(EdtSrcABI, QStringLiteral("IDS_44")); }
void TFrmMain::BtnSearchVitalogClick() { SearchFile(EdtSrcVl3, QStringLiteral("IDS_45")); }
void TFrmMain::BtnSearchVlNx4Click() { SearchFile(EdtSrcVlNx4, QStringLiteral("IDS_44")); }
void TFrmMain::BtnSearchVlNx5Click() { SearchFile(EdtSrcVlNx5, QStringLiteral("IDS_44")); }

// ---- Connect ---------------------------------------------------------------------------------

TFrmMain::TPage TFrmMain::Page(TSourceKind Kind) const
{
    // NX 5 leaves the switch and is served by the return below it, so each path through the
    // function returns a page. The result holds plain pointers to members of the window and the
    // data module and owns nothing.
    switch (Kind) {
    case skABI:
        return {EdtSrcABI, BtnConnectABI, BtnConvertABI, &FDm.ConnSrcABI, &FDm.TransSrcABI};
    case skVitalog:
        return {EdtSrcVl3, BtnConnectVitalog, BtnConvertVitalog, &FDm.ConnSrcVl3, &FDm.TransSrcVl3};
    case skVlNx4:
        return {EdtSrcVlNx4, BtnConnectVlNx4, BtnConvertVlNx4, &FDm.ConnSrcVlNx4, &FDm.TransSrcVlNx4};
    case skVlNx5:
        break;
    }
    return {EdtSrcVlNx5, BtnConnectVlNx5, BtnConvertVlNx5, &FDm.ConnSrcVlNx5, &FDm.TransSrcVlNx5};
}

// Stops at the first missing file, target before source, puts the focus on its field and shows the
// path. An empty field counts as missing. Both connect paths call this before they close the old
// connections, so a wrong path leaves those as they were.
bool TFrmMain::CheckFiles(QLineEdit *Source)
{
    // Both files are looked for on this machine, also for a network installation.
    const std::pair<QLineEdit *, const char *> files[] = {{EdtDest, "IDS_2"}, {Source, "IDS_4"}};
    for (const auto &[edit, id] : files) {
        if (!QFileInfo::exists(edit->text())) {
            edit->setFocus();
            MsgBox2(Text(QStringLiteral("IDS_1")), Text(QLatin1String(id)) + edit->text() + Text(QStringLiteral("IDS_3")),
                    QString(), MB_ICONERROR, this);
            return false;
        }
    }
    return true;
}

// Counts the source's patients, which also serves as the last test of the database: the query
// throws if the table is missing, and FinishConnect relies on that.
void TFrmMain::InitProgress(TSourceKind Kind)
{
    const TPage page = Page(Kind);
    TFBStatement count(*page.Transaction, Kind == skVitalog ? QStringLiteral("select count(*) from t_patients")
                                                            : QStringLiteral("select count(*) from patients"));
    count.Execute();
    // At least 1, because a progress bar whose minimum and maximum are both 0 shows an endless
    // busy display. An empty source therefore gives a bar from 0 to 1.
    ProgressBar->setMaximum(qMax(1, count.Fields(0).AsInteger()));
    ProgressBar->setValue(0);
}

// Writes message, error codes one per line, SQL message and statement between two separator lines,
// so the block can be found in a long log.
void TFrmMain::LogDatabaseError(const QString &Separator, const EFBError &Error)
{
    QStringList codes;
    for (int code : Error.GdsCodes())
        codes << QString::number(code);
    Log(Separator);
    Log(Error.Message());
    Log(codes.join(QLatin1Char('\n')));
    Log(Error.SqlMessage());
    Log(Error.SQL());
    Log(Separator);
}

// Checks and opens source and target for ABI, NX 4 and NX 5; Vitalog 3 has ConnectVitalog. Errors
// within the checks are logged, not thrown, and FinishConnect then closes whatever was opened.
void TFrmMain::Connect(TSourceKind Kind)
{
    FGlobalError = false;
    const TPage page = Page(Kind);
    if (!CheckFiles(page.Source))
        return;
    TFBConnection &source = *page.Connection;
    TFBConnection &dest = FDm.ConnDest;
    // The cached statements belong to the target transaction and must go before the target is
    // disconnected. Both connections are closed because the settings below are for a new
    // connection.
    FDm.ReleaseRun();
    source.Disconnect();
    dest.Disconnect();
    // NX 5 texts arrive as UTF8. The older sources are read without a character set, and their
    // bytes are decoded with the code-page table that Convert selects.
    source.SetCharSet(Kind == skVlNx5 ? QStringLiteral("UTF8") : QStringLiteral("NONE"));
    dest.SetCharSet(QStringLiteral("UTF8"));
    const bool local = LocalInstallation();
    for (TFBConnection *c : {&source, &dest}) {
        c->SetServer(local ? QString() : EdtServer->text());
        c->SetUserName(local ? QStringLiteral("Sysdba") : EdtUserName->text());
        c->SetPassword(local ? LocalModePassword(FDm.VitalogMachine()) : EdtPassword->text());
    }
    source.SetDatabase(page.Source->text());
    dest.SetDatabase(EdtDest->text());

    const TConnectTexts &t = ConnectTexts(Kind);
    const QString schemaSql = QStringLiteral("select content from settings where name = 'SCHEMA_VERSION'");
    bool checked = false;
    try {
        source.Connect();
        Log(Text(QLatin1String(t.ConnectLine)));
        const QString schema = TDM::SelectOneString(schemaSql, *page.Transaction);
        // Covers a missing settings row as well, since SelectOneString returns an empty text for
        // it.
        if (schema.trimmed().isEmpty())
            throw EQvuError(Text(QStringLiteral("IDS_7")));
        Log(Text(QLatin1String(t.SchemaLine)) + schema);
        // For NX 4 a schema "43" is refused here. For ABI the list is empty and any value passes;
        // Dispatch decides on it when Convert is pressed.
        if (!t.Accepted.isEmpty() && !t.Accepted.contains(schema, Qt::CaseInsensitive))
            throw EQvuError(Text(QLatin1String(t.Refusal)) + schema);
        Log(Text(QLatin1String(t.SourceOds)) + GetOdsVersion(source));
        dest.Connect();
        Log(Text(QStringLiteral("IDS_9")));
        const QString target = TDM::SelectOneString(schemaSql, FDm.TransDest);
        // The target must already have schema 53; nothing here upgrades it.
        if (target.trimmed() != QLatin1String("53"))
            throw EQvuError(Text(QStringLiteral("IDS_11")) + target);
        Log(Text(QStringLiteral("IDS_10")) + target);
        Log(Text(QLatin1String(t.TargetOds)) + GetOdsVersion(dest));
        const TServerVersion version = ServerVersionProc(&source);
        if (version < svFirebird25)
            throw EQvuError(Text(QLatin1String(t.FirebirdRefusal)) + CrLf + Text(QStringLiteral("IDS_15")) + ServerVersionName(version));
        Log(Text(QStringLiteral("IDS_13")) + ServerVersionName(version));
        // Set as the last step, so an exception at any earlier check leaves it false.
        checked = true;
    } catch (const EFBError &e) {
        FGlobalError = true;
        LogDatabaseError(Text(QLatin1String(t.ErrorSeparator)), e);
        if (Kind == skVlNx5)
            Log(QString());
    } catch (const std::exception &e) {
        FGlobalError = true;
        Log(Text(QStringLiteral("IDS_17")));
        Log(QString::fromUtf8(e.what()));
        Log(Text(QStringLiteral("IDS_18")));
        if (Kind == skVlNx5)
            Log(QString());
    }
    // Called after a failure too, because it is the place that closes the connections and turns
    // Convert off.
    FinishConnect(Kind, checked && source.Connected() && dest.Connected());
}

// Convert is switched off first, so that an earlier success doesn't outlast a failed new attempt.
// It comes back on when the patients have been counted; otherwise both databases are closed.
void TFrmMain::FinishConnect(TSourceKind Kind, bool Ready)
{
    const TPage page = Page(Kind);
    FlushLog();
    page.Convert->setEnabled(false);
    if (Ready) {
        try {
            InitProgress(Kind);
            page.Convert->setEnabled(true);
            return;
        } catch (const std::exception &) {
            // Not the database it seemed (no patients table): closed, then reported.
            FDm.ConnDest.Disconnect();
            page.Connection->Disconnect();
            // Passed on to Guarded, which shows the message.
            throw;
        }
    }
    FDm.ConnDest.Disconnect();
    page.Connection->Disconnect();
}

// Like Connect, but the source's schema is not read, and source and target fail separately with
// their own log texts. User and password come from the fields in both modes.
void TFrmMain::ConnectVitalog()
{
    FGlobalError = false;
    const TPage page = Page(skVitalog);
    if (!CheckFiles(page.Source))
        return;
    TFBConnection &source = FDm.ConnSrcVl3;
    TFBConnection &dest = FDm.ConnDest;
    FDm.ReleaseRun();
    source.Disconnect();
    dest.Disconnect();
    // The oldest generation's database has no character set: its bytes as stored.
    source.SetCharSet(QStringLiteral("NONE"));
    dest.SetCharSet(QStringLiteral("UTF8"));
    const bool local = LocalInstallation();
    for (TFBConnection *c : {&source, &dest}) {
        c->SetServer(local ? QString() : EdtServer->text());
        c->SetUserName(EdtUserName->text());
        c->SetPassword(EdtPassword->text());
    }
    source.SetDatabase(EdtSrcVl3->text());
    dest.SetDatabase(EdtDest->text());

    bool failed = false;
    try {
        source.Connect();
        Log(Text(QStringLiteral("IDS_26")));
    } catch (const EFBError &e) {
        failed = true;
        FGlobalError = true;
        LogDatabaseError(Text(QStringLiteral("IDS_27")), e);
    }
    // The target is not tried when the source could not be opened.
    if (!failed) {
        const QString separator = Text(QStringLiteral("IDS_32"));
        try {
            dest.Connect();
            Log(Text(QStringLiteral("IDS_28")));
            const QString target = TDM::SelectOneString(QStringLiteral("select content from settings where name = 'SCHEMA_VERSION'"), FDm.TransDest);
            // The same requirement as in Connect, with the refusal text of this source.
            if (target.trimmed() != QLatin1String("53"))
                throw EQvuError(Text(QStringLiteral("IDS_31")) + target);
            Log(Text(QStringLiteral("IDS_29")) + target + Text(QStringLiteral("IDS_30")));
            const TServerVersion version = ServerVersionProc(&dest);
            if (version < svFirebird25)
                throw EQvuError(Text(QStringLiteral("IDS_14")) + CrLf + Text(QStringLiteral("IDS_15")) + ServerVersionName(version));
            Log(Text(QStringLiteral("IDS_13")) + ServerVersionName(version));
        } catch (const EFBError &e) {
            failed = true;
            FGlobalError = true;
            LogDatabaseError(separator, e);
        } catch (const std::exception &e) {
            failed = true;
            FGlobalError = true;
            Log(separator);
            Log(QString::fromUtf8(e.what()));
            Log(separator);
        }
    }
    FinishConnect(skVitalog, !failed);
}

void TFrmMain::Guarded(void (TFrmMain::*Handler)())
{
    // An error no step handles ends the action with its message; the program goes on.
    try {
        (this->*Handler)();
    } catch (const std::exception &e) {
        // Shows the waiting log lines before the box opens, so the user can read what led to the
        // error.
        FlushLog();
        MsgBox(QString::fromUtf8(e.what()), MB_ICONERROR, this);
    }
}

void TFrmMain::BtnConnectABIClick() { Connect(skABI); }
void TFrmMain::BtnConnectVitalogClick() { ConnectVitalog(); }
void TFrmMain::BtnConnectVlNx4Click() { Connect(skVlNx4); }
void TFrmMain::BtnConnectVlNx5Click() { Connect(skVlNx5); }

// ---- Convert ---------------------------------------------------------------------------------

void TFrmMain::BtnConvertABIClick() { Convert(skABI); }
void TFrmMain::BtnConvertVitalogClick() { Convert(skVitalog); }
void TFrmMain::BtnConvertVlNx4Click() { Convert(skVlNx4); }
void TFrmMain::BtnConvertVlNx5Click() { Convert(skVlNx5); }

// Runs one migration on the connections that Connect left open. A completed or refused run goes
// through EndOfRun and then closes both databases; an exception goes to AbortRun; a cancelled
// patient list returns early.
void TFrmMain::Convert(TSourceKind Kind)
{
    const TPage page = Page(Kind);
    TBusy busy;
    FLogOffer = true;
    FPatientList.clear();
    // A page serves one run per program start.
    page.Connect->setEnabled(false);
    page.Convert->setEnabled(false);
    FDecideError = false;
    // Entries 2 and 3, Czech and Hungarian, take code page 1250, German and English 1252. NX 5 is
    // UTF8 and needs no table.
    if (Kind != skVlNx5)
        FPCA = CmbLangVlNx->currentIndex() == 2 || CmbLangVlNx->currentIndex() == 3 ? &CharArray1250 : &CharArray1252;

    // From here until it is cleared closeEvent refuses to close the window. Each way out below
    // clears it, before a message box is shown.
    FRunning = true;
    // The program was told to end during the run: the window closes once the run is over.
    auto closeWhenEnding = qScopeGuard([this] {
        // The guard runs on every way out of the method. The timer puts the close off until
        // Convert has returned and FRunning is false; a direct close would act on a window still
        // in use.
        if (ProgramEnding())
            QTimer::singleShot(0, this, &QWidget::close);
    });
    try {
        if (Kind == skVitalog) {
            if (!TConvertVl3(FDm, *this, FPCA).Convert()) {
                // Cancelled at the list: nothing written, no end message.
                FRunning = false;
                // Statements first, then the transaction they belong to. The same order holds at
                // the normal end and in AbortRun.
                FDm.ReleaseRun();
                FDm.TransDest.Rollback();
                ProgressBar->setValue(0);
                FlushLog();
                return;
            }
        } else {
            Dispatch(Kind);
        }
    } catch (const std::exception &e) {
        FRunning = false;
        AbortRun(Kind, QString::fromUtf8(e.what()));
        return;
    }
    FRunning = false;
    // The log is shown before EndOfRun, which looks at it to decide whether it can be saved.
    FDm.ReleaseRun();
    FlushLog();
    EndOfRun();
    FDm.TransDest.Rollback(); // nothing open after the commit; ends a refused run's reads
    page.Connection->Disconnect();
    FDm.ConnDest.Disconnect();
}

// Reads the schema from the source again and picks the matching conversion. A refusal doesn't
// throw: it logs a line and sets FGlobalError, so Convert goes on to its normal end and EndOfRun
// leaves out the closing message.
void TFrmMain::Dispatch(TSourceKind Kind)
{
    const TPage page = Page(Kind);
    const int v = TDM::GetSchemaVersion(*page.Transaction);
    const QString version = QString::number(v);
    auto refuse = [this](const QString &Line) {
        FGlobalError = true;
        Log(Line);
    };
    const QString unknown = Text(QStringLiteral("IDS_33")) + version + Text(QStringLiteral("IDS_34"));
    switch (Kind) {
    case skABI: {
        TConvertABI run(FDm, *this, FPCA);
        // A schema of 40 or more gets its own text; a value between the known ones, such as 15, is
        // reported as unknown. The missing settings row also reads as 0.
        if (v >= 40)
            refuse(Text(QStringLiteral("IDS_35")) + version + Text(QStringLiteral("IDS_36")));
        else if (v == 0)
            run.ConvertABI0();
        else if (v == 10)
            run.ConvertABI10();
        else if (v == 20)
            run.ConvertABI20();
        else if (v == 21)
            run.ConvertABI21();
        else
            refuse(unknown);
        break;
    }
    case skVlNx4: {
        // Three cases: 39 or 50 lies outside NX 4, 43 to 49 is unknown, and 40 to 42 is converted.
        if (v < 40 || v >= 50) {
            refuse(Text(QStringLiteral("IDS_35")) + version + Text(QStringLiteral("IDS_40")));
        } else if (v > 42) {
            refuse(unknown);
        } else {
            TConvertVlNx run(FDm, *this, v, FPCA);
            // The methods for the single schemas all lead to the same conversion; the number given
            // to the constructor makes the difference. A new schema must therefore be passed there
            // as well as added here.
            if (v == 40)
                run.ConvertVlNx40();
            else if (v == 41)
                run.ConvertVlNx41();
            else
                run.ConvertVlNx42();
        }
        break;
    }
    case skVlNx5: {
        if (v < 50 || v > 53) {
            refuse(Text(QStringLiteral("IDS_35")) + version + Text(QStringLiteral("IDS_98")));
        } else {
            // No code-page table, as the texts are UTF8.
            TConvertVlNx run(FDm, *this, v, nullptr);
            if (v == 50)
                run.ConvertVlNx50();
            else if (v == 51)
                run.ConvertVlNx51();
            else if (v == 52)
                run.ConvertVlNx52();
            else
                run.ConvertVlNx53();
        }
        break;
    }
    // Handled in Convert before Dispatch is called; the case just completes the switch.
    case skVitalog:
        break;
    }
}

// After a refused run there is no message, after FDecideError a warning in which the user can
// decline saving the log, otherwise the message of success. FLogOffer was set to true by Convert,
// so the save dialog also opens in the other two cases.
void TFrmMain::EndOfRun()
{
    if (!FGlobalError) {
        if (FDecideError) {
            bool saveLog = true;
            MsgBoxDsa(Text(QStringLiteral("IDS_38")), Text(QStringLiteral("IDS_39")), saveLog, MB_ICONWARNING, {});
            FLogOffer = saveLog;
        } else {
            MsgBox(Text(QStringLiteral("IDS_37")), MB_ICONINFORMATION);
        }
    }
    // Must come before the call below, which returns at once while the action is disabled.
    ActSaveLog->setEnabled(!MmoLog->document()->isEmpty());
    if (FLogOffer)
        ActSaveLogExecute();
}

void TFrmMain::AbortRun(TSourceKind Kind, const QString &Message)
{
    // Nothing of the run stays: roll back at once and close both databases.
    FlushLog();
    FDm.ReleaseRun();
    try {
        // A failure here must not stop the clean-up: the databases still have to be closed and the
        // user told.
        FDm.TransDest.Rollback();
    } catch (const std::exception &) {
        // The connection is gone or broken: disconnecting below drops the work anyway.
    }
    // Each connection has its own try, so a source that can't be detached doesn't keep the target
    // open.
    for (TFBConnection *c : {Page(Kind).Connection, &FDm.ConnDest}) {
        try {
            c->Disconnect();
        } catch (const std::exception &) {
            // Detaching a broken connection fails; the layer has let go of it.
        }
    }
    ProgressBar->setValue(0);
    // Shown last, when both databases are closed, so an open box holds no transaction.
    MsgBox(Message, MB_ICONERROR, this);
}

// ---- Log -------------------------------------------------------------------------------------

void TFrmMain::Log(const QString &Line)
{
    // A text of several lines (CR LF inside a message) becomes several log lines.
    FPendingLog << QString(Line).replace(CrLf, QStringLiteral("\n"));
}

// Appends all waiting lines in one step, so the view is updated once per batch and not once per
// line. During a run ShowCurrentPatient calls it for each patient.
void TFrmMain::FlushLog()
{
    if (FPendingLog.isEmpty())
        return;
    MmoLog->appendPlainText(FPendingLog.join(QLatin1Char('\n')));
    FPendingLog.clear();
}

// Flushes first, so the result includes lines not yet shown.
QString TFrmMain::LogText()
{
    FlushLog();
    return MmoLog->toPlainText();
}

// Serves the context menu and the end of a run. Cancelling the dialog writes nothing.
void TFrmMain::ActSaveLogExecute()
{
    if (!ActSaveLog->isEnabled())
        return;
    if (!DlgSave) {
        DlgSave = Named(new QFileDialog(this), "DlgSave");
        DlgSave->setAcceptMode(QFileDialog::AcceptSave);
        DlgSave->setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets this one: "run" becomes "run.log".
        DlgSave->setDefaultSuffix(QStringLiteral("log"));
        DlgSave->setNameFilter(QStringLiteral("Logfiles (*.log)"));
        DlgSave->setOption(QFileDialog::DontUseNativeDialog);
    }
    if (DlgSave->exec() != QDialog::Accepted || DlgSave->selectedFiles().isEmpty())
        return;
    const QString fileName = DlgSave->selectedFiles().constFirst();
    QFile file(fileName);
    // An existing file is emptied on opening, so no rest of a longer old log stays behind the new
    // one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        MsgBox(file.errorString(), MB_ICONERROR, this);
        return;
    }
    // The lines in UTF-8 with its byte-order mark, each ending with CR LF.
    QString text;
    // The view separates its lines with LF alone. "a", LF, "b" becomes "a", CR LF, "b", CR LF, so
    // the last line is ended too.
    for (const QString &line : LogText().split(QLatin1Char('\n')))
        text += line + CrLf;
    WriteUtf8ToStream(file, text, true);
    // Closed before it is opened for viewing, so the whole text has left the buffer.
    file.close();
    ShellOpenFile(fileName, this);
}

void TFrmMain::BtnCloseClick()
{
    close();
}

// ---- Host services ---------------------------------------------------------------------------

void TFrmMain::SetProgressMax(int Max)
{
    // Never 0, for the same reason as in InitProgress.
    ProgressBar->setMaximum(qMax(1, Max));
}

void TFrmMain::SetProgress(int Position)
{
    // QProgressBar ignores a value beyond its maximum. With the limit, a position of 12 of 10
    // shows a full bar instead of leaving the old value.
    ProgressBar->setValue(qMin(Position, ProgressBar->maximum()));
}

// Called by the converter for each patient; it is the point where the window comes to life during
// a run and where the run can be stopped. The exception passes through the converter to Convert,
// which calls AbortRun.
void TFrmMain::ShowCurrentPatient(const QString &Text)
{
    FlushLog();
    LblCurrPat->setText(Text);
    // Repaint once per patient; input waits until the run is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Ending the program stops the run here: its one transaction is rolled back.
    if (ProgramEnding())
        throw EQvuError(this->Text(QStringLiteral("StrRunEnded")));
}

// Keeps the list it shows in FPatientList, which Convert empties at the start of a run, and
// returns the dialog's result to the converter.
int TFrmMain::ExecutePatientList(const QStringList &List)
{
    FPatientList = List;
    return TFrmPatientList::Execute(this, List);
}

void TFrmMain::ShowWarning(const QString &Text, const QString &Text2)
{
    MsgBox2(Text, Text2, QString(), MB_ICONWARNING, this);
}
