#pragma once

// Runs one console program and shows its output live: the elapsed time, an optional progress
// bar, Cancel, and afterwards the result code with Copy and Save. The program runs through
// RunConsoleApp (qvu/core/QvuWin32.h): a program and its argument vector, never a shell.
// Output is collected and appended to the end of the memo at most three times a second;
// window messages are processed between output pieces, so the window stays usable.

#include "qvu/core/QvuDateTime.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TQxcProgress;
class TSiLang;

enum TRunStatus { rsBeforeRun, rsRunning, rsFinished, rsCancelled };

// Replaces RunConsoleApp as the way a program is run (same arguments and results).
using TRunProc = std::function<void(const QString &Program, const QStringList &Arguments, int &ExitCode,
                                    int &LastError, QString &ErrMsg)>;
// Fills in the progress in percent and the tick count (QvuTickCount.h) of its next call.
using TConsoleProgressProc = std::function<void(double &Percent, quint64 &NextCall)>;

// Text enclosed in Quote, every inner Quote doubled, when it contains a blank, Quote or a
// carriage return; otherwise unchanged.
QString QuoteCmdArg(const QString &Text, QChar Quote);

class TFraRunConsoleApp : public QFrame
{
    Q_OBJECT
public:
    explicit TFraRunConsoleApp(QWidget *parent = nullptr);

    // Empties the memo and resets the state; BtnClose is shown only with ShowCloseButton.
    void Initialize(bool ShowCloseButton);
    // Runs Program with Arguments (Environment: extra "NAME=value" entries, the way to pass
    // secrets) and returns when it has ended. Each run appends to the memo.
    void Run(const QString &Program, const QStringList &Arguments, const QStringList &Environment = QStringList());
    // Asks the running program to end; it is terminated at the next output call.
    void CancelRun();
    // The output procedure handed to RunConsoleApp.
    void ConsoleOutput(const QString &Data, bool &WannaCancel);

    // The command line being run, for display.
    const QString &CmdLine() const { return FCmdLine; }
    TRunStatus RunStatus() const { return FRunStatus; }
    // -1 for a run that was cancelled or could not start.
    int ExitCode() const { return FExitCode; }
    TDateTime StartTime() const { return FStartTime; }
    TDateTime EndTime() const { return FEndTime; }
    const TRunProc &RunProc() const { return FRunProc; }
    void SetRunProc(const TRunProc &Value) { FRunProc = Value; }
    const TConsoleProgressProc &ProgressProc() const { return FProgressProc; }
    void SetProgressProc(const TConsoleProgressProc &Value);

    // Asks whether to cancel the running program (Yes / No); Yes cancels.
    void BtnCancelClick();
    // The output to the clipboard, with a confirmation.
    void BtnCopyClick();
    // Lets the user choose a file and writes the output to it.
    void BtnSaveClick();
    // Writes the output's lines (CR LF) in the system ANSI code page; False when the file
    // cannot be written (ErrorText, when given, then says why).
    bool SaveOutput(const QString &FileName, QString *ErrorText = nullptr);

    QPlainTextEdit *MmoOutput;
    TQxcProgress *ProgressBar;
    QFrame *PnlBottom;
    QPushButton *BtnCancel;
    QLabel *LblTimeElapsed;
    QLabel *LblReturnCode;
    QPushButton *BtnCopy;
    QPushButton *BtnSave;
    QPushButton *BtnClose;

protected:
    // Runs the program (RunProc when set, else RunConsoleApp) and fills the results.
    virtual void ExecuteRun(int &ExitCode, int &LastError, QString &ErrMsg);

private:
    void UpdateControls();
    void DisplayOutput();
    void ShowElapsed(TDateTime EndTime);
    // Adds whole lines below the output.
    void AddLines(const QStringList &Lines);
    void UpdateTexts();

    TSiLang *siLang;
    QString FProgram;
    QStringList FArguments;
    QStringList FEnvironment;
    QString FCmdLine;
    TRunStatus FRunStatus = rsBeforeRun;
    TRunProc FRunProc;
    TConsoleProgressProc FProgressProc;
    QString FOutputBuffer;
    bool FWannaCancel = false;
    int FExitCode = 0;
    bool FHasBreak = false;
    bool FHasLines = false; // the memo holds at least one line (an empty memo holds none)
    bool FShowCloseButton = true;
    TDateTime FStartTime = 0;
    TDateTime FEndTime = 0;
    quint64 FNextOutput = 0;
    quint64 FNextProgress = 0;
};
