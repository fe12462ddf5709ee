/*
 * Turns a start request from the HID device into a measurement on the screen. The link's callbacks
 * store the latest report in FRcvBuf and start a 500 ms timer; its tick tests the report, stops
 * listening, and then triggers a measurement action or sends a stop and asks the user for what is
 * missing. Rearm starts the listening again, so every path that has detached the data must lead to
 * it, at once or when the measurement ends. The link shares the buffer, so it is copied and
 * cleared under the link's lock.
 */
#include "vitalog/abi/UntAbiDeviceWatcher.h"

#include "qvu/io/QvuAbstract.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abi/FraMeas.h"
#include "vitalog/abi/FraViewMeas.h"
#include "vitalog/core/FrmPaSize.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QAction>
#include <QTimer>

static void InitWatcherResources()
{
    Q_INIT_RESOURCE(vitalog_abi);
}

TAbiDeviceWatcher::TAbiDeviceWatcher(TAbiWatcherHost &Host, QObject *Parent) : QObject(Parent), FHost(Host)
{
    InitWatcherResources();
    setObjectName(QStringLiteral("AbiDeviceWatcher"));
    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(500);
    connect(Timer, &QTimer::timeout, this, &TAbiDeviceWatcher::TimerTimer);
    siLang = new TSiLang(QStringLiteral(":/vitalog/abi/lang/AbiDeviceWatcher.lang"), ProgramLangDispatcher(), this);
}

TAbiDeviceWatcher::~TAbiDeviceWatcher()
{
    // The link's callbacks capture this and use the timer and the buffer, so the link is released
    // while those members still exist.
    Timer->stop();
    FLink.reset();
}

QString TAbiDeviceWatcher::Text(const char *Id) const
{
    return siLang->GetTextOrDefault(QLatin1String(Id));
}

void TAbiDeviceWatcher::CreateHidWatcher(TLogger *Logger)
{
    FLogger = Logger;
    if (FLogger && FLogger->Enabled())
        FLogger->Log(QStringLiteral("Logger enabled"), ltInfo);
    TAbiLinkCallbacks callbacks;
    // A report replaces the previous one whole; nothing is collected across reports.
    callbacks.Received = [this](const QByteArray &Report) { FRcvBuf = Report; };
    callbacks.DeviceCheckedOut = [this] { Timer->start(); };
    // The read thread keeps the library's default pause.
    FLink = std::make_unique<TAbiHidLink>(callbacks, FLogger);
    // A failure here is logged and goes no further, so the program runs on without the device.
    try {
        FLink->CreateController();
    } catch (const std::exception &E) {
        if (FLogger)
            FLogger->Log(QStringLiteral("Create HID DeviceController - Message: ") + QString::fromUtf8(E.what()), ltError);
    }
}

void TAbiDeviceWatcher::HidDeviceChange(THidDeviceController &Controller)
{
    // The forwarding handlers do nothing until CreateHidWatcher has made the link.
    if (FLink)
        FLink->HidDeviceChange(Controller);
}

void TAbiDeviceWatcher::HidDeviceCreateError(THidDeviceController &Controller, const THidDeviceInfo &Info, bool &Handled,
                                             bool &Retry)
{
    if (FLink)
        FLink->HidDeviceCreateError(Controller, Info, Handled, Retry);
}

void TAbiDeviceWatcher::HidData(THidDevice *Device, int ReportId, const QByteArray &Data)
{
    if (FLink)
        FLink->HidData(Device, ReportId, Data);
}

bool TAbiDeviceWatcher::AbiDevicePresent() const
{
    return FLink && FLink->Device();
}

QByteArray TAbiDeviceWatcher::RcvBuf()
{
    if (!FLink)
        return FRcvBuf;
    std::lock_guard<std::recursive_mutex> lock(FLink->CS());
    return FRcvBuf;
}

// The old report is cleared before data is attached again. Otherwise the next tick would find the
// request already handled and start it a second time, and clearing after attaching could lose a
// new one.
void TAbiDeviceWatcher::Rearm()
{
    if (!AbiDevicePresent())
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(FLink->CS());
        FRcvBuf.clear();
    }
    FLink->AttachData();
    Timer->start();
}

void TAbiDeviceWatcher::MeasurementFinished()
{
    Rearm();
}

// Needs an existing link; the callers reach it after the tick has found a device.
void TAbiDeviceWatcher::SendStop()
{
    FLink->WriteCommand("STP");
}

void TAbiDeviceWatcher::TimerTimer()
{
    // With the device gone, polling ends. The DeviceCheckedOut callback or a later Rearm starts it
    // again.
    if (!AbiDevicePresent()) {
        Timer->stop();
        return;
    }
    QByteArray buf;
    QByteArray status[4];
    {
        std::lock_guard<std::recursive_mutex> lock(FLink->CS());
        buf = FRcvBuf;
        // Two characters are taken at offsets 2, 18, 34 and 50. A short report gives empty strings
        // there, which match no code.
        for (int i = 0; i < 4; ++i)
            status[i] = FRcvBuf.mid(2 + 16 * i, 2).toUpper();
    }
    // B0 counts in the first position alone, B1 in any of the four. A report beginning "ARB0" asks
    // for the PWV action, one beginning "ARB1" for the plain measurement.
    const bool request = status[0] == "B0" || status[0] == "B1" || status[1] == "B1" || status[2] == "B1" || status[3] == "B1";
    if (!request || buf.left(2).toUpper() != "AR")
        return;
    if (FLogger)
        FLogger->Log(QString::fromLatin1(buf), ltInfo);
    const bool pwv = status[0] == "B0";
    // Listening stops before any page or message box opens, because a modal box runs the event
    // loop and further ticks would handle the same request again.
    FLink->DetachData();
    Timer->stop();

    TFBDataset *patients = DMMain ? DMMain->QryPatients : nullptr;
    if (!patients || !patients->HasRow()) {
        // The stop goes out before the message box, so the device doesn't wait for the user to
        // close it.
        SendStop();
        FHost.ShowPatientPage();
        MsgBox(Text("IDS_354"), MB_ICONWARNING, nullptr);
        Rearm();
        return;
    }
    if (patients->FieldByName(QStringLiteral("PA_SIZE")).AsDouble() >= 10) {
        FHost.ShowMeasuresPage();
        TFraMeas *frame = FHost.MeasuresFrame();
        // The flag is set just around the trigger, so the action's handlers can tell a start from
        // the device from a click.
        AbiRemoteStart = true;
        if (frame) {
            // The device is tested again after the page change; if it has gone, a PWV request
            // takes the plain action instead.
            if (pwv && AbiDevicePresent())
                frame->ActABI_PWV->trigger();
            else
                frame->ActNewMeasurement->trigger();
        }
        AbiRemoteStart = false;
        // The live view's WM_MEASUREMENT_FINISHED re-arms the watcher; a view that reached no
        // device started nothing and will not end anything.
        if (!FraViewMeas || !FraViewMeas->StartReported())
            Rearm();
        return;
    }
    // A PA_SIZE below 10 ends the request: after the size dialog the watcher listens again, and
    // the measurement has to be requested anew at the device.
    SendStop();
    TFrmPaSize::Execute(FHost.DialogOwner(), true);
    Rearm();
}

void TAbiDeviceWatcher::ShowMaxDurationWarning()
{
    MsgBox2(Text("IDS_36"), Text("IDS_37") + Text("IDS_38") + Text("IDS_40"), QString(), MB_ICONERROR, FHost.DialogOwner());
}

void TAbiDeviceWatcher::CheckPatientHeight()
{
    if (DMMain && DMMain->QryPatients->HasRow() &&
        DMMain->QryPatients->FieldByName(QStringLiteral("PA_SIZE")).AsDouble() < 10)
        TFrmPaSize::Execute(FHost.DialogOwner(), true);
    // Posted whether or not the size dialog was shown, so the labels are also refreshed when the
    // size was already there.
    PostWindowMessage(FHost.MeasuresFrame(), WM_UPDATE_PWV_LABELS);
}

void TAbiDeviceWatcher::FreeHidController()
{
    // Polling stops first, so no tick runs against a controller being freed. The link object
    // itself stays.
    Timer->stop();
    if (FLink)
        FLink->FreeController();
}
