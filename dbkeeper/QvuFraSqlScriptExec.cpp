/*
 * Runs a whole SQL script in a transaction supplied by the caller and shows its log on a second
 * tab. The script is typed, pasted, dropped or loaded from a file into MmoScript; ExecuteScript
 * passes its lines to FDb and puts the collected output into MmoResult. InitializeFrame has to
 * supply the database class and the transaction before a run. What the run leaves uncommitted
 * stays open until commit, rollback or MayClose settles it. EnableControls works out the state of
 * the actions from the current tab, FScriptStatus, the transaction and the log, so it has to run
 * after a change to one of them.
 */
#include "dbkeeper/QvuFraSqlScriptExec.h"

#include "dbkeeper/Bib.h"
#include "qvu/core/QvuDateTime.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/ui/QvuFrmProgress.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "qvu/ui/QvuMiscForms.h"
#include "qvu/ui/QvuTranslation.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The button follows its action through the changed signal only. Nothing is copied at creation, so
// text and enabled state arrive with the first change of the action after this call. Passing b as
// the context object ends the connection when the button is destroyed.
QPushButton *ActionButton(QWidget *Parent, QAction *Action, const char *Name)
{
    auto *b = new QPushButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    QObject::connect(b, &QPushButton::clicked, Action, &QAction::trigger);
    QObject::connect(Action, &QAction::changed, b, [b, Action] {
        b->setText(Action->text());
        b->setEnabled(Action->isEnabled());
    });
    return b;
}

// Only the family is replaced, so the size stays that of the system's fixed font, which is also
// the fallback where Consolas is not installed.
QFont MemoFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontDatabase::hasFamily(QStringLiteral("Consolas")))
        font.setFamily(QStringLiteral("Consolas"));
    return font;
}

} // namespace

TFraSqlScriptExec::TFraSqlScriptExec(QWidget *Parent) : TQxcDropFilePanel(Parent)
{
    setObjectName(QStringLiteral("FraSqlScriptExec"));
    auto newAction = [this](const char *Name, const QKeySequence &Key = QKeySequence()) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty()) {
            a->setShortcut(Key);
            // The shortcut works only while the focus is in this frame or one of its children. Qt
            // needs the action added to the frame itself for that, hence the addAction below; a
            // button connected to the action would not be enough.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            QWidget::addAction(a);
        }
        return a;
    };
    ActOpen = newAction("ActOpen", QKeySequence(Qt::CTRL | Qt::Key_O));
    ActPaste = newAction("ActPaste");
    ActExecute = newAction("ActExecute", QKeySequence(Qt::CTRL | Qt::Key_Return));
    ActClearScript = newAction("ActClearScript");
    ActCommit = newAction("ActCommit", QKeySequence(Qt::Key_F10));
    ActRollback = newAction("ActRollback", QKeySequence(Qt::SHIFT | Qt::Key_F10));
    ActCopyResult = newAction("ActCopyResult");
    ActSaveResult = newAction("ActSaveResult", QKeySequence(Qt::CTRL | Qt::Key_S));

    auto *layout = new QVBoxLayout(this);
    PgcMain = new QTabWidget(this);
    PgcMain->setObjectName(QStringLiteral("PgcMain"));
    layout->addWidget(PgcMain);

    auto *scriptPage = new QWidget(PgcMain);
    scriptPage->setObjectName(QStringLiteral("TshScript"));
    auto *scriptLayout = new QVBoxLayout(scriptPage);
    MmoScript = new QPlainTextEdit(scriptPage);
    MmoScript->setObjectName(QStringLiteral("MmoScript"));
    MmoScript->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoScript->setFont(MemoFont());
    scriptLayout->addWidget(MmoScript, 1);
    auto *scriptButtons = new QHBoxLayout;
    scriptButtons->addWidget(ActionButton(scriptPage, ActOpen, "BtnOpen"));
    scriptButtons->addWidget(ActionButton(scriptPage, ActPaste, "BtnPaste"));
    scriptButtons->addWidget(ActionButton(scriptPage, ActExecute, "BtnExecute"));
    scriptButtons->addWidget(ActionButton(scriptPage, ActClearScript, "BtnClear"));
    scriptButtons->addStretch(1);
    scriptLayout->addLayout(scriptButtons);
    // The title stays empty until UpdateTexts sets it by index. The script page has to be added
    // first: index 0 means script and index 1 means result throughout this class.
    PgcMain->addTab(scriptPage, QString());

    auto *resultPage = new QWidget(PgcMain);
    resultPage->setObjectName(QStringLiteral("TshResult"));
    auto *resultLayout = new QVBoxLayout(resultPage);
    MmoResult = new QPlainTextEdit(resultPage);
    MmoResult->setObjectName(QStringLiteral("MmoResult"));
    MmoResult->setReadOnly(true);
    MmoResult->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoResult->setFont(MemoFont());
    resultLayout->addWidget(MmoResult, 1);
    auto *resultButtons = new QHBoxLayout;
    resultButtons->addWidget(ActionButton(resultPage, ActCopyResult, "BtnCopy"));
    resultButtons->addWidget(ActionButton(resultPage, ActCommit, "BtnCommit"));
    resultButtons->addWidget(ActionButton(resultPage, ActRollback, "BtnRollback"));
    resultButtons->addWidget(ActionButton(resultPage, ActSaveResult, "BtnSave"));
    resultButtons->addStretch(1);
    resultLayout->addLayout(resultButtons);
    PgcMain->addTab(resultPage, QString());

    connect(ActOpen, &QAction::triggered, this, &TFraSqlScriptExec::ActOpenExecute);
    connect(ActPaste, &QAction::triggered, this, &TFraSqlScriptExec::ActPasteExecute);
    connect(ActExecute, &QAction::triggered, this, &TFraSqlScriptExec::ExecuteScript);
    connect(ActClearScript, &QAction::triggered, this, [this] {
        MmoScript->clear();
        EnableControls();
    });
    connect(ActCommit, &QAction::triggered, this, &TFraSqlScriptExec::ActCommitExecute);
    connect(ActRollback, &QAction::triggered, this, &TFraSqlScriptExec::ActRollbackExecute);
    connect(ActCopyResult, &QAction::triggered, this, &TFraSqlScriptExec::ActCopyResultExecute);
    connect(ActSaveResult, &QAction::triggered, this, &TFraSqlScriptExec::ActSaveResultExecute);
    connect(PgcMain, &QTabWidget::currentChanged, this, &TFraSqlScriptExec::EnableControls);
    // Copy and save depend on the log having text, so each change of the memo, clearing included,
    // evaluates them again.
    connect(MmoResult, &QPlainTextEdit::textChanged, this, &TFraSqlScriptExec::EnableControls);
    SetOnFilesDropped([this](const QStringList &Names) { FilesDropped(Names); });

    // Has to exist before UpdateTexts is called, because Text reads from it.
    siLang = new TSiLang(QStringLiteral(":/dbkeeper/lang/FraSqlScriptExec.lang"), DbkeeperLangDisp(), this);
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraSqlScriptExec::UpdateTexts);
    UpdateTexts();
}

QString TFraSqlScriptExec::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QString::fromLatin1(Id));
}

void TFraSqlScriptExec::UpdateTexts()
{
    PgcMain->setTabText(0, Text("StrScriptPage"));
    PgcMain->setTabText(1, Text("StrResultPage"));
    EnableControls();
}

// Stores both pointers without taking ownership, so they must stay valid as long as the frame uses
// them. Script and log of an earlier use are dropped.
void TFraSqlScriptExec::InitializeFrame(TDbClass Db, TFBTransaction *Transaction)
{
    FDb = Db;
    FTransaction = Transaction;
    MmoScript->clear();
    MmoResult->clear();
    PgcMain->setCurrentIndex(0);
    EnableControls();
}

void TFraSqlScriptExec::EnableControls()
{
    // The four script actions need the script page in front and no run in progress. Disabling an
    // action also silences its shortcut, so Ctrl+Return does nothing on the result page.
    const bool scriptPage = PgcMain->currentIndex() == 0 && FScriptStatus != ssRunning;
    for (QAction *a : {ActOpen, ActPaste, ActExecute, ActClearScript})
        a->setEnabled(scriptPage);
    const bool active = FDb && FTransaction && FDb->TransIsActive(FTransaction);
    ActCommit->setEnabled(active);
    ActRollback->setEnabled(active);
    const bool hasLog = !MmoResult->document()->isEmpty();
    ActCopyResult->setEnabled(hasLog);
    ActSaveResult->setEnabled(hasLog);
}

void TFraSqlScriptExec::ExecuteScript()
{
    PackMemo(MmoScript, ttlDeleteLeadBlank | ttlDeleteTrailBlank | ttlTrimRight | ttlStripIndent);
    // A script of nothing but white space is refused here, before the status changes or the old
    // log is cleared.
    if (MmoScript->toPlainText().trimmed().isEmpty()) {
        MsgBox(Text("IDS_3"), MB_ICONWARNING, this);
        return;
    }
    FScriptStatus = ssRunning;
    TFrmProgress::ShowProgressForm(nullptr);
    // Whatever happens, the window comes back to a usable state: an error escaping the run
    // leaves the status done, so open, paste, execute and clear work again.
    auto finish = qScopeGuard([this] {
        FScriptStatus = ssDone;
        TFrmProgress::HideProgressForm();
        EnableControls();
    });
    MmoResult->clear();
    // The status is already ssRunning, so this turns off open, paste, execute and clear for the
    // length of the run.
    EnableControls();
    QStringList output;
    const TDateTime start = Now();
    try {
        FLastResult = FDb->ExecuteScript(FTransaction, MmoScript->toPlainText().split(QLatin1Char('\n')), &output,
                                         [](const QString &Action, int Percent, bool &Cancel) {
                                             // The progress window is looked up at every call
                                             // because it may not exist; Cancel then keeps the
                                             // value it came with.
                                             if (TFrmProgress *p = FrmProgress())
                                                 p->Progress(Action, Percent, Cancel);
                                         });
    } catch (...) {
        // Records the failure and passes the exception on. The guard above then restores the
        // status and hides the progress window, while the tab switch and the messages below are
        // skipped.
        FLastResult = srError;
        throw;
    }
    const TDateTime duration = Now() - start;
    output << QStringLiteral("Execution Time: ") + DurationStr(0, duration) + QStringLiteral(" = ") + DurationStr(2, duration);
    MmoResult->setPlainText(output.join(QLatin1Char('\n')));
    ActExecute->setEnabled(false);
    if (TFrmProgress *p = FrmProgress()) {
        // Progress requires a variable for the cancel request, but the script has already
        // finished, so the answer is dropped.
        bool ignored = false;
        p->Progress(Text("IDS_4"), 100, ignored);
    }
    // From here the clean-up is done by hand: the guard would act only when the method returns,
    // leaving the progress window up behind the message boxes below.
    finish.dismiss();
    FScriptStatus = ssDone;
    TFrmProgress::HideProgressForm();
    PgcMain->setCurrentIndex(1);
    // Scrolls to the end of the log, where the execution time stands.
    MmoResult->moveCursor(QTextCursor::End);
    switch (FLastResult) {
    case srOK:
        // Only a successful script is removed; after an abort or an error the text stays for
        // correction and another run.
        MmoScript->clear();
        MsgBox2(Text("IDS_5"), Text("IDS_6"), QString(), MB_ICONINFORMATION, this);
        // With work still uncommitted the result page stays in front, since the commit and
        // rollback buttons are there. If the script ended its transaction itself, the script page
        // returns.
        if (!FDb->TransIsActive(FTransaction))
            PgcMain->setCurrentIndex(0);
        break;
    case srAborted:
        MsgBox(Text("IDS_7"), MB_ICONINFORMATION, this);
        break;
    case srError:
        MsgBox2(Text("IDS_8"), Text("IDS_9") + Text("IDS_10"), QString(), MB_ICONWARNING, this);
        break;
    }
    EnableControls();
}

// Returns true when the frame may close, settling an open transaction first. Answer -1 commits, -2
// rolls back, and any other answer keeps the frame open with the transaction untouched. An ending
// program takes the -2 branch without showing the question.
bool TFraSqlScriptExec::MayClose()
{
    if (!FDb || !FTransaction || !FDb->TransIsActive(FTransaction))
        return true;
    // A program that ends asks nothing and keeps nothing half-done: the work is rolled back.
    switch (ProgramEnding() ? -2 : MsgBox2(Text("IDS_0"), Text("IDS_1"), Text("IDS_2"), MB_ICONWARNING, this)) {
    case -1:
        FDb->TransCommit(FTransaction);
        return true;
    case -2:
        FDb->TransRollback(FTransaction);
        return true;
    default:
        return false;
    }
}

// Only answer -1 commits; any other leaves the transaction open. The controls are refreshed either
// way.
void TFraSqlScriptExec::ActCommitExecute()
{
    if (MsgBox2(Text("IDS_11"), Text("IDS_12"), Text("IDS_13"), MB_ICONWARNING, this) == -1)
        FDb->TransCommit(FTransaction);
    EnableControls();
}

void TFraSqlScriptExec::ActRollbackExecute()
{
    // Here -1 confirms the rollback, whereas in MayClose the same value commits.
    if (MsgBox2(Text("IDS_14"), Text("IDS_15"), Text("IDS_16"), MB_ICONWARNING, this) == -1)
        FDb->TransRollback(FTransaction);
    EnableControls();
}

// Replaces the whole script. The memo is set only after the file has been read, so an exception
// while loading leaves the old text in place.
void TFraSqlScriptExec::LoadFile(const QString &FileName)
{
    QStringList lines;
    {
        TBusy busy;
        LoadStringsFromFile(lines, FileName);
    }
    MmoScript->setPlainText(lines.join(QLatin1Char('\n')));
    // A file can be dropped while the result page is showing, so the script page is brought to the
    // front.
    PgcMain->setCurrentIndex(0);
    MmoScript->setFocus();
}

void TFraSqlScriptExec::FilesDropped(const QStringList &FileNames)
{
    // Exactly one file is accepted: a drop of two shows the message and loads neither.
    if (FileNames.size() != 1) {
        MsgBox(Text("IDS_18"), MB_ICONWARNING, this);
        return;
    }
    // A dropped folder is ignored without a message.
    if (QFileInfo(FileNames.first()).isFile())
        LoadFile(FileNames.first());
}

void TFraSqlScriptExec::ActOpenExecute()
{
    const QString name = QFileDialog::getOpenFileName(this, QString(), QString(), Text("StrOpenFilter"));
    // The name is empty when the dialog was cancelled; the script then stays as it is.
    if (!name.isEmpty())
        LoadFile(name);
}

// The clipboard text replaces the whole script instead of being inserted at the cursor, and its
// lines are rejoined with a plain line feed.
void TFraSqlScriptExec::ActPasteExecute()
{
    MmoScript->setPlainText(SplitTextLines(QGuiApplication::clipboard()->text()).join(QLatin1Char('\n')));
}

void TFraSqlScriptExec::ActCopyResultExecute()
{
    QGuiApplication::clipboard()->setText(MmoResult->toPlainText());
    MsgBox(Text("IDS_17"), MB_ICONINFORMATION, this);
}

void TFraSqlScriptExec::ActSaveResultExecute()
{
    QFileDialog dialog(this, Text("StrSaveCaption"), QString(), Text("StrSaveFilter"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the name has no extension: "log" is saved as "log.TXT".
    dialog.setDefaultSuffix(QStringLiteral("TXT"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    TBusy busy;
    QFile file(dialog.selectedFiles().first());
    // Truncate discards the old content of an existing file. A file that cannot be opened raises
    // the system's error text, and nothing is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFOpenError(file.errorString());
    // The memo separates lines with a line feed; the file gets carriage return and line feed. The
    // replacement works on a copy, so the displayed log is unchanged.
    WriteUtf8ToStream(file, MmoResult->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")), true);
}
