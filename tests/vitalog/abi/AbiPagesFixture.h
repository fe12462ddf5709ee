/*
 * Gives each test a database, a fake device and a clock that it controls. SetUp starts the data
 * module, inserts the patient and then points global hooks at members of the fixture; TearDown
 * takes these hooks back before the members go. Time is the counter Ticks, which moves when the
 * device host pauses, so waiting costs no real time. Tests add their data with AddMeasure, which
 * leaves the measures query on the new row.
 */
#pragma once

// The fixture of the ABI pages (results frame, device watcher, profile page): a data module
// started on a copy of the shipped database with the patient 500 (number "123", 170 cm, 70 kg)
// selected, the fake four-cuff device, a stand-in for the main window that records its window
// messages, the recording device host, and measures seeded by SQL.

#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuUdp.h"
#include "qvu/ui/QvuFrmPopupMsg.h"
#include "qvu/ui/QvuTickCount.h"
#include "support/FakeAbiDevice.h"
#include "support/ProductDb.h"
#include "support/UdpListener.h"
#include "support/VitalogStart.h"
#include "vitalog/abi/FraViewMeas.h"
#include "vitalog/core/UntDMMainValues.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/devices/RecordingDeviceHost.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include <optional>

namespace AbiPages {

// Global, so that the tick source can read it without a capture. SetUp resets it for each test.
inline quint64 Ticks = 0;

// Stands in for the main window: keeps the numbers (n of WM_USER + n) it got.
class TMainRecorder : public QWidget
{
public:
    QList<int> Messages;

protected:
    bool event(QEvent *E) override
    {
        // Messages in the user range are noted in order of arrival and end here; everything else
        // gets the normal QWidget handling. A type of WM_USER_BASE + 5 is stored as 5.
        if (E->type() >= QEvent::User && E->type() < QEvent::MaxUser) {
            Messages.append(int(E->type()) - WM_USER_BASE);
            return true;
        }
        return QWidget::event(E);
    }
};

// One measure as the tests seed it; NULL where a value is empty.
struct TMeas
{
    // 0 lets AddMeasure give the next number.
    int MeId = 0;
    QString Date = QStringLiteral("2019-03-02 08:05:09");
    // An optional without a value is stored as NULL, which is how a test seeds a missing reading.
    std::optional<int> SysL = 120, DiaL = 80, SysR = 120, DiaR = 80, LegL = 130, LegR = 130;
    int PulL = 70, PulR = 70, ArrL = 0, ArrR = 0;
    std::optional<double> Height = 170;
    double BaL = 8.4, BaR = 8.6, Cf = 9.5;
    QString ErrLegL, ErrLegR;
    QString Remarks;
    int PaId = 500;
};

// Compared with WindowText(), this shows whether a label has a colour of its own or the normal
// one.
inline QColor TextColor(const QLabel *L)
{
    return L->palette().color(QPalette::WindowText);
}

inline QColor WindowText()
{
    return QApplication::palette().color(QPalette::WindowText);
}

// A number with the program's decimal separator.
inline QString Dec(const char *Text)
{
    // With a decimal comma "8.4" becomes "8,4". Every point is replaced, so the text must not hold
    // any other.
    return QString::fromLatin1(Text).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

class AbiPagesTest : public VitalogStart
{
protected:
    void SetUp() override
    {
        // The base class comes first here and last in TearDown, so its environment is there for
        // all steps between.
        VitalogStart::SetUp();
        SetUdpTracePortOverride(udp.Port());
        UseEnglish();
        Dm = StartOnShippedCopy(QStringLiteral("abipages"));
        // Ends SetUp on failure, as the lines below use Dm. TearDown still runs then.
        ASSERT_TRUE(Dm);
        // The patient has to be in the table before OpenQueries, so that the opened query holds
        // the row that Locate looks for.
        Exec(QStringLiteral("insert into patients (pa_id, pa_no, name, pa_size, weight) values (500, '123', 'Muster', 170, 70)"));
        Dm->OpenQueries();
        ASSERT_TRUE(Dm->QryPatients->Locate(QStringLiteral("PA_ID"), 500));
        host.Default = &Dm->Transaction();
        // The limit and the stop ticks are globals that outlive a test, so they are set afresh
        // each time.
        AbiLimit = 0.9;
        AbiStopTicks = 0;
        Ticks = 100000;
        SetTickSource([] { return Ticks; });
        // A pause only moves the clock: 250 ms turn 100000 into 100250.
        host.OnPause = [](int Ms) { Ticks += quint64(Ms); };
        SetHidTransport(&fake);
        MainFormHandle = &main;
        window = new QWidget;
        window->resize(1200, 760);
    }
    void TearDown() override
    {
        // Goes first, while the data module and the hooks still exist, because it also deletes the
        // widgets placed in it. If SetUp stopped early the pointer is null and delete does
        // nothing.
        delete window;
        MainFormHandle = nullptr;
        SetHidTransport(nullptr);
        SetTickSource(nullptr);
        ClearPopupMsgs();
        SetUdpTracePortOverride(0);
        VitalogStart::TearDown();
    }

    void Exec(const QString &Sql) { Dm->Connection().ExecuteImmediate(Sql); }
    int Count(const QString &Sql) { return Dm->SelectOneInt(Sql); }

    // Stores a measure (me_id from 1 up unless given) with Profiles rows in osz_profiles per
    // position code and Pwts rows in pwts; the measures query is re-read and stands on it.
    int AddMeasure(TMeas M, const QMap<QString, QList<QPair<int, int>>> &Profiles = {}, int Pwts = 0)
    {
        // A number given by the test does not move the counter: a 2 given after one automatic
        // measure would be handed out again next.
        if (M.MeId == 0)
            M.MeId = ++FLastMeId;
        // The measure and its rows are written in one transaction and become visible together at
        // the commit.
        TFBTransaction tr(Dm->Connection(), TFBIsolation::Snapshot);
        // The two lower diastolic values are fixed at 70 and 95; TMeas has no fields for them.
        TFBStatement st(tr, QStringLiteral(
                                "insert into measures (me_id, pa_id, date_pre, sys_left_top, dia_left_top, sys_right_top, "
                                "dia_right_top, sys_left_bottom, sys_right_bottom, dia_left_bottom, dia_right_bottom, "
                                "puls_left_top, puls_right_top, arrhythm_left_top, arrhythm_right_top, current_pa_size, "
                                "bapwv_l, bapwv_r, cfpwv, err_left_bottom, err_right_bottom, remarks) values (:me, :pa, "
                                ":d, :sl, :dl, :sr, :dr, :ll, :lr, 70, 95, :pl, :pr, :al, :ar, :h, :bl, :br, :cf, :el, :er, :rem)"));
        auto setInt = [&](const char *Name, const std::optional<int> &V) {
            if (V)
                st.ParamByName(QLatin1String(Name)).SetAsInteger(*V);
            else
                st.ParamByName(QLatin1String(Name)).SetNull();
        };
        st.ParamByName(QStringLiteral("me")).SetAsInteger(M.MeId);
        st.ParamByName(QStringLiteral("pa")).SetAsInteger(M.PaId);
        st.ParamByName(QStringLiteral("d")).SetAsString(M.Date);
        setInt("sl", M.SysL);
        setInt("dl", M.DiaL);
        setInt("sr", M.SysR);
        setInt("dr", M.DiaR);
        setInt("ll", M.LegL);
        setInt("lr", M.LegR);
        st.ParamByName(QStringLiteral("pl")).SetAsInteger(M.PulL);
        st.ParamByName(QStringLiteral("pr")).SetAsInteger(M.PulR);
        st.ParamByName(QStringLiteral("al")).SetAsInteger(M.ArrL);
        st.ParamByName(QStringLiteral("ar")).SetAsInteger(M.ArrR);
        if (M.Height)
            st.ParamByName(QStringLiteral("h")).SetAsDouble(*M.Height);
        else
            st.ParamByName(QStringLiteral("h")).SetNull();
        st.ParamByName(QStringLiteral("bl")).SetAsDouble(M.BaL);
        st.ParamByName(QStringLiteral("br")).SetAsDouble(M.BaR);
        st.ParamByName(QStringLiteral("cf")).SetAsDouble(M.Cf);
        SetTextOrNull(st.ParamByName(QStringLiteral("el")), M.ErrLegL);
        SetTextOrNull(st.ParamByName(QStringLiteral("er")), M.ErrLegR);
        SetTextOrNull(st.ParamByName(QStringLiteral("rem")), M.Remarks);
        st.Execute();
        TFBStatement osz(tr, QStringLiteral("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (:id, :me, :pos, :pl, :pt, :pr)"));
        // Each pair gives pl and pr of one row, and pt grows by 0.5 per row from 0 in each
        // position, so the third pair stands at 1.0.
        for (auto it = Profiles.begin(); it != Profiles.end(); ++it)
            for (int i = 0; i < it.value().size(); ++i) {
                // The row counter runs on over all measures and both tables. If measure 1 has two
                // rows they get 1000 and 1001, and the first row of measure 2 gets 2002.
                osz.ParamByName(QStringLiteral("id")).SetAsInteger(M.MeId * 1000 + FLastRow++);
                osz.ParamByName(QStringLiteral("me")).SetAsInteger(M.MeId);
                osz.ParamByName(QStringLiteral("pos")).SetAsString(it.key());
                osz.ParamByName(QStringLiteral("pl")).SetAsInteger(it.value()[i].first);
                osz.ParamByName(QStringLiteral("pt")).SetAsDouble(0.5 * i);
                osz.ParamByName(QStringLiteral("pr")).SetAsInteger(it.value()[i].second);
                osz.Execute();
            }
        // Only the ids differ between these rows; the tests choose just how many there are.
        TFBStatement pwt(tr, QStringLiteral("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (:id, :me, 'AL', 100, 90, 0.1)"));
        for (int i = 0; i < Pwts; ++i) {
            pwt.ParamByName(QStringLiteral("id")).SetAsInteger(M.MeId * 1000 + FLastRow++);
            pwt.ParamByName(QStringLiteral("me")).SetAsInteger(M.MeId);
            pwt.Execute();
        }
        // The commit must come before Refresh, or the query would not see the new measure and
        // LocateKey could not find it.
        tr.Commit();
        Dm->QryMeasures->Refresh();
        Dm->QryMeasures->LocateKey(M.MeId);
        return M.MeId;
    }

    static void Screenshot(QWidget *W, const QString &Name)
    {
        const QString dir = TestEnv::BinaryDir() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        // A picture that cannot be saved fails the test. One of the same name is replaced.
        EXPECT_TRUE(W->grab().save(dir + QLatin1Char('/') + Name));
    }

    TDMMain *Dm = nullptr;
    TRecordingDeviceHost host;
    TUdpListener udp;
    TFakeAbiDevice fake;
    TMainRecorder main;
    QWidget *window = nullptr;

private:
    // GoogleTest builds a new fixture object for each test, so both counters start at 0 again.
    int FLastMeId = 0;
    int FLastRow = 0;
};

} // namespace AbiPages
