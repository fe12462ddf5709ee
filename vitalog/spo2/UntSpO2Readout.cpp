#include "vitalog/spo2/UntSpO2Readout.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmProgress_NX.h"
#include "vitalog/core/FrmSelectPatient.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDialogs.h"
#include "vitalog/core/UntPatientLookup.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/spo2/UntSpO2Resources.h"

#include <QPointer>

#include <optional>

namespace {

TCMS50FTiming &Timing()
{
    static TCMS50FTiming timing;
    return timing;
}

QString Txt(const char *Id)
{
    static QPointer<TSiLang> table;
    if (!table) {
        InitVitalogSpO2Resources();
        table = NewProgramLang(QStringLiteral(":/vitalog/spo2/lang/UntSpO2Readout.lang"), DMMain);
    }
    return table->GetTextOrDefault(QLatin1String(Id));
}

int Box(const QString &Text, const QString &Detail, const QString &Buttons, unsigned Flags, QWidget *Owner)
{
    return DeviceHost().MsgBox2(Text, Detail, Buttons, Flags, Owner);
}

// The recorder's port: the setting, else the first port where it answers; "" when none.
QString ChoosePort()
{
    const QString port = AppRegSettings()->RdString(QStringLiteral("Interface\rO2Port\r")).trimmed();
    return port.isEmpty() ? CMS50FFindDevicePort(Timing()) : port;
}

// The device object connected to Port (8N1, 115200 baud), disconnected and freed at the end of
// the command whatever ends it.
class TRecorder
{
public:
    explicit TRecorder(const QString &Port)
    {
        Dev.SetTiming(Timing());
        Dev.Channel()->Connect(Port, 115200, 8, paNone, sb1);
    }
    ~TRecorder()
    {
        Dev.SetOnCurPosChange({});
        Dev.SetOnInsertProgress({});
        if (Dev.Channel()->Connected())
            Dev.Channel()->Disconnect();
    }
    TRecorder(const TRecorder &) = delete;
    TRecorder &operator=(const TRecorder &) = delete;
    bool Connected() const { return Dev.Channel()->Connected(); }

    TDevCMS50F Dev;
};

struct TCurrentPatient
{
    int PaID = 0;
    QString PaNo;
    QString FullName;
};

TCurrentPatient CurrentPatient()
{
    TCurrentPatient p;
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return p;
    p.PaID = DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
    p.PaNo = DMMain->QryPatients->FieldByName(QStringLiteral("pa_no")).AsString();
    p.FullName = DMMain->QryPatients->FieldByName(QStringLiteral("fullname")).AsString();
    return p;
}

int SelectPatient(QWidget *Owner, int PaID)
{
    int id = PaID;
    return TFrmSelectPatient::Execute(Owner, id) == IDOK ? id : 0;
}

QString NoRecorderText(const QString &Port)
{
    return Txt("IDS_22") + Port + Txt("IDS_23");
}

QString ProgrammingDetail(const TCurrentPatient &Patient)
{
    const TFormatSettings &fs = DefaultFormatSettings();
    const TDateTime now = Now();
    return Txt("IDS_12") + FormatDateTime(fs.ShortDateFormat, now) + QLatin1Char(' ')
           + FormatDateTime(fs.ShortTimeFormat, now) + QLatin1Char('\n') + Txt("IDS_13") + Patient.FullName
           + QStringLiteral(" (") + Patient.PaNo + QLatin1Char(')');
}

void Program(QWidget *Owner)
{
    // Refused before any port is searched: the recorder stays untouched.
    const TCurrentPatient patient = CurrentPatient();
    if (patient.PaID > SpO2RecorderMaxPaID) {
        Box(Txt("IDS_11"), Txt("strPaIdTooLong"), QString(), MB_ICONERROR, Owner);
        return;
    }
    const QString port = ChoosePort();
    if (port.isEmpty()) {
        Box(Txt("IDS_8"), Txt("IDS_9") + Txt("IDS_10"), QString(), MB_ICONWARNING, nullptr);
        return;
    }
    TRecorder rec(port);
    if (!rec.Connected())
        return;
    if (!rec.Dev.IsOrvanaDevice()) {
        Box(Txt("IDS_21"), NoRecorderText(port), QString(), MB_ICONERROR, Owner);
        return;
    }
    if (Box(Txt("IDS_11"), ProgrammingDetail(patient), Txt("IDS_15"), MB_ICONINFORMATION | MB_DEFBUTTON2, Owner) != -1)
        return;
    TDeviceBusy busy;
    rec.Dev.SetDateTime(Now());
    rec.Dev.SetUser(QString::number(patient.PaID));
    rec.Dev.DeleteStorageData();
    Box(Txt("IDS_17"), ProgrammingDetail(patient), QString(), MB_ICONINFORMATION, Owner);
}

// The patient the recording goes to: the recorder's own when it is the current one, else the
// user's choice; 0 when the user cancelled.
int TargetPatient(QWidget *Owner, TDevCMS50F &Dev)
{
    QString user;
    Dev.GetUser(user);
    bool ok = false;
    int id = user.trimmed().toInt(&ok);
    if (!ok)
        id = 0;
    if (id == CurrentPatient().PaID && id != 0)
        return id;
    if (const std::optional<QString> text = PatientNoNameText(DeviceConnection(), id)) {
        const int answer = Box(Txt("IDS_64"), Txt("IDS_65") + *text, Txt("IDS_66"), MB_ICONWARNING, Owner);
        if (answer == -1)
            return id;
        if (answer != -2)
            return 0;
    }
    return SelectPatient(Owner, id);
}

// Moves the data module's lists onto the new period of patient PaID, each list's change handler
// run once; false when the patient list cannot be put on the patient (the lists stay as the
// search left them).
bool MoveViews(int PaID, int PeID)
{
    if (!DMMain)
        return true;
    const bool samePatient = PaID == CurrentPatient().PaID;
    TFBDetachedHandler patients(samePatient ? nullptr : DMMain->SrcPatients);
    const bool located = samePatient || LocatePatient(PaID);
    if (located) {
        TFBDetachedHandler periods(DMMain->SrcSpO2Periods);
        if (DMMain->QrySpO2Periods->Locate(QStringLiteral("PE_ID"), PeID))
            periods.Run();
    }
    patients.Run();
    return located;
}

// The recording read is already stored for the patient (the recorder keeps it until it is
// programmed again): stored again only when the user says so, "No" the default.
bool StoreAgain(QWidget *Owner, const TDevCMS50F &Dev)
{
    const TFormatSettings &f = FormatSettings();
    auto when = [&f](TDateTime Value) {
        return FormatDateTime(f.ShortDateFormat, Value) + QLatin1Char(' ') + FormatDateTime(f.LongTimeFormat, Value);
    };
    const QString text = Txt("strStoredAlready")
                             .replace(QStringLiteral("((1))"), when(Dev.GetPeriodMinDateTime()))
                             .replace(QStringLiteral("((2))"), when(Dev.GetPeriodMaxDateTime()))
                             .replace(QStringLiteral("((3))"), QString::number(Dev.Measures().size()));
    return Box(Txt("IDS_78"), text, Txt("strYesNo"), MB_ICONQUESTION | MB_DEFBUTTON2, Owner) == -1;
}

int Transfer(QWidget *Owner)
{
    const QString port = ChoosePort();
    if (port.isEmpty()) {
        Box(Txt("IDS_51"), Txt("IDS_9") + Txt("IDS_10"), QString(), MB_ICONWARNING, nullptr);
        return 0;
    }
    TRecorder rec(port);
    if (!rec.Connected())
        return 0;
    TDevCMS50F &dev = rec.Dev;
    if (!dev.IsOrvanaDevice()) {
        Box(Txt("IDS_78"), NoRecorderText(port), QString(), MB_ICONERROR, Owner);
        return 0;
    }
    TDeviceBusy busy;
    if (dev.AskForStorageDataLength() > 86400)
        Box(Txt("IDS_51"), Txt("IDS_55") + Txt("IDS_56"), QString(), MB_ICONWARNING, nullptr);
    if (dev.AskForStartTime() <= 10.0) {
        Box(Txt("IDS_75"), Txt("IDS_76") + Txt("IDS_77"), QString(), MB_ICONWARNING, Owner);
        return 0;
    }
    const int target = TargetPatient(Owner, dev);
    if (target == 0)
        return 0;
    // Cancel in the window ends the storage read at its next pass; a cancelled read-out
    // stores nothing and tells nothing more.
    std::optional<TProgressWindow_NX> progress(std::in_place, Owner, Txt("IDS_78"), Txt("IDS_58"));
    const TPosProc toBar = [&progress](int Pos, int Len) {
        if (progress)
            progress->SetPosition(Pos, Len);
    };
    dev.SetOnCurPosChange(toBar);
    dev.SetOnInsertProgress(toBar);
    dev.AskForStorageData();
    if (dev.Cancelled())
        return 0;
    if (dev.Measures().empty()) {
        progress.reset();
        Box(Txt("IDS_51"), Txt("IDS_60") + Txt("IDS_61"), QString(), MB_ICONWARNING, Owner);
        return 0;
    }
    if (progress->Cancelled())
        return 0;
    if (dev.StoredPeriod(DeviceConnection(), target) != 0) {
        progress.reset();
        if (!StoreAgain(Owner, dev))
            return 0;
        progress.emplace(Owner, Txt("IDS_78"), Txt("IDS_59"));
    }
    // The store is one transaction that is not stopped halfway: a Cancel up to here holds, and
    // none is offered while it runs.
    progress->DisableCancel();
    progress->SetText(Txt("IDS_59"));
    const int peId = dev.SaveToDB(target);
    progress.reset();
    if (peId <= 0)
        return 0;
    if (ImportPaID != 0 && target == ImportPaID)
        ImportPatient.LastPEID = peId;
    if (!MoveViews(target, peId))
        Box(Txt("IDS_78"), Txt("strPatientNotShown").replace(QStringLiteral("((1))"), StoredPatientText(DeviceConnection(), target)),
            QString(), MB_ICONWARNING, Owner);
    return peId;
}

} // namespace

void ProgramSpO2Recorder(QWidget *Owner)
{
    try {
        Program(Owner);
    } catch (const EQvuError &E) {
        DeviceHost().MsgBox(E.Message(), MB_ICONERROR, Owner);
    }
}

int TransferSpO2Data(QWidget *Owner)
{
    try {
        return Transfer(Owner);
    } catch (const EQvuError &E) {
        DeviceHost().MsgBox(E.Message(), MB_ICONERROR, Owner);
        return 0;
    }
}

void SetSpO2RecorderTiming(const TCMS50FTiming &Timing_)
{
    Timing() = Timing_;
}
