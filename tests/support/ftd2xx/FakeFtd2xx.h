/* Control interface of the fake FTDI D2XX library (libftd2xx.so built in the test tree).
 *
 * The fake exports the eight D2XX functions the program binds (FT_ListDevices, FT_OpenEx,
 * FT_Close, FT_Read, FT_Write, FT_SetBaudRate, FT_SetDataCharacteristics, FT_SetTimeouts)
 * and, under the prefix FakeFtdi_, this control interface. Tests reach it through the C++
 * wrapper in support/FakeFtdi.h, which opens the same library file (FTD2XX_LIBRARY) and so
 * shares its state with the code under test. Single-threaded, like the program's use.
 *
 * A device is either a loopback (bytes written come back on the next read) or carries its
 * bytes over a tty path, normally a TPtySimulator's slave path: the device simulators run
 * unchanged behind the FTDI driver then. FT_Read waits up to the read time-out of
 * FT_SetTimeouts for the bytes asked for, as the real driver does.
 */
#ifndef QVU_FAKE_FTD2XX_H
#define QVU_FAKE_FTD2XX_H

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int FAKEFT_STATUS;

/* No devices, nothing open, all statuses OK, empty call log. */
void FakeFtdi_Reset(void);
/* Appends a device with this serial number; Path NULL or "" makes a loopback device.
 * Returns its index. */
int FakeFtdi_AddDevice(const char *SerialNumber, const char *Path);
/* The status FT_OpenEx returns for this device (0 = it opens). */
void FakeFtdi_SetOpenStatus(const char *SerialNumber, FAKEFT_STATUS Status);
/* The status every FT_ListDevices call returns (non-zero: listing fails). */
void FakeFtdi_SetListStatus(FAKEFT_STATUS Status);
/* The status FT_Read and FT_Write return (non-zero: they fail and move no bytes). */
void FakeFtdi_SetIoStatus(FAKEFT_STATUS Status);
/* The device-side calls so far, each followed by ";", e.g.
 * "FT_OpenEx(FT4711);FT_SetBaudRate(9600);FT_SetDataCharacteristics(8,2,0);FT_SetTimeouts(50,0);FT_Close;" */
const char *FakeFtdi_CallLog(void);
void FakeFtdi_ClearCallLog(void);

#ifdef __cplusplus
}
#endif

#endif
