/*
 * Builds the launcher's window, looks in the program folder for installers and the database file,
 * and starts what the user clicks. The constructor lays out the widgets and connects the buttons,
 * leaving the install buttons disabled. Each showing by the program runs FormShow, which searches
 * through FindSetup, keeps the installer paths in members and enables a button only when its file
 * was found. The click handlers rely on that: they hand the kept path on without testing it again.
 */
#include "tools/orvanainst/UntMain.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/ui/QvuShellOpen.h"
#include "tools/orvanainst/UntDestDB.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The button starts disabled, so it cannot be clicked before FormShow has found its file. The
// close button is built without this helper because it must work from the start.
QPushButton *NewButton(const QString &Name, const QString &Caption, QWidget *Parent)
{
    auto *button = new QPushButton(Caption, Parent);
    button->setObjectName(Name);
    button->setEnabled(false);
    return button;
}

} // namespace

TFrmMain::TFrmMain(const QString &ProgramFolder, QWidget *Owner) : QDialog(Owner), FProgramFolder(ProgramFolder)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("Orvana Vitalog NX Installation"));
    // The fixed-size hint takes effect on Windows only; the layout's size constraint further down
    // holds the size on the other platforms.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    PnlTop = new QWidget(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    // A plain child widget does not paint its own background, so without this the Base role set
    // next would not show.
    PnlTop->setAutoFillBackground(true);
    PnlTop->setBackgroundRole(QPalette::Base);
    LblWelcome = new QLabel(QStringLiteral("Willkommen"), PnlTop);
    LblWelcome->setObjectName(QStringLiteral("LblWelcome"));
    QFont big = LblWelcome->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    LblWelcome->setFont(big);
    auto *top = new QHBoxLayout(PnlTop);
    top->addWidget(LblWelcome);
    top->setContentsMargins(16, 16, 16, 16);
    // The window takes its size from the layout, so this width keeps it from shrinking to the
    // width of the buttons.
    PnlTop->setMinimumWidth(380);

    GrpStandalone = new QGroupBox(QStringLiteral("Einzelplatzversion"), this);
    GrpStandalone->setObjectName(QStringLiteral("GrpStandalone"));
    BtnInstallStandalone = NewButton(QStringLiteral("BtnInstallStandalone"), QStringLiteral("Installiere Orvana Vitalog NX"), GrpStandalone);
    auto *standalone = new QVBoxLayout(GrpStandalone);
    standalone->addWidget(BtnInstallStandalone);

    GrpNetwork = new QGroupBox(QStringLiteral("Netzwerkversion"), this);
    GrpNetwork->setObjectName(QStringLiteral("GrpNetwork"));
    BtnInstallFB = NewButton(QStringLiteral("BtnInstallFB"), QStringLiteral("Installiere Firebird-DB-Server"), GrpNetwork);
    BtnCopyDBFile = NewButton(QStringLiteral("BtnCopyDBFile"), QStringLiteral("Installiere Datenbankdatei"), GrpNetwork);
    BtnInstallLan = NewButton(QStringLiteral("BtnInstallLan"), QStringLiteral("Installiere Orvana Vitalog NX"), GrpNetwork);
    auto *network = new QVBoxLayout(GrpNetwork);
    network->addWidget(BtnInstallFB);
    network->addWidget(BtnCopyDBFile);
    network->addWidget(BtnInstallLan);

    BtnClose = new QPushButton(QStringLiteral("S&chließen"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BtnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a dialog border: no resizing
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(PnlTop);
    auto *groups = new QVBoxLayout;
    groups->setContentsMargins(12, 4, 12, 4);
    groups->addWidget(GrpStandalone);
    groups->addWidget(GrpNetwork);
    layout->addLayout(groups);
    auto *bottomBand = new QHBoxLayout;
    bottomBand->setContentsMargins(12, 0, 12, 0);
    bottomBand->addLayout(bottom);
    layout->addLayout(bottomBand);

    connect(BtnInstallStandalone, &QPushButton::clicked, this, &TFrmMain::BtnInstallStandaloneClick);
    connect(BtnInstallLan, &QPushButton::clicked, this, &TFrmMain::BtnInstallLanClick);
    connect(BtnInstallFB, &QPushButton::clicked, this, &TFrmMain::BtnInstallFBClick);
    connect(BtnCopyDBFile, &QPushButton::clicked, this, &TFrmMain::BtnCopyDBFileClick);
    connect(BtnClose, &QPushButton::clicked, this, &TFrmMain::BtnCloseClick);
}

void TFrmMain::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // does not search the folder again.
    if (!Event->spontaneous())
        FormShow();
}

QString TFrmMain::FindSetup(const QStringList &Masks) const
{
    const QDir folder(FProgramFolder);
    // The names are read once, sorted, and include hidden and system files. If several files fit
    // one mask, the first by name wins.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Masks form the outer loop, so their order outranks the file names: with both
    // VitalogNX_setup.exe and VitalogNXHome_setup.exe present, the first is returned because its
    // mask is tried first.
    for (const QString &mask : Masks)
        for (const QString &name : names)
            if (MatchesMask(name, mask))
                return folder.absoluteFilePath(name);
    return QString();
}

void TFrmMain::FormShow()
{
    FPathPm_Standalone = FindSetup({QStringLiteral("VitalogNX_setup.exe"), QStringLiteral("VitalogNXHome_setup.exe")});
    BtnInstallStandalone->setEnabled(!FPathPm_Standalone.isEmpty());
    FPathPm_Lan = FindSetup({QStringLiteral("VitalogNXLan_setup.exe"), QStringLiteral("VitalogNXLanHome_setup.exe")});
    BtnInstallLan->setEnabled(!FPathPm_Lan.isEmpty());
    FPathFb = FindSetup({QStringLiteral("Firebird-2.5*_Win32.exe")});
    BtnInstallFB->setEnabled(!FPathFb.isEmpty());
    // Only the file's presence matters here; its path is not kept, because the database dialog
    // gets the folder and works with the same DatabaseFileName.
    BtnCopyDBFile->setEnabled(!FindSetup({DatabaseFileName}).isEmpty());
}

// The setups start through the desktop's handler; the launcher neither waits for them nor
// looks at their outcome.
void TFrmMain::BtnInstallStandaloneClick()
{
    ShellOpen(FPathPm_Standalone);
}

void TFrmMain::BtnInstallLanClick()
{
    ShellOpen(FPathPm_Lan);
}

void TFrmMain::BtnInstallFBClick()
{
    ShellOpen(FPathFb);
}

void TFrmMain::BtnCopyDBFileClick()
{
    TFrmDestDB::Execute(this, FProgramFolder);
}

void TFrmMain::BtnCloseClick()
{
    // Closes with the rejected result, the same as Escape in a dialog.
    reject();
}
