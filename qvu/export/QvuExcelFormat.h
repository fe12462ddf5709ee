#pragma once

#include "qvu/core/QvuStrings.h"

#include <QString>

// The text a spreadsheet shows for a number under a number-format code: sections for
// positive, negative and zero values; digits (0 # ?), decimals, thousands separators,
// percent, scientific notation; date and time codes (d dd ddd dddd, m .. mmmm, yy yyyy,
// h hh, m mm after hours, s ss, AM/PM, [h]); literals in quotes or after a backslash;
// colours and locale tags are left out. The separators and the day and month names come
// from Settings. The codes of the built-in short date (mm-dd-yy, m/d/yy h:mm) show the
// short date of Settings, as a spreadsheet shows them. An empty code or General gives up to
// ten significant digits.
QString FormatExcelNumber(double Value, const QString &Format, const TFormatSettings &Settings);
