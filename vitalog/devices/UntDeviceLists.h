#pragma once

// The choice lists of the recording views of the RI-2430 recorder and the Tonara monitors:
// texts in the active language (the device host's, UntDeviceHost.h) with their positions as
// item data. Kept apart from the device units, which show nothing themselves; the SpO2 list
// (FillO2AddSeriesList) stays with the SpO2 chart helpers in BibSpO2.h.

class QComboBox;

// The profile chart's ranges ("Auto", "Day") with the item data 0 and 1, added to the list.
void Fill2430RangeList(QComboBox *Strings);
// The outlier filters, the list cleared first and repainted once: "Without", "±50 mmHg",
// "±40 mmHg", "±30 mmHg", "PP >=20 mmHg" with the item data 0 to 4 (Short: only the first
// and the last).
void Fill2430FilterList(QComboBox *Strings, bool Short);
// The Tonara profile's time ranges and additional series with their positions as item data;
// the lists are not cleared first. Their stored codes: TonRangeFromCode, TonAddSeriesFromCode
// (BibTonara.h).
void FillTonRangeList(QComboBox *Strings);
void FillTonAddSeriesList(QComboBox *Strings);
