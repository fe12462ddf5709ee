/*
 * Takes a GDT request from practice software into the program in two steps. ReadGdtImport parses
 * the file into the global ImportPatient and remembers the sender for the answer; StoreGdtPatient
 * then matches that record with the database by patient number, asks when the patient is known,
 * writes the row if needed and moves the patient list to it. The second step relies on the first
 * having succeeded. Reading uses the shared transaction, writing a short one of its own. The text
 * and code page helpers serve the result export too.
 */
#include "vitalog/main/UntGdtImport.h"

#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBDataset.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/FrmShowDBPatient.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/core/UntPatientLookup.h"

#include <QFile>

// Written by ReadGdtImport and read by the result writer as the receiver of its answers. It keeps
// its value until another request names a sender.
QString FImportSender_ID;

static void InitVitalogGdtResources()
{
    // The static makes the registration run once, however often a text is asked for.
    // Q_INIT_RESOURCE must be expanded in the global namespace, which is why this function is
    // static instead of standing in an unnamed namespace.
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_gdt);
        return true;
    }();
    Q_UNUSED(done);
}

QString GdtText(const char *Id)
{
    InitVitalogGdtResources();
    // Built anew for each text and tied to the dispatcher when there is one; without a data module
    // the null dispatcher still allows a lookup.
    const TSiLang table(QStringLiteral(":/vitalog/main/lang/Gdt.lang"), DMMain ? DMMain->siLangDispatcher() : nullptr, nullptr);
    return table.GetTextOrDefault(QLatin1String(Id));
}

TGdtCodePages ReadGdtCodePages()
{
    TGdtCodePages pages;
    if (!MachineSettings)
        return pages;
    auto read = [](const char *Entry, int Default) {
        int cp = Default;
        try {
            // The key joins section, entry and default with "\r". If the read throws, cp still
            // holds the default, so a damaged entry never stops an import.
            cp = MachineSettings->RdInteger(QStringLiteral("GDT\r") + QLatin1String(Entry) + QLatin1Char('\r') + QString::number(Default));
        } catch (const EQvuError &) {
        }
        // A number the system has no code page for is replaced as well; callers get pages that can
        // be used.
        return IsCodePageAvailable(cp) ? cp : Default;
    };
    pages.Ansi = read("AnsiCodePage", pages.Ansi);
    pages.Oem = read("OemCodePage", pages.Oem);
    return pages;
}

bool GdtFileHasBom(const QString &Path)
{
    QFile f(Path);
    // A file that cannot be opened or has fewer than three bytes gives false.
    return f.open(QIODevice::ReadOnly) && f.read(3) == QByteArray("\xEF\xBB\xBF");
}

bool ReadGdtImport(const QString &Path, int &App, QWidget *Owner)
{
    // The markers of results still to be sent outlive the reset, since a new request does not
    // settle them. All other fields start empty, so nothing of the previous patient can remain.
    const int lastMe = ImportPatient.LastMEID;
    const int lastPe = ImportPatient.LastPEID;
    ImportPatient = TImportPatient();
    ImportPatient.LastMEID = lastMe;
    ImportPatient.LastPEID = lastPe;
    App = -1;
    // A file above the most field 8100 can state is refused without being read whole.
    QFile f(Path);
    QByteArray bytes;
    // One byte more than allowed is read on purpose: an oversized file then gives GdtMaxRecordSize
    // + 1 bytes and can be told from one of exactly the greatest size.
    if (f.open(QIODevice::ReadOnly))
        bytes = f.read(GdtMaxRecordSize + 1);
    const bool utf8Setting = ReadDbSetting(QStringLiteral("GDT_UTF8")).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    TGdtRequest request;
    // A failed open also leaves an error in f, so a missing file is refused here without being
    // parsed.
    const bool valid = f.error() == QFileDevice::NoError && ParseGdtRequest(bytes, utf8Setting, ReadGdtCodePages(), request);
    // Taken before the validity test: a request that names its sender sets the ID even when the
    // rest is refused.
    if (request.HasSender)
        FImportSender_ID = request.SenderId;
    if (!valid) {
        // A refused file leaves a wholly empty record, the two markers included, and App stays -1.
        ImportPatient = TImportPatient();
        MsgBox(GdtText("IDS_0"), MB_ICONWARNING, Owner);
        return false;
    }
    App = request.App;
    ImportPatient.PaNo = request.PaNo;
    ImportPatient.Name = request.Name;
    ImportPatient.PreName = request.PreName;
    ImportPatient.Gender = request.Male ? male : female;
    ImportPatient.Birthday = QDateToDateTime(request.Birthday);
    ImportPatient.InsuranceNo = request.InsuranceNo;
    ImportPatient.PaSize = request.PaSize;
    ImportPatient.Weight = request.Weight;
    ImportPatient.Street = request.Street;
    ImportPatient.City = request.City;
    return true;
}

void LoadPatientRecord(int PaID, TImportPatient &Record)
{
    Record = TImportPatient();
    TFBStatement st(DMMain->Transaction(), QStringLiteral("select * from patients where pa_id = :paid"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaID);
    st.Execute();
    // An unknown patient is no error: the caller gets the empty record set at the start.
    if (!st.HasRow())
        return;
    auto text = [&st](const char *Column) { return st.FieldByName(QLatin1String(Column)).AsString(); };
    Record.PaNo = text("PA_NO");
    Record.Name = text("NAME");
    Record.PreName = text("PRENAME");
    Record.Gender = text("SEX") == QLatin1String("M") ? male : female;
    Record.Birthday = st.FieldByName(QStringLiteral("DATE_OF_BIRTH")).AsDateTime();
    Record.InsuranceNo = text("INSURANCE_NO");
    Record.PaSize = st.FieldByName(QStringLiteral("PA_SIZE")).AsDouble();
    Record.Weight = st.FieldByName(QStringLiteral("WEIGHT")).AsDouble();
    Record.Street = text("STREET");
    Record.City = text("CITY");
    Record.Remarks = text("REMARKS");
}

namespace {

// The pa_id of the patient with that number, 0 when there is none.
int FindPatientByNo(const QString &PaNo)
{
    TFBStatement st(DMMain->Transaction(), QStringLiteral("select pa_id from patients where pa_no = :pano"));
    st.ParamByName(QStringLiteral("pano")).SetAsString(PaNo);
    st.Execute();
    // 0 can mean "none" because WritePatient treats it as a request for a new ID.
    return st.HasRow() ? st.Fields(0).AsInteger() : 0;
}

// Inserts or overwrites the patient row PaID (0: a new one) with the request's data; the
// pa_id written.
int WritePatient(TFBTransaction &Tr, int PaID, const TImportPatient &P)
{
    // Generators stand outside transactions: after a rollback the number is used up and leaves a
    // gap.
    if (PaID <= 0)
        PaID = int(Tr.Connection().GenId(QStringLiteral("gen_patients_id")));
    // One statement for both cases: a fresh ID matches no row and inserts, a known one updates.
    // Columns not listed, such as the remarks, keep their values when a patient is overwritten.
    TFBStatement st(Tr,
                    QStringLiteral("update or insert into patients   (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, "
                                   "pa_size, weight, street, city) values   (:paid, :pano, :name, :prename, :sex, :dob, :insno, "
                                   ":pasize, :weight, :street, :city) matching (pa_id)"));
    st.ParamByName(QStringLiteral("paid")).SetAsInteger(PaID);
    st.ParamByName(QStringLiteral("pano")).SetAsString(P.PaNo);
    st.ParamByName(QStringLiteral("name")).SetAsString(P.Name);
    st.ParamByName(QStringLiteral("prename")).SetAsString(P.PreName);
    st.ParamByName(QStringLiteral("sex")).SetAsString(P.Gender == male ? QStringLiteral("M") : QStringLiteral("F"));
    st.ParamByName(QStringLiteral("dob")).SetAsDateTime(P.Birthday);
    st.ParamByName(QStringLiteral("insno")).SetAsString(P.InsuranceNo);
    // A height of 0.1 or less means that none was given, and it is stored as null instead of a
    // number.
    if (P.PaSize <= 0.1)
        st.ParamByName(QStringLiteral("pasize")).SetNull();
    else
        st.ParamByName(QStringLiteral("pasize")).SetAsDouble(P.PaSize);
    st.ParamByName(QStringLiteral("weight")).SetAsDouble(P.Weight);
    st.ParamByName(QStringLiteral("street")).SetAsString(P.Street);
    st.ParamByName(QStringLiteral("city")).SetAsString(P.City);
    st.Execute();
    return PaID;
}

} // namespace

TGdtStoreResult StoreGdtPatient(QWidget *Owner, const std::function<void()> &ShowAllPatients)
{
    TDMMain &dm = *DMMain;
    int paId = 0;
    try {
        paId = FindPatientByNo(ImportPatient.PaNo);
        bool write = paId <= 0;
        if (!write) {
            TImportPatient stored;
            LoadPatientRecord(paId, stored);
            const int answer = TFrmShowDBPatient::Execute(Owner, stored, ImportPatient);
            // Any other way of leaving the dialog cancels the import with the database unchanged.
            // With mrKeep the stored row stays as it is and is merely selected below.
            if (answer != TFrmShowDBPatient::mrKeep && answer != TFrmShowDBPatient::mrOverride)
                return gsCancelled;
            write = answer == TFrmShowDBPatient::mrOverride;
        }
        if (write) {
            // A write transaction of its own: the shared one only reads.
            TFBTransaction tr(dm.Connection(), TFBIsolation::Snapshot);
            // For a new patient this is where the ID becomes known; LocatePatient and ImportPaID
            // need it.
            paId = WritePatient(tr, paId, ImportPatient);
            // Must come before the list is refreshed, as other transactions cannot see the row
            // until it is committed.
            tr.Commit();
        }
    } catch (const EFBError &e) {
        // Nothing of the request is kept (the transaction's end rolled it back): the import
        // ends, the file stays for another try.
        dm.HandleFBException(e);
        return gsFailed;
    }
    // The list on the requested patient: whatever is measured next goes to the current row.
    // The stored row read again first: its master data may have changed.
    bool found = false;
    try {
        dm.QryPatients->Refresh();
        found = LocatePatient(paId, ShowAllPatients);
    } catch (const EFBError &e) {
        dm.HandleFBException(e);
    }
    // Also reached when the refresh failed. The patient may be stored by now, but with another row
    // current the next measurement would go to the wrong person, so the result differs from
    // gsStored.
    if (!found) {
        MsgBox(GdtText("NotSelected").replace(QStringLiteral("((1))"), ImportPatient.PaNo + QStringLiteral(" (") + ImportPatient.Name
                                                                          + QStringLiteral(", ") + ImportPatient.PreName + QLatin1Char(')')),
               MB_ICONWARNING, Owner);
        return gsNotSelected;
    }
    // Set last, once the list really stands on this patient.
    ImportPaID = paId;
    return gsStored;
}
