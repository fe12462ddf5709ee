#pragma once

// The fixture of the device tests: short protocol bounds, the recording device host (what the
// user would have seen), message boxes outside the host answered, and a UDP listener in place
// of the trace viewer.

#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"
#include "qvu/ui/QvuMisc.h"
#include "RecordingDeviceHost.h"
#include "qvu/ui/UiTestHelpers.h" // PrintTo(QString)
#include "support/RI2430Simulator.h"
#include "support/UdpListener.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

#include <memory>

#include <functional>

inline void PrintTo(const QByteArray &B, std::ostream *Os)
{
    *Os << '"' << B.toPercentEncoding(" :=$-").toStdString() << '"';
}

// Reads the simulator's plan and readings with the new command set, over a pty.
inline void ReadOut2430(TRI2430Simulator &Sim, TDevRI2430 &Dev)
{
    Sim.Start();
    TComPort *port = Dev.SetChannel(std::make_unique<TComPort>());
    port->Connect(Sim.SlavePath(), 9600, 8, paNone, sb2);
    TCond2430 c;
    Dev.GetCondition2(c);
    Dev.ReadData2();
    port->Disconnect();
    Sim.Stop();
}

// Short bounds of the RI-2430 protocol's waits.
inline T2430Timing Quick2430Timing()
{
    T2430Timing t;
    t.ReplyMs = 300;
    t.HeadMs = 300;
    t.ReadDataMs = 3000;
    t.ReadData2Ms = 3000;
    t.ShortWaitMs = 20;
    t.ConditionWaitMs = 20;
    t.CountdownStepMs = 20;
    return t;
}

// Short bounds of the Tonara read-out.
inline TTonaraTiming QuickTonaraTiming()
{
    TTonaraTiming t;
    t.SilenceMs = 300;
    return t;
}

class DeviceTest : public ::testing::Test
{
protected:
    // Boxes that reach the user around the host (the FTDI driver's, through qvu/ui).
    static inline QStringList windowBoxes;

    void SetUp() override
    {
        windowBoxes.clear();
        FOldBox = MsgBoxProc;
        FOldBox2 = MsgBox2Proc;
        MsgBoxProc = [](const QString &Text, unsigned, QWidget *) {
            windowBoxes.append(Text);
            return 1;
        };
        MsgBox2Proc = [](const QString &Text, const QString &Text2, const QString &, unsigned, QWidget *) {
            windowBoxes.append(Text + QLatin1Char('|') + Text2);
            return 1;
        };
        SetUdpTracePortOverride(udp.Port());
        // English texts: message boxes, and the device texts without a data module.
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        DmLangQvu_NX()->LangDisp()->SetActiveLanguage(2);
    }
    void TearDown() override
    {
        SetUdpTracePortOverride(0);
        MsgBoxProc = FOldBox;
        MsgBox2Proc = FOldBox2;
        qunsetenv("QVU_SERIAL_PORTS");
    }

    static void SetSerialPorts(const QStringList &Paths)
    {
        qputenv("QVU_SERIAL_PORTS", Paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    // Polls Condition (simulator threads answer asynchronously) for up to two seconds.
    static bool Eventually(const std::function<bool()> &Condition)
    {
        for (int i = 0; i < 400; ++i) {
            if (Condition())
                return true;
            QThread::msleep(5);
        }
        return Condition();
    }
    static void Pause(int Milliseconds) { QThread::msleep(static_cast<unsigned long>(Milliseconds)); }

    TRecordingDeviceHost host;
    TUdpListener udp;

private:
    TMsgBoxProc FOldBox = nullptr;
    TMsgBox2Proc FOldBox2 = nullptr;
};
