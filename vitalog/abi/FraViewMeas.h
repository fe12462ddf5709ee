#pragma once

// The live view of an ABI measurement, of an ABI measurement followed by the pulse-wave
// velocity (PWV) phase, and of the two pressure-sensor tests with the four-cuff device. It
// lies over the ABI results page while a measurement runs: four live cuff charts with the cuff
// pressure and the oscillation bars, each cuff's results as they arrive, the ABI of both sides,
// the arm differences, the PWV phase with its countdown, and saving the finished measure.
//
// One instance per program run (FraViewMeas), made by its first starter and reused; a starter
// calls SetControls with the run mode and shows the view. The 10 ms Timer drives TimerTimer, the
// measurement's state machine; every time it reads comes from TickCount(). The view posts its
// window messages to MainFormHandle: WM_MEASUREMENT_STARTED once when a start reaches the
// device (never without one), and WM_MEASUREMENT_FINISHED once on whatever way that run ends.
//
// The device's reports reach the tick in order, one report per tick: a report waits while an
// earlier one is handled (a report without news gives way to the next one), so a cuff message
// is not lost when another report follows it before the tick. What the device sent before a
// start is dropped at the start.

#include "vitalog/devices/UntAbiLink.h"
#include "vitalog/devices/UntOszProfile.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

class QChartView;
class QLabel;
class QPushButton;
class QTableView;
class TSiLang;
class TUdpLogger;

enum TRunMode { rmBeforeRun, rmRunning, rmAfterRun, rmTestA, rmCancelByDevice, rmTestError, rmPWV, rmTestB };

// The step sequence of a start or test (it only waits and shows popup texts, so it runs on the
// user-interface thread): "Calibration..." pushed on the popup stack over Form, replaced once
// 40 ms later, "Calibration successful." 2 s after that unless terminated, the popup popped
// 1 s later, or at once when terminated.
class TWaitThread : public QObject
{
    Q_OBJECT
public:
    TWaitThread(QWidget *Form, const QString &StartText, const QString &SuccessText, QObject *Parent = nullptr);
    // Terminates (pops the popup when it is still up).
    ~TWaitThread() override;
    void Terminate();
    bool Finished() const { return FStep > 3; }
    // The next steps that are due by TickCount(); the thread's own 20 ms timer calls it.
    void Step();

private:
    void P0();
    void P1();
    void P2();
    void P3();

    QPointer<QWidget> FForm;
    QString FStartText;
    QString FSuccessText;
    quint64 FStart;
    int FStep = 0;
    QTimer FTimer;
};

// The layout of the centre panel (Panel1Resize): the picture panel Panel10 between the four
// chart and value panels, and the body picture inside it (relative to Panel10).
struct TViewMeasLayout
{
    QRect Panel10;
    QRect Picture;
};
TViewMeasLayout ViewMeasLayout(int Width, int Height, int Panel12Width, int Panel12Height, int Panel7Width);

// The PWV cuff pressure of a profile's result: PP / 3 + Dia rounded half to even, 80 below 50.
int PwvCuffPressure(int PP, int Dia);
// The PWV command: "PWV", the four pressures (right arm, left arm, right leg, left leg) as
// upper-case hex of at least two digits, and the byte 0x03.
QByteArray PwvCommand(const int (&Pressures)[4]);

class TFraViewMeas : public QFrame
{
    Q_OBJECT
public:
    explicit TFraViewMeas(QWidget *AOwner);
    ~TFraViewMeas() override;

    // Resets the view and starts in the mode (rmBeforeRun, rmPWV, rmTestA, rmTestB).
    void SetControls(TRunMode RunMode);
    void BtnStartClick();
    void BtnSaveMeasClick();
    // The 10 ms tick.
    void TimerTimer();
    // After the PWV phase: the results or error texts in the four panels.
    void ShowResultLabels(bool Show);
    void UpdateStrings();
    void Panel1Resize();

    // The device link: device change, data handler, command sending.
    void HidDeviceChange(THidDeviceController &Controller);
    void HidData(THidDevice *Device, int ReportId, const QByteArray &Data);
    void SendCommand(const QByteArray &Command);

    TRunMode RunMode() const { return FRunMode; }
    bool PWVMode() const { return FPWVMode; }
    bool PWVRunning() const { return FPWVRunning; }
    int MeID() const { return FMeID; }
    int MsgCounter() const { return FMsgCounter; }
    bool DevOK() const { return FLink->DevOK(); }
    bool DevicePresent() const { return FLink->Device() != nullptr; }
    // The device's product string (string descriptor 2); empty without a device.
    QString DeviceProduct() const { return FLink->ProductName(); }
    TAbiHidLink &Link() { return *FLink; }
    TWaitThread *WaitThread() const { return FWaitThread.get(); }
    // Whether the main window was told of a start whose end it was not told of yet.
    bool StartReported() const { return FStartReported; }
    // Reports received and not yet taken by the tick.
    int ReportsWaiting();
    // The cuff of a position.
    TOszProfile &Profile(TPosition Pos) const;
    QChartView *ChartView(TPosition Pos) const;

    // Controls (object names as given).
    QChartView *CrtArmRight, *CrtArmLeft, *CrtLegRight, *CrtLegLeft;
    QWidget *Panel1, *Panel12, *Panel13, *Panel14, *Panel15; // centre panel, chart panels
    QWidget *Panel7, *Panel6, *Panel2, *Panel3;               // value panels
    QWidget *Panel10;                                          // the body picture's panel
    QLabel *ImgBody;
    QLabel *LblCPRightTop, *LblCPLeftTop, *LblCPRightBottom, *LblCPLeftBottom;
    QLabel *LblSysRightTop, *LblDiaRightTop, *LblPPRightTop, *LblPulRightTop, *LblArrRightTop;
    QLabel *LblSysLeftTop, *LblDiaLeftTop, *LblPPLeftTop, *LblPulLeftTop, *LblArrLeftTop;
    QLabel *LblSysRightBottom, *LblSysLeftBottom;
    QLabel *LblErrArmRight, *LblErrArmLeft, *LblErrLegRight, *LblErrLegLeft;
    QLabel *LblABIRight, *LblABILeft;
    QLabel *LblPWVRight, *LblPWVLeft, *LblPWVRightUnit, *LblPWVLeftUnit;
    QLabel *Label43, *LblAoPWV, *LblAoPWVUnit;
    QLabel *LblDiffSysO, *LblDiffDiaO;
    QLabel *LblMsg;
    QPushButton *BtnStart, *BtnSaveMeas;
    QWidget *Shape6, *Shape5;
    QTableView *GrdMeasures;
    QPushButton *BtnDeleteMeas, *BtnPrintMeas, *BtnGdtExport, *BtnEditRemarks;
    QTimer *Timer;

protected:
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    struct TCuffView;
    void BuildControls();
    TCuffView &Cuff(TPosition Pos) const;
    // Step 2 of the reset for one cuff (also code 0xB1).
    void ResetCuff(TPosition Pos, bool MapWithBlank);
    void SetChartTitle(TPosition Pos, bool MapWithBlank = false);
    void UpdateTitles();
    void ShowPanelError(TPosition Pos, const QString &Text);
    void ShowCurrentPressure(TPosition Pos);
    void ShowArmResult(TPosition Pos, bool Show);
    void ShowLegSys(TPosition Pos, int Value, bool Show);
    void HandleCuff(TPosition Pos, int Code, bool &TickEnds);
    void Ack(TPosition Pos);
    void ClearBlock(TPosition Pos);
    void ClosingSteps();
    void ShowAbi(TPosition Leg, QLabel *Label, double *Abi = nullptr);
    void OfferSaving();
    // Timer off, data handler detached, AbiStopTicks := now, the step thread freed (terminated).
    void StopTalking();
    void StartWaitThread();
    void FreeWaitThread();
    void SetLamp(QWidget *Lamp, const QColor &Color);
    void SetTimerEnabled(bool Enabled);
    void NotConnected();
    // The received reports: one more (Received) and the next one for the tick.
    void ReportReceived(const QByteArray &Report);
    void TakeNextReport();
    void DropReports();
    // WM_MEASUREMENT_STARTED unless already told; WM_MEASUREMENT_FINISHED after a start only.
    void ReportStart();
    void ReportEnd();
    QString Text(const char *Id) const;

    TRunMode FRunMode = rmAfterRun;
    bool FPWVMode = false;
    bool FPWVRunning = false;
    int FMeID = 0;
    int FPWVProgress = 0;
    QByteArray FRcvTopLeft, FRcvTopRight, FRcvBottomLeft, FRcvBottomRight;
    QByteArray FPWAStr;
    std::deque<QByteArray> FReports; // received, not yet taken by the tick (FCS)
    bool FStartReported = false;
    std::unique_ptr<TOszProfile> FProfileTopRight, FProfileTopLeft, FProfileBottomRight, FProfileBottomLeft;
    std::unique_ptr<TUdpLogger> FLogger;
    std::unique_ptr<TAbiHidLink> FLink; // FHidCtl, FAbiHid and FCS
    std::unique_ptr<TWaitThread> FWaitThread;
    int FMsgCounter = 21;
    quint64 FCountdownNext = 0; // the countdown's next step is due at this tick count
    int FPwvPressures[4] = {0, 0, 0, 0};
    std::unique_ptr<TCuffView> FCuffs[4];
    TSiLang *siLang = nullptr;
    QString strCCalStartMsg;
    QString strCCalSuccessMsg;
};

// The one live view of the program (null until its first starter made it).
extern QPointer<TFraViewMeas> FraViewMeas;
