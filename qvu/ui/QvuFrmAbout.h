#pragma once

// The about box every program opens with one call: title and version, the maker, the
// program file's version, folder, date, size and CRC-32, the computer's name, system, user,
// code page and temporary folder, and optional further information.

#include <QDialog>
#include <QPixmap>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TQxcHyperlinkLabel;
class TSiLang;

class TFrmAbout : public QDialog
{
    Q_OBJECT
public:
    // Modal about box. Version: the product version (empty: the program file's version);
    // ExtendedInfo: the text of the "More Information" page (empty: no such page);
    // GloatLogo: an optional logo at the top right of the first page (FirebirdLogo() for the
    // database server's); Info1, Info2: two free lines below the version.
    static void Execute(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo = QString(),
                        const QPixmap &GloatLogo = QPixmap(), const QString &Info1 = QString(),
                        const QString &Info2 = QString());
    // The built-in logo of the database server.
    static QPixmap FirebirdLogo();
    // The version shown: Version with " Build " and the file version's fourth number appended
    // unless Version already ends with "." and that number; FileVersion without Version.
    static QString ShownVersion(const QString &Version, const QString &FileVersion);
    // The program file's CRC-32 as eight upper-case hexadecimal digits; empty until a box
    // has computed it (once per program run).
    static QString ExeCrc32();

    explicit TFrmAbout(QWidget *Owner = nullptr);
    // What Execute does before it shows the box (with the busy cursor on).
    void Setup(const QString &AppTitle, const QString &Version, const QString &ExtendedInfo,
               const QPixmap &GloatLogo, const QString &Info1, const QString &Info2);

    // The lines of the version information ("Version    : ..." and so on), each ended by CR LF.
    QString VersionInfoText() const;
    // The version information, the further information, the monitors and the time.
    QString InfoText() const;

    // Computes the program file's CRC-32 when it is not known yet and shows it.
    void LblExeCrc32Click();
    void BtnCopyVersionInfoClick();
    void BtnCopyInfoClick();
    // Opens the program folder, closes the box and asks the main window to close.
    void LblExePathClick();
    void LblTempFolderClick();
    void BtnRemoteSupportClick();
    void ImgAppIconDblClick();
    void ImgLogoDblClick();

    bool EE1() const { return FEE1; }
    bool EE2() const { return FEE2; }

    // Controls
    QWidget *PnlTop;
    QLabel *LblEe;
    QLabel *ImgLogo;
    QTabWidget *PgcAbout;
    QWidget *TshInfo;
    QWidget *TshVersionInfo;
    QWidget *TshPcInfo;
    QWidget *TshExtInfo;
    QLabel *ImgAppIcon;
    QLabel *LblAppTitle;
    QLabel *LblVersion;
    QLabel *LblInfo1;
    QLabel *LblInfo2;
    QLabel *LblMakerName;
    QLabel *LblMakerAddress;
    TQxcHyperlinkLabel *LblMakerUrl;
    QLabel *ImgGloatLogo;
    QPushButton *BtnRemoteSupport;
    QPushButton *BtnCopyInfo;
    QLabel *LblVersion2;
    QLabel *LblExeVersion;
    TQxcHyperlinkLabel *LblExePath;
    QLabel *LblExeName;
    QLabel *LblExeDate;
    QLabel *LblExeSize;
    TQxcHyperlinkLabel *LblExeCrc32;
    QPushButton *BtnCopyVersionInfo;
    QLabel *LblPcName;
    QLabel *LblOs;
    QLabel *LblUser;
    QLabel *LblCodepage;
    TQxcHyperlinkLabel *LblTempFolder;
    QPlainTextEdit *MmoExtInfo;
    QMenu *PopExtInfo;
    QAction *MnuCopy;
    QPushButton *BtnOK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void UpdateTexts();
    void ShowCrc32();
    void PlayEasterEgg();

    TSiLang *siLang;
    QString FAppTitle;
    bool FEE1 = false;
    bool FEE2 = false;
};

// The operating system as the about box names it: product name, edition and "64-Bit" or
// "32-Bit", joined by blanks, empty parts left out.
QString OperatingSystemName();
