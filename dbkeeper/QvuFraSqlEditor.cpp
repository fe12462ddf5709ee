/*
 * Lets the user run SQL on one database connection, shows the rows in an editable grid or the
 * outcome as text, and keeps a history of statements per database in an XML file. Initialize ties
 * a frame to its connection and creates the one transaction and the one query that the later
 * commands work with. User commands are actions made by NewAction, which run through Guard: it
 * reports errors in a message box and then lets EnableControls recompute the buttons. Executing
 * asks the server whether the statement is a select; a select goes through the query's dataset and
 * BindModel into the grid, anything else runs directly in the same transaction, and both wait for
 * a commit or rollback. The history list is shared by the whole process, so a frame stores its
 * place in it as a pointer plus a generation number that tells whether entries have been deleted
 * since.
 */
#include "dbkeeper/QvuFraSqlEditor.h"

#include "dbkeeper/Bib.h"
#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBTableModel.h"
#include "qvu/dbadmin/QvuFrmAttrValues.h"
#include "qvu/export/QvuFrmTableExport.h"
#include "qvu/export/QvuTableExport.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuFrmProgress.h"
#include "qvu/ui/QvuFrmQueryValue.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamReader>

#include <memory>

// =================================================================================================
// Statement history

bool TSqlHistoryDb::IsEqualSql(const QString &Sql1, const QString &Sql2)
{
    // Only white space at the two ends is ignored: "select 1" equals "select 1 ", while "SELECT 1"
    // or a different inner spacing counts as another statement.
    return Sql1.trimmed() == Sql2.trimmed();
}

// Keeps the list ordered from the least to the most recently used statement, without duplicates. A
// statement that is already there is moved to the end as the same object, so a position that an
// editor holds on it remains valid and the generation need not change.
TSqlHistorySql *TSqlHistoryDb::AddSql(const QString &Sql)
{
    TSqlHistorySql *entry = nullptr;
    for (TListNode *n = First(); n && !entry; n = n->Next()) {
        if (IsEqualSql(static_cast<TSqlHistorySql *>(n)->Sql, Sql))
            entry = static_cast<TSqlHistorySql *>(n);
    }
    if (entry) {
        Extract(entry);
        // Equal statements may still differ in their outer white space; the text used last wins.
        entry->Sql = Sql;
    } else {
        entry = new TSqlHistorySql(Sql);
    }
    Add(entry);
    // Trimming starts at the old end, after the new entry has been put at the other. Each deletion
    // raises the generation, which is how HistoryPos learns that a pointer it holds may refer to a
    // freed entry.
    while (Count() > MaxEntries) {
        Delete(First());
        ++FGeneration;
    }
    return entry;
}

// Raises the generation together with the deletion, since positions held by open editors would
// otherwise point to freed entries.
void TSqlHistoryDb::ClearEntries()
{
    Clear();
    ++FGeneration;
}

QString TSqlHistoryList::HistoryFilename()
{
    return CommonAppDataFolder() + QStringLiteral("Telvar/TelvarSqlHistory.xml");
}

// SaveHistory moves a history file that LoadHistory could not read to this name.
QString TSqlHistoryList::AsideFilename()
{
    return HistoryFilename() + QStringLiteral(".unreadable");
}

// Reduces a connection string to the bare name that serves as the history key. The part up to the
// first colon is cut off, so "srv:C:\data\Shop.fdb" becomes "C:\data\Shop.fdb" and then "Shop". A
// local "C:\data\Shop.fdb" merely loses its drive letter and gives "Shop" as well. Databases with
// the same file name in different folders or on different servers therefore share one history.
QString TSqlHistoryList::ExtractDbName(const QString &DatabaseString)
{
    QString name = DatabaseString;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        name = name.mid(colon + 1);
    // Windows paths of a remote server name folders with backslashes.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return ExtractFileNameNoExt(name);
}

// Compares without regard to case. An empty key finds nothing, so a frame without a database name
// has no history to step through.
TSqlHistoryDb *TSqlHistoryList::FindKey(const QString &Key) const
{
    if (Key.isEmpty())
        return nullptr;
    for (TListNode *n = First(); n; n = n->Next()) {
        auto *db = static_cast<TSqlHistoryDb *>(n);
        if (db->DbName.compare(Key, Qt::CaseInsensitive) == 0)
            return db;
    }
    return nullptr;
}

TSqlHistoryDb *TSqlHistoryList::FindDb(const QString &DatabaseString) const
{
    return FindKey(ExtractDbName(DatabaseString));
}

// The group of a database comes into being with its first statement; until then FindDb returns
// null and callers have to test for it.
TSqlHistorySql *TSqlHistoryList::AddSql(const QString &DatabaseString, const QString &Sql)
{
    TSqlHistoryDb *db = FindDb(DatabaseString);
    if (!db) {
        db = new TSqlHistoryDb;
        db->DbName = ExtractDbName(DatabaseString);
        Add(db);
    }
    return db->AddSql(Sql);
}

// Reads the whole file into a temporary list first and merges it only after the parser has
// finished without error, so a damaged file leaves the statements in memory untouched. Groups
// found in the file replace those in memory, except the group named by SkipDbName if it is already
// loaded. Groups that the file lacks stay. A missing file is no error.
void TSqlHistoryList::LoadHistory(const QString &SkipDbName)
{
    const QString name = HistoryFilename();
    QFile file(name);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // Remembered until the next SaveHistory, which then moves the file aside before it writes
        // a new one.
        FUnreadable = true;
        throw EFOpenError(name + QStringLiteral(": ") + file.errorString());
    }
    struct TParsedDb
    {
        QString Name;
        QStringList Statements;
    };
    QList<TParsedDb> parsed;
    QXmlStreamReader xml(&file);
    bool inDatabase = false;
    while (!xml.atEnd() && !xml.hasError()) {
        switch (xml.readNext()) {
        // Without a document type declaration no entities can be defined by the file. The built-in
        // ones such as &lt;, which escaped statements need, are resolved by the parser and do not
        // arrive as EntityReference tokens.
        case QXmlStreamReader::DTD:
            xml.raiseError(QStringLiteral("a document type declaration is not accepted"));
            break;
        case QXmlStreamReader::EntityReference:
            xml.raiseError(QStringLiteral("entity references are not accepted"));
            break;
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("database")) {
                parsed.append({xml.attributes().value(QLatin1String("name")).toString(), {}});
                // Statements count only inside a database element. This also guarantees that
                // parsed.last() below has an element to return.
                inDatabase = true;
            } else if (xml.name() == QLatin1String("statement") && inDatabase) {
                // The prefix of xml:space is bound to this namespace by the XML standard, so the
                // attribute is looked up by namespace and local name. SaveHistory writes it on
                // each statement to keep leading and trailing white space; text without it is
                // trimmed.
                const bool preserve = xml.attributes().value(QLatin1String("http://www.w3.org/XML/1998/namespace"),
                                                             QLatin1String("space")) == QLatin1String("preserve");
                // Text and character-data sections joined; nested markup is not part of a statement.
                QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!preserve)
                    text = text.trimmed();
                if (!text.trimmed().isEmpty())
                    parsed.last().Statements.append(text);
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("database"))
                inDatabase = false;
            break;
        default:
            break;
        }
    }
    if (xml.hasError()) {
        FUnreadable = true;
        throw EReadError(QStringLiteral("%1 (line %2, column %3): %4")
                             .arg(name)
                             .arg(xml.lineNumber())
                             .arg(xml.columnNumber())
                             .arg(xml.errorString()));
    }
    for (const TParsedDb &p : parsed) {
        if (p.Name.isEmpty())
            continue;
        TSqlHistoryDb *db = FindKey(p.Name);
        // The skip applies only to a group that is already in memory. The first window on a
        // database thus loads its statements from the file, while a second one leaves alone what
        // the first has added since.
        if (db && db->DbName.compare(SkipDbName, Qt::CaseInsensitive) == 0)
            continue;
        if (db) {
            db->ClearEntries();
        } else {
            db = new TSqlHistoryDb;
            db->DbName = p.Name;
            Add(db);
        }
        // Going through AddSql applies the rules for duplicates and MaxEntries to the file as
        // well: of a longer list only the last statements remain.
        for (const QString &sql : p.Statements)
            db->AddSql(sql);
    }
}

// Writes the complete list anew each time. The text is built in memory and goes through QSaveFile,
// which replaces the old file only on commit, so a failed write leaves the previous history in
// place. Failures are thrown as EWriteError.
void TSqlHistoryList::SaveHistory()
{
    const QString name = HistoryFilename();
    const QString folder = QFileInfo(name).absolutePath();
    if (!QDir().mkpath(folder))
        throw EWriteError(folder + QStringLiteral(": the folder cannot be created"));
    if (FUnreadable && QFile::exists(name)) {
        // The unreadable file may hold other windows' statements: it is kept, not overwritten.
        QFile::remove(AsideFilename());
        // QFile::rename does not overwrite an existing target, hence the removal just before. Only
        // the latest unreadable file is kept.
        if (!QFile::rename(name, AsideFilename()))
            throw EWriteError(name + QStringLiteral(": the unreadable history cannot be moved aside"));
    }
    // Reached only when no unreadable file is in the way any more. If moving it failed, the
    // exception leaves the flag set and the next save tries again.
    FUnreadable = false;

    // Existing CR LF pairs are first reduced to LF, as the second replacement would otherwise turn
    // "\r\n" into "\r\r\n". When the file is read back, the XML parser normalises the pairs to a
    // single LF, so the statement returns with the line ends the editor uses.
    auto lineEnds = [](QString Text) {
        Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        Text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return Text;
    };
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                  "<!-- Telvar SQL Editor History File -->\r\n"
                                  "<telvar-sql-history>\r\n");
    for (TListNode *n = First(); n; n = n->Next()) {
        const auto *db = static_cast<TSqlHistoryDb *>(n);
        const QString escaped = XmlEscape(db->DbName);
        // A comment must not hold "--": such names are written with the dashes apart.
        QString comment = escaped;
        // One pass is not enough for runs of three or more dashes: "a---b" first becomes "a- --b",
        // which still holds a pair, and only the second pass gives "a- - -b". The name attribute
        // below keeps the true name; only the comment is altered.
        while (comment.contains(QStringLiteral("--")))
            comment.replace(QStringLiteral("--"), QStringLiteral("- -"));
        if (comment.endsWith(QLatin1Char('-')))
            comment += QLatin1Char(' ');
        text += QStringLiteral("<!-- *** Database ") + comment + QStringLiteral(" **************************** -->\r\n");
        text += QStringLiteral("  <database name=\"") + escaped + QStringLiteral("\">\r\n");
        for (TListNode *s = db->First(); s; s = s->Next()) {
            text += QStringLiteral("    <statement xml:space=\"preserve\">") +
                    lineEnds(XmlEscape(static_cast<TSqlHistorySql *>(s)->Sql)) + QStringLiteral("</statement>\r\n");
        }
        text += QStringLiteral("  </database>\r\n");
    }
    text += QStringLiteral("</telvar-sql-history>\r\n");

    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        throw EWriteError(name + QStringLiteral(": ") + file.errorString());
    // Statements may hold passwords: only the owner reads the file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    // A short write counts as a failure too. Without a successful commit QSaveFile discards its
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EWriteError(name + QStringLiteral(": ") + file.errorString());
}

// Created on the first call and shared by all editor frames of the process, so statements run in
// one window can be recalled in another on the same database.
TSqlHistoryList &SqlHistory()
{
    static TSqlHistoryList list;
    return list;
}

// Chooses the input type for a statement parameter in the attribute dialog. Field types that are
// not listed give adNone.
TAttrDataType ParamAttrDataType(TFieldType Type)
{
    switch (Type) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar:
        return adString;
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftLongWord: case ftShortint: case ftByte:
        return adInteger;
    case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
        return adDecimal;
    case ftBoolean:
        return adBoolean;
    case ftDate:
        return adDate;
    case ftTime:
        return adTime;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return adDateTime;
    case ftMemo: case ftFmtMemo: case ftOraClob: case ftWideMemo:
        return adMemo;
    default:
        return adNone;
    }
}

// =================================================================================================
// The editor frame

namespace {

// Starts from the system's fixed-width font and changes only the family, and that only if it is
// installed, so the system's size is kept.
QFont SqlFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontDatabase::hasFamily(QStringLiteral("Consolas")))
        font.setFamily(QStringLiteral("Consolas"));
    else if (QFontDatabase::hasFamily(QStringLiteral("Lucida Console")))
        font.setFamily(QStringLiteral("Lucida Console"));
    return font;
}

// Grid cells holding NULL: empty with "NULL" centred in light red.
class TNullCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // A NULL is recognised by an invalid value in the edit role. An empty string is a valid value
    // and is painted normally, which keeps the two apart on screen.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        if (Index.data(Qt::EditRole).isValid()) {
            QStyledItemDelegate::paint(Painter, Option, Index);
            return;
        }
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        // The style then draws just the background, selection and focus of the cell, and the word
        // NULL is painted over them.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
        // The painter is shared with the cells that follow, so the changed pen has to be undone.
        Painter->save();
        Painter->setPen(QColor(255, 170, 170));
        Painter->drawText(opt.rect, Qt::AlignCenter, QStringLiteral("NULL"));
        Painter->restore();
    }
};

// Makes a button that mirrors an action. Text, enabled state and visibility are taken over on the
// action's changed signal, not at creation, so the button stays blank until the action first
// changes.
QPushButton *ActionButton(QWidget *Parent, QAction *Action, const char *Name)
{
    auto *b = new QPushButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    QObject::connect(b, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, b, [b, Action] {
        b->setText(Action->text());
        b->setEnabled(Action->isEnabled());
        b->setVisible(Action->isVisible());
    });
    return b;
}

} // namespace

// Creates the actions first, because the toolbars, menus and buttons below take them. Their
// commands use members such as GrdResult only when triggered, so they may be written before those
// widgets exist. Nothing here touches a database; that part is set up by Initialize.
TFraSqlEditor::TFraSqlEditor(QWidget *Parent) : TFra_Base(Parent)
{
    setObjectName(QStringLiteral("FraSqlEditor"));
    ActExecSQL = NewAction("ActExecSQL", [this] { ActExecSQLExecute(); }, true, QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Replaces the single shortcut set by NewAction, so that the Enter key of the numeric keypad
    // works like Return.
    ActExecSQL->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Stepping through the history passes false for NeedsConnection, as it only uses the list in
    // memory and so still works after the connection is lost.
    ActPrev = NewAction("ActPrev", [this] { ActPrevExecute(); }, false, QKeySequence(Qt::CTRL | Qt::Key_P));
    ActNext = NewAction("ActNext", [this] { ActNextExecute(); }, false, QKeySequence(Qt::CTRL | Qt::Key_N));
    ActCommit = NewAction("ActCommit", [this] { ActCommitExecute(); }, true, QKeySequence(Qt::Key_F10));
    ActRollback = NewAction("ActRollback", [this] { ActRollbackExecute(); }, true, QKeySequence(Qt::SHIFT | Qt::Key_F10));
    ActCountRecords = NewAction("ActCountRecords", [this] { ActCountRecordsExecute(); }, true);
    ActOptimizeCols = NewAction("ActOptimizeCols", [this] { GrdResult->resizeColumnsToContents(); }, false);
    ActShowPlan = NewAction("ActShowPlan", [this] { ActShowPlanExecute(); }, true);
    ActSetNULL = NewAction("ActSetNULL", [this] { ActSetNullExecute(); }, true);
    ActExport = NewAction("ActExport", [this] { PopupMenuAtButton(MnuExport, BtnExport, 0); }, false);
    ActExportExcel = NewAction("ActExportExcel", [this] { TableExport(tekSpreadsheet); }, true);
    ActExportFile = NewAction("ActExportFile", [this] { TableExport(tekFile); }, true);
    ActCopy = NewAction("ActCopy", [this] { TableExport(tekClipboard); }, true);
    ActExportSqlInsertClipboard = NewAction("ActExportSqlInsertClipboard", [this] { DataScriptExport(0, false); }, true);
    ActExportSqlInsertFile = NewAction("ActExportSqlInsertFile", [this] { DataScriptExport(0, true); }, true);
    ActExportSqlInsertOrUpdateClipboard =
        NewAction("ActExportSqlInsertOrUpdateClipboard", [this] { DataScriptExport(1, false); }, true);
    ActExportSqlUpdateorInsertFile = NewAction("ActExportSqlUpdateorInsertFile", [this] { DataScriptExport(1, true); }, true);
    ActExportSqlUpdateClipboard = NewAction("ActExportSqlUpdateClipboard", [this] { DataScriptExport(2, false); }, true);
    ActExportSqlUpdateFile = NewAction("ActExportSqlUpdateFile", [this] { DataScriptExport(2, true); }, true);
    ActFocusSql = NewAction("ActFocusSql", [this] { MmoSql->setFocus(); }, false, QKeySequence(Qt::Key_F8));
    ActNavFirst = NewAction("ActNavFirst", [this] { MoveTo(0); }, true);
    // The index arithmetic is unchecked here because MoveTo ignores rows outside the result. With
    // no current cell the row is -1: Prior asks for -2 and does nothing, Next asks for 0 and lands
    // on the first row.
    ActNavPrior = NewAction("ActNavPrior", [this] { MoveTo(GrdResult->currentIndex().row() - 1); }, true);
    ActNavNext = NewAction("ActNavNext", [this] { MoveTo(GrdResult->currentIndex().row() + 1); }, true);
    ActNavLast = NewAction("ActNavLast", [this] { MoveTo(FModel ? FModel->rowCount() - 1 : -1); }, true);
    ActNavInsert = NewAction("ActNavInsert", [this] { NavInsert(); }, true);
    ActNavDelete = NewAction("ActNavDelete", [this] { NavDelete(); }, true);
    ActNavEdit = NewAction("ActNavEdit", [this] { GrdResult->edit(GrdResult->currentIndex()); }, true);
    ActNavPost = NewAction("ActNavPost", [this] { NavPost(); }, true);
    ActNavCancel = NewAction("ActNavCancel", [this] { NavCancel(); }, true);
    ActNavRefresh = NewAction("ActNavRefresh", [this] { NavRefresh(); }, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TlbMain = new QToolBar(this);
    TlbMain->setObjectName(QStringLiteral("TlbMain"));
    TlbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {ActExecSQL, ActPrev, ActNext, ActCommit, ActRollback})
        TlbMain->addAction(a);
    layout->addWidget(TlbMain);

    auto *sqlHead = new QHBoxLayout;
    LblSql = new QLabel(this);
    LblSql->setObjectName(QStringLiteral("LblSql"));
    BtnCollapse = new QToolButton(this);
    BtnCollapse->setObjectName(QStringLiteral("BtnCollapse"));
    BtnCollapse->setArrowType(Qt::UpArrow);
    BtnCollapse->setAutoRaise(true);
    connect(BtnCollapse, &QToolButton::clicked, this, &TFraSqlEditor::ToggleCollapse);
    sqlHead->addWidget(LblSql);
    sqlHead->addWidget(BtnCollapse);
    sqlHead->addStretch(1);
    layout->addLayout(sqlHead);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // Dragging the splitter cannot shrink a pane to nothing; the SQL pane is hidden only by
    // ToggleCollapse, which remembers its height.
    Splitter->setChildrenCollapsible(false);
    MmoSql = new QPlainTextEdit(Splitter);
    MmoSql->setObjectName(QStringLiteral("MmoSql"));
    MmoSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoSql->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoSql->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoSql->setFont(SqlFont());
    LblSql->setBuddy(MmoSql);
    Splitter->addWidget(MmoSql);

    PnlBottom = new QWidget(Splitter);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    auto *bottom = new QVBoxLayout(PnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    PnlResult = new QWidget(PnlBottom);
    PnlResult->setObjectName(QStringLiteral("PnlResult"));
    auto *result = new QVBoxLayout(PnlResult);
    result->setContentsMargins(0, 0, 0, 0);
    auto *resultBar = new QHBoxLayout;
    NavResult = new QToolBar(PnlResult);
    NavResult->setObjectName(QStringLiteral("NavResult"));
    NavResult->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction *a : {ActNavFirst, ActNavPrior, ActNavNext, ActNavLast, ActNavInsert, ActNavDelete, ActNavEdit,
                       ActNavPost, ActNavCancel, ActNavRefresh})
        NavResult->addAction(a);
    resultBar->addWidget(NavResult);
    BtnCount = new QPushButton(PnlResult);
    BtnCount->setObjectName(QStringLiteral("BtnCount"));
    // Connected by hand instead of through ActionButton, because this button's text shows the
    // record count and must not be overwritten when the action changes.
    connect(BtnCount, &QPushButton::clicked, ActCountRecords, &QAction::trigger);
    resultBar->addWidget(BtnCount);
    BtnExport = ActionButton(PnlResult, ActExport, "BtnExport");
    resultBar->addWidget(BtnExport);
    BtnOptimize = ActionButton(PnlResult, ActOptimizeCols, "BtnOptimize");
    resultBar->addWidget(BtnOptimize);
    BtnPlan = ActionButton(PnlResult, ActShowPlan, "BtnPlan");
    resultBar->addWidget(BtnPlan);
    resultBar->addStretch(1);
    result->addLayout(resultBar);
    GrdResult = new QTableView(PnlResult);
    GrdResult->setObjectName(QStringLiteral("GrdResult"));
    GrdResult->setItemDelegate(new TNullCellDelegate(GrdResult));
    GrdResult->setSelectionBehavior(QAbstractItemView::SelectItems);
    GrdResult->setSelectionMode(QAbstractItemView::SingleSelection);
    GrdResult->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    GrdResult->verticalHeader()->setDefaultSectionSize(GrdResult->fontMetrics().height() + 6);
    // With this policy the actions added next form the grid's context menu.
    GrdResult->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction *a : {ActCountRecords, ActOptimizeCols, ActSetNULL, ActShowPlan})
        GrdResult->addAction(a);
    GrdResult->installEventFilter(this);
    result->addWidget(GrdResult, 1);
    bottom->addWidget(PnlResult);
    MmoMessage = new QPlainTextEdit(PnlBottom);
    MmoMessage->setObjectName(QStringLiteral("MmoMessage"));
    MmoMessage->setReadOnly(true);
    MmoMessage->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoMessage->setFont(SqlFont());
    bottom->addWidget(MmoMessage);
    Splitter->addWidget(PnlBottom);
    Splitter->setStretchFactor(1, 1);
    layout->addWidget(Splitter, 1);

    MnuExport = new QMenu(this);
    MnuExport->setObjectName(QStringLiteral("MnuExport"));
    MnuExport->addAction(ActExportExcel);
    MnuExport->addAction(ActExportFile);
    MnuExport->addAction(ActCopy);
    MnuExport->addSeparator();
    // The submenus start without a title. UpdateTexts uses their object names as text identifiers,
    // so the names passed here have to match those in the language file.
    auto subMenu = [this](const char *Name, QAction *Clipboard, QAction *File) {
        QMenu *m = MnuExport->addMenu(QString());
        m->setObjectName(QString::fromLatin1(Name));
        m->addAction(Clipboard);
        m->addAction(File);
    };
    subMenu("MnuSqlInsert", ActExportSqlInsertClipboard, ActExportSqlInsertFile);
    subMenu("MnuSqlUpdateOrInsert", ActExportSqlInsertOrUpdateClipboard, ActExportSqlUpdateorInsertFile);
    subMenu("MnuSqlUpdate", ActExportSqlUpdateClipboard, ActExportSqlUpdateFile);

    PnlResult->setVisible(false);
    MmoMessage->setVisible(false);

    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FraSqlEditor.lang"), DbkeeperLangDisp(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraSqlEditor::UpdateTexts);
    // Called once directly, since the signal connected above reports only later changes of the
    // language.
    UpdateTexts();
}

TFraSqlEditor::~TFraSqlEditor()
{
    // The grid lets go of the model before the query's dataset goes.
    GrdResult->setModel(nullptr);
    delete FModel;
    FModel = nullptr;
    if (FDb) {
        try {
            // The query was created on FTrans and therefore goes first. FDb is null if Initialize
            // was never called, and then there is nothing to free.
            FDb->QueryFree(FQuery);
            FDb->TransFree(FTrans); // an open transaction is rolled back
        } catch (...) {
            // Nothing throws from a destructor; a broken connection has nothing left to free.
        }
    }
}

QString TFraSqlEditor::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

void TFraSqlEditor::UpdateTexts()
{
    for (QMenu *m : MnuExport->findChildren<QMenu *>())
        m->setTitle(Text(m->objectName().toLatin1().constData()));
    // A record count already shown beside a visible result stays when the language changes;
    // otherwise the button returns to its neutral caption.
    if (FQuery == nullptr || !PnlResult->isVisible())
        BtnCount->setText(Text("IDS_8"));
    EnableControls();
}

// Creates an action whose command runs inside Guard, so commands may throw freely. A shortcut
// works only while the focus is within this frame, which lets several editors use the same keys.
// For that the action must also be added to the frame itself, as not every action sits in a
// toolbar.
QAction *TFraSqlEditor::NewAction(const char *Name, const std::function<void()> &Command, bool NeedsConnection,
                                  const QKeySequence &Key)
{
    auto *a = new QAction(this);
    a->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) {
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QWidget::addAction(a);
    }
    connect(a, &QAction::triggered, this, [this, Command, NeedsConnection] { Guard(Command, NeedsConnection); });
    return a;
}

// Compares the present attachment with the one stored by Initialize. A connection that was closed
// and opened again therefore counts as lost too, because this frame's transaction and query belong
// to the old attachment. The null tests come first so that the later calls have an object.
bool TFraSqlEditor::ConnectionLost() const
{
    return !FDb || !FConnection || !FDb->Connected(FConnection) || FConnection->Attachment() != FAttachment;
}

// The common entry for user commands. With NeedsConnection set, a lost connection gives a message
// instead of running the command. An exception ends here and does not reach the Qt event loop. The
// progress form is hidden before the message appears, and the controls are refreshed in either
// case.
void TFraSqlEditor::Guard(const std::function<void()> &Command, bool NeedsConnection)
{
    try {
        if (NeedsConnection && ConnectionLost())
            MsgBox(Text("StrConnectionLost"), MB_ICONWARNING, this);
        else
            Command();
    } catch (const std::exception &e) {
        TFrmProgress::HideProgressForm();
        MsgBox(QString::fromUtf8(e.what()), MB_ICONERROR, this);
    }
    EnableControls();
}

// Has to run before any command that uses the database. A null Connection means the default one.
// The attachment is noted for ConnectionLost, and the transaction is created before the query
// because the query is bound to it.
void TFraSqlEditor::Initialize(TDbClass Db, TFBConnection *Connection)
{
    FDb = Db;
    FConnection = Connection ? Connection : Db->DefaultConnection();
    FAttachment = FConnection ? FConnection->Attachment() : nullptr;
    FDatabaseString = Db->DatabaseName(FConnection);
    FTrans = Db->CreateTransaction(FConnection, tiRepeatableRead, false);
    FQuery = Db->CreateQuery(FTrans, TQueryOptions());
}

QString TFraSqlEditor::DbKey() const
{
    return TSqlHistoryList::ExtractDbName(FDatabaseString);
}

// Passes the frame's own key as the one to skip, so statements that another open window on the
// same database has added but not yet saved are not replaced by the file's. An unreadable history
// is only a warning; the editor works on with what is in memory.
void TFraSqlEditor::InitializeFrame()
{
    FHistoryPos = nullptr;
    try {
        SqlHistory().LoadHistory(DbKey());
    } catch (const EQvuError &e) {
        MsgBox(Text("StrHistoryUnreadable").arg(e.Message(), TSqlHistoryList::AsideFilename()), MB_ICONWARNING, this);
    }
}

void TFraSqlEditor::ShowFrame()
{
    MmoSql->clear();
    MmoMessage->clear();
    PnlResult->setVisible(false);
    MmoMessage->setVisible(false);
    // The splitter lays out its panes itself, so the restored height must be handed to it as a
    // size. The rest goes to the lower pane and is kept from turning negative when the frame is
    // still small.
    if (RestoreControlHeight(MmoSql)) {
        const int total = Splitter->height();
        Splitter->setSizes({MmoSql->height(), qMax(0, total - MmoSql->height())});
    }
    EnableControls();
}

// While the SQL pane is collapsed its height is not stored, so the last useful one is kept for the
// next time. Errors from SaveHistory pass on to the caller.
void TFraSqlEditor::HideFrame()
{
    if (FQuery)
        FQuery->Close();
    if (!FCollapsed)
        SaveControlHeight(MmoSql);
    SqlHistory().SaveHistory();
}

// Tells whether the frame may close, settling an open transaction on the way. The answer -1
// commits, -2 rolls back, and any other answer keeps the frame open. A lost connection makes
// TransActive false, so then nothing is asked.
bool TFraSqlEditor::CanHide()
{
    if (!TransActive())
        return true;
    // A program that ends asks nothing and keeps nothing half-done: the work is rolled back.
    const int answer = ProgramEnding() ? -2 : MsgBox2(Text("IDS_22"), Text("IDS_23"), Text("IDS_24"), MB_ICONWARNING, this);
    if (answer != -1 && answer != -2)
        return false;
    try {
        // A row still being edited is posted first so that the commit includes it. If the server
        // refuses the row, PostPending has already shown why and the frame stays open with the
        // input intact.
        if (answer == -1) {
            if (!PostPending())
                return false;
            Commit();
        } else {
            Rollback();
        }
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), MB_ICONERROR, this);
        return false;
    }
    return true;
}

// A lost connection counts as no active transaction, which switches off Commit and Rollback and
// lets the frame close without a question.
bool TFraSqlEditor::TransActive()
{
    return FDb && FTrans && !ConnectionLost() && FDb->TransIsActive(FTrans);
}

void TFraSqlEditor::Commit()
{
    FDb->TransCommit(FTrans);
}

void TFraSqlEditor::Rollback()
{
    FDb->TransRollback(FTrans);
    // Rows of the grid may show changes that are gone now.
    if (FModel && FQuery->Dataset() && FQuery->Dataset()->EditState() != TFBDataset::esBrowse)
        FQuery->Dataset()->Cancel();
}

QString TFraSqlEditor::QueryPlan()
{
    return FDb->GetQueryPlan(FQuery);
}

// Returns the stored history position, or null if it can no longer be relied on. The order of the
// tests matters: after a deletion the pointer may refer to freed memory, so the generation has to
// be found equal before Owner() is called on it.
TSqlHistorySql *TFraSqlEditor::HistoryPos() const
{
    if (!FHistoryPos)
        return nullptr;
    const TSqlHistoryDb *db = SqlHistory().FindDb(FDatabaseString);
    // Another window may have dropped entries since: the position is then forgotten.
    if (!db || db->Generation() != FHistoryGeneration || FHistoryPos->Owner() != db)
        return nullptr;
    return FHistoryPos;
}

// Stores the entry together with the current generation. Where the entry comes from AddSql, the
// generation must be read after that call, since adding may delete old entries and raise it.
void TFraSqlEditor::SetHistoryPos(TSqlHistorySql *Entry)
{
    FHistoryPos = Entry;
    const TSqlHistoryDb *db = SqlHistory().FindDb(FDatabaseString);
    FHistoryGeneration = db ? db->Generation() : 0;
}

void TFraSqlEditor::EnableControls()
{
    const bool active = TransActive();
    ActCommit->setEnabled(active);
    ActRollback->setEnabled(active);
    const TSqlHistoryDb *db = SqlHistory().FindDb(FDatabaseString);
    TSqlHistorySql *pos = HistoryPos();
    // Without a position, going back starts at the newest entry, so one stored statement is enough
    // to enable it. Going forward needs a position with something after it.
    ActPrev->setEnabled(pos || (db && db->IsFilled()));
    ActNext->setEnabled(pos && pos->Next());
    ActSetNULL->setVisible(true);
    ActSetNULL->setEnabled(true);
    // isVisibleTo(this) tells whether a panel would be visible if the frame were, so the result is
    // right even while the frame itself is not shown yet.
    BtnCollapse->setEnabled(PnlResult->isVisibleTo(this) || MmoMessage->isVisibleTo(this));

    TFBDataset *ds = FModel ? FModel->Dataset() : nullptr;
    const bool rows = ds && ds->Active() && ds->RecordCount() > 0;
    const int row = GrdResult->currentIndex().row();
    const bool editing = ds && ds->EditState() != TFBDataset::esBrowse;
    bool modifiable = false;
    if (ds && ds->Active() && !ConnectionLost()) {
        try {
            modifiable = ds->CanModify();
        } catch (...) {
            modifiable = false; // the key lookup failed: the result stays read-only
        }
    }
    // With three rows, First and Prior are off at row 0, Next and Last at row 2. Without a current
    // cell row is -1, which leaves only the forward pair enabled. The test of rows comes first
    // because it also ensures that ds is not null.
    ActNavFirst->setEnabled(rows && row > 0);
    ActNavPrior->setEnabled(rows && row > 0);
    ActNavNext->setEnabled(rows && row < ds->RecordCount() - 1);
    ActNavLast->setEnabled(rows && row < ds->RecordCount() - 1);
    ActNavInsert->setEnabled(modifiable);
    ActNavDelete->setEnabled(modifiable && rows);
    ActNavEdit->setEnabled(modifiable && rows);
    ActNavPost->setEnabled(editing);
    ActNavCancel->setEnabled(editing);
    ActNavRefresh->setEnabled(ds && ds->Active());
}

void TFraSqlEditor::ShowResultPanel(bool Result)
{
    PnlResult->setVisible(Result);
    MmoMessage->setVisible(!Result);
}

// Replaces the result by the message followed by the statement, then puts the cursor of the SQL
// editor where the error was reported, if the message gives a position.
void TFraSqlEditor::ShowError(const QString &Message)
{
    ShowResultPanel(false);
    QString text = Message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MmoMessage->setStyleSheet(QStringLiteral("color: #800000;"));
    MmoMessage->setPlainText(text + QStringLiteral("\n\n") + MmoSql->toPlainText());
    int line = 0, col = 0;
    FDb->ErrorPosition(Message, line, col);
    if (line > 0) {
        const QStringList lines = MmoSql->toPlainText().split(QLatin1Char('\n'));
        int pos = 0;
        for (int i = 0; i < line - 1 && i < lines.size(); ++i)
            pos += int(lines[i].size()) + 1;
        pos += qMax(0, col - 1);
        QTextCursor cursor = MmoSql->textCursor();
        cursor.setPosition(qBound(0, pos, int(MmoSql->toPlainText().size())));
        MmoSql->setTextCursor(cursor);
    }
}

// Connects the grid to the query's current dataset. If the dataset object is the same as before,
// the model is kept and its signals are not connected twice. Otherwise the view lets go of the old
// model before that is deleted.
void TFraSqlEditor::BindModel()
{
    TFBDataset *ds = FQuery->Dataset();
    if (FModel && FModel->Dataset() == ds)
        return;
    GrdResult->setModel(nullptr);
    delete FModel;
    FModel = nullptr;
    if (!ds)
        return;
    FModel = new TFBTableModel(ds, this);
    FModel->SetEditable(true);
    // Views call setData from their event handling: a failed write comes back as a signal.
    connect(FModel, &TFBTableModel::EditFailed, this, [this](const QString &Message) {
        MsgBox(Message, MB_ICONERROR, this);
        EnableControls();
    });
    connect(FModel, &QAbstractItemModel::dataChanged, this, &TFraSqlEditor::EnableControls);
    GrdResult->setModel(FModel);
    // setModel gives the view a new selection model, so this connection must follow it and be made
    // again for each model. The row is posted only if it is the one being edited and the cursor
    // has moved to a different row; moving between the columns of one row posts nothing.
    connect(GrdResult->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &Current, const QModelIndex &Previous) {
                // Leaving an inserted row writes it, as a data grid does.
                if (Previous.isValid() && Current.row() != Previous.row() && FModel && FModel->Dataset() &&
                    FModel->Dataset()->EditState() != TFBDataset::esBrowse &&
                    FModel->Dataset()->RowIndex() == Previous.row())
                    PostPending();
                EnableControls();
            });
}

void TFraSqlEditor::ActExecSQLExecute()
{
    // Tidies the text in the editor itself, not a copy. What is sent, what enters the history and
    // what error positions refer to is thus the same text.
    PackMemo(MmoSql, ttlDeleteLeadBlank | ttlDeleteTrailBlank | ttlTrimRight | ttlStripIndent);
    const QString sql = MmoSql->toPlainText();
    if (sql.trimmed().isEmpty()) {
        MsgBox2(Text("IDS_7"), Text("IDS_25"), QString(), MB_ICONWARNING, this);
        MmoSql->setFocus();
        return;
    }
    const QStringList lines = sql.split(QLatin1Char('\n'));
    bool isSelect = false;
    TQueryParams params;
    {
        TBusy busy;
        try {
            isSelect = FDb->QueryIsSelect(lines, FTrans);
            params = FDb->QueryParams(lines, FTrans);
        } catch (const std::exception &e) {
            // The server refused the statement (syntax, unknown names): it still enters the
            // history, so it can be called back and mended.
            ShowError(QString::fromUtf8(e.what()));
            MmoSql->setFocus();
            SetHistoryPos(SqlHistory().AddSql(FDatabaseString, MmoSql->toPlainText()));
            return;
        }
    }
    // From here on the previous result is closed. Cancelling the parameter dialog below leaves it
    // closed and adds nothing to the history.
    FQuery->Close();
    FDb->QuerySQL(FQuery) = lines;

    if (!params.isEmpty()) {
        // All values are in place before the loop below hands out their addresses. The attribute
        // list writes the input through these pointers, so the list must not grow or be
        // reallocated until the dialog is done.
        QList<QVariant> values;
        values.reserve(params.size());
        for (const TQueryParam &p : params)
            values.append(p.Value);
        TAttrList list;
        for (int i = 0; i < params.size(); ++i) {
            TAttr attr;
            InitAttr(attr);
            attr.Name = params[i].Name;
            attr.Identifier = params[i].Name;
            attr.DataType = ParamAttrDataType(params[i].FieldType);
            attr.Decimals = params[i].Precision;
            attr.IsRequired = false;
            list.AddVariantField(attr, &values[i]);
        }
        if (!TFrmAttributes::Execute(window(), Text("IDS_6"), &list))
            return;
        for (int i = 0; i < params.size(); ++i)
            FDb->QuerySetParam(FQuery, params[i].Name, values[i]);
    }

    // Runs when the method is left after this point, whether the statement succeeded or failed, so
    // a failing one can be recalled and corrected. It stands after the parameter dialog so that a
    // cancelled run is not recorded.
    auto addHistory = qScopeGuard([this] {
        SetHistoryPos(SqlHistory().AddSql(FDatabaseString, MmoSql->toPlainText()));
        EnableControls();
    });
    TBusy busy;
    try {
        if (isSelect) {
            ShowResultPanel(true);
            BtnCount->setText(Text("IDS_8"));
            // The query is opened before BindModel, which takes its dataset. If opening fails,
            // ShowError switches back from the result panel to the message panel.
            FQuery->Open();
            BindModel();
            GrdResult->resizeColumnsToContents();
            if (FModel && FModel->rowCount() > 0)
                GrdResult->setCurrentIndex(FModel->index(0, 0));
            GrdResult->setFocus();
        } else {
            ShowResultPanel(false);
            MmoMessage->clear();
            MmoMessage->setStyleSheet(QString());
            int rowsAffected = 0;
            QElapsedTimer clock;
            clock.start();
            // Runs in the frame's own transaction: the change stays uncommitted until the user
            // commits or rolls back.
            FDb->ExecuteSql(sql, rowsAffected, FTrans);
            // TDateTime counts in days, so 1500 ms become 1500 / 86400000, about 0.000017. The
            // conversion to double prevents an integer division, which would give 0.
            const TDateTime elapsed = double(clock.elapsed()) / MSecsPerDay;
            MmoMessage->setPlainText(Text("IDS_9") + QStringLiteral(":\n\n") + sql + QStringLiteral("\n\n") +
                                     Text("IDS_10") + QStringLiteral(": ") + QString::number(rowsAffected) +
                                     QLatin1Char('\n') + Text("IDS_30") + QStringLiteral(": ") + DurationStr(0, elapsed));
        }
    } catch (const std::exception &e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

// Steps to the older statement and wraps to the newest at the old end. With A, B and C stored in
// this order and no position yet, repeated calls show C, B, A and then C again. After running C
// the position is already on it, so the first call shows B.
void TFraSqlEditor::ActPrevExecute()
{
    TSqlHistoryDb *db = SqlHistory().FindDb(FDatabaseString);
    if (!db || db->IsEmpty())
        return;
    TSqlHistorySql *pos = HistoryPos();
    TSqlHistorySql *prev = pos ? static_cast<TSqlHistorySql *>(pos->Prev()) : nullptr;
    SetHistoryPos(prev ? prev : static_cast<TSqlHistorySql *>(db->Last()));
    MmoSql->setPlainText(FHistoryPos->Sql);
    MmoSql->setFocus();
}

// Unlike ActPrevExecute it does not wrap: at the newest entry the text stays as it is.
void TFraSqlEditor::ActNextExecute()
{
    TSqlHistorySql *pos = HistoryPos();
    if (!pos || !pos->Next())
        return;
    SetHistoryPos(static_cast<TSqlHistorySql *>(pos->Next()));
    MmoSql->setPlainText(FHistoryPos->Sql);
}

void TFraSqlEditor::ActCommitExecute()
{
    if (MsgBox2(Text("IDS_0"), Text("IDS_1"), Text("IDS_2"), MB_ICONWARNING, this) != -1)
        return;
    // Posting comes before the commit, or a row still in the grid's edit state would be left out.
    // A refused row stops the commit.
    if (!PostPending())
        return;
    Commit();
}

void TFraSqlEditor::ActRollbackExecute()
{
    if (MsgBox2(Text("IDS_19"), Text("IDS_20"), Text("IDS_21"), MB_ICONWARNING, this) != -1)
        return;
    Rollback();
}

void TFraSqlEditor::ActCountRecordsExecute()
{
    if (!FQuery->Active())
        return;
    TBusy busy;
    const qint64 count = FDb->QueryRecordCount(FQuery);
    // The count stays on the button until the next select resets its caption.
    BtnCount->setText(CountWithNoun(count, Text("IDS_4"), Text("IDS_5")));
}

void TFraSqlEditor::ActShowPlanExecute()
{
    MsgBox(QueryPlan(), MB_ICONINFORMATION, this);
}

void TFraSqlEditor::ActSetNullExecute()
{
    if (!FModel)
        return;
    const QModelIndex index = GrdResult->currentIndex();
    if (!index.isValid())
        return;
    // The exception is caught by Guard and appears as a message.
    if (!FModel->Dataset()->CanModify())
        throw EDatabaseError(Text("StrReadOnly"));
    // An invalid QVariant stands for NULL, the same convention by which TNullCellDelegate
    // recognises it.
    FModel->setData(index, QVariant(), Qt::EditRole);
}

// Keeps the current column, or takes the first one if no cell is current. Rows outside the result
// are ignored, which the navigation actions rely on for their unchecked row numbers.
void TFraSqlEditor::MoveTo(int Row)
{
    if (!FModel || Row < 0 || Row >= FModel->rowCount())
        return;
    const int col = qMax(0, GrdResult->currentIndex().column());
    GrdResult->setCurrentIndex(FModel->index(Row, col));
}

// Writes a row that is being inserted or edited. True means that nothing is left pending,
// including when there was nothing to do. On false the user has already seen the error and the
// caller must stop without a further message.
bool TFraSqlEditor::PostPending()
{
    TFBDataset *ds = FModel ? FModel->Dataset() : nullptr;
    if (!ds || ds->EditState() == TFBDataset::esBrowse)
        return true;
    try {
        ds->Post();
    } catch (const std::exception &e) {
        MsgBox(QString::fromUtf8(e.what()), MB_ICONERROR, this);
        return false;
    }
    return true;
}

void TFraSqlEditor::NavInsert()
{
    if (!FModel || !PostPending())
        return;
    // An earlier edit has been posted by now, as the dataset edits one row at a time. The insert
    // position is taken from the grid, with -1 for no current cell; afterwards the grid follows
    // the row the dataset has moved to and opens its cell for input.
    TFBDataset *ds = FModel->Dataset();
    ds->SetRowIndex(qMax(-1, GrdResult->currentIndex().row()));
    ds->Insert();
    MoveTo(ds->RowIndex());
    GrdResult->edit(GrdResult->currentIndex());
}

void TFraSqlEditor::NavDelete()
{
    if (!FModel || !GrdResult->currentIndex().isValid())
        return;
    if (MsgBox(Text("StrDeleteRow"), MB_ICONQUESTION | MB_OKCANCEL, this) != IDOK)
        return;
    // Delete takes no argument and works on the dataset's own current row, which therefore has to
    // be set from the grid first.
    TFBDataset *ds = FModel->Dataset();
    ds->SetRowIndex(GrdResult->currentIndex().row());
    ds->Delete();
}

void TFraSqlEditor::NavPost()
{
    GrdResult->setFocus(); // an open cell editor hands its value over first
    PostPending();
}

void TFraSqlEditor::NavCancel()
{
    if (FModel)
        FModel->Dataset()->Cancel();
}

// Posts an edited row before reading the data again. If the row is refused nothing is refreshed,
// so the input is not lost.
void TFraSqlEditor::NavRefresh()
{
    if (!FModel || !PostPending())
        return;
    TBusy busy;
    FModel->Dataset()->Refresh();
}

void TFraSqlEditor::ToggleCollapse()
{
    if (!FCollapsed) {
        FSqlHeight = MmoSql->height();
        MmoSql->setVisible(false);
        BtnCollapse->setArrowType(Qt::DownArrow);
        FCollapsed = true;
    } else {
        // A stored height below 40 would bring back a pane too small to use: 25 becomes 120, while
        // 200 stays 200.
        const int height = FSqlHeight < 40 ? 120 : FSqlHeight;
        MmoSql->setVisible(true);
        Splitter->setSizes({height, qMax(0, Splitter->height() - height)});
        BtnCollapse->setArrowType(Qt::UpArrow);
        FCollapsed = false;
    }
}

bool TFraSqlEditor::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == GrdResult && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // An open cell editor gets its keys itself: Esc there ends the edit.
        if (key == Qt::Key_F8 || key == Qt::Key_Escape) {
            // Returning true below consumes the key, so the grid does not act on it as well.
            MmoSql->setFocus();
            return true;
        }
    }
    return TFra_Base::eventFilter(Watched, Event);
}

// ---- Exports ------------------------------------------------------------------------------------

void TFraSqlEditor::TableExport(TTableExportKind Kind)
{
    if (!FModel || !FModel->Dataset()->Active())
        return;
    TTableExportClass exportClass = nullptr;
    QString fileName;
    switch (Kind) {
    case tekSpreadsheet:
        exportClass = ExportClassOf<TExcelTableExport>();
        break;
    case tekClipboard:
        exportClass = ExportClassOf<TClipboardTableExport>();
        break;
    // Only this kind asks for a target. CSV is the class set before the dialog opens, and a
    // cancelled dialog ends the export before anything is created.
    case tekFile:
        exportClass = ExportClassOf<TCsvTableExport>();
        if (!TFrmTableExport::Execute(window(), window()->objectName() + QStringLiteral("_SqlEditor"), exportClass,
                                      fileName))
            return;
        break;
    }
    const TTableDataFormat format = exportClass->Describe();
    std::unique_ptr<TTableExport> exporter = ExportTable(exportClass, fileName);
    if (!exporter)
        return;
    // A file export asks whether to open the result, while a format that can be shown but is not a
    // file is opened at once. If neither applies, the export ends without a further step.
    if (format.IsFile) {
        bool show = true;
        MsgBoxDsa(Text("IDS_16") + QStringLiteral("\n") + Text("IDS_17") + QStringLiteral(": ") + fileName, Text("IDS_18"),
                  show, MB_ICONINFORMATION, {});
        if (show)
            exporter->ShowFile();
    } else if (format.CanShow) {
        // The spreadsheet is handed to the desktop's spreadsheet application.
        exporter->ShowFile();
    }
}

// Writes the dataset's rows through an exporter of the given class and returns it, so that the
// caller can still show the result; null means there was no active result. Cancelling ends the
// loop after the current row, and the epilog then closes off the rows written so far.
std::unique_ptr<TTableExport> TFraSqlEditor::ExportTable(TTableExportClass ExportClass, const QString &FileName)
{
    if (!FModel || !FModel->Dataset()->Active())
        return nullptr;

    QString title = MmoSql->toPlainText();
    // The statement serves as title, cut to 80 characters plus an ellipsis, so 100 characters
    // become 81. Line breaks turn into spaces to keep it on one line.
    if (title.size() > 80)
        title = title.left(80) + QChar(0x2026);
    title.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));

    TFBDataset *ds = FModel->Dataset();
    std::unique_ptr<TTableExport> exporter;
    {
        TFrmProgress::ShowProgressForm(window());
        // Hides the progress form when the block is left, also when the exporter throws.
        auto hide = qScopeGuard([] { TFrmProgress::HideProgressForm(); });
        bool cancel = false;
        FrmProgress()->Progress2(Text("IDS_14"), 0, 0, cancel);
        exporter = ExportClass->Create();
        exporter->CreateFile(FileName);
        exporter->WriteProlog(title, QString());
        const int fields = ds->FieldCount();
        QList<TFieldSuperType> types;
        for (int c = 0; c < fields; ++c) {
            // The type of each column is worked out once, along with the header cells, and reused
            // for each row. In a result with a single column the same cell is both first and last.
            types.append(FieldSuperType(FieldTypeOf(ds->ColumnInfo(c))));
            exporter->WriteCell(ds->FieldName(c), c == 0, c == fields - 1, true, -1);
        }
        const int rowCount = ds->RecordCount();
        for (int r = 0; r < rowCount && !cancel; ++r) {
            for (int c = 0; c < fields; ++c) {
                const bool first = c == 0, last = c == fields - 1;
                const QVariant v = ds->Value(r, c);
                switch (types[c]) {
                // For these types and for blobs a placeholder is written without looking at the
                // value, so a NULL in such a column appears as the placeholder too.
                case fstUnknown:
                case fstOther:
                    exporter->WriteCell(QStringLiteral("<?>"), first, last, false, -1);
                    break;
                case fstBlob:
                    exporter->WriteCell(QStringLiteral("<BLOB>"), first, last, false, -1);
                    break;
                default:
                    // NULL stays an empty cell, not a zero or an empty text.
                    if (!v.isValid())
                        exporter->WriteNullCell(first, last);
                    else if (types[c] == fstInteger)
                        exporter->WriteIntCell(v.toLongLong(), first, last);
                    else if (types[c] == fstFloat)
                        exporter->WriteFloatCell(v.toDouble(), -1, first, last);
                    else
                        exporter->WriteCell(FBDefaultDisplayText(v, ds->ColumnInfo(c), QString()), first, last, false, -1);
                    break;
                }
            }
            FrmProgress()->Progress2(QString::number(r + 1) + QStringLiteral(" / ") + QString::number(rowCount), r + 1,
                                     rowCount, cancel);
        }
        exporter->WriteEpilog();
    }
    return exporter;
}

void TFraSqlEditor::DataScriptExport(int Mode, bool ToFile)
{
    // Mode comes from the menu actions: 0 for insert, 1 for update or insert, 2 for update. The
    // script is made from the query's SQL text and the connection, not from the rows in the grid.
    if (!FModel || !FModel->Dataset()->Active())
        return;
    QString fileName;
    if (ToFile) {
        QFileDialog dialog(window(), Text("IDS_28"), QString(), Text("IDS_29"));
        dialog.setObjectName(QStringLiteral("DlgSaveScript"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("sql"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        fileName = dialog.selectedFiles().first();
    }
    // The questions come before anything is written: a cancel leaves no file behind and the
    // clipboard as it was.
    QString tableName = QStringLiteral("##TABLE##");
    if (!TFrmQueryValue::QueryText(Text("IDS_31"), 32, tableName))
        return;
    TFBDataset *ds = FModel->Dataset();
    bool hasBlob = false;
    TCheckboxlistEntries entries;
    for (int c = 0; c < ds->FieldCount(); ++c) {
        const TFieldSuperType type = FieldSuperType(FieldTypeOf(ds->ColumnInfo(c)));
        hasBlob = hasBlob || type == fstBlob;
        // Only columns of these plain types are offered as keys; blobs and unknown types are left
        // out.
        switch (type) {
        case fstString: case fstInteger: case fstBoolean: case fstFloat: case fstDate: case fstTime: case fstDateTime: {
            TCheckboxlistEntry e;
            e.Init(ds->FieldName(c), false);
            entries.append(e);
            break;
        }
        default:
            break;
        }
    }
    QStringList keys;
    // Key columns are asked for when updates are to be written or when the result has a blob
    // column; otherwise keys stays empty. The list comes back until at least one column is
    // checked, and only cancelling leaves the loop.
    if (hasBlob || Mode == 2) {
        do {
            if (!TFrmQueryValue::QueryCheckboxList(Text("IDS_32"), entries))
                return;
        } while (CheckedCount(entries) == 0);
        for (const TCheckboxlistEntry &e : entries) {
            if (e.IsChecked)
                keys << e.Text;
        }
    }

    const QString select = FQuery->SQLText();
    auto progress = [](const QString &Action, int Pos, int Max, bool &Cancel) {
        // The progress form may not exist, in which case the report is dropped.
        if (TFrmProgress *p = FrmProgress())
            p->Progress2(Action, Pos, Max, Cancel);
    };
    if (ToFile) {
        qint64 size = 0;
        {
            // The inner block ends the save and hides the progress form before the closing
            // question appears. If anything throws before the commit, QSaveFile leaves an existing
            // file of that name unchanged.
            QSaveFile file(fileName);
            if (!file.open(QIODevice::WriteOnly))
                throw EWriteError(fileName + QStringLiteral(": ") + file.errorString());
            TFrmProgress::ShowProgressForm(window());
            auto hide = qScopeGuard([] { TFrmProgress::HideProgressForm(); });
            // The UTF-8 byte order mark has to be the first thing in the file, so it is written
            // before the script.
            file.write("\xEF\xBB\xBF", 3);
            MakeDataScriptFromSql(FDb, FConnection, select, tableName, keys, Mode, file, 65001, 100, progress);
            size = file.size();
            if (!file.commit())
                throw EWriteError(fileName + QStringLiteral(": ") + file.errorString());
        }
        if (MsgBox2(Text("IDS_16"),
                    Text("IDS_17") + QStringLiteral(": ") + fileName + QStringLiteral("\n") + Text("IDS_33") +
                        QStringLiteral(": ") + ByteSizeStr(size, 1),
                    Text("IDS_34"), MB_ICONINFORMATION, this) == -1)
            ShellOpenFile(fileName, this);
    } else {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            TFrmProgress::ShowProgressForm(window());
            auto hide = qScopeGuard([] { TFrmProgress::HideProgressForm(); });
            MakeDataScriptFromSql(FDb, FConnection, select, tableName, keys, Mode, buffer, 1200, 100, progress);
        }
        const QByteArray &bytes = buffer.data();
        // The buffer is read as 16-bit units, so its byte count is halved: 10 bytes give 5 units.
        // This depends on the script having been made as 16-bit text by the call above, whose
        // encoding argument differs from that of the file branch.
        QApplication::clipboard()->setText(
            QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2));
        QApplication::beep();
    }
}
