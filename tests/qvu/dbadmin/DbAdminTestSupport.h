#pragma once

// Helpers shared by the administration layer's tests.

#include "qvu/db/QvuFBStatement.h"

#include <QStringList>

namespace DbAdminTest {

// The rows of a query as "a|b|c" lines (NULL as "<null>"), read in a transaction of their own.
inline QStringList Rows(TFBConnection &Db, const QString &Sql)
{
    TFBTransaction tr(Db);
    TFBStatement st(tr, Sql);
    st.Open();
    QStringList rows;
    while (st.Next()) {
        QStringList cells;
        for (int i = 0; i < st.FieldCount(); ++i)
            cells << (st.Fields(i).IsNull() ? QStringLiteral("<null>") : st.Fields(i).AsString());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace DbAdminTest
