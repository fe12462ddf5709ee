#pragma once

// The folder chooser: a folder tree, the files of the chosen folder, a path edit, up one
// level and, when allowed, a new folder. Every program asks for a folder with Execute.

#include <QDialog>
#include <QString>

class QAction;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class TSiLang;

class TFrmDirSelect : public QDialog
{
    Q_OBJECT
public:
    // Modal chooser starting at Dir (when it is an existing folder). True when the user
    // confirmed a folder, which is then returned in Dir with a trailing "/". Caption, when
    // not empty, replaces the request above the tree; AllowMakeDir offers New Folder;
    // ShowHidden shows hidden folders and files.
    static bool Execute(QString &Dir, bool AllowMakeDir = true, const QString &Caption = QString(),
                        bool ShowHidden = false, QWidget *Owner = nullptr);
    // Starts from the edit's text, or DefaultDir when the edit is empty, and writes the
    // chosen folder back into the edit.
    static bool ExecuteForEdit(QLineEdit *Edit, const QString &DefaultDir, bool AllowMakeDir = true,
                               const QString &Caption = QString(), bool ShowHidden = false,
                               QWidget *Owner = nullptr);

    explicit TFrmDirSelect(QWidget *Owner = nullptr);
    // What Execute does before it shows the window.
    void Setup(const QString &Dir, bool AllowMakeDir, const QString &Caption, bool ShowHidden);

    // The tree's current folder ("" when none is selected).
    QString Path() const;
    // Selects Path in the tree when it is an existing folder; False otherwise.
    bool SetPath(const QString &Path);

    // OK: closes with result 1 when the tree's path is an existing folder, else says so.
    void ActOKExecute();
    // Asks for a name and creates the folder below the tree's path, asking again when the
    // system refuses the name.
    void ActNewFolderExecute();
    // Selects and expands the parent of the selected folder.
    void BtnUpClick();
    // Refreshes the tree and selects its path again (F5).
    void RefreshTree();

    QLabel *LblCaption;
    QLabel *LblBreadCrumbs;
    QLineEdit *EdtBreadCrumbs;
    QToolButton *BtnUp;
    QSplitter *SplDir;
    QTreeView *TrvDir;
    QTreeView *LvwDir;
    QLabel *LblPath;
    QPushButton *BtnNewFolder;
    QPushButton *BtnOK;
    QPushButton *BtnCancel;
    QAction *ActOK;
    QAction *ActNewFolder;
    QMenu *PopTree;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void UpdateTexts();
    void PathChanged();
    void FocusTree();

    QFileSystemModel *FDirModel;
    QFileSystemModel *FFileModel;
    TSiLang *siLang;
    QString FCaption;
};
