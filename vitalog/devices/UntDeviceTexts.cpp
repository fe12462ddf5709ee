/*
 * Serves device texts from a table that is loaded from the built-in resource on the first request
 * and kept for later ones.
 */
#include "vitalog/devices/UntDeviceTexts.h"

#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuTranslation.h"

static void InitDevicesResource()
{
    // Registers the resource explicitly, which Qt needs when it is linked from a static library;
    // the table could not be found otherwise.
    Q_INIT_RESOURCE(vitalog_devices);
}

QString DeviceText(const char *Id)
{
    static TSiLang *table = [] {
        InitDevicesResource();
        return new TSiLang(QStringLiteral(":/vitalog/devices/lang/DeviceTexts.lang"), DmLangQvu()->LangDisp(),
                           DmLangQvu());
    }();
    return table->GetTextOrDefault(QLatin1String(Id));
}
