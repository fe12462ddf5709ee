#pragma once

// The frame host of the application page tests: the pages of an application run offscreen
// without the main window. A data module is started on a copy of the shipped database with the
// layout file in the program folder; a stand-in for the editor frame records every message
// posted to it; a stand-in for the main window records its messages too and, as the main window
// does, stores a choice of the additional chart (WM_ADD_SERIES_2430_CHANGED, or another message
// named by a relay) as its code in the per-user store and posts WM_SHOW_ADDITIONAL_SERIES to the
// profile frames. Readings and periods are seeded with SQL scripts (TFBScript). Header-only, for
// test executables that link vitalog_core.

#include "qvu/db/QvuFBScript.h"
#include "qvu/settings/QvuAppSettings.h"
#include "support/VitalogStart.h"
#include "vitalog/core/UntWindowMessages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <functional>

namespace FrameHost {

// One message as it arrived: n of WM_USER + n and its parameters.
struct TPosted
{
    int Msg = 0;
    qintptr WParam = 0;
    qintptr LParam = 0;
};

// A window that keeps the window messages it receives.
class TMessageRecorder : public QWidget
{
public:
    QList<TPosted> Messages;
    std::function<void(const TWindowMessage &)> OnMessage;

    // The numbers n of the messages, in arrival order.
    QList<int> Numbers() const
    {
        QList<int> n;
        for (const TPosted &p : Messages)
            n << p.Msg;
        return n;
    }
    // The numbers without the after-draw message WM_ALIGN_TIME_AXES, which every drawing of a
    // profile chart posts.
    QList<int> Requests() const
    {
        QList<int> n = Numbers();
        n.removeAll(WM_ALIGN_TIME_AXES - WM_USER_BASE);
        return n;
    }
    // The last message of number n (Msg 0 when none came).
    TPosted Last(int N) const
    {
        for (qsizetype i = Messages.size() - 1; i >= 0; --i)
            if (Messages[i].Msg == N)
                return Messages[i];
        return {};
    }

protected:
    bool event(QEvent *E) override
    {
        if (E->type() >= QEvent::User && E->type() <= QEvent::User + 0xFF) {
            const auto *m = static_cast<const TWindowMessage *>(E);
            Messages.append({m->Msg() - WM_USER_BASE, m->WParam(), m->LParam()});
            if (OnMessage)
                OnMessage(*m);
            return true;
        }
        return QWidget::event(E);
    }
};

// How the main window answers a choice of the additional chart: the message, the per-user entry
// (section Misc) and the codes by the chosen kind.
struct TAdditionalSeriesRelay
{
    int Msg = WM_ADD_SERIES_2430_CHANGED;
    QString Entry = QStringLiteral("2430AddSeries");
    QStringList Codes = {QStringLiteral("PUL"), QStringLiteral("O2"), QStringLiteral("NON")};
};

// The self-measurement profile pages' relay: WM_TON_ADDITIONAL_SERIES_CHANGED, stored as
// Misc\AdditionalSeries.
inline TAdditionalSeriesRelay TonaraRelay()
{
    return {WM_TON_ADDITIONAL_SERIES_CHANGED, QStringLiteral("AdditionalSeries"),
            {QStringLiteral("PUL"), QStringLiteral("WEI"), QStringLiteral("BMI"), QStringLiteral("NON")}};
}

class FrameHostTest : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        UseEnglish();
        ASSERT_TRUE(QFile::copy(TestEnv::SourceDir() + QStringLiteral("/vitalog/reports/vitalognx.qsf"),
                                FProgramFolder + QStringLiteral("vitalognx.qsf")));
        Dm = StartOnShippedCopy(QStringLiteral("framehost"));
        ASSERT_TRUE(Dm);
        MainFormHandle = &Main;
        Main.OnMessage = [this](const TWindowMessage &M) {
            if (M.Msg() != FRelay.Msg)
                return;
            const int kind = int(M.WParam());
            if (kind >= 0 && kind < FRelay.Codes.size())
                AppRegSettings()->WrString(QStringLiteral("Misc\r") + FRelay.Entry, FRelay.Codes[kind]);
            for (const QPointer<QWidget> &f : FProfileFrames)
                PostWindowMessage(f, WM_SHOW_ADDITIONAL_SERIES);
        };
    }
    void TearDown() override
    {
        MainFormHandle = nullptr;
        Fra2430EditHandle = nullptr;
        FraTonaraEditHandle = nullptr;
        FraSpO2EditHandle = nullptr;
        VitalogStart::TearDown();
    }

    // The frames that get WM_SHOW_ADDITIONAL_SERIES after a choice, and how the choice is stored.
    void SetProfileFrames(const QList<QWidget *> &Frames, const TAdditionalSeriesRelay &Relay = {})
    {
        FProfileFrames.clear();
        for (QWidget *f : Frames)
            FProfileFrames << f;
        FRelay = Relay;
    }

    // Runs a script on a transaction of its own and commits it; the data module's queries are
    // opened again.
    void Seed(const QString &Script)
    {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::Snapshot);
        TFBScript script(tr);
        script.Execute(Script);
        if (tr.InTransaction()) // a script may end its work itself (SET AUTODDL, COMMIT)
            tr.Commit();
        Dm->Transaction().CommitRetaining();
    }
    void Exec(const QString &Sql) { Dm->Connection().ExecuteImmediate(Sql); }
    // Every posted message delivered, also those posted while delivering (a relay).
    static void Deliver()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    static QString Screenshots()
    {
        const QString dir = TestEnv::BinaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        return dir + QLatin1Char('/');
    }

    TDMMain *Dm = nullptr;
    TMessageRecorder Editor; // stands in for the editor frame (the test installs the handle)
    TMessageRecorder Main;   // stands in for the main window

private:
    QList<QPointer<QWidget>> FProfileFrames;
    TAdditionalSeriesRelay FRelay;
};

} // namespace FrameHost
