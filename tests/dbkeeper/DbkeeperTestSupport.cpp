/*
 * Builds a Firebird database through the embedded engine and then zeroes one data page directly in
 * the file. The inner block closes the connection before the raw edit begins, and it hands over
 * the relation id by which the table's pages are found.
 */
#include "DbkeeperTestSupport.h"

#include "qvu/db/QvuFBClient.h"
#include "qvu/db/QvuFBStatement.h"

#include <QFile>
#include <QtEndian>

namespace DbkeeperTest {

bool MakeDamagedDatabase(const QString &Path)
{
    int relation = 0;
    {
        TFBConnection db;
        db.SetDatabase(Path);
        db.SetUserName(QStringLiteral("SYSDBA"));
        db.CreateDatabase();
        db.ExecuteImmediate(QStringLiteral("create table T (ID integer, S varchar(1000))"));
        db.ExecuteImmediate(QStringLiteral("execute block as declare i integer = 0; begin while (i < 3000) do begin "
                                           "insert into T values (:i, lpad('', 1000, 'x')); i = i + 1; end end"));
        TFBTransaction tr(db);
        TFBStatement st(tr, QStringLiteral("select rdb$relation_id from rdb$relations where rdb$relation_name = 'T'"));
        st.Execute();
        relation = st.Fields(0).AsInteger();
    }
    QFile file(Path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray data = file.readAll();
    // The page size stands in the header page; a data page is of type 5 and names its table.
    const int pageSize = qFromLittleEndian<quint16>(data.constData() + 16);
    QList<qint64> pages;
    // Page 0 is the header, so the scan starts at 1. An incomplete page at the end is left out.
    for (qint64 p = 1; pageSize > 0 && (p + 1) * pageSize <= data.size(); ++p)
        if (data.at(p * pageSize) == 5 && qFromLittleEndian<quint16>(data.constData() + p * pageSize + 20) == relation)
            pages << p;
    if (pages.size() < 3)
        return false;
    // With 5 pages found, index 2 is hit, so intact pages of the table lie on both sides. Zeros
    // turn the page type from 5 to 0.
    file.seek(pages.at(pages.size() / 2) * pageSize);
    return file.write(QByteArray(pageSize, '\0')) == pageSize && file.flush();
}

} // namespace DbkeeperTest
