#include "vitalog/selfmeasure/UntTonaraReadout.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/db/QvuFBDataSource.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuPortList.h"
#include "qvu/settings/QvuAppSettings.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/devices/BibTonara.h"
#include "vitalog/devices/UntDeviceHost.h"
#include "vitalog/devices/UntDeviceObjects.h"
#include "vitalog/selfmeasure/UntAskInsertOrUpdate.h"
#include "vitalog/selfmeasure/UntSelfMeasureDialogs.h"

#include <QPointer>

namespace {

constexpr int TonaraBaud = 4800;

QString Txt(const char *Id)
{
    static QPointer<TSiLang> table;
    if (!table)
        table = NewSelfMeasureDialogLang(QStringLiteral("UntTonaraReadout"), DMMain);
    return table->GetTextOrDefault(QLatin1String(Id));
}

TDevTonara &Device()
{
    if (!DevTonara)
        CreateDevTonara();
    return *DevTonara;
}

struct TTonaraPort
{
    QString Name;       // an FTDI serial number or a port entry; empty: none
    bool Automatic = false;
};

TTonaraPort ChoosePort()
{
    TSettings &user = *AppRegSettings();
    TTonaraPort port;
    if (user.RdBoolean(QStringLiteral("Interface\rTonaraAutoUSB\r1"))) {
        port.Automatic = true;
        QByteArray serial;
        GetFirstFtdiSerialNo(serial);
        port.Name = QString::fromLatin1(serial);
    } else {
        port.Name = user.RdString(QStringLiteral("Interface\rTonaraPort\rCOM1")).trimmed();
    }
    return port;
}

int CurrentPatient()
{
    if (!DMMain || !DMMain->QryPatients->Active() || !DMMain->QryPatients->HasRow())
        return 0;
    return DMMain->QryPatients->FieldByName(QStringLiteral("pa_id")).AsInteger();
}

int CurrentPeriod()
{
    if (!DMMain || !DMMain->QryTonaraPeriods->Active() || !DMMain->QryTonaraPeriods->HasRow())
        return 0;
    return DMMain->QryTonaraPeriods->FieldByName(QStringLiteral("pe_id")).AsInteger();
}

// Writes the read-out as a new period (PeID 0) or into PeID and moves the period list onto
// it; the pe_id written, 0 when the write failed (the device object has reported it).
int StoreAndMoveViews(TDevTonara &Dev, int PeID, int OldPeID)
{
    const int paId = CurrentPatient();
    // The period list's handler stays off while the write refreshes and moves the list; it
    // runs once afterwards, so the charts, their titles and the statistics page show what
    // was stored, whichever period it went into.
    TFBDetachedHandler periods(DMMain ? DMMain->SrcTonaraPeriods : nullptr);
    if (PeID != 0) {
        if (!Dev.UpdatePE(PeID))
            return 0;
    } else {
        PeID = Dev.MeasuresToDB();
        if (PeID <= 0)
            return 0;
    }
    if (ImportPaID != 0 && paId == ImportPaID)
        ImportPatient.LastPEID = PeID;
    if (!DMMain)
        return PeID;
    TDMMain &dm = *DMMain;
    // Every list of the view is read again: the period list (the stored period's start and
    // end have moved), with the period's readings and weights, and in the range view the
    // range's readings and weights, whichever period the read-out went into.
    dm.QryTonaraPeriods->Refresh();
    if (PeID != OldPeID)
        dm.QryTonaraPeriods->Locate(QStringLiteral("PE_ID"), PeID);
    for (TFBDataset *d : {dm.QryTonMeasPartial, dm.QryWeightsPartial})
        if (d->Active())
            d->Refresh();
    periods.Run();
    return PeID;
}

int Transfer(QWidget *Owner)
{
    TDevTonara &dev = Device();
    TFtdiLibScope ftdi;
    if (dev.ChannelType() == ctUSB && !FtdiLibLoaded()) {
        DeviceHost().MsgBox2(Txt("IDS_52"), Txt("IDS_53"), QString(), MB_ICONWARNING, Owner);
        return 0;
    }
    const TTonaraPort port = ChoosePort();
    if (port.Name.isEmpty()) {
        DeviceHost().MsgBox2(Txt("IDS_52"), Txt("IDS_55"), QString(), MB_ICONERROR, Owner);
        return 0;
    }
    const bool usb = dev.ChannelType() == ctUSB;
    const QByteArray serial = !usb ? QByteArray() : port.Automatic ? port.Name.toLatin1() : SerialFromPortName(port.Name);
    ConnectDeviceChannel(dev, usb, serial, port.Name, TonaraBaud); // ReadData tells whether it connected
    if (!dev.ReadData())
        return 0; // cancelled, or the channel did not connect (the driver has told why)
    if (dev.SkippedRecords() > 0) {
        // Records whose check value or date is wrong are left out; the user learns how many.
        DeviceHost().MsgBox2(DeviceName(dev.DevType()),
                             Txt("IDS_DamagedRecords").replace(QStringLiteral("((1))"), QString::number(dev.SkippedRecords())),
                             QString(), MB_ICONWARNING, Owner);
    }
    if (dev.Measures().isEmpty()) {
        DeviceHost().MsgBox2(DeviceName(dev.DevType()), Txt("IDS_30"), QString(), MB_ICONINFORMATION, Owner);
        return 0;
    }
    const int old = CurrentPeriod();
    int peId = old;
    if (TFrmAskInsertOrUpdate::Execute(Owner, peId) != IDOK)
        return 0;
    return StoreAndMoveViews(dev, peId, old);
}

} // namespace

int TransferTonaraData(QWidget *Owner)
{
    try {
        return Transfer(Owner);
    } catch (const EQvuError &E) {
        // A serial port that does not open, a line that fails: nothing was written.
        DeviceHost().MsgBox(E.Message(), MB_ICONERROR, Owner);
        return 0;
    }
}
