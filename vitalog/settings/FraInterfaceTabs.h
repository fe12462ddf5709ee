#pragma once

// The three interface tabs of the settings dialog: the ports of the RI-2430 recorder, of the
// Tonara monitors and of the oximeter (per-user section Interface). Each is loaded and saved
// only when its application is enabled. Recorder and Tonara tell whether the device objects
// must be re-created; the oximeter tab can search the serial ports for the oximeter.
//
// Port entries are "USB (" serial ")" for an FTDI cable and the device path of a serial port.
// A stored "COMn" (older settings) stands for the device path it maps to (ComPortDevicePath),
// so ports are compared by the device they name. A stored port that is not present now (an
// adapter unplugged) is listed as an entry of its own, marked so, and selected: OK keeps it
// unless the user chooses another.

#include <QObject>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;
class TSiLang;

class TFraInterfaceTabs : public QObject
{
    Q_OBJECT
public:
    // The three pages, children of PageParent (the dialog adds them to its tabs).
    explicit TFraInterfaceTabs(QWidget *PageParent);

    void Load2430();
    void LoadTonara();
    void LoadSpO2();
    // Write the entries; ResetDevice is set when a port or an automatic choice changed.
    void Save2430(bool &ResetDevice);
    void SaveTonara(bool &ResetDevice);
    void SaveSpO2();

    void Chb2430AutoUSBClick();
    void Chb2430AutoCOMClick();
    void ChbTonaraAutoUSBClick();
    void ChbQX71AutoDetectClick();
    // The Test button: the search with its message.
    void BtnQX71TestClick();
    // Selects the first serial port on which the oximeter answers (none when none does).
    // FromButton: the list is refilled first and the result is reported.
    void SearchOximeter(bool FromButton);

    // The key a port entry or setting is compared by: "" for none, the upper-cased text of a
    // USB entry, the device path of a serial port.
    static QString PortKey(const QString &Port);
    // True when the text names a serial port: "COMn" (any case) or a device path.
    static bool NamesSerialPort(const QString &Port);

    QWidget *Tsh2430Interface;
    QLabel *Label14;
    QComboBox *Cmb2430ComPort;
    QCheckBox *Chb2430AutoUSB;
    QCheckBox *Chb2430AutoCOM;
    QCheckBox *Chb2430OldCommandSet;
    QWidget *TshTonaraInterface;
    QLabel *Label34;
    QComboBox *CmbTonaraComPort;
    QCheckBox *ChbTonaraAutoUSB;
    QWidget *TshSpO2Interface;
    QLabel *Label50;
    QComboBox *CmbO2ComPort;
    QCheckBox *ChbQX71AutoDetect;
    QPushButton *BtnQX71Test;

private:
    // The port the list's selected entry stands for ("" when none is selected).
    static QString CurrentPort(const QComboBox *List);
    // USB cables (when the FTDI library is loaded) and serial ports; or serial ports only.
    static void FillPorts(QComboBox *List, bool WithUsb);
    // Selects the entry that stands for Port; a port the list does not hold gets an entry of
    // its own. Nothing is selected for an empty Port.
    void ShowPort(QComboBox *List, const QString &Port);
    // The marked entries of absent ports, in the active language.
    void UpdateTexts();

    TSiLang *siLang;
    QString FPort2430Old;
    QString FPortTonOld;
    bool F2430AutoUSBOld = false;
    bool F2430AutoCOMOld = false;
    bool FTonaraAutoUSBOld = false;
};
