/*
 * Shows a modal about box with the program's version, its file details, facts about the PC and
 * optional extra text, and copies them to the clipboard. Execute creates the dialog, lets Setup
 * fill the labels and runs it until it is closed. The labels also serve as the data store: the
 * copy functions and the folder links read their text back. The file's CRC-32 is computed on
 * request and kept in a variable shared by all dialogs of the process, from which ShowCrc32
 * derives the look of its label.
 */
#include "qvu/ui/QvuFrmAbout.h"

#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/ui/QvuCmpShell.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuShellOpen.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

// The maker's details are values of the build (-DQVU_MAKER_NAME="..." and so on).
#ifndef QVU_MAKER_NAME
#define QVU_MAKER_NAME "Software House"
#endif
#ifndef QVU_MAKER_ADDRESS
#define QVU_MAKER_ADDRESS "Street 1, 00000 Town"
#endif
#ifndef QVU_MAKER_URL
#define QVU_MAKER_URL "https://www.example.com"
#endif

namespace {

// The program file's CRC-32, computed at most once per program run.
QString ExeCrc32Text;

const QString CrLf = QStringLiteral("\r\n");

// A neutral picture with a word on it, for the logos of the build.
QPixmap PlaceholderLogo(const QString &Text, const QColor &Color, const QSize &Size)
{
    QPixmap pixmap(Size);
    // A new pixmap has undefined contents, so it is cleared before the rounded shape leaves its
    // corners open.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Color);
    // One pixel is kept free on each side so the smoothed edge is not cut off.
    p.drawRoundedRect(QRectF(pixmap.rect()).adjusted(1, 1, -1, -1), 6, 6);
    p.setPen(Qt::white);
    QFont f = QApplication::font();
    f.setBold(true);
    // The letters take a third of the height: 16 pixels for a 48 pixel logo, 13 for one of 40.
    f.setPixelSize(Size.height() / 3);
    p.setFont(f);
    p.drawText(pixmap.rect(), Qt::AlignCenter, Text);
    return pixmap;
}

// Plain text format shows titles and details passed in by the host literally, even when they
// contain something that looks like HTML.
QLabel *NewLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

TQxcHyperlinkLabel *NewLink(QWidget *parent, const char *name)
{
    auto *l = new TQxcHyperlinkLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Without autoDefault the button does not take over the default role from BtnOK when it gets the
// focus, and Enter on it is left to the dialog's keyPressEvent.
QPushButton *NewButton(QWidget *parent, const char *name)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

// Waits Msec milliseconds while the window keeps painting.
void Pause(int Msec)
{
    // The nested loop delivers input as well, so the user can click or close the dialog meanwhile.
    // The dialog object outlives the wait, because the exec call in Execute cannot return before
    // this loop has ended.
    QEventLoop loop;
    QTimer::singleShot(Msec, &loop, &QEventLoop::quit);
    loop.exec();
}

// Reads one value from the system's release file; the first matching line wins, and a missing file
// or key gives an empty text. For Key NAME, the line NAME="My System" yields My System without the
// quotes.
QString OsReleaseValue(const QString &Key)
{
    QFile f(QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // The equals sign is part of the comparison, so VARIANT does not match a line that begins with
    // VARIANT_ID.
    const QString prefix = Key + QLatin1Char('=');
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(prefix))
            continue;
        QString value = line.mid(prefix.size()).trimmed();
        // Quotes are removed only as a matching pair; the length test keeps a single quote
        // character from being taken for both ends.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

} // namespace

// Prefers the name from the release file and falls back on Qt's own name for the system, which
// also covers systems without that file.
QString OperatingSystemName()
{
    QString product = OsReleaseValue(QStringLiteral("PRETTY_NAME")).trimmed();
    if (product.isEmpty())
        product = QSysInfo::prettyProductName().trimmed();
    const QString edition = OsReleaseValue(QStringLiteral("VARIANT")).trimmed();
    // Goes by the CPU architecture the system reports, not the one the program was built for:
    // x86_64 and arm64 give 64-Bit, i386 gives 32-Bit.
    const QString bits = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64-Bit")
                                                                                           : QStringLiteral("32-Bit");
    return JoinStrings({product, edition, bits}, QStringLiteral(" "));
}

// ---- TFrmAbout ----------------------------------------------------------------------------

QString TFrmAbout::ExeCrc32()
{
    // Empty until LblExeCrc32Click has computed the value successfully in this process.
    return ExeCrc32Text;
}

QPixmap TFrmAbout::FirebirdLogo()
{
    return PlaceholderLogo(QStringLiteral("Firebird"), QColor(0xE0, 0x60, 0x10), QSize(96, 48));
}

// Adds the build number from the file version unless Version already ends with it. With build 57,
// "2.1" becomes "2.1 Build 57" and "2.1.57" stays as it is. An empty Version gives way to the
// whole file version.
QString TFrmAbout::ShownVersion(const QString &Version, const QString &FileVersion)
{
    if (Version.isEmpty())
        return FileVersion;
    const QString build = GetField(FileVersion, QStringLiteral("."), 4);
    // The dot belongs to the test: "2.157" ends with 57 but not with ".57", so it still gets the
    // build added.
    if (build.isEmpty() || Version.endsWith(QLatin1Char('.') + build))
        return Version;
    return Version + QStringLiteral(" Build ") + build;
}

// Builds the pages and connects the handlers; the contents come later from Setup. The order of the
// addTab calls matters, because UpdateTexts addresses the pages by index.
TFrmAbout::TFrmAbout(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmAbout"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(541, 377);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);

    // White top bar: the hidden greeting on the left, the maker's logo on the right.
    PnlTop = new QWidget(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setFixedHeight(61);
    PnlTop->setAutoFillBackground(true);
    QPalette white = PnlTop->palette();
    white.setColor(QPalette::Window, Qt::white);
    PnlTop->setPalette(white);
    LblEe = NewLabel(PnlTop, "LblEe");
    QFont eeFont = LblEe->font();
    eeFont.setBold(true);
    eeFont.setPointSize(12);
    LblEe->setFont(eeFont);
    // Placed by hand, as the top bar has no layout. The label stays empty until PlayEasterEgg
    // writes into it.
    LblEe->setGeometry(12, 0, 300, 61);
    ImgLogo = NewLabel(PnlTop, "ImgLogo");
    ImgLogo->setPixmap(PlaceholderLogo(QStringLiteral("LOGO"), QColor(0x64, 0x64, 0x64), QSize(120, 40)));
    // No layout manages the logo either: its size is fixed here and its position is set in
    // showEvent.
    ImgLogo->resize(ImgLogo->pixmap().size());
    // QLabel has no double-click signal, so the events of the logo and of the program icon are
    // caught in eventFilter.
    ImgLogo->installEventFilter(this);
    layout->addWidget(PnlTop);

    PgcAbout = new QTabWidget(this);
    PgcAbout->setObjectName(QStringLiteral("PgcAbout"));
    auto *pages = new QVBoxLayout;
    pages->setContentsMargins(8, 8, 8, 0);
    pages->addWidget(PgcAbout, 1);
    layout->addLayout(pages, 1);

    // Page "Info".
    TshInfo = new QWidget(PgcAbout);
    TshInfo->setObjectName(QStringLiteral("TshInfo"));
    auto *info = new QGridLayout(TshInfo);
    ImgAppIcon = NewLabel(TshInfo, "ImgAppIcon");
    ImgAppIcon->setFixedSize(32, 32);
    ImgAppIcon->installEventFilter(this);
    QIcon appIcon = QApplication::windowIcon();
    // A program without a window icon shows the style's computer symbol instead of an empty space.
    if (appIcon.isNull())
        appIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    ImgAppIcon->setPixmap(appIcon.pixmap(32, 32));
    LblAppTitle = NewLabel(TshInfo, "LblAppTitle");
    QFont titleFont = LblAppTitle->font();
    titleFont.setPointSize(16);
    LblAppTitle->setFont(titleFont);
    QPalette grey = LblAppTitle->palette();
    grey.setColor(QPalette::WindowText, QColor(0x64, 0x64, 0x64));
    LblAppTitle->setPalette(grey);
    auto *versionRow = new QHBoxLayout;
    versionRow->addWidget(NewLabel(TshInfo, "LblCapVersion"));
    LblVersion = NewLabel(TshInfo, "LblVersion");
    versionRow->addWidget(LblVersion, 1);
    LblInfo1 = NewLabel(TshInfo, "LblInfo1");
    LblInfo2 = NewLabel(TshInfo, "LblInfo2");
    LblMakerName = NewLabel(TshInfo, "LblMakerName");
    LblMakerName->setText(QStringLiteral(QVU_MAKER_NAME));
    LblMakerAddress = NewLabel(TshInfo, "LblMakerAddress");
    LblMakerAddress->setText(QStringLiteral(QVU_MAKER_ADDRESS));
    LblMakerUrl = NewLink(TshInfo, "LblMakerUrl");
    LblMakerUrl->setText(QStringLiteral(QVU_MAKER_URL));
    LblMakerUrl->SetURL(QStringLiteral(QVU_MAKER_URL));
    connect(LblMakerUrl, &TQxcHyperlinkLabel::Clicked, this, [this] { ShellOpen(LblMakerUrl->URL()); });
    ImgGloatLogo = NewLabel(TshInfo, "ImgGloatLogo");
    ImgGloatLogo->setAlignment(Qt::AlignRight | Qt::AlignTop);
    BtnRemoteSupport = NewButton(TshInfo, "BtnRemoteSupport");
    BtnCopyInfo = NewButton(TshInfo, "BtnCopyInfo");
    info->addWidget(ImgAppIcon, 0, 0, Qt::AlignTop);
    info->addWidget(LblAppTitle, 0, 1);
    info->addWidget(ImgGloatLogo, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);
    info->addLayout(versionRow, 1, 1);
    info->addWidget(LblInfo1, 2, 1);
    info->addWidget(LblInfo2, 3, 1);
    info->setRowStretch(4, 1);
    info->addWidget(LblMakerName, 5, 1);
    info->addWidget(LblMakerAddress, 6, 1);
    info->addWidget(LblMakerUrl, 7, 1);
    auto *infoButtons = new QHBoxLayout;
    infoButtons->addStretch(1);
    infoButtons->addWidget(BtnRemoteSupport);
    infoButtons->addWidget(BtnCopyInfo);
    info->addLayout(infoButtons, 8, 0, 1, 3);
    info->setColumnStretch(1, 1);
    PgcAbout->addTab(TshInfo, QString());

    // Page "Version Info": caption and value per row.
    const auto addRows = [](QWidget *page, QGridLayout *grid, const QList<QPair<const char *, QLabel *>> &rows) {
        int r = 0;
        for (const auto &row : rows) {
            grid->addWidget(NewLabel(page, row.first), r, 0);
            grid->addWidget(row.second, r, 1);
            ++r;
        }
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(r, 1);
        // Row r is the empty stretching row that pushes the captions up, so the next free row is
        // one further: seven entries use rows 0 to 6, row 7 stretches and the copy button goes
        // into row 8.
        return r + 1;
    };
    TshVersionInfo = new QWidget(PgcAbout);
    TshVersionInfo->setObjectName(QStringLiteral("TshVersionInfo"));
    auto *versionGrid = new QGridLayout(TshVersionInfo);
    LblVersion2 = NewLabel(TshVersionInfo, "LblVersion2");
    LblExeVersion = NewLabel(TshVersionInfo, "LblExeVersion");
    LblExePath = NewLink(TshVersionInfo, "LblExePath");
    LblExeName = NewLabel(TshVersionInfo, "LblExeName");
    LblExeDate = NewLabel(TshVersionInfo, "LblExeDate");
    LblExeSize = NewLabel(TshVersionInfo, "LblExeSize");
    LblExeCrc32 = NewLink(TshVersionInfo, "LblExeCrc32");
    BtnCopyVersionInfo = NewButton(TshVersionInfo, "BtnCopyVersionInfo");
    const int versionRows = addRows(TshVersionInfo, versionGrid,
                                    {{"LblCapVersion2", LblVersion2},
                                     {"LblCapExeVersion", LblExeVersion},
                                     {"LblCapExePath", LblExePath},
                                     {"LblCapExeName", LblExeName},
                                     {"LblCapExeDate", LblExeDate},
                                     {"LblCapExeSize", LblExeSize},
                                     {"LblCapExeCrc32", LblExeCrc32}});
    versionGrid->addWidget(BtnCopyVersionInfo, versionRows, 1, Qt::AlignRight);
    PgcAbout->addTab(TshVersionInfo, QString());

    // Page "PC Info".
    TshPcInfo = new QWidget(PgcAbout);
    TshPcInfo->setObjectName(QStringLiteral("TshPcInfo"));
    auto *pcGrid = new QGridLayout(TshPcInfo);
    LblPcName = NewLabel(TshPcInfo, "LblPcName");
    LblOs = NewLabel(TshPcInfo, "LblOs");
    LblUser = NewLabel(TshPcInfo, "LblUser");
    LblCodepage = NewLabel(TshPcInfo, "LblCodepage");
    LblTempFolder = NewLink(TshPcInfo, "LblTempFolder");
    addRows(TshPcInfo, pcGrid,
            {{"LblCapPcName", LblPcName},
             {"LblCapOs", LblOs},
             {"LblCapUser", LblUser},
             {"LblCapCodepage", LblCodepage},
             {"LblCapTempFolder", LblTempFolder}});
    PgcAbout->addTab(TshPcInfo, QString());

    // Page "More Information".
    TshExtInfo = new QWidget(PgcAbout);
    TshExtInfo->setObjectName(QStringLiteral("TshExtInfo"));
    auto *extLayout = new QVBoxLayout(TshExtInfo);
    MmoExtInfo = new QPlainTextEdit(TshExtInfo);
    MmoExtInfo->setObjectName(QStringLiteral("MmoExtInfo"));
    MmoExtInfo->setReadOnly(true);
    MmoExtInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoExtInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoExtInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Replaces the memo's built-in context menu with PopExtInfo.
    MmoExtInfo->setContextMenuPolicy(Qt::CustomContextMenu);
    extLayout->addWidget(MmoExtInfo);
    PopExtInfo = new QMenu(this);
    PopExtInfo->setObjectName(QStringLiteral("PopExtInfo"));
    MnuCopy = PopExtInfo->addAction(QString());
    MnuCopy->setObjectName(QStringLiteral("MnuCopy"));
    connect(MmoExtInfo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopExtInfo->popup(MmoExtInfo->viewport()->mapToGlobal(pos)); });
    PgcAbout->addTab(TshExtInfo, QString());

    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 0, 8, 0);
    bottom->addStretch(1);
    bottom->addWidget(BtnOK);
    layout->addLayout(bottom);

    // The keys handled in keyPressEvent end the dialog with the same result, 1.
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(1); });
    connect(LblExeCrc32, &TQxcHyperlinkLabel::Clicked, this, &TFrmAbout::LblExeCrc32Click);
    connect(LblExePath, &TQxcHyperlinkLabel::Clicked, this, &TFrmAbout::LblExePathClick);
    connect(LblTempFolder, &TQxcHyperlinkLabel::Clicked, this, &TFrmAbout::LblTempFolderClick);
    connect(BtnCopyVersionInfo, &QPushButton::clicked, this, &TFrmAbout::BtnCopyVersionInfoClick);
    connect(BtnCopyInfo, &QPushButton::clicked, this, &TFrmAbout::BtnCopyInfoClick);
    // The menu entry copies the complete information text, just like the button, and not the
    // selection in the memo.
    connect(MnuCopy, &QAction::triggered, this, &TFrmAbout::BtnCopyInfoClick);
    connect(BtnRemoteSupport, &QPushButton::clicked, this, &TFrmAbout::BtnRemoteSupportClick);

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmAbout.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmAbout::UpdateTexts);
    // Sets the tab captions and the CRC label for the first time; later calls come from the
    // LanguageChanged signal.
    UpdateTexts();
}

// The text key is "Caption_" plus the page's object name, for example Caption_TshInfo. The array
// must list the pages in the order they were added as tabs. The CRC label is refreshed too, since
// its prompt is a translated text.
void TFrmAbout::UpdateTexts()
{
    const QWidget *pages[] = {TshInfo, TshVersionInfo, TshPcInfo, TshExtInfo};
    for (int i = 0; i < 4; ++i)
        PgcAbout->setTabText(i, siLang->GetTextOrDefault(QStringLiteral("Caption_") + pages[i]->objectName()));
    ShowCrc32();
}

// Fills every page and returns to the first one. VersionInfoText and the folder links read these
// labels, so a change to a text here also changes what is copied or opened.
void TFrmAbout::Setup(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo,
                      const QPixmap &GloatLogo, const QString &Info1, const QString &Info2)
{
    TBusy busy;
    const QString exe = QCoreApplication::applicationFilePath();
    const QString fileVersion = GetFileVersionStr(exe);
    const QString version = ShownVersion(Version, fileVersion);
    FAppTitle = AppTitle;
    LblAppTitle->setText(AppTitle);
    LblVersion->setText(version);
    LblVersion2->setText(version);
    LblInfo1->setText(Info1);
    LblInfo2->setText(Info2);
    LblExeVersion->setText(fileVersion);
    // Must remain a plain folder path: LblExePathClick passes this text to ShellOpen.
    LblExePath->setText(AppFolder());
    LblExeName->setText(QFileInfo(exe).fileName());
    const TFormatSettings &fs = DefaultFormatSettings();
    LblExeDate->setText(FormatDateTime(fs.ShortDateFormat + QStringLiteral(" HH:NN:SS"), FileTimeStamp(exe), fs));
    const qint64 size = FileSizeByName(exe);
    LblExeSize->setText(FloatToStrSep(double(size), 0, QLatin1Char(','), QLatin1Char('.')) + QStringLiteral(" Bytes = ")
                        + ByteSizeStr(size, 1));
    // The value may already be known from an earlier dialog in the same process.
    ShowCrc32();

    const QString computer = GetComputerNameStr();
    const QString client = GetClientOrComputerName();
    // The client is added only if its name differs, as in "SRV1, Client: PC7"; otherwise the
    // computer name stands alone.
    LblPcName->setText(client != computer ? computer + QStringLiteral(", Client: ") + client : computer);
    LblUser->setText(GetWindowsUserName());
    LblOs->setText(OperatingSystemName());
    LblCodepage->setText(QString::number(SystemAnsiCodePage()));
    LblTempFolder->setText(GetTempFolder());

    MmoExtInfo->setPlainText(ExtendedInfo);
    // The page is hidden, not removed, so the tab indexes used in UpdateTexts stay valid.
    PgcAbout->setTabVisible(PgcAbout->indexOf(TshExtInfo), !ExtendedInfo.isEmpty());

    ImgGloatLogo->setPixmap(GloatLogo);
    ImgGloatLogo->setVisible(!GloatLogo.isNull());
    PgcAbout->setCurrentIndex(0);
}

// The label has two states: an underlined link that offers the calculation, or the plain value. An
// empty ExeCrc32Text means the value is not known yet.
void TFrmAbout::ShowCrc32()
{
    const bool known = !ExeCrc32Text.isEmpty();
    LblExeCrc32->setText(known ? ExeCrc32Text : siLang->GetTextOrDefault(QStringLiteral("StrDetermine")));
    QFont f = LblExeCrc32->font();
    f.setUnderline(!known);
    LblExeCrc32->setFont(f);
    LblExeCrc32->setCursor(known ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // Borrows the colours of a neighbouring plain label or link, so the text looks like the others
    // of its kind.
    LblExeCrc32->setPalette(known ? LblExeName->palette() : LblExePath->palette());
}

// Does nothing once the value is known. If the calculation fails, the text stays empty, the label
// remains a link and another click tries again.
void TFrmAbout::LblExeCrc32Click()
{
    if (!ExeCrc32Text.isEmpty())
        return;
    try {
        TBusy busy;
        // Eight upper-case hex digits with leading zeros: the value BEEF is shown as 0000BEEF. The
        // busy object is already destroyed when the handler below shows its message.
        ExeCrc32Text = QStringLiteral("%1").arg(GetFileCrc32(QCoreApplication::applicationFilePath()), 8, 16, QLatin1Char('0')).toUpper();
    } catch (const EQvuError &e) {
        MsgBox(e.Message(), MB_ICONWARNING, this);
    }
    ShowCrc32();
}

// The captions are fixed and padded to one width, so the values line up in a fixed-width font and
// the copied text keeps its form in any interface language.
QString TFrmAbout::VersionInfoText() const
{
    const QPair<const char *, const QLabel *> rows[] = {
        {"Version    : ", LblVersion2}, {"Exe-Version: ", LblExeVersion}, {"Exe-Ordner : ", LblExePath},
        {"Exe-Name   : ", LblExeName},  {"Exe-Datum  : ", LblExeDate},    {"Exe-Größe  : ", LblExeSize},
        {"Exe-CRC32  : ", LblExeCrc32}, {"PC         : ", LblPcName},     {"OS         : ", LblOs},
        {"User       : ", LblUser},     {"Codepage   : ", LblCodepage},
    };
    QString text = FAppTitle + CrLf;
    // One caption contains umlauts, so the char literals are decoded as UTF-8 explicitly.
    for (const auto &row : rows)
        text += QString::fromUtf8(row.first) + row.second->text() + CrLf;
    return text;
}

// Extends the version text by the extra information, a line for each monitor and the current time.
QString TFrmAbout::InfoText() const
{
    QString text = VersionInfoText() + CrLf + MmoExtInfo->toPlainText() + CrLf;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Qt reports the size in device-independent pixels: a screen of 3840 x 2160 with a pixel
        // ratio of 2 appears as 1920 x 1080.
        text += QStringLiteral("Monitor %1 x %2").arg(screen->size().width()).arg(screen->size().height());
        if (screen == primary)
            text += QStringLiteral(" (Primärer Monitor)");
        text += CrLf;
    }
    return text + CrLf + FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN:SS"), Now()) + CrLf;
}

void TFrmAbout::BtnCopyVersionInfoClick()
{
    // Computes the CRC first if necessary; otherwise the copied text would hold the link's prompt
    // in place of the value.
    LblExeCrc32Click();
    QGuiApplication::clipboard()->setText(VersionInfoText());
    QApplication::beep();
}

void TFrmAbout::BtnCopyInfoClick()
{
    BtnCopyInfo->setEnabled(false);
    QGuiApplication::clipboard()->setText(InfoText());
    BtnCopyInfo->setEnabled(true);
    // Bound to the application object and not to the dialog, so the sound still comes if the
    // dialog is closed within the 100 ms.
    QTimer::singleShot(100, qApp, [] { QApplication::beep(); });
}

void TFrmAbout::LblExePathClick()
{
    ShellOpen(LblExePath->text());
    // Ends the modal dialog first. The close request to the main window is queued, so it is
    // handled after this click handler has returned.
    done(1);
    // The program ends the normal way: its main window closes and runs its closing steps.
    if (QWidget *mainForm = AppMainForm())
        QMetaObject::invokeMethod(mainForm, &QWidget::close, Qt::QueuedConnection);
}

void TFrmAbout::LblTempFolderClick()
{
    ShellOpen(LblTempFolder->text());
}

void TFrmAbout::BtnRemoteSupportClick()
{
    StartRemoteSupport();
    // Brings the dialog back to the front in case starting the support program has covered it.
    raise();
    activateWindow();
}

// The test comes before the flag is set, so one double click on the icon and one on the logo only
// arm the animation; the next on either plays it. The flags are not reset, so further double
// clicks play it again.
void TFrmAbout::ImgAppIconDblClick()
{
    if (FEE1 && FEE2)
        PlayEasterEgg();
    FEE1 = true;
}

void TFrmAbout::ImgLogoDblClick()
{
    if (FEE1 && FEE2)
        PlayEasterEgg();
    FEE2 = true;
}

// Types the word letter by letter with a bar as cursor: 16 steps of 100 ms and a final second,
// about 2.6 seconds in all. Pause keeps the dialog painting in between.
void TFrmAbout::PlayEasterEgg()
{
    TBusy busy;
    const QString text = QStringLiteral("Softwarehandwerk");
    for (int n = 1; n <= text.size(); ++n) {
        LblEe->setText(text.left(n) + QLatin1Char('|'));
        Pause(100);
    }
    LblEe->setText(text);
    Pause(1000);
    LblEe->clear();
}

// Returning true ends the processing of a double click on the two pictures; other events go on to
// the base class.
bool TFrmAbout::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ImgAppIcon) {
            ImgAppIconDblClick();
            return true;
        }
        if (watched == ImgLogo) {
            ImgLogoDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Escape is handled here because QDialog would reject with result 0; in this dialog it ends with 1
// like Enter and OK.
void TFrmAbout::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        done(1);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

// Places the logo at show time because the layout has given the pages their final geometry only by
// then.
void TFrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The maker's logo sits at the right of the top bar, level with the pages' right edge.
    const int right = PgcAbout->geometry().right();
    // right() is the last pixel inside the rectangle, hence the + 1: with right 532 and a logo 120
    // wide, x is 413 and the logo covers 413 to 532. Vertically, (61 - 40) / 2 gives 10.
    ImgLogo->move(right - ImgLogo->width() + 1, (PnlTop->height() - ImgLogo->height()) / 2);
}

// Returns when the user has closed the dialog; the unique_ptr then deletes it, also if Setup or
// exec throws.
void TFrmAbout::Execute(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo,
                        const QPixmap &GloatLogo, const QString &Info1, const QString &Info2)
{
    std::unique_ptr<TFrmAbout> form(new TFrmAbout(nullptr));
    form->Setup(AppTitle, Version, ExtendedInfo, GloatLogo, Info1, Info2);
    form->exec();
}
