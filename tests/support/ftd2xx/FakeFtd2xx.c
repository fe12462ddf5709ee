/* A stand-in for FTDI's D2XX driver library, for tests only (see FakeFtd2xx.h). Types as
 * the vendor's Linux header defines them: DWORD and ULONG 32-bit unsigned, handles void *. */
#define _GNU_SOURCE
#include "FakeFtd2xx.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* Simulates USB serial devices held in a fixed table. A test adds devices and sets statuses
   through the FakeFtdi_ functions. The program under test then opens a device by serial number and
   gets the address of its table entry as the handle. Later calls look that handle up again before
   they use it. Reads and writes go to a heap buffer or to a tty, depending on whether the entry
   holds a file descriptor. Open, close and the settings calls also append to one shared text log. */
typedef unsigned int DWORD;
typedef unsigned int ULONG;
typedef unsigned char UCHAR;
typedef DWORD *LPDWORD;
typedef void *PVOID;
typedef void *LPVOID;
typedef void *FT_HANDLE;
typedef ULONG FT_STATUS;

/* Keeps these functions visible to a program that loads the library even when it is built with
   hidden symbols. */
#define EXPORT __attribute__((visibility("default")))

/* FT_OK must be 0: zeroed statics and a zeroed table entry then mean "no failure set". */
enum { FT_OK = 0, FT_INVALID_HANDLE = 1, FT_DEVICE_NOT_FOUND = 2, FT_DEVICE_NOT_OPENED = 3,
       FT_INVALID_PARAMETER = 6 };
#define FT_LIST_NUMBER_ONLY 0x80000000u
#define FT_LIST_BY_INDEX 0x40000000u
#define FT_OPEN_BY_SERIAL_NUMBER 1u

/* The table never grows or moves, which keeps the handles, being addresses into it, valid. */
#define MAX_DEVICES 8

struct Device {
    char serial[64];
    char path[256];
    FT_STATUS openStatus;
    int open;
    /* -1 for a loopback device or a closed one; FT_Read and FT_Write choose their path by this
       sign. */
    int fd;           /* tty of a path device while open */
    /* Owned by the entry: grown by FT_Write, freed by FT_Close and FakeFtdi_Reset. */
    char *loop;       /* bytes of a loopback device not yet read */
    size_t loopLen;
    /* Milliseconds for one whole FT_Read; 0 takes only what is already there. */
    ULONG readTimeout;
};

static struct Device devices[MAX_DEVICES];
static int deviceCount;
static FT_STATUS listStatus, ioStatus;
/* NULL while empty, otherwise NUL-terminated; callLogLen leaves the terminator out. */
static char *callLog;
static size_t callLogLen;

static void LogCall(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void LogCall(const char *fmt, ...)
{
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    /* The size passed is 255, so at most 254 characters and a NUL are written, though n may report
       more. */
    int n = vsnprintf(line, sizeof line - 1, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    /* A 300-character text gives n = 300 and is cut to 254, which leaves room for the semicolon at
       index 254. */
    if (n > (int)sizeof line - 2)
        n = (int)sizeof line - 2;
    line[n++] = ';';
    /* If this fails the old log stays valid and only the new entry is lost. */
    char *grown = realloc(callLog, callLogLen + (size_t)n + 1);
    if (!grown)
        return;
    callLog = grown;
    memcpy(callLog + callLogLen, line, (size_t)n);
    callLogLen += (size_t)n;
    callLog[callLogLen] = 0;
}

/* Compares addresses and never follows the handle, so NULL, a foreign pointer or a closed device's
   handle just gives NULL. */
static struct Device *FromHandle(FT_HANDLE h)
{
    for (int i = 0; i < deviceCount; ++i)
        if (h == (FT_HANDLE)&devices[i] && devices[i].open)
            return &devices[i];
    return NULL;
}

/* With duplicate serial numbers the device added first is found; NULL finds none. */
static struct Device *BySerial(const char *serial)
{
    for (int i = 0; i < deviceCount; ++i)
        if (serial && strcmp(devices[i].serial, serial) == 0)
            return &devices[i];
    return NULL;
}

static long long NowMs(void)
{
    /* The monotonic clock keeps read deadlines right when the system time is set. */
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* ---- control interface -------------------------------------------------------------- */

EXPORT void FakeFtdi_Reset(void)
{
    /* Descriptors and buffers must be released before the memset wipes the only references to
       them. */
    for (int i = 0; i < deviceCount; ++i) {
        if (devices[i].fd >= 0)
            close(devices[i].fd);
        free(devices[i].loop);
    }
    memset(devices, 0, sizeof devices);
    deviceCount = 0;
    listStatus = ioStatus = FT_OK;
    FakeFtdi_ClearCallLog();
}

EXPORT int FakeFtdi_AddDevice(const char *SerialNumber, const char *Path)
{
    if (deviceCount >= MAX_DEVICES)
        return -1;
    struct Device *d = &devices[deviceCount];
    memset(d, 0, sizeof *d);
    snprintf(d->serial, sizeof d->serial, "%s", SerialNumber ? SerialNumber : "");
    snprintf(d->path, sizeof d->path, "%s", Path ? Path : "");
    /* The memset left 0 here, which is a real descriptor; -1 marks the device as having none. */
    d->fd = -1;
    /* Returns the index before counting up: the first device gets 0. */
    return deviceCount++;
}

/* Takes effect at the next FT_OpenEx; an unknown serial number is ignored. */
EXPORT void FakeFtdi_SetOpenStatus(const char *SerialNumber, FAKEFT_STATUS Status)
{
    struct Device *d = BySerial(SerialNumber);
    if (d)
        d->openStatus = Status;
}

EXPORT void FakeFtdi_SetListStatus(FAKEFT_STATUS Status) { listStatus = Status; }

EXPORT void FakeFtdi_SetIoStatus(FAKEFT_STATUS Status) { ioStatus = Status; }

/* The pointer holds only until the next logged call, clear or reset, as the log may move or be
   freed. */
EXPORT const char *FakeFtdi_CallLog(void) { return callLog ? callLog : ""; }

EXPORT void FakeFtdi_ClearCallLog(void)
{
    free(callLog);
    callLog = NULL;
    callLogLen = 0;
}

/* ---- the eight D2XX functions ------------------------------------------------------- */

EXPORT FT_STATUS FT_ListDevices(PVOID pArg1, PVOID pArg2, DWORD Flags)
{
    if (listStatus != FT_OK)
        return listStatus;
    /* Here pArg1 points to the count to fill in; in the by-index form below it carries the index
       itself. */
    if (Flags & FT_LIST_NUMBER_ONLY) {
        if (!pArg1)
            return FT_INVALID_PARAMETER;
        *(DWORD *)pArg1 = (DWORD)deviceCount;
        return FT_OK;
    }
    if ((Flags & FT_LIST_BY_INDEX) && (Flags & FT_OPEN_BY_SERIAL_NUMBER)) {
        const DWORD index = (DWORD)(uintptr_t)pArg1;
        if (!pArg2)
            return FT_INVALID_PARAMETER;
        if (index >= (DWORD)deviceCount)
            return FT_DEVICE_NOT_FOUND;
        /* The caller's buffer holds 16 bytes. */
        strncpy((char *)pArg2, devices[index].serial, 16);
        return FT_OK;
    }
    return FT_INVALID_PARAMETER;
}

EXPORT FT_STATUS FT_OpenEx(PVOID pArg1, DWORD Flags, FT_HANDLE *pHandle)
{
    /* Logged before any check, so refused attempts show in the log too. */
    LogCall("FT_OpenEx(%s)", pArg1 ? (const char *)pArg1 : "");
    if (!pHandle || Flags != FT_OPEN_BY_SERIAL_NUMBER)
        return FT_INVALID_PARAMETER;
    struct Device *d = BySerial((const char *)pArg1);
    if (!d)
        return FT_DEVICE_NOT_FOUND;
    if (d->openStatus != FT_OK)
        return d->openStatus;
    if (d->open)
        return FT_DEVICE_NOT_OPENED;
    if (d->path[0]) {
        /* Non-blocking, so that FT_Read and FT_Write do their waiting in poll with their own
           limits. */
        d->fd = open(d->path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (d->fd < 0)
            return FT_DEVICE_NOT_OPENED;
        struct termios tio;
        /* Raw mode stops the tty from echoing, collecting lines or translating bytes. A path that
           is no tty skips this and still opens. */
        if (tcgetattr(d->fd, &tio) == 0) { /* the driver has no line discipline */
            cfmakeraw(&tio);
            tio.c_cc[VMIN] = 0;
            tio.c_cc[VTIME] = 0;
            tcsetattr(d->fd, TCSANOW, &tio);
        }
    }
    d->open = 1;
    d->readTimeout = 0;
    *pHandle = (FT_HANDLE)d;
    return FT_OK;
}

EXPORT FT_STATUS FT_Close(FT_HANDLE ftHandle)
{
    LogCall("FT_Close");
    struct Device *d = FromHandle(ftHandle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (d->fd >= 0)
        close(d->fd);
    /* Without this a later FakeFtdi_Reset would close the same descriptor number again. */
    d->fd = -1;
    /* Unread loopback bytes are dropped, so a reopened device starts empty. */
    free(d->loop);
    d->loop = NULL;
    d->loopLen = 0;
    d->open = 0;
    return FT_OK;
}

EXPORT FT_STATUS FT_Read(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToRead, LPDWORD lpdwBytesReturned)
{
    struct Device *d = FromHandle(ftHandle);
    /* Cleared first, so every error return reports no bytes. */
    if (lpdwBytesReturned)
        *lpdwBytesReturned = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    if (ioStatus != FT_OK)
        return ioStatus;
    DWORD got = 0;
    if (d->fd < 0) {
        /* Loopback: nothing can arrive while the caller waits, so no time-out is spent. */
        got = dwBytesToRead < d->loopLen ? dwBytesToRead : (DWORD)d->loopLen;
        memcpy(lpBuffer, d->loop, got);
        /* The rest moves to the front: reading 2 of "ABCDE" leaves "CDE". */
        memmove(d->loop, d->loop + got, d->loopLen - got);
        d->loopLen -= got;
    } else {
        /* One deadline for the whole read: with 50 ms set and some bytes arriving after 20, about
           30 ms remain for the others. */
        const long long end = NowMs() + d->readTimeout;
        while (got < dwBytesToRead) {
            const ssize_t n = read(d->fd, (char *)lpBuffer + got, dwBytesToRead - got);
            if (n > 0) {
                got += (DWORD)n;
                continue;
            }
            /* A hard error ends the read, yet the bytes so far are returned with FT_OK. */
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            const long long left = end - NowMs();
            if (left <= 0)
                break;
            struct pollfd p = {d->fd, POLLIN, 0};
            poll(&p, 1, (int)left);
        }
    }
    if (lpdwBytesReturned)
        *lpdwBytesReturned = got;
    return FT_OK;
}

EXPORT FT_STATUS FT_Write(FT_HANDLE ftHandle, LPVOID lpBuffer, DWORD dwBytesToWrite, LPDWORD lpdwBytesWritten)
{
    struct Device *d = FromHandle(ftHandle);
    if (lpdwBytesWritten)
        *lpdwBytesWritten = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    if (ioStatus != FT_OK)
        return ioStatus;
    DWORD done = 0;
    if (d->fd < 0) {
        /* The extra byte keeps the size above zero when an empty write meets an empty buffer. */
        char *grown = realloc(d->loop, d->loopLen + dwBytesToWrite + 1);
        if (!grown)
            return 5; /* FT_INSUFFICIENT_RESOURCES */
        d->loop = grown;
        memcpy(d->loop + d->loopLen, lpBuffer, dwBytesToWrite);
        d->loopLen += dwBytesToWrite;
        done = dwBytesToWrite;
    } else {
        while (done < dwBytesToWrite) {
            const ssize_t n = write(d->fd, (const char *)lpBuffer + done, dwBytesToWrite - done);
            if (n > 0) {
                done += (DWORD)n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                break;
            struct pollfd p = {d->fd, POLLOUT, 0};
            /* Waits up to a second at each stall, not in total; then the partial count is returned
               with FT_OK. */
            if (poll(&p, 1, 1000) <= 0)
                break;
        }
    }
    if (lpdwBytesWritten)
        *lpdwBytesWritten = done;
    return FT_OK;
}

EXPORT FT_STATUS FT_SetBaudRate(FT_HANDLE ftHandle, ULONG BaudRate)
{
    /* The rate is only logged and not applied to the tty. */
    LogCall("FT_SetBaudRate(%u)", BaudRate);
    return FromHandle(ftHandle) ? FT_OK : FT_INVALID_HANDLE;
}

EXPORT FT_STATUS FT_SetDataCharacteristics(FT_HANDLE ftHandle, UCHAR WordLength, UCHAR StopBits, UCHAR Parity)
{
    LogCall("FT_SetDataCharacteristics(%u,%u,%u)", WordLength, StopBits, Parity);
    return FromHandle(ftHandle) ? FT_OK : FT_INVALID_HANDLE;
}

EXPORT FT_STATUS FT_SetTimeouts(FT_HANDLE ftHandle, ULONG ReadTimeout, ULONG WriteTimeout)
{
    /* Both values are logged, but only the read time-out has an effect. */
    LogCall("FT_SetTimeouts(%u,%u)", ReadTimeout, WriteTimeout);
    struct Device *d = FromHandle(ftHandle);
    if (!d)
        return FT_INVALID_HANDLE;
    d->readTimeout = ReadTimeout;
    return FT_OK;
}
