#pragma once

#include "qvu/export/QvuExcel.h"

#include <QString>

#include <memory>

// The largest part of a workbook file that is unpacked (a sheet, the shared strings): a
// small file that unpacks to more is refused instead of filling the memory.
constexpr qint64 MaxXlsxPartSize = qint64(256) << 20;
// The bytes all parts of one workbook unpack to together, and so all the text the reader
// decodes from them (never more characters than bytes): a practice's largest workbooks (a
// patient list, a day of readings one row a second) unpack to some ten megabytes, while a file
// of a few hundred kilobytes can hold a text of 200 MB in each of its sheets.
constexpr qint64 MaxXlsxTotalSize = qint64(64) << 20;
// The shared strings, and the cells of all sheets, a workbook file of FileSize bytes may hold:
// even the most repetitive real cells take more than a quarter byte each once packed, while a
// crafted file packs millions of empty items into a few kilobytes.
// Each part's start tags are bounded by four times as many.
constexpr qint64 XlsxMaxItems(qint64 FileSize) { return 10000 + 4 * FileSize; }
// The deepest nesting of elements in a part: a workbook's parts nest about ten levels, while
// thousands of nested elements hold the XML reader at each of them.
constexpr int MaxXlsxDepth = 256;

// Reads an .xlsx workbook into the in-memory model: sheets in their order, values
// (shared and inline texts, numbers, truth values, error values as their text, dates from
// date-formatted numbers), formulas with their last result, number formats, fonts, fills,
// alignment, rotation, borders, column widths, row heights, merged areas, the auto filter
// and hyperlinks. Throws EExcelAutomationError naming what is wrong with the file.
std::unique_ptr<TExcelWrapper::TWorkbook> ReadXlsxWorkbook(const QString &FileName, qint64 MaxPartSize = MaxXlsxPartSize,
                                                           qint64 MaxTotalSize = MaxXlsxTotalSize);
