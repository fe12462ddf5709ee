/*
 * Fills combo boxes with translated choices and stores a fixed number beside each, so the
 * selection can be read independently of the language.
 */
#include "vitalog/devices/UntDeviceLists.h"

#include "vitalog/devices/UntDeviceHost.h"

#include <QComboBox>

#include <initializer_list>

namespace {

void AddEntries(QComboBox *Strings, std::initializer_list<const char *> Ids)
{
    int position = 0;
    for (const char *id : Ids)
        Strings->addItem(DeviceText(id), position++);
}

} // namespace

void Fill2430RangeList(QComboBox *Strings)
{
    Strings->addItem(DeviceText("strStr20"), 0);
    Strings->addItem(DeviceText("strStr21"), 1);
}

void Fill2430FilterList(QComboBox *Strings, bool Short)
{
    // Clearing and refilling change the current index; the blocker keeps these passing states from
    // reaching slots connected to the list.
    const QSignalBlocker block(Strings);
    Strings->setUpdatesEnabled(false);
    Strings->clear();
    Strings->addItem(DeviceText("strStr45"), 0);
    if (!Short) {
        Strings->addItem(QStringLiteral("±50 mmHg"), 1);
        Strings->addItem(QStringLiteral("±40 mmHg"), 2);
        Strings->addItem(QStringLiteral("±30 mmHg"), 3);
    }
    // The item data stays 4 in the short list too, where this entry sits at index 1, so a
    // selection has to be read by its data, not by its index.
    Strings->addItem(QStringLiteral("PP >=20 mmHg"), 4);
    Strings->setUpdatesEnabled(true);
}

void FillTonRangeList(QComboBox *Strings)
{
    AddEntries(Strings, {"strStr10", "strStr11", "strStr12", "strStr13", "strStr14", "strStr15"});
}

void FillTonAddSeriesList(QComboBox *Strings)
{
    AddEntries(Strings, {"strStr40", "strStr41", "strStr42", "strStr43"});
}
