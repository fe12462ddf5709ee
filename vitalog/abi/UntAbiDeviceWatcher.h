#pragma once

// The ABI device watcher of the main window (TAbiDeviceWatcher): while the four-cuff device is
// plugged in it watches the device's newest report every 500 ms; a measurement started with
// the device's own start key opens the live view for the selected patient (ABI, or ABI with PWV
// for "B0" in the right-arm block), and the device-related warnings are shown here.
//
// The window around it (page switches, the results frame, the owner of dialogs) is reached
// through TAbiWatcherHost, so the watcher runs without the main window in tests.
//
//   TAbiDeviceWatcher watcher(host);
//   watcher.CreateHidWatcher(logger);   // WM_CREATE_HID_WATCHER: looks for the device at once
//   ...
//   watcher.MeasurementFinished();      // WM_MEASUREMENT_FINISHED: re-armed
//
// Re-arming takes the receive buffer from the reports the device sent while the watcher was
// off (the link holds the newest ones); without any it is empty. So the report that started the
// last measurement never starts another.

#include "vitalog/devices/UntAbiLink.h"

#include <QByteArray>
#include <QObject>

#include <memory>

class QTimer;
class QWidget;
class TFraMeas;
class TLogger;
class TSiLang;

class TAbiWatcherHost
{
public:
    virtual ~TAbiWatcherHost() = default;
    virtual void ShowPatientPage() = 0;
    virtual void ShowMeasuresPage() = 0;
    // The ABI results frame, whose actions start a measurement (null when none exists).
    virtual TFraMeas *MeasuresFrame() = 0;
    // The owner of the watcher's dialogs.
    virtual QWidget *DialogOwner() = 0;
};

class TAbiDeviceWatcher : public QObject
{
    Q_OBJECT
public:
    explicit TAbiDeviceWatcher(TAbiWatcherHost &Host, QObject *Parent = nullptr);
    ~TAbiDeviceWatcher() override;

    // WM_CREATE_HID_WATCHER: the controller with its handlers, which looks for the device at
    // once. Logger (not owned, may be null) takes the diagnostics.
    void CreateHidWatcher(TLogger *Logger);
    void HidDeviceChange(THidDeviceController &Controller);
    void HidDeviceCreateError(THidDeviceController &Controller, const THidDeviceInfo &Info, bool &Handled, bool &Retry);
    void HidData(THidDevice *Device, int ReportId, const QByteArray &Data);
    // The 500 ms tick.
    void TimerTimer();
    bool AbiDevicePresent() const;
    // WM_MEASUREMENT_FINISHED: the data handler attached again and the timer on, when a device
    // is checked out.
    void MeasurementFinished();
    // WM_SHOW_MAX_DURATION_WARNING.
    void ShowMaxDurationWarning();
    // WM_CHECK_PATIENT_HEIGHT: the height prompt for a patient below 10 cm, then
    // WM_UPDATE_PWV_LABELS to the results frame.
    void CheckPatientHeight();
    // Closing: the device and the controller go.
    void FreeHidController();

    QTimer *Timer;
    QByteArray RcvBuf();
    TAbiHidLink &Link() { return *FLink; }

private:
    QString Text(const char *Id) const;
    void Rearm();
    void SendStop();

    TAbiWatcherHost &FHost;
    TLogger *FLogger = nullptr;
    std::unique_ptr<TAbiHidLink> FLink; // FHidCtl, FAbiHid, FDevOK and FCS
    QByteArray FRcvBuf;
    TSiLang *siLang;
};
