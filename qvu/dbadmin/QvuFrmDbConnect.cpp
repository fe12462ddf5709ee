/*
 * Keeps trying to open a database connection from a modal window until it succeeds or the user
 * gives up. Init stores the arguments and posts an event; once the event loop delivers it,
 * wmAfterShow starts DoAttempt. An attempt blocks the thread and either closes the dialog or sets
 * the deadline FNextTry, after which the one-second timer drives Countdown until the next attempt
 * is due. FAttempting locks out the timer, the double-click and Esc during an attempt, and
 * CloseWith is the common way out, since it also stops the timer.
 */
#include "qvu/dbadmin/QvuFrmDbConnect.h"

#include "qvu/core/QvuStrings.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuMisc.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <memory>

namespace {

// Private event number that Init posts and event() recognises.
constexpr int WmAfterShow = QEvent::User + 1;

// A function-local static, so the clock exists whenever it is first asked for. An empty function
// means the system clock, as NowMs tests.
std::function<qint64()> &Clock()
{
    static std::function<qint64()> clock;
    return clock;
}

qint64 NowMs()
{
    return Clock() ? Clock()() : QDateTime::currentMSecsSinceEpoch();
}

// The neutral logo of the top panel: a database drum.
QPixmap PaintDbLogo()
{
    QPixmap pm(64, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(11, 99, 153);
    p.setPen(QPen(blue, 2));
    p.setBrush(QColor(220, 232, 242));
    // Drawn from the bottom up, with band tops at 28, 17 and 6, so that each higher disc covers
    // the edge of the one below.
    for (int i = 2; i >= 0; --i) {
        const QRectF band(14, 6 + i * 11, 36, 14);
        p.drawRect(QRectF(band.left(), band.center().y(), band.width(), 11));
        p.drawEllipse(band);
    }
    return pm;
}

// The neutral logo of the database panel: a flame.
QPixmap PaintFlameLogo()
{
    QPixmap pm(96, 120);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath flame;
    flame.moveTo(48, 4);
    flame.cubicTo(90, 50, 92, 78, 80, 96);
    flame.cubicTo(70, 112, 26, 112, 16, 96);
    flame.cubicTo(4, 78, 14, 52, 30, 36);
    flame.cubicTo(30, 56, 40, 62, 44, 56);
    flame.cubicTo(52, 40, 40, 24, 48, 4);
    QLinearGradient g(0, 0, 0, 120);
    g.setColorAt(0, QColor(255, 220, 90));
    g.setColorAt(1, QColor(230, 90, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(flame);
    return pm;
}

} // namespace

// Stands outside any namespace because Q_INIT_RESOURCE cannot be used inside one. The static
// initialiser makes repeated calls harmless: the registration runs on the first call.
void InitDbAdminResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(qvu_dbadmin);
        return true;
    }();
    Q_UNUSED(done);
}

void TFrmDbConnect::SetClock(const std::function<qint64()> &Clock_)
{
    Clock() = Clock_;
}

TFrmDbConnect::TFrmDbConnect(QWidget *OwnerForm) : QDialog(OwnerForm)
{
    InitDbAdminResources();
    setObjectName(QStringLiteral("FrmDbConnect"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(411, 430);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(11, 99, 153));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    QFont font(QStringLiteral("Tahoma"), 9);
    setFont(font);

    PnlLogo = new QFrame(this);
    PnlLogo->setObjectName(QStringLiteral("PnlLogo"));
    PnlLogo->setGeometry(0, 0, 411, 60);
    PnlLogo->setAutoFillBackground(true);
    QPalette white = PnlLogo->palette();
    white.setColor(QPalette::Window, Qt::white);
    PnlLogo->setPalette(white);
    ImgLogo = new QLabel(PnlLogo);
    ImgLogo->setObjectName(QStringLiteral("ImgLogo"));
    ImgLogo->setPixmap(PaintDbLogo());
    ImgLogo->resize(64, 48);

    LblAction = new QLabel(this);
    LblAction->setObjectName(QStringLiteral("LblAction"));
    LblAction->setGeometry(16, 72, 379, 28);
    QFont large = font;
    large.setPointSize(14);
    LblAction->setFont(large);

    LblDb = new QLabel(this);
    LblDb->setObjectName(QStringLiteral("LblDb"));
    LblDb->setGeometry(16, 102, 379, 20);

    StaLastError = new QLabel(this);
    StaLastError->setObjectName(QStringLiteral("StaLastError"));
    StaLastError->setGeometry(16, 130, 379, 18);
    QFont underlined = font;
    underlined.setUnderline(true);
    StaLastError->setFont(underlined);

    LblLastError = new QLabel(this);
    LblLastError->setObjectName(QStringLiteral("LblLastError"));
    LblLastError->setGeometry(16, 150, 379, 64);
    LblLastError->setWordWrap(true);
    LblLastError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LblLastError->setContextMenuPolicy(Qt::CustomContextMenu);
    MnuLastError = new QMenu(this);
    MnuLastError->setObjectName(QStringLiteral("MnuLastError"));
    MnuCopyErrMsg = MnuLastError->addAction(QString());
    MnuCopyErrMsg->setObjectName(QStringLiteral("MnuCopyErrMsg"));
    connect(LblLastError, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { MnuLastError->popup(LblLastError->mapToGlobal(pos)); });
    connect(MnuCopyErrMsg, &QAction::triggered, this, &TFrmDbConnect::MnuCopyErrMsgClick);

    PnlDb = new QFrame(this);
    PnlDb->setObjectName(QStringLiteral("PnlDb"));
    PnlDb->setGeometry(0, 218, 411, 212);
    ImgFirebird = new QLabel(PnlDb);
    ImgFirebird->setObjectName(QStringLiteral("ImgFirebird"));
    ImgFirebird->setPixmap(PaintFlameLogo());
    ImgFirebird->resize(96, 120);
    // Stays hidden until Init shows and places it.
    ImgFirebird->setVisible(false);
    ShpBottom = new QFrame(PnlDb);
    ShpBottom->setObjectName(QStringLiteral("ShpBottom"));
    ShpBottom->setGeometry(0, 140, 411, 72);
    ShpBottom->setAutoFillBackground(true);
    QPalette dark = ShpBottom->palette();
    dark.setColor(QPalette::Window, QColor(6, 70, 112));
    ShpBottom->setPalette(dark);

    LblVersuch = new QLabel(ShpBottom);
    LblVersuch->setObjectName(QStringLiteral("LblVersuch"));
    LblVersuch->setGeometry(0, 6, 411, 20);
    LblVersuch->setAlignment(Qt::AlignCenter);
    // QLabel has no double-click signal, so eventFilter picks the event out and starts the next
    // attempt early.
    LblVersuch->installEventFilter(this);

    BtnCancel = new QPushButton(ShpBottom);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(155, 34, 100, 28);
    BtnCancel->setDefault(true);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrmDbConnect::BtnCancelClick);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, &TFrmDbConnect::TimerTimer);

    siLang = new TSiLang(QStringLiteral(":/qvu/dbadmin/lang/FrmDbConnect.lang"), DmLangQvu()->LangDisp(), this);
    siLang->setObjectName(QStringLiteral("siLang"));
}

TFrmDbConnect::~TFrmDbConnect() = default;

// Db must not be null, since its library kind is read here. Db, Connection and Transaction are
// kept as plain pointers and must outlive the dialog; a null Connection is passed on as it is.
void TFrmDbConnect::Init(TDbClass Db, const QString &Server, const QString &Database, const QString &Username,
                         const QString &Role, const QString &Password, const QString &Charset, const QString &Provider,
                         const QString &Dialect, const QString &Params, TFBConnection *Connection,
                         TFBTransaction *Transaction, int WaitSeconds)
{
    FDb = Db;
    FServer = Server;
    FDatabase = Database;
    FUsername = Username;
    FRole = Role;
    FPassword = Password;
    FCharset = Charset;
    FProvider = Provider;
    FDialect = Dialect;
    FParams = Params;
    FConnection = Connection;
    FTransaction = Transaction;
    LblDb->setText(Server.isEmpty() ? Database : Server + QLatin1Char(':') + Database);
    LblVersuch->clear();
    LblLastError->clear();
    StaLastError->setVisible(false);
    FVersuch = 0;
    FWannaCancel = false;
    FNextTry = 0;
    // 0 or a negative wait becomes 1 second, which keeps the next deadline ahead of the clock when
    // Countdown is called straight after a failure.
    FWaitSeconds = qMax(1, WaitSeconds);
    LblAction->setText(FillPlaceholders(siLang->GetTextOrDefault(QStringLiteral("IDS_1")),
                                        {DbAccessLibKindName(Db->DbAccessLib())}));
    ImgFirebird->setVisible(true);
    PlaceLogos();
    // Posted rather than called, so the first blocking attempt waits for the event loop that exec
    // starts after showing the window.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(WmAfterShow)));
}

bool TFrmDbConnect::Execute(TDbClass Db, const QString &Server, const QString &Database, const QString &Username,
                            const QString &Role, const QString &Password, const QString &Charset,
                            const QString &Provider, const QString &Dialect, const QString &Params,
                            TFBConnection *Connection, TFBTransaction *Transaction, int WaitSeconds, QWidget *OwnerForm)
{
    std::unique_ptr<TFrmDbConnect> form(new TFrmDbConnect(OwnerForm));
    form->Init(Db, Server, Database, Username, Role, Password, Charset, Provider, Dialect, Params, Connection,
               Transaction, WaitSeconds);
    return form->exec() == QDialog::Accepted;
}

// With the fixed sizes x is (411 - 96) / 2 = 157 and y is (140 - 120) / 2 = 10.
void TFrmDbConnect::PlaceLogos()
{
    // The flame centred in the panel's part above the bottom shape.
    ImgFirebird->move((PnlDb->width() - ImgFirebird->width()) / 2, (ShpBottom->y() - ImgFirebird->height()) / 2);
}

void TFrmDbConnect::showEvent(QShowEvent *e)
{
    ImgLogo->move(PnlLogo->width() - ImgLogo->width() - 20, (PnlLogo->height() - ImgLogo->height()) / 2);
    if (QWidget *owner = parentWidget()) {
        const QRect r = owner->window()->frameGeometry();
        // Done before the base handler, which would otherwise place a dialog that has not been
        // moved yet. Without a parent the base placement applies.
        move(r.center() - rect().center());
    }
    QDialog::showEvent(e);
}

bool TFrmDbConnect::event(QEvent *e)
{
    if (e->type() == QEvent::Type(WmAfterShow)) {
        wmAfterShow();
        return true;
    }
    return QDialog::event(e);
}

bool TFrmDbConnect::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == LblVersuch && e->type() == QEvent::MouseButtonDblClick) {
        LblVersuchDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// repaint draws at once; a mere update would wait for the event loop, which the attempt is about
// to block.
void TFrmDbConnect::wmAfterShow()
{
    repaint();
    DoAttempt();
}

void TFrmDbConnect::CloseWith(int Result)
{
    Timer->stop();
    done(Result);
}

// One complete attempt: lock the window, connect, then close with Accepted or show the error and
// start the wait. Called for the first try, by Countdown when the deadline is reached, and by the
// double-click.
void TFrmDbConnect::DoAttempt()
{
    Timer->stop();
    if (FWannaCancel) {
        CloseWith(QDialog::Rejected);
        return;
    }
    // Set before the call and cleared right after it, on the exception path too, because both
    // handlers fall through to that line.
    FAttempting = true;
    BtnCancel->setVisible(false);
    StaLastError->setVisible(false);
    LblLastError->clear();
    ++FVersuch;
    // The first try shows no number; from the second on the label names it.
    LblVersuch->setText(FVersuch == 1 ? QString()
                                      : FillPlaceholders(siLang->GetTextOrDefault(QStringLiteral("IDS_2")),
                                                         {QString::number(FVersuch)}));
    // Needed for the hidden button and the cleared error to appear before the thread blocks.
    repaint();
    QString errMsg;
    bool ok = false;
    // An exception counts as a failed attempt: ok stays false and its text is shown like a
    // returned error, so the retry loop goes on. EQvuError comes first because its text is taken
    // from Message().
    try {
        ok = FDb->ConnectDatabase(FServer, FDatabase, FUsername, FRole, FPassword, FCharset, FProvider, FDialect,
                                  FParams, FConnection, FTransaction, errMsg);
    } catch (const EQvuError &e) {
        errMsg = e.Message();
    } catch (const std::exception &e) {
        errMsg = QString::fromUtf8(e.what());
    }
    FAttempting = false;
    if (ok) {
        CloseWith(QDialog::Accepted);
        return;
    }
    StaLastError->setVisible(true);
    LblLastError->setText(errMsg.trimmed());
    repaint();
    Timer->start();
    // The wait counts from the end of the failed attempt, not from its start, so a slow time-out
    // does not use it up.
    FNextTry = NowMs() + qint64(FWaitSeconds) * 1000;
    BtnCancel->setVisible(true);
    // Fills the label now instead of leaving it unchanged until the first tick a second later.
    Countdown();
}

// Works from the clock, not from counted ticks, so late or lost timer events do not lengthen the
// wait. A due deadline leads back into DoAttempt, which sets the next one.
void TFrmDbConnect::Countdown()
{
    const qint64 now = NowMs();
    if (now >= FNextTry) {
        DoAttempt();
        return;
    }
    if (FWannaCancel) {
        CloseWith(QDialog::Rejected);
        return;
    }
    // Rounded to the nearest second: 2400 ms left shows 2, 2500 ms shows 3, and under 500 ms shows
    // 0.
    const qint64 remaining = qint64(std::llround(double(FNextTry - now) / 1000.0));
    LblVersuch->setText(siLang->GetTextOrDefault(QStringLiteral("IDS_3")) + QLatin1Char(' ') +
                        CountWithNoun(remaining, siLang->GetTextOrDefault(QStringLiteral("IDS_4")),
                                      siLang->GetTextOrDefault(QStringLiteral("IDS_5"))));
}

void TFrmDbConnect::TimerTimer()
{
    if (!FAttempting)
        Countdown();
}

void TFrmDbConnect::BtnCancelClick()
{
    FWannaCancel = true;
    CloseWith(QDialog::Rejected);
}

void TFrmDbConnect::reject()
{
    // Esc and the window's close: Cancel, but never while an attempt runs.
    if (!FAttempting)
        BtnCancelClick();
}

// Skips the rest of the wait. The active timer is the sign that a wait is running; before the
// first attempt and after closing the click does nothing.
void TFrmDbConnect::LblVersuchDblClick()
{
    if (!FAttempting && Timer->isActive())
        DoAttempt();
}

void TFrmDbConnect::MnuCopyErrMsgClick()
{
    QGuiApplication::clipboard()->setText(LblLastError->text());
    QApplication::beep();
    MsgBox(siLang->GetTextOrDefault(QStringLiteral("IDS_6")), MB_ICONINFORMATION, this);
}
