#pragma once

#include <QString>

// Text for HTML: & " < > as entities, every character above 126 as a numeric reference
// "&#x" + upper-case hexadecimal (at least 4 digits) + ";" (a surrogate pair as one reference
// to its code point, a lone surrogate as U+FFFD); the apostrophe and control characters stay.
QString HtmlEscape(const QString &text);
