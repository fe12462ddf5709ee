/*
 * Writes one patient's stored data for one application as an XML file, line by line and without
 * building a tree. WriteXmlFile reads the patient number for the file name and opens a line
 * writer; WriteStart, the measurement writer for the kind and Finish then use that writer in this
 * order. Finish commits the file, so an exception on the way there leaves the commit undone. The
 * patient and measurement queries run through the transaction the caller passes in.
 * ActExportXMLExecute is the command around it: it checks the folder and turns exceptions into
 * message boxes.
 */
#include "vitalog/main/UntXmlExport.h"

#include "qvu/core/QvuExceptions.h"
#include "qvu/core/QvuFiles.h"
#include "qvu/core/QvuMsgBoxFlags.h"
#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntDMMainSettings.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/reports/UntReportOutput.h"

#include <QDir>
#include <QSaveFile>

// Stands at global scope because Q_INIT_RESOURCE cannot be used inside a namespace. The macro is
// needed when the resources are linked from a static library, and the static local makes it run
// once.
static void InitVitalogXmlResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(vitalog_xml);
        return true;
    }();
    Q_UNUSED(done);
}

QString XmlExchangeText(const char *Id)
{
    // Has to come first: the table below is opened by its resource path, which exists only after
    // registration.
    InitVitalogXmlResources();
    // The table is built on each call. While there is no data module it gets a null dispatcher.
    const TSiLang table(QStringLiteral(":/vitalog/main/lang/XmlExchange.lang"),
                        DMMain ? DMMain->siLangDispatcher() : nullptr, nullptr);
    return table.GetTextOrDefault(QLatin1String(Id));
}

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The lines of one file, streamed through a buffer into a QSaveFile beside the target.
class TXmlLineWriter
{
public:
    TXmlLineWriter(const QString &FileName, bool Bom) : FFile(FileName)
    {
        // Fail throws out of the constructor, so a writer that exists has an open file.
        if (!FFile.open(QIODevice::WriteOnly))
            Fail();
        FBuf.reserve(BufferSize + 4096);
        if (Bom)
            FBuf.append("\xEF\xBB\xBF");
    }

    // Takes the bytes as they stand: the caller has already escaped and encoded them. Indent is a
    // number of spaces.
    void Line(int Indent, const QByteArray &Text)
    {
        FBuf.append(Indent, ' ').append(Text).append("\r\n");
        // The test follows the append, so the buffer may pass 65,536 bytes by part of one line:
        // 65,500 bytes plus a line of 100 make 65,600, which are then written together.
        if (FBuf.size() >= BufferSize)
            Flush();
    }
    // <Name id="Id">
    void Open(int Indent, const char *Name, const QString &Id)
    {
        Line(Indent, QByteArray("<") + Name + " id=\"" + XmlEscape(Id).toUtf8() + "\">");
    }
    void Open(int Indent, const char *Name) { Line(Indent, QByteArray("<") + Name + '>'); }
    void Close(int Indent, const char *Name) { Line(Indent, QByteArray("</") + Name + '>'); }
    // A whole element whose value the program wrote itself (numbers, dates): no escaping.
    void Value(int Indent, const char *Name, const QString &Text)
    {
        // Latin-1 is enough because digits, signs and full stops have the same bytes in UTF-8.
        // Text that may hold other characters, or "&" and "<", has to go through Text.
        Line(Indent, QByteArray("<") + Name + '>' + Text.toLatin1() + "</" + Name + '>');
    }
    // A whole element with a text of the database, escaped; Preserve marks remarks.
    void Text(int Indent, const char *Name, const QString &Text, bool Preserve = false)
    {
        Line(Indent, QByteArray("<") + Name + (Preserve ? " xml:space=\"preserve\">" : ">") + XmlEscape(Text).toUtf8()
                         + "</" + Name + '>');
    }

    void Commit()
    {
        // The rest of the buffer has to reach the temporary file before the commit, or the last
        // lines would be missing from the file that replaces the target.
        Flush();
        if (!FFile.commit())
            Fail();
    }

private:
    static constexpr qsizetype BufferSize = 1 << 16;

    void Flush()
    {
        // A write that takes fewer bytes than offered counts as a failure too, not just an error
        // result.
        if (!FBuf.isEmpty() && FFile.write(FBuf) != FBuf.size())
            Fail();
        FBuf.clear();
    }
    [[noreturn]] void Fail()
    {
        throw EQvuError(QString(XmlExchangeText("NoWrite")).arg(QDir::toNativeSeparators(FFile.fileName()))
                        + QStringLiteral(" (") + FFile.errorString() + QLatin1Char(')'));
    }

    TSharedSaveFile FFile;
    QByteArray FBuf;
};

// A stored date-time as digits: "yyyymmddhhnnss" cut to Digits (8, 12 or 14); NULL is the
// zero date-time, 30 December 1899 00:00:00.
QString Stamp(const QDateTime &Value, int Digits)
{
    // 5 March 2024 07:08:09 gives "20240305070809"; with 12 digits it becomes "202403050708", the
    // seconds cut off and not rounded. NULL with 8 digits gives "18991230".
    const QDate d = Value.isValid() ? Value.date() : QDate(1899, 12, 30);
    const QTime t = Value.isValid() ? Value.time() : QTime(0, 0);
    return QString::asprintf("%04d%02d%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second())
        .left(Digits);
}

// A time of day as "hhnn".
QString HourMinute(const QDateTime &Value)
{
    // An invalid value gives "0000", the same text as midnight.
    const QTime t = Value.isValid() ? Value.time() : QTime(0, 0);
    return QString::asprintf("%02d%02d", t.hour(), t.minute());
}

QString Fixed(double Value, int Decimals)
{
    return FloatToStrSep(Value, Decimals, QLatin1Char('.'));
}

// The declaration, the root, the patient's start tag and fields; the caller writes the
// application's elements and then Finish.
void WriteStart(TXmlLineWriter &W, TFBTransaction &Tr, int PaID, TXmlKind Kind)
{
    // The field numbers used below follow this select list, from 0 for pa_id to 12 for remarks. A
    // column added in the middle shifts the numbers after it.
    TFBStatement q(Tr, QStringLiteral("select pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, "
                                      "weight, street, plz, city, remarks from patients where pa_id = :pa_id"));
    q.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    q.Execute();
    // Raises before the first line is written, so no file with an empty patient element can be
    // committed.
    if (!q.HasRow())
        throw EDatabaseError(QStringLiteral("XML export: no patient with pa_id %1").arg(PaID));
    W.Line(0, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>");
    W.Line(0, "<" + XmlRootName(Kind).toLatin1() + '>');
    // The import reads this number: from the current version on it keeps the velocities as the
    // file gives them, while for older files it may work out missing ones from the pulse-wave
    // times.
    if (Kind == xkAbi)
        W.Line(4, "<schema_version id=\"" + QByteArray::number(XmlAbiSchemaVersion) + "\"></schema_version>");
    W.Open(4, "patient", q.Fields(0).AsString());
    W.Text(6, "pa_no", q.Fields(1).AsString());
    W.Text(6, "pa_name", q.Fields(2).AsString());
    W.Text(6, "pa_prename", q.Fields(3).AsString());
    W.Text(6, "pa_gender", q.Fields(4).AsString());
    // Only a birth date from 1 January 1900 on (day number above 1); none leaves the line out.
    if (!q.Fields(5).IsNull() && q.Fields(5).AsDateTime() > 1)
        W.Value(6, "pa_birthday", Stamp(q.Fields(5).AsQDateTime(), 8));
    W.Text(6, "pa_insurance_no", q.Fields(6).AsString());
    W.Value(6, "pa_size", Fixed(q.Fields(7).AsDouble(), 2));
    W.Value(6, "pa_weight", Fixed(q.Fields(8).AsDouble(), 2));
    W.Text(6, "pa_street", q.Fields(9).AsString());
    W.Text(6, "pa_zip", q.Fields(10).AsString());
    W.Text(6, "pa_city", q.Fields(11).AsString());
    W.Text(6, "pa_remarks", q.Fields(12).AsString(), true);
}

void Finish(TXmlLineWriter &W, TXmlKind Kind)
{
    W.Close(4, "patient");
    W.Line(0, "</" + XmlRootName(Kind).toLatin1() + '>');
    W.Commit();
}

// The order matters: WriteMeasures walks this array once to build the select list and again to
// read the fields, and the two walks have to agree.
const char *const CuffPositions[4] = {"left_top", "right_top", "left_bottom", "right_bottom"};

void WriteMeasures(TXmlLineWriter &W, TFBTransaction &Tr, int PaID)
{
    // Per position: sys, dia, puls, arrhythm, osz_factor, mad, err (columns 3 + 7 p ...).
    QString columns = QStringLiteral("me_id, pa_id, date_pre");
    for (const char *pos : CuffPositions)
        for (const char *col : {"sys_", "dia_", "puls_", "arrhythm_", "osz_factor_", "mad_", "err_"})
            columns += QStringLiteral(", ") + QLatin1String(col) + QLatin1String(pos);
    // The four positions fill columns 3 to 30, so bapwv_r is column 31, current_pa_size 34 and
    // remarks 35.
    columns += QStringLiteral(", bapwv_r, bapwv_l, cfpwv, current_pa_size, remarks");
    TFBStatement me(Tr, QStringLiteral("select %1 from measures where pa_id = :pa_id order by date_pre, me_id").arg(columns));
    // This statement and the next are created once and run again for each measure with its me_id,
    // so the profile points and pulse-wave times end up inside their measure element.
    TFBStatement pr(Tr, QStringLiteral("select pr_id, me_id, pos, pl, pt, pr from osz_profiles where me_id = :me_id "
                                       "order by pr_id"));
    TFBStatement pw(Tr, QStringLiteral("select pwt_id, me_id, pos, pa, pl, pt from pwts where me_id = :me_id "
                                       "order by pwt_id"));
    me.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    me.Open();
    while (me.Next()) {
        const int meId = me.Fields(0).AsInteger();
        W.Open(6, "measure", me.Fields(0).AsString());
        W.Text(8, "pa_id", me.Fields(1).AsString());
        const QDateTime datePre = me.Fields(2).AsQDateTime();
        W.Value(8, "date_pre", Stamp(datePre, 8));
        W.Value(8, "time", HourMinute(datePre));
        // Runs through the fields in select order, one step per element. Leaving out or moving an
        // element below without changing the select list would put the values that follow under
        // wrong names. After the loops it stands at 35, the remarks.
        int c = 3;
        for (const char *pos : CuffPositions) {
            const QByteArray p(pos);
            // The temporary QByteArray lives until the end of the full expression, so the pointer
            // from constData stays valid during the call.
            for (const char *name : {"sys_", "dia_", "puls_", "arrhythm_"})
                W.Text(8, QByteArray(name + p).constData(), me.Fields(c++).AsString());
            W.Value(8, QByteArray("osz_factor_" + p).constData(), Fixed(me.Fields(c++).AsDouble(), 6));
            W.Text(8, QByteArray("mad_" + p).constData(), me.Fields(c++).AsString());
            W.Text(8, QByteArray("err_" + p).constData(), me.Fields(c++).AsString());
        }
        for (const char *name : {"bapwv_r", "bapwv_l", "cfpwv", "current_pa_size"})
            W.Value(8, name, Fixed(me.Fields(c++).AsDouble(), 6));
        W.Text(8, "remarks", me.Fields(c).AsString(), true);

        // The parameter is set before the statement is opened again; the loop below has read the
        // previous measure's rows to their end by then.
        pr.ParamByName(QStringLiteral("me_id")).SetAsInteger(meId);
        pr.Open();
        while (pr.Next()) {
            W.Open(8, "profile", pr.Fields(0).AsString());
            W.Text(10, "me_id", pr.Fields(1).AsString());
            W.Text(10, "pos", pr.Fields(2).AsString());
            W.Text(10, "pl", pr.Fields(3).AsString());
            W.Value(10, "pt", Fixed(pr.Fields(4).AsDouble(), 6));
            W.Text(10, "pr", pr.Fields(5).AsString());
            W.Close(8, "profile");
        }
        pw.ParamByName(QStringLiteral("me_id")).SetAsInteger(meId);
        pw.Open();
        while (pw.Next()) {
            W.Open(8, "pwt", pw.Fields(0).AsString());
            W.Text(10, "me_id", pw.Fields(1).AsString());
            W.Text(10, "pos", pw.Fields(2).AsString());
            W.Text(10, "pa", pw.Fields(3).AsString());
            W.Text(10, "pl", pw.Fields(4).AsString());
            W.Value(10, "pt", Fixed(pw.Fields(5).AsDouble(), 6));
            W.Close(8, "pwt");
        }
        W.Close(6, "measure");
    }
}

void WritePeriods(TXmlLineWriter &W, TFBTransaction &Tr, int PaID, bool Is2430)
{
    // Only one of two fixed conditions is inserted into the SQL text; the patient is bound as a
    // parameter. In SQL a NULL device satisfies neither condition.
    TFBStatement pe(Tr, QStringLiteral("select pe_id, pa_id, start_date, end_date, device, daystart, nightstart "
                                       "from periods where pa_id = :pa_id and %1 order by start_date, pe_id")
                            .arg(Is2430 ? QStringLiteral("device = '3'") : QStringLiteral("device <> '3'")));
    TFBStatement sm(Tr, QStringLiteral("select me_id, sys, dia, pulse, map, ihb, exclude, ismanually, date_time, "
                                       "nightflag, remarks from single_measures where pe_id = :pe_id "
                                       "order by date_time, me_id"));
    pe.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    pe.Open();
    while (pe.Next()) {
        W.Open(6, "period", pe.Fields(0).AsString());
        W.Text(8, "pa_id", pe.Fields(1).AsString());
        W.Value(8, "start_date", Stamp(pe.Fields(2).AsQDateTime(), 12));
        W.Value(8, "end_date", Stamp(pe.Fields(3).AsQDateTime(), 12));
        W.Text(8, "device", pe.Fields(4).AsString());
        W.Value(8, "daystart", HourMinute(pe.Fields(5).AsQDateTime()));
        W.Value(8, "nightstart", HourMinute(pe.Fields(6).AsQDateTime()));
        sm.ParamByName(QStringLiteral("pe_id")).SetAsInteger(pe.Fields(0).AsInteger());
        sm.Open();
        while (sm.Next()) {
            W.Open(8, "si-measure", sm.Fields(0).AsString());
            // The loop takes fields 1 to 7 in select order; the date, the night flag and the
            // remarks after it are addressed directly as 8, 9 and 10.
            int c = 1;
            for (const char *name : {"sys", "dia", "pulse", "map", "ihb", "exclude", "ismanually"})
                W.Text(10, name, sm.Fields(c++).AsString());
            W.Value(10, "date_time", Stamp(sm.Fields(8).AsQDateTime(), 12));
            W.Text(10, "nightflag", sm.Fields(9).AsString());
            W.Text(10, "me_remarks", sm.Fields(10).AsString(), true);
            W.Close(8, "si-measure");
        }
        W.Close(6, "period");
    }
}

void WriteSpO2Periods(TXmlLineWriter &W, TFBTransaction &Tr, int PaID)
{
    TFBStatement pe(Tr, QStringLiteral("select pe_id, pa_id, start_date, end_date, device, remarks, avg_o2, art_rate, "
                                       "count_88, min_abs, min_abs_time from periods "
                                       "where pa_id = :pa_id and device = 'O' order by start_date, pe_id"));
    TFBStatement ev(Tr, QStringLiteral("select ev_id, pe_id, start_time, end_time, ev_avg, ev_min, remarks "
                                       "from o2events where pe_id = :pe_id order by start_time, ev_id"));
    pe.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    pe.Open();
    // One object serves all periods of the patient; it is loaded for each period before its
    // samples are read.
    TO2RawData raw;
    while (pe.Next()) {
        const int peId = pe.Fields(0).AsInteger();
        const QDateTime start = pe.Fields(2).AsQDateTime();
        W.Open(6, "spo2_period", pe.Fields(0).AsString());
        W.Text(8, "pa_id", pe.Fields(1).AsString());
        // Written to the second, unlike the other kinds, because the import places the samples by
        // the distance between the first timestamp and this start.
        W.Value(8, "start_date", Stamp(start, 14));
        W.Value(8, "end_date", Stamp(pe.Fields(3).AsQDateTime(), 14));
        W.Text(8, "device", pe.Fields(4).AsString());
        W.Text(8, "pe_remarks", pe.Fields(5).AsString(), true);
        W.Value(8, "avg_o2", Fixed(pe.Fields(6).AsDouble(), 6));
        W.Value(8, "art_rate", Fixed(pe.Fields(7).AsDouble(), 6));
        W.Text(8, "count_88", pe.Fields(8).AsString());
        W.Text(8, "min_abs", pe.Fields(9).AsString());
        W.Value(8, "min_abs_time", Stamp(pe.Fields(10).AsQDateTime(), 14));

        ev.ParamByName(QStringLiteral("pe_id")).SetAsInteger(peId);
        // The events are written ahead of the samples, inside the same period element.
        ev.Open();
        while (ev.Next()) {
            W.Open(10, "event", ev.Fields(0).AsString());
            W.Text(12, "pe_id", ev.Fields(1).AsString());
            W.Value(12, "start_time", Stamp(ev.Fields(2).AsQDateTime(), 14));
            W.Value(12, "end_time", Stamp(ev.Fields(3).AsQDateTime(), 14));
            W.Value(12, "ev_avg", Fixed(ev.Fields(4).AsDouble(), 6));
            W.Text(12, "ev_min", ev.Fields(5).AsString());
            W.Text(12, "ev_remarks", ev.Fields(6).AsString(), true);
            W.Close(10, "event");
        }

        // Every second up to the last one with a pulse value, zero seconds between included.
        LoadO2RawData(Tr, peId, raw);
        // Used as a count: with 0 the loop writes no sample at all, with 3 it writes the seconds
        // 0, 1 and 2.
        const int seconds = raw.LastPulsSecond();
        // For a missing start this is the same zero date that Stamp writes, so start_date and the
        // first timestamp agree and the import finds a distance of 0 seconds. UTC has no clock
        // change that could skip or repeat an hour.
        const QDateTime first = start.isValid() ? start : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < seconds; ++i) {
            W.Open(10, "raw_data");
            // The timestamp is derived from the index, not stored: with a start at 22:00:00,
            // sample 75 is stamped 22:01:15.
            W.Value(12, "timestamp", Stamp(first.addSecs(i), 14));
            W.Line(12, "<spo2val>" + QByteArray::number(raw.O2(i)) + "</spo2val>");
            W.Line(12, "<pulsval>" + QByteArray::number(raw.Puls(i)) + "</pulsval>");
            W.Close(10, "raw_data");
        }
        W.Close(6, "spo2_period");
    }
}

} // namespace

QString XmlRootName(TXmlKind Kind)
{
    // There is no default label, so a compiler can warn when a kind is added without a name.
    // IsXmlExchangeRoot compares against these names, so a changed name makes files already
    // written unrecognisable to the import.
    switch (Kind) {
    case xkAbi:
        return QStringLiteral("orvana-abi");
    case xk2430:
        return QStringLiteral("orvana-2430");
    case xkTonara:
        return QStringLiteral("orvana-tonara");
    case xkSpO2:
        break;
    }
    return QStringLiteral("orvana-SpO2");
}

QString XmlFileName(const QString &Folder, TXmlKind Kind, const QString &PaNo)
{
    // Indexed by the enum value, so the entries have to stand in the order of TXmlKind.
    static const char *const prefixes[] = {"abi_", "2430_", "tonara_", "spo2_"};
    QString folder = Folder;
    // Removes trailing separators of both styles before one "/" is added: "C:\Out\\" becomes
    // "C:\Out", and patient number 17 then gives "C:\Out/abi_17.xml". The size test keeps a folder
    // of one character whole.
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder + QLatin1Char('/') + QLatin1String(prefixes[Kind]) + CleanFileNamePart(PaNo) + QStringLiteral(".xml");
}

QString WriteXmlFile(TFBTransaction &Transaction, int PaID, TXmlKind Kind, const QString &Folder)
{
    // The number is read before the writer is created because it is part of the file name; an
    // unknown patient therefore raises before any file is opened.
    TFBStatement no(Transaction, QStringLiteral("select pa_no from patients where pa_id = :pa_id"));
    no.ParamByName(QStringLiteral("pa_id")).SetAsInteger(PaID);
    no.Execute();
    if (!no.HasRow())
        throw EDatabaseError(QStringLiteral("XML export: no patient with pa_id %1").arg(PaID));
    const QString fileName = XmlFileName(Folder, Kind, no.Fields(0).AsString());
    TXmlLineWriter w(fileName, Kind == xkSpO2);
    WriteStart(w, Transaction, PaID, Kind);
    switch (Kind) {
    case xkAbi:
        WriteMeasures(w, Transaction, PaID);
        break;
    case xk2430:
    case xkTonara:
        WritePeriods(w, Transaction, PaID, Kind == xk2430);
        break;
    case xkSpO2:
        WriteSpO2Periods(w, Transaction, PaID);
        break;
    }
    // The name is returned after the commit inside Finish, so a returned name stands for a
    // finished file.
    Finish(w, Kind);
    return fileName;
}

QString WriteXmlAbi(TFBTransaction &Transaction, int PaID, const QString &Folder)
{
    return WriteXmlFile(Transaction, PaID, xkAbi, Folder);
}

QString WriteXmlPeriods(TFBTransaction &Transaction, int PaID, const QString &Folder, bool Is2430)
{
    return WriteXmlFile(Transaction, PaID, Is2430 ? xk2430 : xkTonara, Folder);
}

QString WriteXmlSpO2(TFBTransaction &Transaction, int PaID, const QString &Folder)
{
    return WriteXmlFile(Transaction, PaID, xkSpO2, Folder);
}

QString XmlExportFolder()
{
    const QString path = ReadDbSetting(QStringLiteral("EXPFILE"));
    // The later of the two separators counts, so mixed paths work: "C:\gdt/out\result.gdt" gives
    // "C:\gdt/out". A value without a separator gives an empty folder, which the export command
    // refuses.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut);
}

QString ActExportXMLExecute(QWidget *Owner, int PaID, TXmlKind Kind)
{
    const QString folder = XmlExportFolder();
    // The empty text is tested by itself because QDir takes an empty path as the working
    // directory, which would pass the existence test.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        MsgBox(XmlExchangeText("IDS_21") + CrLf + CrLf + QLatin1Char('"') + folder + QLatin1Char('"') + CrLf + CrLf
                   + XmlExchangeText("IDS_22"),
               MB_ICONERROR, Owner);
        return QString();
    }
    QString fileName, failure;
    {
        // The inner block ends the busy state before a message box opens. The exceptions are
        // caught inside it and only their text is carried out.
        const TBusy busy;
        try {
            fileName = WriteXmlFile(RequireDMMain().Transaction(), PaID, Kind, folder);
        } catch (const EQvuError &e) {
            failure = e.Message();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    if (!failure.isEmpty()) {
        MsgBox(XmlExchangeText("ExportFailed") + CrLf + CrLf + failure, MB_ICONERROR, Owner);
        return QString();
    }
    MsgBox(QDir::toNativeSeparators(fileName) + XmlExchangeText("IDS_410"), MB_ICONINFORMATION, Owner);
    return fileName;
}
