/*
 * Lets the user pick an export format and, where it writes a file, a file name. Initialize has to
 * run first: it fills the list and the nodes behind its rows, then restores the stored choice.
 * From then on a change of row runs EnableControls, which reads the format's description and
 * adapts the file row. The caller checks the input with CheckControls and then fetches it with
 * GetData, which also stores it for the next time.
 */
#include "qvu/export/QvuFraTableExport.h"

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// Stands outside any namespace, as Q_INIT_RESOURCE requires, and runs before the translation file
// is read from the resources.
static void InitExportResources()
{
    Q_INIT_RESOURCE(qvu_export);
}

namespace {

const QString LastExportFormat = QStringLiteral("Last Export Format");
const QString LastExportFile = QStringLiteral("Last Export File");

// The file name with its extension (after the last dot of the last path step) replaced.
QString ChangeFileExt(const QString &name, const QString &ext)
{
    // The comparison keeps a dot in a folder name from counting: in "/a.b/list" the slash is at 4
    // and the dot at 2, so ".csv" is appended, while "/a/list.txt" becomes "/a/list.csv". Without
    // slash and dot both are -1 and the extension is appended too.
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? name.left(dot) : name) + ext;
}

} // namespace

TFraTableExport::TFraTableExport(QWidget *Parent) : QFrame(Parent)
{
    InitExportResources();
    setObjectName(QStringLiteral("FraTableExport"));

    PnlExportType = new QWidget(this);
    PnlExportType->setObjectName(QStringLiteral("PnlExportType"));
    PnlExportType->setFixedHeight(69);
    Label1 = new QLabel(QStringLiteral("Export-Typ"), PnlExportType);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFixedWidth(81);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LstExportClasses = new QListWidget(PnlExportType);
    LstExportClasses->setObjectName(QStringLiteral("LstExportClasses"));
    auto *typeRow = new QHBoxLayout(PnlExportType);
    typeRow->setContentsMargins(8, 0, 8, 0);
    typeRow->addWidget(Label1);
    typeRow->addWidget(LstExportClasses);

    PnlFilename = new QWidget(this);
    PnlFilename->setObjectName(QStringLiteral("PnlFilename"));
    PnlFilename->setFixedHeight(60);
    StaFilename = new QLabel(QStringLiteral("Dateiname"), PnlFilename);
    StaFilename->setObjectName(QStringLiteral("StaFilename"));
    StaFilename->setFixedWidth(81);
    EdtFilename = new QLineEdit(PnlFilename);
    EdtFilename->setObjectName(QStringLiteral("EdtFilename"));
    BtnBrowseExportFile = new QPushButton(QStringLiteral("&Durchsuchen ..."), PnlFilename);
    BtnBrowseExportFile->setObjectName(QStringLiteral("BtnBrowseExportFile"));
    BtnBrowseExportFile->setAutoDefault(false);
    auto *fileColumn = new QVBoxLayout;
    fileColumn->addWidget(EdtFilename);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(BtnBrowseExportFile);
    fileColumn->addLayout(buttonRow);
    auto *fileRow = new QHBoxLayout(PnlFilename);
    fileRow->setContentsMargins(8, 4, 8, 0);
    fileRow->addWidget(StaFilename, 0, Qt::AlignTop);
    fileRow->addLayout(fileColumn);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PnlExportType);
    layout->addWidget(PnlFilename);

    DlgSave = new QFileDialog(this);
    DlgSave->setObjectName(QStringLiteral("DlgSave"));
    DlgSave->setWindowTitle(QStringLiteral("Ziel-Datei wählen"));
    DlgSave->setAcceptMode(QFileDialog::AcceptSave);
    DlgSave->setFileMode(QFileDialog::AnyFile);
    DlgSave->setSizeGripEnabled(true);

    siLang = new TSiLang(QStringLiteral(":/qvu/export/lang/FraTableExport.lang"), DmLangQvu()->LangDisp(), this);

    // Also fires when Initialize sets the row, not only on a click.
    connect(LstExportClasses, &QListWidget::currentRowChanged, this, &TFraTableExport::LstExportClassesClick);
    connect(BtnBrowseExportFile, &QPushButton::clicked, this, &TFraTableExport::BtnBrowseExportFileClick);
}

TFraTableExport::~TFraTableExport() = default;

QString TFraTableExport::UserProfileEntry(const QString &Item) const
{
    const TSettings *store = AppRegSettings();
    const QString section = store ? store->FormSection() : QStringLiteral("Forms");
    return section + SettingsFieldSep + ControlPath(this) + QLatin1Char('.') + Item;
}

TTableExportClassNode *TFraTableExport::SelectedExportClassNode() const
{
    // Row i of the list belongs to FNodes[i]. With nothing selected the row is -1 and the result
    // null, which callers have to test.
    const int row = LstExportClasses->currentRow();
    return row >= 0 && row < FNodes.size() ? FNodes[row] : nullptr;
}

void TFraTableExport::Initialize()
{
    QStringList lines;
    TableExportClasses().FillStrings(lines, &FNodes);
    LstExportClasses->clear();
    LstExportClasses->addItems(lines);
    // Row 0 is the fallback that stays when no code is stored or the stored one matches no listed
    // format.
    LstExportClasses->setCurrentRow(0);
    EdtFilename->clear();
    if (TSettings *store = AppRegSettings()) {
        const QString code = store->RdString(UserProfileEntry(LastExportFormat));
        if (!code.isEmpty())
            if (TTableExportClassNode *node = TableExportClasses().GetNodeByCode(code); node && FNodes.contains(node))
                LstExportClasses->setCurrentRow(int(FNodes.indexOf(node)));
        // Set after the row, so the row's change signal does not touch it: the stored name keeps
        // its extension until EnableControls runs again.
        EdtFilename->setText(store->RdString(UserProfileEntry(LastExportFile)));
    }
}

void TFraTableExport::EnableControls()
{
    const TTableExportClassNode *node = SelectedExportClassNode();
    if (!node)
        return;
    const TTableDataFormat d = node->ExportClass()->Describe();
    StaFilename->setEnabled(d.IsFile);
    BtnBrowseExportFile->setEnabled(d.IsFile);
    EnableWithColor(EdtFilename, d.IsFile);
    // With "list.csv" in the field, choosing a ".htm" format gives "list.htm". An empty field
    // stays empty instead of becoming a bare extension, and a format without a file leaves the
    // name for a later switch back.
    if (d.IsFile && !EdtFilename->text().isEmpty())
        EdtFilename->setText(ChangeFileExt(EdtFilename->text(), d.DefaultExt));
}

bool TFraTableExport::CheckControls()
{
    TrimEdit(EdtFilename);
    const TTableExportClassNode *node = SelectedExportClassNode();
    // Lets through a format that needs no file and a file format with a name. Without a selected
    // format the check fails without a message.
    if (!node || !node->ExportClass()->Describe().IsFile || !EdtFilename->text().isEmpty())
        return node != nullptr;
    MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_0")), siLang->GetTextOrDefault(QStringLiteral("IDS_1")), QString(),
            MB_ICONWARNING, window());
    EdtFilename->setFocus();
    return false;
}

// Without a selected format ExportClass stays as passed and nothing is stored.
void TFraTableExport::GetData(TTableExportClass &ExportClass, QString &Filename)
{
    Filename.clear();
    const TTableExportClassNode *node = SelectedExportClassNode();
    if (!node)
        return;
    ExportClass = node->ExportClass();
    TrimEdit(EdtFilename);
    const TTableDataFormat d = ExportClass->Describe();
    if (d.IsFile)
        Filename = EdtFilename->text();
    if (TSettings *store = AppRegSettings()) {
        store->WrString(UserProfileEntry(LastExportFormat), d.Code);
        // An empty name is not stored, so an export to a format without a file keeps the last file
        // name for the next time.
        if (!Filename.isEmpty())
            store->WrString(UserProfileEntry(LastExportFile), Filename);
    }
}

void TFraTableExport::PrepareSaveDialog()
{
    TrimEdit(EdtFilename);
    const TTableExportClassNode *node = SelectedExportClassNode();
    if (!node)
        return;
    const TTableDataFormat d = node->ExportClass()->Describe();
    // The suffix is given without its dot: ".csv" becomes "csv". The dialog appends it to a name
    // typed without one.
    DlgSave->setDefaultSuffix(d.DefaultExt.mid(1));
    DlgSave->setNameFilters({d.DataTypeStr + QStringLiteral(" (*") + d.DefaultExt + QLatin1Char(')'),
                             StrDatafiles_All + QStringLiteral(" (*)")});
    const QString file = EdtFilename->text();
    if (!file.isEmpty()) {
        // A relative name is resolved against the current directory.
        DlgSave->setDirectory(QFileInfo(file).absolutePath());
        DlgSave->selectFile(QFileInfo(file).fileName());
    }
}

void TFraTableExport::LstExportClassesClick()
{
    EnableControls();
}

void TFraTableExport::BtnBrowseExportFileClick()
{
    PrepareSaveDialog();
    // On Cancel the field keeps its text.
    if (DlgSave->exec() == QDialog::Accepted && !DlgSave->selectedFiles().isEmpty())
        EdtFilename->setText(DlgSave->selectedFiles().constFirst());
}
