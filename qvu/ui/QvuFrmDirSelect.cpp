/*
 * Runs a modal folder chooser in which the tree's current index is the one record of the chosen
 * folder. Whatever moves it, be it a click, the path edit, the up button or SetPath, reaches
 * PathChanged through the selection model's currentChanged signal, and PathChanged brings the
 * label, the edit and the file list into line. Setup has to run between construction and exec,
 * since it sets the filters and the starting folder. Result 1 means a confirmed folder; Execute
 * takes every other result as a cancel. Window placement and tree width are restored on show and
 * stored on hide.
 */
#include "qvu/ui/QvuFrmDirSelect.h"

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmQueryValue.h"
#include "qvu/ui/QvuMisc.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Adds the slash only where it is missing: "/home/a" becomes "/home/a/", while the root "/" stays
// as it is instead of becoming "//".
QString WithTrailingSlash(const QString &Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

// A name the system takes as one new folder: not empty, no "." or "..", no path separator
// (which would make a folder somewhere below instead) and no NUL character.
bool IsSingleFolderName(const QString &Name)
{
    return !Name.isEmpty() && Name != QLatin1String(".") && Name != QLatin1String("..")
        && !Name.contains(QLatin1Char('/')) && !Name.contains(QChar(0));
}

} // namespace

TFrmDirSelect::TFrmDirSelect(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmDirSelect"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(693, 459);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    LblCaption = new QLabel(this);
    LblCaption->setObjectName(QStringLiteral("LblCaption"));
    QFont bold = LblCaption->font();
    bold.setBold(true);
    LblCaption->setFont(bold);
    top->addWidget(LblCaption, 1);
    BtnUp = new QToolButton(this);
    BtnUp->setObjectName(QStringLiteral("BtnUp"));
    BtnUp->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    top->addWidget(BtnUp);
    layout->addLayout(top);

    LblBreadCrumbs = new QLabel(this);
    LblBreadCrumbs->setObjectName(QStringLiteral("LblBreadCrumbs"));
    EdtBreadCrumbs = new QLineEdit(this);
    EdtBreadCrumbs->setObjectName(QStringLiteral("EdtBreadCrumbs"));
    LblBreadCrumbs->setBuddy(EdtBreadCrumbs);
    // The filter sees Enter before the edit does; otherwise the key would go on to the dialog and
    // press the default button OK.
    EdtBreadCrumbs->installEventFilter(this);
    layout->addWidget(LblBreadCrumbs);
    layout->addWidget(EdtBreadCrumbs);

    FDirModel = new QFileSystemModel(this);
    FDirModel->setObjectName(QStringLiteral("DirModel"));
    FDirModel->setReadOnly(true);
    FFileModel = new QFileSystemModel(this);
    FFileModel->setObjectName(QStringLiteral("FileModel"));
    FFileModel->setReadOnly(true);

    SplDir = new QSplitter(Qt::Horizontal, this);
    SplDir->setObjectName(QStringLiteral("SplDir"));
    auto *left = new QWidget(SplDir);
    left->setObjectName(QStringLiteral("PnlTree"));
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    TrvDir = new QTreeView(left);
    TrvDir->setObjectName(QStringLiteral("TrvDir"));
    TrvDir->setModel(FDirModel);
    // Column 0 holds the name; the further columns of the model (size, type, date) are hidden in
    // the tree.
    for (int c = 1; c < FDirModel->columnCount(); ++c)
        TrvDir->hideColumn(c);
    TrvDir->setHeaderHidden(true);
    TrvDir->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TrvDir->setContextMenuPolicy(Qt::CustomContextMenu);
    TrvDir->installEventFilter(this);
    LblPath = new QLabel(left);
    LblPath->setObjectName(QStringLiteral("LblPath"));
    // Plain text, so that a folder name containing markup characters is shown literally.
    LblPath->setTextFormat(Qt::PlainText);
    leftLayout->addWidget(TrvDir, 1);
    leftLayout->addWidget(LblPath);
    LvwDir = new QTreeView(SplDir);
    LvwDir->setObjectName(QStringLiteral("LvwDir"));
    LvwDir->setModel(FFileModel);
    LvwDir->setRootIsDecorated(false);
    LvwDir->setItemsExpandable(false);
    LvwDir->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The order matters: showEvent passes the sizes as tree first, file list second.
    SplDir->addWidget(left);
    SplDir->addWidget(LvwDir);
    layout->addWidget(SplDir, 1);

    auto *bottom = new QHBoxLayout;
    BtnNewFolder = new QPushButton(this);
    BtnNewFolder->setObjectName(QStringLiteral("BtnNewFolder"));
    // Without auto-default this button does not become the default when it gets the focus, so
    // Enter keeps meaning OK. The same holds for Cancel.
    BtnNewFolder->setAutoDefault(false);
    BtnOK = new QPushButton(this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    bottom->addWidget(BtnNewFolder);
    bottom->addStretch(1);
    bottom->addWidget(BtnOK);
    bottom->addWidget(BtnCancel);
    layout->addLayout(bottom);

    ActOK = new QAction(this);
    ActOK->setObjectName(QStringLiteral("ActOK"));
    ActNewFolder = new QAction(this);
    ActNewFolder->setObjectName(QStringLiteral("ActNewFolder"));
    PopTree = new QMenu(this);
    PopTree->setObjectName(QStringLiteral("PopTree"));
    PopTree->addAction(ActOK);
    PopTree->addAction(ActNewFolder);
    PopTree->setDefaultAction(ActOK);

    connect(ActOK, &QAction::triggered, this, &TFrmDirSelect::ActOKExecute);
    connect(ActNewFolder, &QAction::triggered, this, &TFrmDirSelect::ActNewFolderExecute);
    // The buttons trigger the actions instead of calling the methods, so button and context menu
    // take the same path.
    connect(BtnOK, &QPushButton::clicked, ActOK, &QAction::trigger);
    connect(BtnNewFolder, &QPushButton::clicked, ActNewFolder, &QAction::trigger);
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(BtnUp, &QToolButton::clicked, this, &TFrmDirSelect::BtnUpClick);
    // A view gets a new selection model with each setModel, so this connection must come after the
    // tree's setModel above and would be lost if the tree were given another model later.
    connect(TrvDir->selectionModel(), &QItemSelectionModel::currentChanged, this, &TFrmDirSelect::PathChanged);
    connect(TrvDir, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A right click selects the folder under the mouse first.
        const QModelIndex index = TrvDir->indexAt(pos);
        if (index.isValid())
            TrvDir->setCurrentIndex(index);
        PopTree->popup(TrvDir->viewport()->mapToGlobal(pos));
    });
    connect(TrvDir, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click confirms only a folder without subfolders; on others it is left to expand
        // or collapse the branch. The Hidden bit comes from the model's filter, so a folder whose
        // subfolders are all hidden counts as having none unless hidden folders are shown.
        const QDir::Filters subfolders = (FDirModel->filter() & QDir::Hidden) | QDir::Dirs | QDir::NoDotAndDotDot;
        if (QDir(FDirModel->filePath(index)).entryList(subfolders).isEmpty())
            done(1);
    });

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmDirSelect.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmDirSelect::UpdateTexts);
    UpdateTexts();
}

void TFrmDirSelect::UpdateTexts()
{
    LblCaption->setText(FCaption.isEmpty() ? siLang->GetTextOrDefault(QStringLiteral("StrCaption")) : FCaption);
    BtnOK->setText(ActOK->text());
    BtnNewFolder->setText(ActNewFolder->text());
}

// The filters come first so that the starting folder is looked up in the tree as the user will see
// it. When Dir cannot be selected, the first top-level entry is merely expanded: nothing is
// selected and OK refuses until the user picks a folder.
void TFrmDirSelect::Setup(const QString &Dir, bool AllowMakeDir, const QString &Caption, bool ShowHidden)
{
    const QDir::Filters hidden = ShowHidden ? QDir::Hidden : QDir::Filters();
    FDirModel->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot | hidden);
    FFileModel->setFilter(QDir::Files | QDir::NoDotAndDotDot | hidden);
    FDirModel->setRootPath(QDir::rootPath());
    if (!SetPath(Dir)) {
        const QModelIndex first = FDirModel->index(0, 0, TrvDir->rootIndex());
        if (first.isValid())
            TrvDir->expand(first);
    }
    FCaption = Caption;
    ActNewFolder->setVisible(AllowMakeDir);
    BtnNewFolder->setVisible(AllowMakeDir);
    UpdateTexts();
    // Called directly because no currentChanged signal comes when SetPath has selected nothing;
    // the file list would then still show the model's top level.
    PathChanged();
}

QString TFrmDirSelect::Path() const
{
    const QModelIndex index = TrvDir->currentIndex();
    return index.isValid() ? FDirModel->filePath(index) : QString();
}

bool TFrmDirSelect::SetPath(const QString &Path)
{
    if (Path.isEmpty() || !QFileInfo(Path).isDir())
        return false;
    // The model is asked for a clean absolute path: "/home/a/../b/" is looked up as "/home/b", and
    // a relative path counts from the program's working directory.
    const QModelIndex index = FDirModel->index(QDir::cleanPath(QFileInfo(Path).absoluteFilePath()));
    if (!index.isValid())
        return false;
    TrvDir->setCurrentIndex(index);
    TrvDir->scrollTo(index);
    return true;
}

void TFrmDirSelect::PathChanged()
{
    const QString path = Path();
    LblPath->setText(path);
    EdtBreadCrumbs->setText(path);
    if (path.isEmpty()) {
        // An invalid root index would make the list show the top of the file system, so without a
        // folder the model is detached altogether.
        LvwDir->setRootIndex(QModelIndex());
        LvwDir->setModel(nullptr);
        return;
    }
    if (LvwDir->model() != FFileModel)
        LvwDir->setModel(FFileModel);
    // Setting the root path makes the model read and watch this folder; the view needs the
    // matching root index as well, and after setModel, which resets it.
    FFileModel->setRootPath(path);
    LvwDir->setRootIndex(FFileModel->index(path));
}

void TFrmDirSelect::FocusTree()
{
    TrvDir->setFocus();
}

void TFrmDirSelect::ActOKExecute()
{
    // Tested again at this moment because the folder may have gone since it was selected. An empty
    // path is no folder either, so a missing selection ends in the same message.
    if (QFileInfo(Path()).isDir()) {
        done(1);
        return;
    }
    MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_3")), MB_ICONWARNING, this);
    FocusTree();
}

void TFrmDirSelect::ActNewFolderExecute()
{
    const QString parent = Path();
    if (!QFileInfo(parent).isDir()) {
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), MB_ICONWARNING, this);
        FocusTree();
        return;
    }
    // Declared outside the loop, so the next prompt is handed the refused name again.
    QString name;
    for (;;) {
        if (!TFrmQueryValue::QueryText(siLang->GetTextOrDefault(QStringLiteral("IDS_1")) + QLatin1Char(':'), 259, name))
            return;
        const QString created = WithTrailingSlash(parent) + name;
        // The name is checked before anything is created. mkdir makes a single level and fails for
        // a name that exists already, which leads to the message and a new prompt.
        if (IsSingleFolderName(name) && QDir().mkdir(created)) {
            RefreshTree();
            // Lets the model take in pending file system changes before SetPath asks it for the
            // new folder.
            QCoreApplication::processEvents();
            SetPath(created);
            FocusTree();
            return;
        }
        MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_2")), MB_ICONWARNING, this);
    }
}

void TFrmDirSelect::BtnUpClick()
{
    const QModelIndex parent = TrvDir->currentIndex().parent();
    // A top-level entry has no valid parent, nor has a missing selection; both leave the tree
    // unchanged.
    if (!parent.isValid())
        return;
    TrvDir->setCurrentIndex(parent);
    TrvDir->expand(parent);
}

void TFrmDirSelect::RefreshTree()
{
    // The model follows the file system by itself; selecting the path again brings a folder
    // that was made or removed meanwhile into view, or its nearest existing parent.
    QString path = Path();
    // Climbs to the nearest folder that still exists: with "/a/b" removed, "/a/b/c" leads over
    // "/a/b" to "/a". The test for the root ends the loop where path() would return the same path
    // for ever.
    while (!path.isEmpty() && !QFileInfo(path).isDir() && path != QDir::rootPath())
        path = QFileInfo(path).path();
    SetPath(path);
}

bool TFrmDirSelect::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EdtBreadCrumbs && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the path edit goes to that folder; it does not close the window.
            if (!SetPath(EdtBreadCrumbs->text()))
                QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmDirSelect::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        RefreshTree();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFrmDirSelect::showEvent(QShowEvent *event)
{
    RestoreFormPlacement(this);
    // The tree gets half of the splitter unless a stored width is restored. The width is passed on
    // through setSizes because the splitter decides how wide its children are.
    int treeWidth = SplDir->width() / 2;
    if (RestoreControlWidth(TrvDir))
        treeWidth = TrvDir->width();
    SplDir->setSizes({treeWidth, qMax(0, SplDir->width() - treeWidth)});
    QDialog::showEvent(event);
}

void TFrmDirSelect::hideEvent(QHideEvent *event)
{
    // A placement that cannot be stored is reported; the chosen folder is not lost over it.
    try {
        SaveFormPlacement(this);
        SaveControlWidth(TrvDir);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
    QDialog::hideEvent(event);
}

bool TFrmDirSelect::Execute(QString &Dir, bool AllowMakeDir, const QString &Caption, bool ShowHidden, QWidget *Owner)
{
    TFrmDirSelect form(Owner);
    form.Setup(Dir, AllowMakeDir, Caption, ShowHidden);
    // Dir is written only after result 1, so a cancelled call leaves the caller's folder as it
    // was. The form is hidden by then but still exists, so its selection can be read.
    if (form.exec() != 1)
        return false;
    Dir = WithTrailingSlash(form.Path());
    return true;
}

bool TFrmDirSelect::ExecuteForEdit(QLineEdit *Edit, const QString &DefaultDir, bool AllowMakeDir,
                                   const QString &Caption, bool ShowHidden, QWidget *Owner)
{
    // DefaultDir stands in for an empty edit only. Text that names no existing folder is not
    // replaced by it; the chooser then opens without a selection.
    QString dir = Edit->text().isEmpty() ? DefaultDir : Edit->text();
    if (!Execute(dir, AllowMakeDir, Caption, ShowHidden, Owner))
        return false;
    Edit->setText(dir);
    return true;
}
