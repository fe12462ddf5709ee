#pragma once

// Test-side control of the fake FTDI driver library (support/ftd2xx/FakeFtd2xx.h).
// The test executable gets the fake through ENVIRONMENT "FTD2XX_LIBRARY=$<TARGET_FILE:ftd2xx>";
// these calls open that same file, so they steer the very library the code under test binds.
//
//     FakeFtdi::Reset();
//     FakeFtdi::AddDevice("FT4711");                    // a loopback device
//     FakeFtdi::AddDevice("FT0815", sim.SlavePath());   // bytes carried to a TPtySimulator
//     FakeFtdi::SetOpenStatus("FT4711", 3);             // FT_OpenEx fails with status 3

#include <QString>

namespace FakeFtdi {

bool Available();  // the fake library named by FTD2XX_LIBRARY could be opened
void Reset();      // no devices, all statuses OK, empty call log
int AddDevice(const QString &SerialNumber, const QString &Path = QString()); // index
void SetOpenStatus(const QString &SerialNumber, unsigned Status);
void SetListStatus(unsigned Status);
void SetIoStatus(unsigned Status);
QString CallLog(); // "FT_OpenEx(FT4711);FT_SetBaudRate(9600);...;"
void ClearCallLog();

} // namespace FakeFtdi
