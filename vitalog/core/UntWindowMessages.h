#pragma once

// The window messages of the main program: the main window and its long-lived frames tell
// each other about changes by events posted to the receiving widget (sent synchronously in
// one case). Message n of the program is the Qt event type QEvent::User + n; this file is the
// one table of the numbers. A number may mean different things to different receivers: each
// message goes to one widget, and only that widget acts on it.
//
//   PostWindowMessage(MainFormHandle, WM_MEASUREMENT_STARTED);       // later, in posting order
//   SendWindowMessage(Fra2430EditHandle, WM_CLEAR_REFERENCE_PERIOD); // now, before returning
//
// A receiver handles them in its event() override:
//
//   if (const TWindowMessage *m = WindowMessage(e, WM_REPAINT_MAIN)) { ...; return true; }

#include <QEvent>
#include <QPointer>
#include <QWidget>

constexpr int WM_USER_BASE = QEvent::User;

// ---- Received by the main window ----------------------------------------------------------
constexpr int WM_SHOW_PATIENTS_PAGE = WM_USER_BASE + 0x01;            // show the patient page
constexpr int WM_MEASUREMENT_STARTED = WM_USER_BASE + 0x03;           // page changes refused
constexpr int WM_MEASUREMENT_FINISHED = WM_USER_BASE + 0x04;          // page changes allowed again
constexpr int WM_IMPORT_GDT_REQUEST = WM_USER_BASE + 0x05;            // automatic GDT import
constexpr int WM_TON_ADDITIONAL_SERIES_CHANGED = WM_USER_BASE + 0x10; // wParam: series kind
constexpr int WM_SHOW_MAX_DURATION_WARNING = WM_USER_BASE + 0x15;     // wParam: cuff 0..3
constexpr int WM_CHECK_PATIENT_HEIGHT = WM_USER_BASE + 0x17;
constexpr int WM_OPEN_SETTINGS_FOR_SENSOR_TEST = WM_USER_BASE + 0x19;
constexpr int WM_CLEAR_SEARCH_TEXTS = WM_USER_BASE + 0x1A;
constexpr int WM_ADD_SERIES_2430_CHANGED = WM_USER_BASE + 0x1E;       // wParam: series kind
constexpr int WM_CREATE_HID_WATCHER = WM_USER_BASE + 0x21;
constexpr int WM_REPAINT_MAIN = WM_USER_BASE + 0x25;

// ---- Received by frames and dialogs --------------------------------------------------------
// The live ABI view: rebuild its chart titles (+0x02, wmUpdateTitles), focus its start button
// (+0x05, wmFocusStart).
constexpr int WM_VIEW_MEAS_UPDATE_TITLES = WM_USER_BASE + 0x02;
constexpr int WM_VIEW_MEAS_FOCUS_START = WM_USER_BASE + 0x05;
// Windows that finish their set-up after they are shown: the remarks dialog (+0x05) and the
// print preview (+0x01) post these to themselves.
constexpr int WM_MEAS_REMARKS_AFTER_SHOW = WM_USER_BASE + 0x05;
constexpr int WM_PREVIEW_AFTER_SHOW = WM_USER_BASE + 0x01;
// The editor frames of the 24-hour, self-measurement and SpO2 applications; lParam is the
// sending frame.
constexpr int WM_TON_FILTER = WM_USER_BASE + 0x06;              // wmFilter; wParam: 0 all, 1 morning, 2 afternoon
constexpr int WM_2430_REFERENCE_PERIOD = WM_USER_BASE + 0x07;   // wParam: reference period id
constexpr int WM_SETTINGS_CHANGED = WM_USER_BASE + 0x08;        // redraw after the settings changed
constexpr int WM_2430_TIME_WINDOW = WM_USER_BASE + 0x09;        // wParam: item index
constexpr int WM_PRINT_SYS_DIA = WM_USER_BASE + 0x0A;           // wParam: 3
constexpr int WM_TON_TIME_SCOPE = WM_USER_BASE + 0x0E;          // wParam: item index
constexpr int WM_SHOW_ADDITIONAL_SERIES = WM_USER_BASE + 0x10;  // to the six profile frames
constexpr int WM_TON_PARTIAL_RANGE = WM_USER_BASE + 0x11;       // wParam: new state
constexpr int WM_TON_DATE_RANGE = WM_USER_BASE + 0x12;
constexpr int WM_2430_MODIFY_PERIOD = WM_USER_BASE + 0x13;      // wParam: page code 0..3
constexpr int WM_CLEAR_REFERENCE_PERIOD = WM_USER_BASE + 0x14;  // sent before the patient cursor moves
constexpr int WM_UPDATE_PWV_LABELS = WM_USER_BASE + 0x18;       // to the ABI measures frame
constexpr int WM_ADDITIONAL_SERIES_KIND = WM_USER_BASE + 0x1B;  // wParam: series kind
constexpr int WM_ALIGN_TIME_AXES = WM_USER_BASE + 0x1C;         // wParam: the drawn chart
constexpr int WM_PRINT_WEIGHT = WM_USER_BASE + 0x1D;            // wParam: 3
constexpr int WM_SPO2_COMPRESS_FACTOR = WM_USER_BASE + 0x1F;    // wParam: factor
constexpr int WM_SPO2_PRINT_PROFILE = WM_USER_BASE + 0x20;
constexpr int WM_2430_OUTLIER_FILTER = WM_USER_BASE + 0x22;     // wParam: the chosen item
constexpr int WM_2430_FILTER_SWITCHED = WM_USER_BASE + 0x24;

// One window message: its number (the event type) and its two parameters. A parameter that
// carries a widget (the sender frame, a chart) holds its address.
class TWindowMessage : public QEvent
{
public:
    TWindowMessage(int Msg, qintptr WParam = 0, qintptr LParam = 0)
        : QEvent(QEvent::Type(Msg)), FWParam(WParam), FLParam(LParam)
    {
    }
    int Msg() const { return int(type()); }
    qintptr WParam() const { return FWParam; }
    qintptr LParam() const { return FLParam; }

private:
    qintptr FWParam;
    qintptr FLParam;
};

// Queues the message for the target; handled after the sender's event handler returns, in
// posting order. Nothing happens when the target is gone.
void PostWindowMessage(QObject *Target, int Msg, qintptr WParam = 0, qintptr LParam = 0);
// Delivers the message to the target at once. Nothing happens when the target is gone.
void SendWindowMessage(QObject *Target, int Msg, qintptr WParam = 0, qintptr LParam = 0);
// The event as a window message of that number, else null.
const TWindowMessage *WindowMessage(const QEvent *Event, int Msg);

// The program-wide message targets: the main window (stored when it is shown with the database
// connected) and the editor frames of the 24-hour, self-measurement and SpO2 applications
// (stored when the main window creates them). Null while the window does not exist.
extern QPointer<QWidget> MainFormHandle;
extern QPointer<QWidget> Fra2430EditHandle;
extern QPointer<QWidget> FraTonaraEditHandle;
extern QPointer<QWidget> FraSpO2EditHandle;
