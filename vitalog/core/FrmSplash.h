#pragma once

// The splash window of the main program: borderless, maximised, white, with the picture
// "splash.bmp" of the program folder centred in it (white without the file). It stays on
// screen while the data module starts; the main window hides and frees it when it is first
// shown with the database connected.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;

class TFrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmSplash(const QString &ProgramFolder);

    QLabel *ImgSplash;
};

// The splash window while it exists.
extern QPointer<TFrmSplash> FrmSplash;

// How long the start waits with the splash window shown, in milliseconds (2000; tests set it
// to 0 to skip the pause).
extern int SplashPauseMs;

// True unless the first argument after the program is exactly "-ns".
bool SplashWanted(const QStringList &Arguments);

// Shows the splash window, paints it at once and waits SplashPauseMs, unless the first
// argument is "-ns".
void ShowSplash(const QStringList &Arguments, const QString &ProgramFolder);

// Hides and frees the splash window when it exists.
void CloseSplash();
