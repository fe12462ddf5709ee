/*
 * Runs a console program inside a frame and mirrors its output in a read-only memo while it works.
 * Run stores the command, switches to rsRunning and blocks in ExecuteRun; output comes back
 * through ConsoleOutput, waits in FOutputBuffer and is moved to the memo by DisplayOutput. A
 * cancel request travels the other way: CancelRun sets FWannaCancel, which ConsoleOutput hands to
 * its caller. FRunStatus and FExitCode decide what UpdateControls shows, so they have to be set
 * before it is called.
 */
#include "qvu/ui/QvuFraRunConsoleApp.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/core/QvuWin32.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTickCount.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

constexpr quint64 OutputIntervalMs = 333; // the memo is refreshed at most three times a second
// Stands in the result label while there is no result code; UpdateTexts compares the label with
// it, so a language change leaves the dash alone.
const QString EnDash = QStringLiteral("\u2013");

} // namespace

// Run uses this to build the command line for display; the program itself gets its arguments as a
// list. With a double quote as Quote, say "hi" becomes "say ""hi""".
QString QuoteCmdArg(const QString &Text, QChar Quote)
{
    if (!Text.contains(QLatin1Char(' ')) && !Text.contains(Quote) && !Text.contains(QLatin1Char('\r')))
        return Text;
    QString inner = Text;
    // The inner quotes are doubled before the enclosing pair is added, otherwise that pair would
    // be doubled too.
    inner.replace(Quote, QString(2, Quote));
    return Quote + inner + Quote;
}

TFraRunConsoleApp::TFraRunConsoleApp(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("FraRunConsoleApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    MmoOutput = new QPlainTextEdit(this);
    MmoOutput->setObjectName(QStringLiteral("MmoOutput"));
    MmoOutput->setReadOnly(true);
    MmoOutput->setLineWrapMode(QPlainTextEdit::NoWrap);
    MmoOutput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MmoOutput->document()->setDocumentMargin(8);
    // The style hint lets Qt pick another fixed-width font when this family is not installed;
    // Initialize switches to Consolas where it exists.
    QFont font(QStringLiteral("Lucida Console"));
    font.setStyleHint(QFont::Monospace);
    MmoOutput->setFont(font);
    layout->addWidget(MmoOutput, 1);

    ProgressBar = new TQxcProgress(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setFixedHeight(18);
    layout->addWidget(ProgressBar);

    PnlBottom = new QFrame(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    PnlBottom->setFixedHeight(41);
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(8, 0, 8, 0);
    const auto button = [this](const char *name) {
        auto *b = new QPushButton(PnlBottom);
        b->setObjectName(QLatin1String(name));
        // Keeps a dialog that hosts the frame from taking one of these as its default button for
        // Enter.
        b->setAutoDefault(false);
        return b;
    };
    BtnCancel = button("BtnCancel");
    LblTimeElapsed = new QLabel(PnlBottom);
    LblTimeElapsed->setObjectName(QStringLiteral("LblTimeElapsed"));
    LblReturnCode = new QLabel(PnlBottom);
    LblReturnCode->setObjectName(QStringLiteral("LblReturnCode"));
    BtnCopy = button("BtnCopy");
    BtnSave = button("BtnSave");
    BtnClose = button("BtnClose");
    // While running the labels follow Cancel; otherwise Cancel is hidden and they move to the
    // left edge. A hidden Close lets Copy and Save move right.
    bottom->addWidget(BtnCancel);
    bottom->addSpacing(12);
    bottom->addWidget(LblTimeElapsed);
    bottom->addSpacing(12);
    bottom->addWidget(LblReturnCode);
    bottom->addStretch(1);
    bottom->addWidget(BtnCopy);
    bottom->addWidget(BtnSave);
    bottom->addWidget(BtnClose);
    layout->addWidget(PnlBottom);

    connect(BtnCancel, &QPushButton::clicked, this, &TFraRunConsoleApp::BtnCancelClick);
    connect(BtnCopy, &QPushButton::clicked, this, &TFraRunConsoleApp::BtnCopyClick);
    connect(BtnSave, &QPushButton::clicked, this, &TFraRunConsoleApp::BtnSaveClick);

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FraRunConsoleApp.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraRunConsoleApp::UpdateTexts);
    // Has to come last: it touches the memo, the labels, the buttons and the progress bar created
    // above.
    Initialize(true);
}

// Rebuilds the result label after a language change. A run that started but ended with an error
// keeps the dash, and the comparison with EnDash preserves that state.
void TFraRunConsoleApp::UpdateTexts()
{
    if (FRunStatus == rsCancelled)
        LblReturnCode->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_13")));
    else if (FRunStatus == rsFinished && LblReturnCode->text() != EnDash)
        LblReturnCode->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_14")) + QStringLiteral(": ")
                               + QString::number(FExitCode));
}

// Resets the state of the last run but keeps the run and progress procedures, so a host sets those
// once.
void TFraRunConsoleApp::Initialize(bool ShowCloseButton)
{
    FCmdLine.clear();
    FProgram.clear();
    FArguments.clear();
    FEnvironment.clear();
    FRunStatus = rsBeforeRun;
    FWannaCancel = false;
    FExitCode = 0;
    FHasBreak = false;
    FStartTime = FEndTime = 0;
    FNextOutput = FNextProgress = 0;
    MmoOutput->clear();
    FHasLines = false;
    // Keeps the point size of the current font; without the family the constructor's font stays.
    if (QFontDatabase::hasFamily(QStringLiteral("Consolas")))
        MmoOutput->setFont(QFont(QStringLiteral("Consolas"), MmoOutput->font().pointSize()));
    LblReturnCode->setText(EnDash);
    LblTimeElapsed->clear();
    FShowCloseButton = ShowCloseButton;
    UpdateControls();
}

void TFraRunConsoleApp::SetProgressProc(const TConsoleProgressProc &Value)
{
    FProgressProc = Value;
    UpdateControls();
}

// Derives the look of the frame from FRunStatus, FExitCode, FShowCloseButton and FProgressProc, so
// call it after changing one of them. Copy is not touched and stays usable during a run.
void TFraRunConsoleApp::UpdateControls()
{
    const bool running = FRunStatus == rsRunning;
    BtnSave->setEnabled(!running);
    BtnClose->setVisible(FShowCloseButton);
    BtnClose->setEnabled(!running && FShowCloseButton);
    BtnCancel->setVisible(running);
    BtnCancel->setEnabled(running);
    ProgressBar->setVisible(bool(FProgressProc));

    QPalette pal = MmoOutput->palette();
    if (running) {
        pal.setColor(QPalette::Text, QColor(0x00, 0xFF, 0x00));
        pal.setColor(QPalette::Base, Qt::black);
        ProgressBar->SetTextAlign(abLeft);
    } else {
        const QPalette standard = QApplication::palette(MmoOutput);
        // A non-zero code, including the -1 of a cancelled run, gives dark red text. The standard
        // colours come from the application palette because the memo's own still holds the green
        // on black of the run.
        pal.setColor(QPalette::Text, FExitCode != 0 ? QColor(0x80, 0x00, 0x00) : standard.color(QPalette::Text));
        pal.setColor(QPalette::Base, standard.color(QPalette::Base));
        ProgressBar->SetProgress(0);
        ProgressBar->SetTextAlign(abNone);
    }
    MmoOutput->setPalette(pal);
}

void TFraRunConsoleApp::ShowElapsed(TDateTime EndTime)
{
    const TDateTime d = EndTime - FStartTime;
    LblTimeElapsed->setText(DurationStr(0, d) + QStringLiteral(" = ") + DurationStr(2, d));
}

// Moves the collected output to the memo. For the pieces "one" + CR LF and then "two", the first
// inserts "one" and sets FHasBreak, the second inserts a line break and "two". Removing every CR
// also copes with a CR LF that was split between two pieces.
void TFraRunConsoleApp::DisplayOutput()
{
    if (FOutputBuffer.isEmpty())
        return;
    // The memo holds whole lines without a final line break; FHasBreak remembers that the
    // output so far ended with one, so the next piece starts a new line.
    QString text = FOutputBuffer;
    FOutputBuffer.clear();
    text.remove(QLatin1Char('\r'));
    const bool hasBreak = text.endsWith(QLatin1Char('\n'));
    if (hasBreak)
        text.chop(1);
    // FHasLines prevents a blank first line: Run sets FHasBreak even when the memo is still empty.
    if (FHasBreak && FHasLines)
        text.prepend(QLatin1Char('\n'));
    // A separate cursor appends at the end of the document wherever the user has put the caret.
    QTextCursor cursor(MmoOutput->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    FHasLines = true;
    FHasBreak = hasBreak;
    MmoOutput->moveCursor(QTextCursor::End);
    MmoOutput->ensureCursorVisible();
}

// Puts the line break before a line, not after it, so the memo keeps no trailing break. FHasLines
// is needed because the first line may itself be empty, as in the calls from Run. Call
// DisplayOutput first, or collected output would land below these lines.
void TFraRunConsoleApp::AddLines(const QStringList &Lines)
{
    QTextCursor cursor(MmoOutput->document());
    cursor.movePosition(QTextCursor::End);
    for (const QString &line : Lines) {
        cursor.insertText(FHasLines ? QStringLiteral("\n") + line : line);
        FHasLines = true;
    }
    FHasBreak = true;
    MmoOutput->moveCursor(QTextCursor::End);
}

void TFraRunConsoleApp::Run(const QString &Program, const QStringList &Arguments, const QStringList &Environment)
{
    FProgram = Program;
    FArguments = Arguments;
    FEnvironment = Environment;
    QStringList parts{QuoteCmdArg(Program, QLatin1Char('"'))};
    for (const QString &a : Arguments)
        parts << QuoteCmdArg(a, QLatin1Char('"'));
    FCmdLine = parts.join(QLatin1Char(' '));
    FRunStatus = rsRunning;
    FWannaCancel = false;
    // Makes a new run start on its own line even if the previous output ended without a line
    // break.
    FHasBreak = true;
    UpdateControls();
    LblReturnCode->setText(EnDash);
    ProgressBar->SetProgress(0);
    MmoOutput->viewport()->setCursor(Qt::WaitCursor);
    FStartTime = Now();
    // Both times are due at once, so the first piece of output is shown without delay and progress
    // is asked for with it.
    FNextOutput = FNextProgress = TickCount();

    // If ExecuteRun fills in nothing, -1 without an error counts as a cancelled run below.
    int exitCode = -1;
    int lastError = 0;
    QString errMsg;
    try {
        ExecuteRun(exitCode, lastError, errMsg);
    } catch (const EQvuError &e) {
        // An EQvuError is treated like a program that did not start: -1 together with a non-zero
        // lastError makes startFailed true unless the user had asked to cancel.
        exitCode = -1;
        lastError = -1;
        errMsg = e.Message();
    }
    FExitCode = exitCode;
    // Flushes what was held back since the last refresh, so that it stands above the closing lines
    // added below.
    DisplayOutput();

    FEndTime = Now();
    MmoOutput->viewport()->unsetCursor();
    // Exit code -1 is a cancelled run, unless the program could not be started at all: that
    // is reported as the error it is.
    const bool startFailed = exitCode == -1 && lastError != 0 && !FWannaCancel;
    // Code -1 with lastError 2 gives rsFinished, but rsCancelled if a cancel was requested; -1
    // with lastError 0 gives rsCancelled, and code 5 gives rsFinished.
    FRunStatus = exitCode == -1 && !startFailed ? rsCancelled : rsFinished;
    UpdateControls();
    ShowElapsed(FEndTime);
    // Single line feeds let the text be split into memo lines; the message box further down gets a
    // copy with CR LF again.
    errMsg.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    if (FRunStatus == rsCancelled) {
        const QString cancelled = siLang->GetTextOrDefault(QStringLiteral("IDS_13"));
        // The empty first entry leaves a blank line between the output and the closing note.
        AddLines({QString(), QStringLiteral("--- ") + cancelled + QStringLiteral(" ---")});
        LblReturnCode->setText(cancelled);
    } else if (lastError != 0) {
        QStringList lines{QString(), QStringLiteral("--- ") + StrError + QStringLiteral(" ---")};
        lines << errMsg.split(QLatin1Char('\n'));
        AddLines(lines);
        // An error with a code other than -1 leaves the dash in the label.
        if (startFailed)
            LblReturnCode->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_14")) + QStringLiteral(": -1"));
        MsgBox(QString(errMsg).replace(QStringLiteral("\n"), QStringLiteral("\r\n")), MB_ICONWARNING, ParentForm(this));
    } else {
        LblReturnCode->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_14")) + QStringLiteral(": ")
                               + QString::number(exitCode));
    }
}

// A FRunProc receives neither the environment nor an output callback; it can feed the memo by
// calling the public ConsoleOutput.
void TFraRunConsoleApp::ExecuteRun(int &ExitCode, int &LastError, QString &ErrMsg)
{
    if (FRunProc) {
        FRunProc(FProgram, FArguments, ExitCode, LastError, ErrMsg);
        return;
    }
    RunConsoleApp(FProgram, FArguments, ExitCode,
                  [this](const QString &Data, bool &WannaCancel) { ConsoleOutput(Data, WannaCancel); }, LastError,
                  ErrMsg, FEnvironment);
}

// Changes no status: the run stays rsRunning until ExecuteRun returns and Run evaluates the exit
// code.
void TFraRunConsoleApp::CancelRun()
{
    FWannaCancel = true;
}

void TFraRunConsoleApp::ConsoleOutput(const QString &Data, bool &WannaCancel)
{
    FOutputBuffer += Data;
    const quint64 now = TickCount();
    // With pieces at 1000, 1100 and 1400 ms, the first is shown at once and sets the next refresh
    // to 1333; the second waits in the buffer and appears together with the third.
    if (now >= FNextOutput) {
        DisplayOutput();
        ShowElapsed(Now());
        // Comes before FWannaCancel is read, so a click on Cancel handled here already counts for
        // this call. Handlers run nested inside Run, which is why Save and Close are disabled
        // meanwhile.
        QCoreApplication::processEvents(); // the buttons and keys work during the run
        FNextOutput = now + OutputIntervalMs;
    }
    // The OR keeps a request the caller has already set.
    WannaCancel = WannaCancel || FWannaCancel;
    if (FProgressProc && TickCount() >= FNextProgress) {
        double percent = 0;
        // Preset with the old time, so a procedure that leaves it unchanged is asked again at the
        // next output.
        quint64 next = FNextProgress;
        FProgressProc(percent, next);
        FNextProgress = next;
        ProgressBar->SetProgress(percent);
    }
}

// The button texts are passed as one string separated by "|", each with "&" for its access key.
// The result -1 is the Yes answer; any other lets the program go on.
void TFraRunConsoleApp::BtnCancelClick()
{
    const QString buttons = QStringLiteral("&") + StrYes + QStringLiteral("|&") + StrNo;
    if (MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_15")), siLang->GetTextOrDefault(QStringLiteral("IDS_16")),
                buttons, MB_ICONWARNING, ParentForm(this))
        == -1)
        CancelRun();
}

// Takes what the memo shows; during a run, output still waiting in the buffer is not included.
void TFraRunConsoleApp::BtnCopyClick()
{
    QGuiApplication::clipboard()->setText(MmoOutput->toPlainText());
    QApplication::beep();
    MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_11")), siLang->GetTextOrDefault(QStringLiteral("IDS_12")),
            QString(), MB_ICONINFORMATION, ParentForm(this));
}

// The memo has no final line break, so one is added: lines a and b are written as a CR LF b CR LF.
// An empty memo gives an empty file.
bool TFraRunConsoleApp::SaveOutput(const QString &FileName, QString *ErrorText)
{
    QFile f(FileName);
    QString text = MmoOutput->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    // QFile buffers its writes, so flush is part of the test: a full disk may show up only there.
    // The file is opened without the Text flag because the line ends are already converted.
    const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(EncodeCodePage(text, 0)) >= 0 && f.flush();
    if (!ok && ErrorText)
        *ErrorText = f.errorString();
    return ok;
}

void TFraRunConsoleApp::BtnSaveClick()
{
    QFileDialog dlg(ParentForm(this));
    dlg.setObjectName(QStringLiteral("DlgSave"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters({siLang->GetTextOrDefault(QStringLiteral("StrTextFiles")) + QStringLiteral(" (*.txt)"),
                        siLang->GetTextOrDefault(QStringLiteral("StrAllFiles")) + QStringLiteral(" (*)")});
    // A name typed without an extension gets this one: "log" becomes "log.txt".
    dlg.setDefaultSuffix(QStringLiteral("txt"));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QString fileName = dlg.selectedFiles().constFirst();
    QString error;
    if (!SaveOutput(fileName, &error))
        MsgBox(fileName + QStringLiteral("\r\n") + error, MB_ICONWARNING, ParentForm(this));
}
