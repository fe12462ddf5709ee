#pragma once

// Migration of the main program's earlier databases: NX 4 (schema 40, 41, 42, read without
// character set) and NX 5 (schema 50 to 53, UTF8). Each copies patients, their ABI measures
// with cuff profiles and pulse-wave transit times, and their periods with readings, weights
// and oxygen events; each later schema copies more tables or columns. Schema 41 holds transit
// times but no pulse-wave velocities: they are computed for the measures the run wrote.

#include "konverter/UntConvertRun.h"

class TConvertVlNx : public TConvertRun
{
public:
    // Table: the code-page table of the NX 4 texts (unused for NX 5).
    TConvertVlNx(TDM &Dm, TConvertHost &Host, int Schema, PCharArray Table);

    void ConvertVlNx40() { Convert(); }
    void ConvertVlNx41() { Convert(); }
    void ConvertVlNx42() { Convert(); }
    void ConvertVlNx50() { Convert(); }
    void ConvertVlNx51() { Convert(); }
    void ConvertVlNx52() { Convert(); }
    void ConvertVlNx53() { Convert(); }

private:
    void Convert();
    // The ABI measures of one patient with their profiles and transit times.
    void ConvertMeasures(qint64 SourcePaID, int PaID);
    void ConvertPeriods(qint64 SourcePaID, int PaID);

    int FSchema;
    TFBStatement *FMeasures = nullptr;
    TFBStatement *FProfiles = nullptr;
    TFBStatement *FPwts = nullptr;
    TFBStatement *FPeriods = nullptr;
    TFBStatement *FReadings = nullptr;
    TFBStatement *FWeights = nullptr;
    TFBStatement *FEvents = nullptr;
    std::unique_ptr<TRowWriter> FMeasureWriter;
    std::unique_ptr<TRowWriter> FProfileWriter;
    std::unique_ptr<TRowWriter> FPwtWriter;
    std::unique_ptr<TRowWriter> FPeriodWriter;
    std::unique_ptr<TRowWriter> FReadingWriter;
    std::unique_ptr<TRowWriter> FWeightWriter;
    std::unique_ptr<TRowWriter> FEventWriter;
    // The measures this run wrote (schema 41: their velocities are computed at the end).
    QList<int> FWrittenMeasures;
};
