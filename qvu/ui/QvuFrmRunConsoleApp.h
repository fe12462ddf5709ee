#pragma once

// The window that runs one console program with its output shown live (the runner frame),
// opened modally by one call. The program starts once the window is on the screen; while it
// runs, Esc, Ctrl+C and closing the window ask whether to cancel it.

#include "qvu/ui/QvuFraRunConsoleApp.h"

#include <QDialog>

class TSiLang;

class TFrmRunConsoleApp : public QDialog
{
    Q_OBJECT
public:
    // Runs Program with Arguments (Environment: extra "NAME=value" entries) in a new modal
    // window captioned WindowCaption (empty: "Console Application"); with CloseAfterRun the
    // window closes by itself after the run. Result: the program's exit code, -1 for a run
    // that was cancelled or could not start.
    static int Execute(const QString &Program, const QStringList &Arguments, const QString &WindowCaption,
                       bool CloseAfterRun, const QStringList &Environment = QStringList());
    // The same with a progress bar that shows how far FileToWatch has grown towards
    // MaxFileSize bytes.
    static int Execute(const QString &Program, const QStringList &Arguments, const QString &WindowCaption,
                       const QString &FileToWatch, qint64 MaxFileSize, bool CloseAfterRun,
                       const QStringList &Environment = QStringList());

    explicit TFrmRunConsoleApp(QWidget *Owner = nullptr);
    // What Execute does before it shows the window.
    void Setup(const QString &Program, const QStringList &Arguments, const QStringList &Environment,
               const QString &WindowCaption, const QString &FileToWatch, qint64 MaxFileSize, bool CloseAfterRun);
    // The progress of the watched file: its size in percent of the maximum size (0 when the
    // size is unknown or no maximum is given); the next call 2 seconds later.
    void WatchFileProgress(double &Percent, quint64 &NextCall);

    TFraRunConsoleApp *FraRun;

public slots:
    void reject() override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Runs the program once the window is on the screen.
    void wmAfterShow();
    void UpdateTexts();
    // Handles the window's keys; True when the key was taken.
    bool HandleKey(QKeyEvent *event);
    // Closing while the program runs: asks whether to cancel it.
    void AskCancelOnClose();

    TSiLang *siLang;
    QString FProgram;
    QStringList FArguments;
    QStringList FEnvironment;
    bool FCloseAfterRun = false;
    QString FFileToWatch;
    qint64 FMaxFileSize = 0;
    bool FStarted = false;
    QString FCaption;
};
