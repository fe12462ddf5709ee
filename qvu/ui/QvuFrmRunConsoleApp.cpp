/*
 * Runs a console program inside a modal window and returns its exit code. Execute builds the
 * window, Setup stores the parameters and exec shows it; the first show posts an event to the
 * window, and the handler of that event starts the run in FraRun. The run status then decides how
 * the window reacts: during a run, closing, Esc and Ctrl+C lead to cancelling, afterwards to
 * closing or copying.
 */
#include "qvu/ui/QvuFrmRunConsoleApp.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuProgramEnd.h"
#include "qvu/ui/QvuTickCount.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Posted to the window by its first show: run the program now that the window is visible.
const QEvent::Type WM_AFTERSHOW = QEvent::Type(QEvent::User + 1);

} // namespace

TFrmRunConsoleApp::TFrmRunConsoleApp(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("FrmRunConsoleApp"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(836, 601);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FraRun = new TFraRunConsoleApp(this);
    FraRun->setObjectName(QStringLiteral("FraRun"));
    layout->addWidget(FraRun);
    // The window sees the memo's keys first (the memo would take Ctrl+C and Esc itself).
    FraRun->MmoOutput->installEventFilter(this);
    connect(FraRun->BtnClose, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    siLang = new TSiLang(QStringLiteral(":/qvu/ui/lang/FrmRunConsoleApp.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
    connect(siLang, &TSiLang::LanguageChanged, this, &TFrmRunConsoleApp::UpdateTexts);
    UpdateTexts();
}

// Runs in the constructor, while FCaption is still empty, again from Setup, and on a language
// change; a caption from the caller takes precedence over the translated one.
void TFrmRunConsoleApp::UpdateTexts()
{
    setWindowTitle(FCaption.isEmpty() ? siLang->GetTextOrDefault(QStringLiteral("StrCaption")) : FCaption);
}

// Only stores the parameters and prepares the frame. The program starts after the first show, so
// this has to come before exec.
void TFrmRunConsoleApp::Setup(const QString &Program, const QStringList &Arguments, const QStringList &Environment,
                              const QString &WindowCaption, const QString &FileToWatch, qint64 MaxFileSize,
                              bool CloseAfterRun)
{
    FProgram = Program;
    FArguments = Arguments;
    FEnvironment = Environment;
    FCloseAfterRun = CloseAfterRun;
    FFileToWatch = FileToWatch;
    FMaxFileSize = MaxFileSize;
    FCaption = WindowCaption;
    UpdateTexts();
    FraRun->Initialize(true);
    // A progress bar only where there is a file whose growth shows the progress.
    if (!FileToWatch.isEmpty())
        FraRun->SetProgressProc([this](double &Percent, quint64 &NextCall) { WatchFileProgress(Percent, NextCall); });
}

// A file of 50 bytes with FMaxFileSize 200 gives 25 percent; a negative size or a maximum of 0
// gives 0. NextCall puts the next look at the file 2000 ticks ahead.
void TFrmRunConsoleApp::WatchFileProgress(double &Percent, quint64 &NextCall)
{
    const qint64 size = FileSizeByName(FFileToWatch);
    Percent = size >= 0 && FMaxFileSize > 0 ? double(size) * 100 / double(FMaxFileSize) : 0;
    NextCall = TickCount() + 2000;
}

void TFrmRunConsoleApp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can get several show events; FStarted lets the placement and the start happen once.
    // The start is posted rather than called, so this show event finishes before Run begins.
    if (FStarted)
        return;
    FStarted = true;
    RestoreFormPlacement(this);
    QCoreApplication::postEvent(this, new QEvent(WM_AFTERSHOW));
}

void TFrmRunConsoleApp::hideEvent(QHideEvent *event)
{
    // A placement that cannot be stored is reported; the run's exit code is not lost over it.
    try {
        // Qt does not support exceptions that leave an event handler, so the settings error has to
        // be caught here.
        SaveFormPlacement(this);
    } catch (const ESettingsError &e) {
        MsgBox(e.Message(), MB_ICONWARNING);
    }
    QDialog::hideEvent(event);
}

bool TFrmRunConsoleApp::event(QEvent *event)
{
    if (event->type() == WM_AFTERSHOW) {
        wmAfterShow();
        return true;
    }
    return QDialog::event(event);
}

// With FCloseAfterRun the window closes as soon as Run returns; otherwise it stays open with the
// output.
void TFrmRunConsoleApp::wmAfterShow()
{
    FraRun->Run(FProgram, FArguments, FEnvironment);
    if (FCloseAfterRun)
        done(QDialog::Accepted);
}

// Only an answer of -1 cancels. ProgramEnding is tested first, so no question appears in that
// case. The window is not closed here: FCloseAfterRun does that after the run, or the user closes
// it again.
void TFrmRunConsoleApp::AskCancelOnClose()
{
    // A program that ends cancels the run without asking.
    if (ProgramEnding() || MsgBox2(siLang->GetTextOrDefault(QStringLiteral("IDS_5")), siLang->GetTextOrDefault(QStringLiteral("IDS_6")),
                siLang->GetTextOrDefault(QStringLiteral("IDS_4")), MB_ICONWARNING, nullptr)
        == -1)
        FraRun->CancelRun();
}

void TFrmRunConsoleApp::closeEvent(QCloseEvent *event)
{
    // The window stays while the program runs; it closes once the run has ended.
    if (FraRun->RunStatus() == rsRunning) {
        event->ignore();
        AskCancelOnClose();
        return;
    }
    QDialog::closeEvent(event);
}

// Covers the ways out that do not begin with a close event. QDialog::closeEvent comes through here
// too, by then with no run active.
void TFrmRunConsoleApp::reject()
{
    if (FraRun->RunStatus() == rsRunning) {
        AskCancelOnClose();
        return;
    }
    QDialog::reject();
}

// Returns true for a key that is used up. After a run Ctrl+S is consumed even when BtnSave is
// disabled; during a run it is left to the normal handling.
bool TFrmRunConsoleApp::HandleKey(QKeyEvent *event)
{
    const bool running = FraRun->RunStatus() == rsRunning;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (running)
            FraRun->BtnCancelClick();
        else
            close();
        return true;
    }
    if (event->key() == Qt::Key_C && mods == Qt::ControlModifier) {
        if (running)
            FraRun->BtnCancelClick();
        else
            FraRun->BtnCopyClick();
        return true;
    }
    if (event->key() == Qt::Key_S && mods == Qt::ControlModifier && !running) {
        if (FraRun->BtnSave->isEnabled())
            FraRun->BtnSaveClick();
        return true;
    }
    return false;
}

bool TFrmRunConsoleApp::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the key from the memo; keys that HandleKey does not use still reach it.
    if (watched == FraRun->MmoOutput && event->type() == QEvent::KeyPress
        && HandleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFrmRunConsoleApp::keyPressEvent(QKeyEvent *event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

int TFrmRunConsoleApp::Execute(const QString &Program, const QStringList &Arguments, const QString &WindowCaption,
                               bool CloseAfterRun, const QStringList &Environment)
{
    return Execute(Program, Arguments, WindowCaption, QString(), 0, CloseAfterRun, Environment);
}

int TFrmRunConsoleApp::Execute(const QString &Program, const QStringList &Arguments, const QString &WindowCaption,
                               const QString &FileToWatch, qint64 MaxFileSize, bool CloseAfterRun,
                               const QStringList &Environment)
{
    std::unique_ptr<TFrmRunConsoleApp> form(new TFrmRunConsoleApp(nullptr));
    form->Setup(Program, Arguments, Environment, WindowCaption, FileToWatch, MaxFileSize, CloseAfterRun);
    // exec returns once the window is closed, but the form lives until this function ends, so the
    // exit code can still be read from its frame.
    form->exec();
    return form->FraRun->ExitCode();
}
