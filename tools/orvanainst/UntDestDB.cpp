/*
 * Lets the user pick a folder in a tree and copies the database file into it. A change of the
 * current tree item writes its path to EdtDest, OK accepts only if that path is an existing
 * folder, and Execute then hands it to InstallDatabaseFile. EdtDest is thus the one place where
 * the choice is kept between the tree, the check and the copy. InstallDatabaseFile does not need
 * the dialog and reports its outcome in a message box.
 */
#include "tools/orvanainst/UntDestDB.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/ui/QvuMisc.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <sys/stat.h>

TFrmDestDB::TFrmDestDB(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDestDB"));
    setWindowTitle(QStringLiteral("Datenbankdatei installieren"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Wählen Sie den Zielordner aus und klicken Sie danach auf OK. Die Datenbankdatei "
                                       "muss sich auf auf dem gleichen Rechner wie der Datenbankserver befinden."),
                        this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    EdtDest = new QLineEdit(this);
    EdtDest->setObjectName(QStringLiteral("EdtDest"));
    // Read-only, so that the path comes from the tree and not from typing.
    EdtDest->setReadOnly(true);

    // A folder tree from the root, hidden folders shown.
    FModel = new QFileSystemModel(this);
    // The filter has no flag for files, so the tree offers folders only.
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
    FModel->setReadOnly(true);
    FModel->setRootPath(QDir::rootPath());
    TvwShell = new QTreeView(this);
    TvwShell->setObjectName(QStringLiteral("TvwShell"));
    TvwShell->setModel(FModel);
    // Leaves just the name column; the others hold size, type and date.
    for (int column = 1; column < FModel->columnCount(); ++column)
        TvwShell->hideColumn(column);
    TvwShell->header()->hide();
    TvwShell->setSortingEnabled(true);
    TvwShell->sortByColumn(0, Qt::AscendingOrder);
    TvwShell->setMinimumSize(360, 300);
    // Must follow setModel, which gives the view a new selection model; a connection made to an
    // earlier one would miss the changes.
    connect(TvwShell->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TvwShellChange(); });

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmDestDB::BtnOKClick);
    BtnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(EdtDest);
    layout->addWidget(TvwShell, 1);
    layout->addLayout(buttons);
}

// With no current item the path is cleared, and BtnOKClick then refuses to accept.
void TFrmDestDB::TvwShellChange()
{
    const QModelIndex current = TvwShell->currentIndex();
    EdtDest->setText(current.isValid() ? QFileInfo(FModel->filePath(current)).absoluteFilePath() : QString());
}

// Moves the tree's current item, which fills EdtDest through TvwShellChange. If the model has no
// entry for the folder, the selection stays as it was.
bool TFrmDestDB::SelectFolder(const QString &Folder)
{
    const QModelIndex index = FModel->index(QFileInfo(Folder).absoluteFilePath());
    if (!index.isValid())
        return false;
    TvwShell->setCurrentIndex(index);
    TvwShell->scrollTo(index);
    return true;
}

void TFrmDestDB::BtnOKClick()
{
    // Looks at the disk again, since the folder may have been removed after it was selected.
    if (!EdtDest->text().isEmpty() && QFileInfo(EdtDest->text()).isDir())
        accept();
    else
        MsgBox(QStringLiteral("Bitte geben Sie einen gültigen Zielordner ein."), MB_ICONWARNING, this);
}

// The result tells only how the dialog was closed, not whether the copy succeeded. The form is
// still alive after exec, so its path can be read here.
int TFrmDestDB::Execute(QWidget *Owner, const QString &SourceFolder)
{
    TFrmDestDB form(Owner);
    const int result = form.exec();
    if (result == QDialog::Accepted)
        InstallDatabaseFile(SourceFolder, form.EdtDest->text(), Owner);
    return result;
}

bool InstallDatabaseFile(const QString &SourceFolder, const QString &DestFolder, QWidget *Owner)
{
    const QString source = QDir(SourceFolder).filePath(DatabaseFileName);
    const QString target = QDir(DestFolder).absoluteFilePath(DatabaseFileName);
    int error = 0;
    bool copied;
    {
        // The inner block ends the busy state before a message box opens.
        TBusy busy;
        copied = CopyFileTo(source, target, true, error);
    }
    if (!copied) {
        MsgBox(QStringLiteral("Datenbankdatei konnte nicht installiert werden. Womöglich ist sie bereits vorhanden oder "
                              "geöffnet."),
               MB_ICONWARNING, Owner);
        return false;
    }
    // A file copied from a read-only medium becomes writable; once it holds patients only its
    // owner and group (through which the server account reaches it) may read it.
    ::chmod(QFile::encodeName(target).constData(), DatabaseFileMode);
    MsgBox(QStringLiteral("Datenbankdatei wurde korrekt installiert."), MB_ICONINFORMATION, Owner);
    return true;
}
