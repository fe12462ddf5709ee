#pragma once

// Migration of the former ABI program's database (schema 0, 10, 20, 21): its patients, their
// ABI measures, from schema 20 on the oscillometric profiles of each measure, at schema 21 the
// remark templates. The source is read without character set; all writes go into the one
// target transaction, committed after the last patient.

#include "konverter/UntConvertRun.h"

class TConvertABI : public TConvertRun
{
public:
    // Table: the code-page table of the source's names, addresses and remarks.
    TConvertABI(TDM &Dm, TConvertHost &Host, PCharArray Table);

    void ConvertABI0();
    void ConvertABI10();
    void ConvertABI20();
    void ConvertABI21();

private:
    void Convert(int Schema);
    void ConvertTemplates();
};
