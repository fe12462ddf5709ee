#pragma once

// The fixture of the device tests: short protocol bounds, message boxes answered and recorded,
// the popup texts seen during the protocol's pauses, and a UDP listener in place of the trace
// viewer.

#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmPopupMsg.h"
#include "qvu/ui/QvuTranslation.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/UiTestHelpers.h" // PrintTo(QString)
#include "support/RI2430Simulator.h"
#include "support/UdpListener.h"
#include "vitalog/core/QvuDmLang_NX.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/BibTonara.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>

#include <functional>

struct TBoxCall
{
    QString Text;
    QString Text2;
    unsigned Flags;
};

inline void PrintTo(const QByteArray &B, std::ostream *Os)
{
    *Os << '"' << B.toPercentEncoding(" :=$-").toStdString() << '"';
}

// Reads the simulator's plan and readings with the new command set, over a pty.
inline void ReadOut2430(TRI2430Simulator &Sim, TDevRI2430 &Dev)
{
    Sim.Start();
    auto *port = new TComPort;
    Dev.SetChannel(port);
    port->Connect(Sim.SlavePath(), 9600, 8, paNone, sb2);
    TCond2430 c;
    Dev.GetCondition2(c);
    Dev.ReadData2();
    port->Disconnect();
    Sim.Stop();
}

class DeviceTest : public ::testing::Test
{
protected:
    static inline QList<TBoxCall> boxes;
    static inline QList<TBoxCall> boxes2;
    static inline QStringList popups;
    static inline std::function<void()> OnMsgBox2;

    void SetUp() override
    {
        boxes.clear();
        boxes2.clear();
        popups.clear();
        OnMsgBox2 = nullptr;
        FOldBox = MsgBoxProc;
        FOldBox2 = MsgBox2Proc;
        MsgBoxProc = [](const QString &Text, unsigned Flags, QWidget *) {
            boxes.append({Text, QString(), Flags});
            return 1;
        };
        MsgBox2Proc = [](const QString &Text, const QString &Text2, const QString &, unsigned Flags, QWidget *) {
            boxes2.append({Text, Text2, Flags});
            if (OnMsgBox2)
                OnMsgBox2();
            return 1;
        };
        SetUdpTracePortOverride(udp.Port());
        // English texts: message boxes, and the device texts and windows without a data module.
        DmLangQvu()->LangDisp()->SetActiveLanguage(2);
        DmLangQvu_NX()->LangDisp()->SetActiveLanguage(2);
        T2430Timing &t = TDevRI2430::Timing();
        t = T2430Timing();
        t.ReplyMs = 300;
        t.HeadMs = 300;
        t.ReadDataMs = 3000;
        t.ReadData2Ms = 3000;
        t.ShortWaitMs = 20;
        t.ConditionWaitMs = 20;
        t.SleepProc = [](int Milliseconds) {
            if (PopupMsgCount() > 0 && PopupMsgForm())
                popups << PopupMsgForm()->Text();
            QThread::msleep(static_cast<unsigned long>(std::min(Milliseconds, 20)));
        };
        TDevTonara::Timing() = TTonaraTiming();
        TDevTonara::Timing().SilenceMs = 300;
    }
    void TearDown() override
    {
        SetUdpTracePortOverride(0);
        MsgBoxProc = FOldBox;
        MsgBox2Proc = FOldBox2;
        TDevRI2430::Timing() = T2430Timing();
        TDevTonara::Timing() = TTonaraTiming();
        qunsetenv("QVU_SERIAL_PORTS");
        ClearPopupMsgs();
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

    TUdpListener udp;

private:
    TMsgBoxProc FOldBox = nullptr;
    TMsgBox2Proc FOldBox2 = nullptr;
};
