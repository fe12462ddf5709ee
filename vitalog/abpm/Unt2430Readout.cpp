#include "vitalog/abpm/Unt2430Readout.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/abpm/Unt2430AfterMeas.h"
#include "vitalog/abpm/Unt2430Port.h"
#include "vitalog/abpm/Unt2430Settings.h"
#include "vitalog/abpm/Unt2430Texts.h"
#include "vitalog/core/FrmPatientByListOrDev.h"
#include "vitalog/core/FrmProgress_NX.h"
#include "vitalog/core/FrmSelectPatient.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/devices/BibRI2430.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/devices/UntDeviceObjects.h"

#include <QPointer>
#include <QScopeGuard>

#include <optional>

namespace {

// The waits of the read-out between plan and readings.
constexpr int ReadoutWaitMs = 250;

QString Txt(const char *Id)
{
    static QPointer<TSiLang> table;
    if (!table)
        table = New2430Lang(QStringLiteral("Unt2430Readout"), DMMain);
    return table->GetTextOrDefault(QLatin1String(Id));
}

TDevRI2430 &Device()
{
    if (!Dev2430)
        CreateDev2430();
    return *Dev2430;
}

int CurrentPatient()
{
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return 0;
    return DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
}

// "Name, First name * date of birth" of the patient a recorder names; nullopt when the
// identifier is no patient's.
std::optional<QString> PatientText(qint64 PaID)
{
    if (!Is2430PatientId(PaID))
        return std::nullopt;
    return PatientNameText(DeviceConnection(), PaID);
}

// The patient from the list, PaID preselected; 0 when the user chose none.
int SelectPatientFromList(QWidget *Owner, int PaID)
{
    int id = PaID;
    return TFrmSelectPatient::Execute(Owner, id) == IDOK ? id : 0;
}

// Makes sure the readings go to the right patient: the patient's id in Cond (and in the device
// object's plan); false when the user cancelled.
bool AssignPatient(QWidget *Owner, TDevRI2430 &Dev, TCond2430 &Cond, bool OldCommandSet)
{
    const int current = CurrentPatient();
    if (OldCommandSet) {
        // The recorder holds no patient: the current one.
        Cond.ID = current;
        Dev.SetConditionID(current);
        return true;
    }
    if (Is2430PatientId(Cond.ID) && Cond.ID == current)
        return true;
    // An identifier that is no patient's opens the list with nothing preselected.
    int initial = 0;
    if (const std::optional<QString> patient = PatientText(Cond.ID)) {
        const int answer = DeviceHost().MsgBox2(Txt("IDS_34"), Txt("IDS_35") + *patient + QStringLiteral(">"), Txt("IDS_38"),
                                                MB_ICONWARNING, Owner);
        if (answer == -1)
            return true; // the recorder's patient
        if (answer != -2)
            return false;
        initial = int(Cond.ID);
    }
    const int chosen = SelectPatientFromList(Owner, initial);
    if (chosen == 0)
        return false;
    Cond.ID = chosen;
    Dev.SetConditionID(chosen);
    return true;
}

// A recording already stored for the patient (the recorder's memory was kept) is stored again
// only when the user says so.
bool StoreAgain(QWidget *Owner, const TDevRI2430 &Dev, int PaID)
{
    if (Dev.StoredPeriod(DeviceConnection(), PaID) == 0)
        return true;
    const TFormatSettings &f = FormatSettings();
    auto when = [&f](TDateTime Value) {
        return FormatDateTime(f.ShortDateFormat, Value) + QLatin1Char(' ') + FormatDateTime(f.ShortTimeFormat, Value);
    };
    const QString text = Txt("strStoredAlready")
                             .replace(QStringLiteral("((1))"), when(Dev.PeriodMinDateTime()))
                             .replace(QStringLiteral("((2))"), when(Dev.PeriodMaxDateTime()))
                             .replace(QStringLiteral("((3))"), QString::number(Dev.Measures().size()));
    // "No" is the default: Enter does not store a recording twice.
    return DeviceHost().MsgBox2(QStringLiteral("RI-2430"), text, Txt("strYesNo"), MB_ICONQUESTION | MB_DEFBUTTON2, Owner) == -1;
}

// Stores the read-out for Cond's patient and moves the lists onto the patient and the new
// period without a redraw in between; the new pe_id (0: nothing stored). Located: false when
// the patient list cannot be put on the patient.
int StoreAndMoveViews(TDevRI2430 &Dev, const TCond2430 &Cond, bool &Located)
{
    Located = true;
    TFBDetachedHandler patients(DMMain ? DMMain->SrcPatients : nullptr);
    TFBDetachedHandler periods(DMMain ? DMMain->Src2430Periods : nullptr);
    Dev.SetTimeLimits(Cond);
    const int peId = Dev.MeasuresToDB();
    if (peId > 0 && ImportPaID != 0 && Cond.ID == ImportPaID)
        ImportPatient.LastPEID = peId;
    if (!DMMain || Cond.ID <= 0)
        return peId;
    Located = LocatePatient(int(Cond.ID));
    if (Located && peId > 0 && DMMain->Qry2430Periods->Locate(QStringLiteral("PE_ID"), peId))
        periods.Run();
    periods.Restore();
    patients.Run();
    return peId;
}

void ShowNoPort(bool Searched, QWidget *Owner)
{
    if (!Searched) {
        DeviceHost().MsgBox2(Txt("IDS_11"), Txt("IDS_51"), QString(), MB_ICONERROR, Owner);
        return;
    }
    const QChar nl = QLatin1Char('\n');
    DeviceHost().MsgBox2(Txt("IDS_11"),
                         Txt("IDS_44") + nl + nl + Txt("IDS_45") + nl + nl + Txt("IDS_46") + nl + Txt("IDS_47") + nl
                             + Txt("IDS_48"),
                         QString(), MB_ICONERROR, Owner);
}

// Reads plan and readings over Port in the progress window, whose Cancel ends the
// conversation at its next step; false when the recorder did not answer (the user is told),
// the channel did not connect (the channel has told why) or the user cancelled.
bool ReadRecorder(QWidget *Owner, TDevRI2430 &Dev, const T2430Port &Port, bool OldCommandSet, TCond2430 &Cond)
{
    T2430Connection connection(Dev);
    if (!Connect2430(Dev, Port))
        return false;
    bool cancelled = false;
    {
        TDeviceBusy busy;
        TProgressWindow_NX progress(Owner, Txt("strReadoutTitle"), Txt("strReadingRecorder"));
        Dev.SetOnReadProgress([&progress](int Received, int Total) { progress.SetPosition(Received, Total); });
        const auto noProgress = qScopeGuard([&Dev] { Dev.SetOnReadProgress({}); });
        if (OldCommandSet)
            Dev.GetCondition(Cond);
        else
            Dev.GetCondition2(Cond);
        cancelled = Dev.Cancelled();
        if (Cond.ID != -1 && !cancelled) {
            DevicePause(ReadoutWaitMs);
            cancelled = progress.Cancelled();
            if (!cancelled) {
                if (OldCommandSet)
                    Dev.ReadData();
                else
                    Dev.ReadData2();
                cancelled = Dev.Cancelled();
            }
        }
        // A Cancel that came once the last reply was in still keeps the read-out from storing.
        cancelled = cancelled || progress.Cancelled();
    }
    Disconnect2430(Dev);
    if (cancelled)
        return false; // the recorder keeps its readings; nothing to tell
    if (Cond.ID == -1) {
        const QString caption = OldCommandSet ? QStringLiteral("RI2430")
                                              : Txt("IDS_11") + QStringLiteral(" (") + Port.Name + QStringLiteral(")");
        DeviceHost().MsgBox2(caption, Txt("IDS_52"), QString(), MB_ICONINFORMATION, Owner);
        return false;
    }
    return true;
}

// A read-out that the recorder answered but that could not be read whole: what was damaged,
// that nothing was stored and that the readings stay in the recorder.
void ShowUnreadRecording(const TDevRI2430 &Dev, QWidget *Owner)
{
    const QString text = Dev.DamagedReading() > 0 ? Txt("strDamagedReading")
                                                        .replace(QStringLiteral("((1))"), QString::number(Dev.DamagedReading()))
                                                        .replace(QStringLiteral("((2))"), QString::number(Dev.ReadingsInReply()))
                                                        .replace(QStringLiteral("((3))"), Dev.DamagedTime())
                                                  : Txt("strNotReadWhole");
    DeviceHost().MsgBox2(QStringLiteral("RI-2430"), text, QString(), MB_ICONWARNING, Owner);
}

// Clears the recorder's memory and programs its plan again without a patient.
void ClearRecorder(TDevRI2430 &Dev, const T2430Port &Port, TCond2430 Cond, bool OldCommandSet)
{
    T2430FtdiLib ftdi;
    T2430Connection connection(Dev);
    if (!Connect2430(Dev, Port))
        return;
    TDeviceBusy busy;
    Dev.ClearMemory();
    Cond.ID = 0;
    if (OldCommandSet)
        Dev.SetCondition(Cond);
    else
        Dev.SetCondition2(Cond);
}

// A USB-cable channel whose driver library did not load: the user is told.
bool DriverMissing(TDevRI2430 &Dev, QWidget *Owner)
{
    if (Dev.ChannelType() != ctUSB || FtdiLibLoaded())
        return false;
    DeviceHost().MsgBox2(Txt("IDS_11"), Txt("IDS_12"), QString(), MB_ICONWARNING, Owner);
    return true;
}

int Transfer(QWidget *Owner)
{
    TDevRI2430 &dev = Device();
    const bool old = Recorder2430OldCommandSet();
    T2430Port port;
    TCond2430 cond;
    {
        T2430FtdiLib ftdi;
        if (DriverMissing(dev, Owner))
            return 0;
        port = Choose2430Port(dev, Owner, true);
        if (port.Name.isEmpty()) {
            ShowNoPort(port.Searched, Owner);
            return 0;
        }
        if (!ReadRecorder(Owner, dev, port, old, cond))
            return 0;
    }
    if (!dev.ReadError().isEmpty()) {
        // The recorder may hold readings: "no data" would have them programmed away.
        ShowUnreadRecording(dev, Owner);
        return 0;
    }
    if (dev.Measures().isEmpty()) {
        DeviceHost().MsgBox2(QStringLiteral("RI-2430"), Txt("IDS_32"), QString(), MB_ICONINFORMATION, Owner);
        return 0;
    }
    // Clearing programs the recorder again with its own plan (without the patient): not with
    // the starts derived from the sleep button or chosen for the stored period.
    const TCond2430 recorderPlan = cond;
    if (cond.Setting == seSleepButton2430) {
        // The starts the read-out found at the sleep button, not the plan's zeros.
        cond.StartTime1 = dev.Condition().StartTime1;
        cond.Minutes1 = dev.Condition().Minutes1;
        cond.StartTime2 = dev.Condition().StartTime2;
        cond.Minutes2 = dev.Condition().Minutes2;
    }
    if (!AssignPatient(Owner, dev, cond, old))
        return 0;
    if (!StoreAgain(Owner, dev, int(cond.ID)))
        return 0; // the recorder keeps its readings
    bool clearMem = false;
    TFrm2430AfterMeas::Execute(Owner, cond, clearMem);
    bool located = true;
    const int peId = StoreAndMoveViews(dev, cond, located);
    if (peId == 0) {
        // Nothing stored: the recorder keeps its readings.
        DeviceHost().MsgBox2(QStringLiteral("RI-2430"), Txt("strNotStored"), QString(), MB_ICONWARNING, Owner);
        return 0;
    }
    if (!located)
        DeviceHost().MsgBox2(QStringLiteral("RI-2430"),
                             Txt("strPatientNotShown").replace(QStringLiteral("((1))"), StoredPatientText(DeviceConnection(), int(cond.ID))),
                             QString(), MB_ICONWARNING, Owner);
    if (clearMem)
        ClearRecorder(dev, port, recorderPlan, old);
    return peId;
}

} // namespace

int Transfer2430Data(QWidget *Owner)
{
    try {
        return Transfer(Owner);
    } catch (const EQvuError &E) {
        DeviceHost().MsgBox(E.Message(), MB_ICONERROR, Owner);
        return 0;
    }
}

int Select2430Patient(QWidget *Owner)
{
    TDevRI2430 &dev = Device();
    TCond2430 cond;
    try {
        const T2430Port port = Choose2430Port(dev, Owner, false);
        if (port.Name.isEmpty())
            return -1;
        T2430Connection connection(dev);
        if (!Connect2430(dev, port))
            return -1;
        TDeviceBusy busy;
        dev.GetCondition2(cond);
    } catch (const EQvuError &) {
        return -1; // a port that does not open or a line that fails: no recorder
    }
    // An identifier that names no stored patient is no answer.
    try {
        if (!PatientText(cond.ID))
            return -1;
    } catch (const EFBError &E) {
        ReportDeviceDbError(E);
        return -1;
    }
    bool byDev = false;
    TFrmPatientByListOrDev::Execute(Owner, byDev);
    return byDev ? int(cond.ID) : -2;
}

int Program2430Recorder(QWidget *Owner)
{
    T2430FtdiLib ftdi;
    if (DriverMissing(Device(), Owner))
        return IDABORT;
    return TFrmRI2430Settings::Execute(Owner, dmNew);
}
