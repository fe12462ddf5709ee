#pragma once

// Sets the per-user entry that lets the device and preview traces go out (UdpTraceEnabled,
// off by default) for a scope; make it before the device object or window whose traces the
// test reads. Makes the program-wide stores when the test has none, and frees them again.

#include "qvu/io/QvuUdp.h"
#include "qvu/settings/QvuAppSettings.h"

#include <QTemporaryDir>

class TUdpTraceOn
{
public:
    TUdpTraceOn()
    {
        if (!AppRegSettings()) {
            InitAppSettings(QStringLiteral("Software/Orvana/UdpTraceTest"), false, FDir.filePath(QStringLiteral("app.ini")));
            FOwnStores = true;
        }
        AppRegSettings()->WrBoolean(UdpTraceEnabledEntry, true);
    }
    ~TUdpTraceOn()
    {
        if (FOwnStores) {
            FreeAppSettings();
            return;
        }
        try {
            AppRegSettings()->WrBoolean(UdpTraceEnabledEntry, false);
        } catch (const std::exception &) {
        }
    }
    TUdpTraceOn(const TUdpTraceOn &) = delete;
    TUdpTraceOn &operator=(const TUdpTraceOn &) = delete;

private:
    QTemporaryDir FDir;
    bool FOwnStores = false;
};
