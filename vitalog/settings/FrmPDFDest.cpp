/*
 * Shows the folders of the file system as a modal tree and hands the chosen one back as an
 * absolute path. On OK the path goes from the tree's selection through SelectedPath into FDest,
 * and Execute copies it to the caller. A cancelled dialog leaves the caller's string alone.
 */
#include "vitalog/settings/FrmPDFDest.h"

#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/settings/FrmSettings.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

int TFrmPDFDest::Execute(QWidget *Owner, QString &Dest)
{
    TFrmPDFDest form(Owner);
    if (form.exec() != QDialog::Accepted)
        return IDCANCEL;
    Dest = form.FDest;
    return IDOK;
}

TFrmPDFDest::TFrmPDFDest(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmPDFDest"));
    setModal(true);
    setSizeGripEnabled(true);
    resize(420, 460);

    LblNote = new QLabel(this);
    LblNote->setObjectName(QStringLiteral("LblNote"));
    FsModel = new QFileSystemModel(this);
    FsModel->setObjectName(QStringLiteral("FsModel"));
    // Files are left out, and so are hidden folders, as QDir::Hidden is not set. Without
    // NoDotAndDotDot the tree would also list "." and "..".
    FsModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The model reads nothing from the disk until it has a root path.
    FsModel->setRootPath(QStringLiteral("/"));
    TvwShell = new QTreeView(this);
    TvwShell->setObjectName(QStringLiteral("TvwShell"));
    TvwShell->setModel(FsModel);
    TvwShell->setRootIndex(FsModel->index(QStringLiteral("/")));
    // Column 0 is the name; the other columns of the model are of no use for choosing a folder.
    for (int c = 1; c < FsModel->columnCount(); ++c)
        TvwShell->hideColumn(c);
    TvwShell->header()->hide();
    TvwShell->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click selects the folder under the mouse.
    connect(TvwShell, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        const QModelIndex index = TvwShell->indexAt(Pos);
        if (index.isValid())
            TvwShell->setCurrentIndex(index);
    });

    auto *main = new QVBoxLayout(this);
    main->addWidget(LblNote);
    main->addWidget(TvwShell, 1);
    AddOkCancelRow(this, main, BtnOK, BtnCancel);
    connect(BtnOK, &QPushButton::clicked, this, &TFrmPDFDest::BtnOKClick);
    siLang = NewSettingsLang(QStringLiteral("FrmPDFDest"), this);
}

QString TFrmPDFDest::SelectedPath() const
{
    // The tree's current row is not enough: it takes one without a visible selection when it
    // gets the focus. Only a folder the user selected counts.
    const QModelIndexList selected = TvwShell->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : QDir(FsModel->filePath(selected.first())).absolutePath();
}

bool TFrmPDFDest::SelectPath(const QString &Path)
{
    // A relative Path is taken from the current directory, and an empty one means that directory
    // itself. The index is invalid for a folder that does not exist.
    const QModelIndex index = FsModel->index(QDir(Path).absolutePath());
    if (!index.isValid())
        return false;
    TvwShell->setCurrentIndex(index);
    return true;
}

void TFrmPDFDest::BtnOKClick()
{
    // Must come before accept, which ends exec: Execute reads FDest right after it.
    FDest = SelectedPath();
    accept();
}
