#include "vitalog/devices/UntDMDeviceHost.h"

#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmPressStartKey.h"
#include "vitalog/core/FrmProgress_NX.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/core/UntDMMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>

#include <algorithm>

void InitVitalogCoreResources();

namespace {

QPointer<TQxcActivityBar> gActivityBar;

} // namespace

void SetDeviceActivityBar(TQxcActivityBar *Bar)
{
    gActivityBar = Bar;
}

TQxcActivityBar *DeviceActivityBar()
{
    return gActivityBar.data();
}

TDMDeviceHost::TDMDeviceHost() = default;
TDMDeviceHost::~TDMDeviceHost() = default;

QString TDMDeviceHost::Text(const char *Id)
{
    if (DMMain)
        return DMMain->Text(QLatin1String(Id));
    // Owned by the translation module, made anew should that be freed and made again.
    static QPointer<TSiLang> table;
    if (!table) {
        InitVitalogCoreResources();
        table = new TSiLang(QStringLiteral(":/vitalog/core/lang/DMMain.lang"), DmLangQvu_NX()->LangDisp(),
                            DmLangQvu_NX());
    }
    return table->GetTextOrDefault(QLatin1String(Id));
}

TFBConnection &TDMDeviceHost::Connection()
{
    if (!DMMain)
        throw EDatabaseError(QStringLiteral("No database connection"));
    return DMMain->Connection();
}

TFBTransaction *TDMDeviceHost::DefaultTransaction()
{
    return DMMain ? &DMMain->Transaction() : nullptr;
}

int TDMDeviceHost::CurrentPatient()
{
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return 0;
    return DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
}

void TDMDeviceHost::ReportDbError(const EFBError &E)
{
    if (DMMain)
        DMMain->HandleFBException(E);
}

void TDMDeviceHost::PeriodStored(TDevicePeriodQuery Query)
{
    if (!DMMain)
        return;
    TFBDataset *q = Query == DmQry2430Periods     ? DMMain->Qry2430Periods
                    : Query == DmQryTonaraPeriods ? DMMain->QryTonaraPeriods
                                                  : DMMain->QrySpO2Periods;
    if (!q->Active())
        return; // the views open it with the data module's queries; they read the period then
    try {
        q->Refresh();
    } catch (const EFBError &E) {
        ReportDbError(E);
    }
}

int TDMDeviceHost::MsgBox(const QString &Text, unsigned Flags, QWidget *Owner)
{
    return ::MsgBox(Text, Flags, Owner);
}

int TDMDeviceHost::MsgBox2(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags,
                           QWidget *Owner)
{
    return ::MsgBox2(Text, Text2, Buttons, Flags, Owner);
}

void TDMDeviceHost::PushPopupMsg(const QString &Text, QWidget *Owner)
{
    ::PushPopupMsg(Text, Owner);
}

void TDMDeviceHost::ReplacePopupMsg(const QString &Text)
{
    ::ReplacePopupMsg(Text);
}

void TDMDeviceHost::PopPopupMsg()
{
    ::PopPopupMsg();
}

void TDMDeviceHost::BeginBusy()
{
    ::BeginBusy();
}

void TDMDeviceHost::EndBusy()
{
    ::EndBusy();
}

void TDMDeviceHost::Beep()
{
    QApplication::beep();
}

void TDMDeviceHost::ShowTransferWindow()
{
    FWindow = std::make_unique<TFrmPressStartKey>();
    FWindow->show();
}

void TDMDeviceHost::ShowTransferCountdown(int Seconds)
{
    if (FWindow)
        FWindow->ShowCountdown(Seconds);
}

void TDMDeviceHost::ShowTransferReading()
{
    if (FWindow)
        FWindow->ShowReading();
}

void TDMDeviceHost::CloseTransferWindow()
{
    FWindow.reset();
}

bool TDMDeviceHost::ConversationCancelled()
{
    if (FWindow) {
        QApplication::processEvents();
        return FWindow->PressedCancel;
    }
    // Without a window nothing runs: a conversation processes no events of its own.
    TFrmProgress_NX *progress = FrmProgress_NX();
    return progress && progress->Cancelled();
}

void TDMDeviceHost::Pause(int Milliseconds)
{
    if (Milliseconds <= 0)
        return;
    if (!gActivityBar) {
        QThread::msleep(static_cast<unsigned long>(Milliseconds));
        return;
    }
    QElapsedTimer t;
    t.start();
    for (qint64 left = Milliseconds; left > 0; left = Milliseconds - t.elapsed()) {
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 10)));
        ConversationPass();
    }
}

void TDMDeviceHost::ConversationPass()
{
    // The bar keeps its own pace (a step at most every 50 ms) and paints itself at once: the
    // thread is in a conversation and runs no event loop meanwhile. A second pace kept here
    // would fall just short of the bar's (which counts from the end of its painting), so the
    // bar would hardly move.
    if (gActivityBar)
        gActivityBar->Trigger();
}
