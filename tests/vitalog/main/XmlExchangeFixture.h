#pragma once

// A data module on a copy of the shipped database holding one patient, number 123, with one
// measurement of every application: an ABI measure with a profile point and a pulse-wave time,
// a 24-hour period, a Tonara period with a weight, and an SpO2 period with an event and four
// seconds of samples (the last without pulse, the second all zero). Every time is on a whole
// minute except the SpO2 seconds, so an exported and re-imported file reads back the same.

#include "qvu/core/QvuStrings.h"
#include "qvu/db/QvuFBStatement.h"
#include "qvu/xml/QvuXmlBaum.h"
#include "support/TestEnv.h"
#include "vitalog/core/DMMainFixture.h"
#include "vitalog/devices/BibSpO2.h"
#include "vitalog/main/UntXmlExport.h"
#include "vitalog/main/UntXmlImport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

class XmlExchangeTest : public DMMainOnProductDb
{
protected:
    void SetUp() override
    {
        DMMainOnProductDb::SetUp();
        if (IsSkipped())
            return;
        Exec("delete from patients");
        Run("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth, insurance_no, pa_size, weight, "
            "street, plz, city, remarks) values (900, '123', ?, ?, 'M', '1950-03-04', 'K-77', 175, 80.5, "
            "'Hauptstr. 1', '50667', ?, ?)",
            {QStringLiteral("Müller & Söhne <GmbH>"), QStringLiteral("Jörg"), QStringLiteral("Köln"),
             QStringLiteral("erste Zeile\r\nzweite \"Zeile\"")});
        Run("insert into measures (me_id, pa_id, date_pre, remarks, sys_left_top, dia_left_top, puls_left_top, "
            "arrhythm_left_top, osz_factor_left_top, mad_left_top, err_left_top, sys_right_bottom, "
            "osz_factor_right_bottom, bapwv_l, bapwv_r, cfpwv, current_pa_size) values (900, 900, "
            "'2024-03-15 08:15:00', 'ABI ok', 120, 80, 70, 0, 1.25, 93, 'E1', 140, 0.5, 11.25, 10.5, 7.0375, 175)");
        Exec("insert into osz_profiles (pr_id, me_id, pos, pl, pt, pr) values (900, 900, 'LT', 1, 0.5, 80)");
        Exec("insert into pwts (pwt_id, me_id, pos, pa, pl, pt) values (900, 900, 'AR', 1, 2, 0.105)");
        Exec("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) values (901, 900, "
             "'2024-03-01 08:00', '2024-03-01 09:00', '3', '1899-12-30 07:00', '1899-12-30 22:00')");
        Run("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, ismanually, date_time, "
            "nightflag, remarks) values (901, 901, 120, 80, 70, 93, 0, 0, 0, '2024-03-01 08:00', 0, ?)",
            {QStringLiteral("a\r\nb")});
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, ihb, exclude, ismanually, date_time, "
             "nightflag) values (902, 901, 130, 85, 72, 100, 1, 0, 1, '2024-03-01 09:00', 0)");
        Exec("insert into periods (pe_id, pa_id, start_date, end_date, device, daystart, nightstart) values (902, 900, "
             "'2024-03-05 07:00', '2024-03-05 07:30', 'C', '1899-12-30 06:00', '1899-12-30 21:00')");
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, date_time) values "
             "(903, 902, 125, 82, 66, 96, '2024-03-05 07:00')");
        Exec("insert into single_measures (me_id, pe_id, sys, dia, pulse, map, date_time) values "
             "(904, 902, 127, 83, 67, 97, '2024-03-05 07:30')");
        Exec("insert into weights (we_id, pe_id, weight, exclude, date_time) values (900, 902, 80.2, 0, "
             "'2024-03-05 07:10')");
        QByteArray blob;
        for (int v : {95, 70, 0, 0, 96, 71, 97, 0})
            blob.append(char(v));
        Run("insert into periods (pe_id, pa_id, start_date, end_date, device, remarks, avg_o2, art_rate, count_88, "
            "min_abs, min_abs_time, o2rawdata) values (903, 900, '2024-03-10 22:00:00', '2024-03-10 22:00:02', 'O', "
            "'Nacht', 95.5, 33.333333, 0, 95, '2024-03-10 22:00:00', ?)",
            {blob});
        Exec("insert into o2events (ev_id, pe_id, start_time, end_time, ev_avg, ev_min) values (900, 903, "
             "'2024-03-10 22:00:01', '2024-03-10 22:00:02', 90.25, 88)");
        Folder = TestEnv::NewTempDir(QStringLiteral("xml"));
    }

    QVariant One(const QString &Sql)
    {
        TFBTransaction tr(Dm->Connection());
        TFBStatement st(tr, Sql);
        st.Execute();
        return st.HasRow() ? st.Fields(0).Value() : QVariant();
    }
    int Count(const char *Table) { return One(QStringLiteral("select count(*) from %1").arg(QLatin1String(Table))).toInt(); }
    // The rows of every table a file can fill.
    QList<int> Counts()
    {
        QList<int> c;
        for (const char *t : {"patients", "measures", "osz_profiles", "pwts", "periods", "single_measures", "weights",
                              "o2events"})
            c << Count(t);
        return c;
    }

    // The file of patient PaID, written by the export through the default transaction.
    QByteArray Export(TXmlKind Kind, int PaID = 900)
    {
        return TestEnv::GetFile(WriteXmlFile(Dm->Transaction(), PaID, Kind, Folder));
    }
    // A file text parsed as the import command parses it, then stored.
    bool Import(const QByteArray &File, int *LastPaID = nullptr)
    {
        TXmlBaum tree(QString(), encUtf8);
        tree.LoadFromString(File);
        return ImportXml(tree, nullptr, LastPaID);
    }
    // A file as another installation would see its content: without the identifiers the reader
    // ignores and without the patient number.
    static QByteArray WithoutIds(QByteArray File)
    {
        QString s = QString::fromUtf8(File);
        s.remove(QRegularExpression(QStringLiteral(" id=\"\\d+\"")));
        s.remove(QRegularExpression(QStringLiteral(" *<(pa_id|pe_id|me_id)>\\d*</\\1>\r\n")));
        s.remove(QRegularExpression(QStringLiteral("<pa_no>[^<]*</pa_no>")));
        return s.toUtf8();
    }

    QString Folder;
};
