#include "vitalog/core/FrmSplash.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

QPointer<TFrmSplash> FrmSplash;
int SplashPauseMs = 2000;

TFrmSplash::TFrmSplash(const QString &ProgramFolder) : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("FrmSplash"));
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    ImgSplash = new QLabel(this);
    ImgSplash->setObjectName(QStringLiteral("ImgSplash"));
    ImgSplash->setAlignment(Qt::AlignCenter);
    const QString picture = ProgramFolder + QStringLiteral("/splash.bmp");
    if (QFileInfo::exists(picture))
        ImgSplash->setPixmap(QPixmap(picture));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ImgSplash);
}

bool SplashWanted(const QStringList &Arguments)
{
    return Arguments.size() < 2 || Arguments.at(1) != QLatin1String("-ns");
}

void ShowSplash(const QStringList &Arguments, const QString &ProgramFolder)
{
    if (!SplashWanted(Arguments))
        return;
    FrmSplash = new TFrmSplash(ProgramFolder);
    // The screen's work area is its own size as well: a window manager that does not maximise
    // windows shows it over the screen, not as the few pixels its picture (none) asks for.
    if (QScreen *screen = FrmSplash->screen())
        FrmSplash->setGeometry(screen->availableGeometry());
    FrmSplash->showMaximized();
    FrmSplash->repaint();
    QApplication::processEvents();
    if (SplashPauseMs > 0)
        QThread::msleep(SplashPauseMs);
}

void CloseSplash()
{
    if (FrmSplash) {
        FrmSplash->hide();
        delete FrmSplash.data();
    }
}
