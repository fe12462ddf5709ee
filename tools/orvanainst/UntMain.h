#pragma once

// The launcher's window: one button per setup found beside the program, and the button that
// installs the shipped database file.

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

class TFrmMain : public QDialog
{
    Q_OBJECT
public:
    // ProgramFolder: where the setups and the database file are looked for.
    explicit TFrmMain(const QString &ProgramFolder, QWidget *Owner = nullptr);

    // Looks for the setups and the database file and enables their buttons.
    void FormShow();
    void BtnInstallStandaloneClick();
    void BtnInstallLanClick();
    void BtnInstallFBClick();
    void BtnCopyDBFileClick();
    void BtnCloseClick();

    const QString &PathPm_Standalone() const { return FPathPm_Standalone; }
    const QString &PathPm_Lan() const { return FPathPm_Lan; }
    const QString &PathFb() const { return FPathFb; }

    QWidget *PnlTop;
    QLabel *LblWelcome;
    QGroupBox *GrpStandalone;
    QPushButton *BtnInstallStandalone;
    QGroupBox *GrpNetwork;
    QPushButton *BtnInstallFB;
    QPushButton *BtnCopyDBFile;
    QPushButton *BtnInstallLan;
    QPushButton *BtnClose;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    // The first file of the program folder whose name matches one of Masks, tried in order,
    // as a full path; empty when there is none.
    QString FindSetup(const QStringList &Masks) const;

    QString FProgramFolder;
    QString FPathPm_Standalone;
    QString FPathPm_Lan;
    QString FPathFb;
};
