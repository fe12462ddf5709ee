#pragma once

// The database dialog of the launcher: the user picks the folder the shipped database file
// is copied into.

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// The shipped database file, beside the launcher.
inline const QString DatabaseFileName = QStringLiteral("vitalog5.fdb");
// The installed database file: read and write for its owner and group only (rw-rw----).
inline constexpr unsigned DatabaseFileMode = 0660;

class TFrmDestDB : public QDialog
{
    Q_OBJECT
public:
    // Shows the dialog modally; after OK copies the database file of SourceFolder into the
    // chosen folder (never over an existing file) and reports the outcome. Returns the
    // dialog's result.
    static int Execute(QWidget *Owner, const QString &SourceFolder);

    explicit TFrmDestDB(QWidget *Owner = nullptr);

    // The tree's selection changed: EdtDest shows the selected folder.
    void TvwShellChange();
    // OK closes the dialog only when EdtDest names an existing folder, else warns.
    void BtnOKClick();
    // Selects Folder in the tree (as the user would).
    bool SelectFolder(const QString &Folder);

    QLabel *Label1;
    QLineEdit *EdtDest;
    QTreeView *TvwShell;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    QFileSystemModel *FModel;
};

// Copies SourceFolder/vitalog5.fdb into DestFolder, never over an existing file, makes the
// copy writable and reports the outcome in a message box. True when copied.
bool InstallDatabaseFile(const QString &SourceFolder, const QString &DestFolder, QWidget *Owner);
