#pragma once

#include <QString>

#include <ostream>

// Failing comparisons of texts show the text, not its code units.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toUtf8().replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t").toStdString() << '"';
}
