#pragma once

// The PDF folder picker of the settings dialog: a folder tree of the file system; a right
// click selects too.

#include <QDialog>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;
class TSiLang;

class TFrmPDFDest : public QDialog
{
    Q_OBJECT
public:
    // On OK (IDOK) Dest is the absolute path of the selected folder ("" when none is
    // selected); else IDCANCEL.
    static int Execute(QWidget *Owner, QString &Dest);

    explicit TFrmPDFDest(QWidget *Owner);

    // The path of the selected folder, "" for none.
    QString SelectedPath() const;
    // Selects the folder (tests and callers that preset one); false when it is not in the tree.
    bool SelectPath(const QString &Path);
    void BtnOKClick();

    const QString &Dest() const { return FDest; }

    QLabel *LblNote;
    QTreeView *TvwShell;
    QFileSystemModel *FsModel;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;

private:
    TSiLang *siLang;
    QString FDest;
};
