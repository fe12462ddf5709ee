/*
 * Builds the port pages for the 2430 recorder, the Tonara monitor and the oximeter, and moves
 * their choices between the widgets and the user's settings. A Load method refills its page's port
 * list, lets ShowPort select the stored port and runs the click handler so that the enabled states
 * fit the boxes. The matching Save method must come after it: a list that was not filled has no
 * selection and would store an empty port. For the recorder and Tonara, Save also compares with
 * what Load remembered to tell the caller that the device needs a reset.
 */
#include "vitalog/settings/FraInterfaceTabs.h"

#include "qvu/io/QvuComPort.h"
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/io/QvuPortList.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuMisc.h"
#include "qvu/ui/QvuTranslation.h"
#include "vitalog/devices/BibCMS50F.h"
#include "vitalog/settings/FrmSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// An entry string holds section, name and default value, separated by carriage returns; the same
// string serves for reading and writing.
const QString Port2430Entry = QStringLiteral("Interface\r2430Port\rCOM1");
const QString AutoUSB2430Entry = QStringLiteral("Interface\r2430AutoUSB\r0");
const QString AutoCOM2430Entry = QStringLiteral("Interface\r2430AutoCOM\r0");
const QString OldCommandSetEntry = QStringLiteral("Interface\r2430OldCommandSet\r0");
// TransferTonaraData takes its port from these two settings, so renaming them here would cut the
// read-out off from this page.
const QString TonaraPortEntry = QStringLiteral("Interface\rTonaraPort\rCOM1");
const QString TonaraAutoUSBEntry = QStringLiteral("Interface\rTonaraAutoUSB\r1");
const QString O2PortEntry = QStringLiteral("Interface\rO2Port\r");
const QString O2AutoDetectEntry = QStringLiteral("Interface\rO2AutoDetect\r1");

// The parent widget owns the result, so nothing here deletes it.
template <typename T>
T *Named(QWidget *Parent, const char *Name)
{
    auto *w = new T(Parent);
    w->setObjectName(QLatin1String(Name));
    return w;
}

QWidget *Page(QWidget *Parent, const char *Name)
{
    auto *p = Named<QWidget>(Parent, Name);
    p->hide();
    return p;
}

} // namespace

// The pages become children of PageParent, not of this object. No settings are read here; the Load
// methods do that later, and they need siLang, which is created last.
TFraInterfaceTabs::TFraInterfaceTabs(QWidget *PageParent) : QObject(PageParent)
{
    setObjectName(QStringLiteral("FraInterfaceTabs"));
    Tsh2430Interface = Page(PageParent, "Tsh2430Interface");
    Label14 = Named<QLabel>(Tsh2430Interface, "Label14");
    Cmb2430ComPort = Named<QComboBox>(Tsh2430Interface, "Cmb2430ComPort");
    Chb2430AutoUSB = Named<QCheckBox>(Tsh2430Interface, "Chb2430AutoUSB");
    Chb2430AutoCOM = Named<QCheckBox>(Tsh2430Interface, "Chb2430AutoCOM");
    Chb2430OldCommandSet = Named<QCheckBox>(Tsh2430Interface, "Chb2430OldCommandSet");
    auto *l2430 = new QGridLayout(Tsh2430Interface);
    l2430->addWidget(Label14, 0, 0);
    l2430->addWidget(Cmb2430ComPort, 0, 1);
    l2430->addWidget(Chb2430AutoUSB, 1, 1);
    l2430->addWidget(Chb2430AutoCOM, 2, 1);
    l2430->addWidget(Chb2430OldCommandSet, 3, 1);
    l2430->setRowStretch(4, 1);
    l2430->setColumnStretch(2, 1);

    TshTonaraInterface = Page(PageParent, "TshTonaraInterface");
    Label34 = Named<QLabel>(TshTonaraInterface, "Label34");
    CmbTonaraComPort = Named<QComboBox>(TshTonaraInterface, "CmbTonaraComPort");
    ChbTonaraAutoUSB = Named<QCheckBox>(TshTonaraInterface, "ChbTonaraAutoUSB");
    auto *lTon = new QGridLayout(TshTonaraInterface);
    lTon->addWidget(Label34, 0, 0);
    lTon->addWidget(CmbTonaraComPort, 0, 1);
    lTon->addWidget(ChbTonaraAutoUSB, 1, 1);
    lTon->setRowStretch(2, 1);
    lTon->setColumnStretch(2, 1);

    TshSpO2Interface = Page(PageParent, "TshSpO2Interface");
    Label50 = Named<QLabel>(TshSpO2Interface, "Label50");
    CmbO2ComPort = Named<QComboBox>(TshSpO2Interface, "CmbO2ComPort");
    ChbQX71AutoDetect = Named<QCheckBox>(TshSpO2Interface, "ChbQX71AutoDetect");
    ChbQX71AutoDetect->setChecked(true);
    BtnQX71Test = Named<QPushButton>(TshSpO2Interface, "BtnQX71Test");
    // Keeps Enter in the surrounding dialog from triggering a device search.
    BtnQX71Test->setAutoDefault(false);
    BtnQX71Test->setEnabled(false);
    auto *lO2 = new QGridLayout(TshSpO2Interface);
    lO2->addWidget(Label50, 0, 0);
    lO2->addWidget(CmbO2ComPort, 0, 1);
    lO2->addWidget(BtnQX71Test, 0, 2);
    lO2->addWidget(ChbQX71AutoDetect, 1, 1, 1, 2);
    lO2->setRowStretch(2, 1);
    lO2->setColumnStretch(3, 1);

    for (QComboBox *c : {Cmb2430ComPort, CmbTonaraComPort, CmbO2ComPort})
        c->setMinimumWidth(220);
    // A port label is grey exactly while its list is off.
    Label14->setBuddy(Cmb2430ComPort);
    Label34->setBuddy(CmbTonaraComPort);
    Label50->setBuddy(CmbO2ComPort);
    for (QWidget *page : {Tsh2430Interface, TshTonaraInterface, TshSpO2Interface})
        LabelsFollowBuddies(page);

    // The clicked signal does not fire on setChecked, so the Load methods call these handlers
    // themselves after setting the boxes.
    connect(Chb2430AutoUSB, &QCheckBox::clicked, this, &TFraInterfaceTabs::Chb2430AutoUSBClick);
    connect(Chb2430OldCommandSet, &QCheckBox::clicked, this, &TFraInterfaceTabs::Chb2430AutoUSBClick);
    connect(Chb2430AutoCOM, &QCheckBox::clicked, this, &TFraInterfaceTabs::Chb2430AutoCOMClick);
    connect(ChbTonaraAutoUSB, &QCheckBox::clicked, this, &TFraInterfaceTabs::ChbTonaraAutoUSBClick);
    connect(ChbQX71AutoDetect, &QCheckBox::clicked, this, &TFraInterfaceTabs::ChbQX71AutoDetectClick);
    connect(BtnQX71Test, &QPushButton::clicked, this, &TFraInterfaceTabs::BtnQX71TestClick);

    siLang = NewSettingsLang(QStringLiteral("FraInterfaceTabs"), PageParent);
    // Entries of absent ports carry translated text, which has to be rebuilt when the language
    // changes.
    connect(siLang, &TSiLang::LanguageChanged, this, &TFraInterfaceTabs::UpdateTexts);
}

// ---- Ports ---------------------------------------------------------------------------------

bool TFraInterfaceTabs::NamesSerialPort(const QString &Port)
{
    // Accepts device paths and COM names in either case, without a leading zero: "com3" and
    // "/dev/ttyUSB0" pass, "COM0" and "USB1" do not.
    static const QRegularExpression com(QStringLiteral("^COM[1-9][0-9]*$"), QRegularExpression::CaseInsensitiveOption);
    return Port.startsWith(QLatin1Char('/')) || com.match(Port).hasMatch();
}

// Gives a form for comparing ports, so that two spellings of one port count as equal. It is not
// meant for storing; an empty port gives an empty key.
QString TFraInterfaceTabs::PortKey(const QString &Port)
{
    if (Port.isEmpty())
        return QString();
    // USB entries are not COM ports and must be caught before the device path is formed; "usb1"
    // and "USB1" both give "USB1".
    if (Port.startsWith(QLatin1String("USB"), Qt::CaseInsensitive))
        return Port.toUpper();
    return ComPortDevicePath(Port);
}

namespace {

// An entry's port, and whether it is a stored port that is not present now.
constexpr int PortRole = Qt::UserRole;
constexpr int AbsentRole = Qt::UserRole + 1;

} // namespace

// Discards the old entries and their selection, so a caller that wants to keep the chosen port
// must read it first and pass it to ShowPort afterwards.
void TFraInterfaceTabs::FillPorts(QComboBox *List, bool WithUsb)
{
    QStringList ports;
    if (WithUsb && FtdiLibLoaded())
        GetComAndUsbPortList(ports);
    else
        GetComPortList(ports);
    List->clear();
    for (const QString &p : ports)
        List->addItem(p, p);
    // A combo box selects the first item added to an empty list by itself; without this line a
    // port nobody chose could be saved.
    List->setCurrentIndex(-1);
}

// Reads the item data, because the visible text of an absent port has a suffix. Without a
// selection the result is empty.
QString TFraInterfaceTabs::CurrentPort(const QComboBox *List)
{
    return List->currentIndex() < 0 ? QString() : List->currentData(PortRole).toString();
}

// Selects the first entry with the same key as Port. An empty Port clears the selection.
void TFraInterfaceTabs::ShowPort(QComboBox *List, const QString &Port)
{
    const QString key = PortKey(Port);
    int index = -1;
    for (int i = 0; i < List->count() && index < 0 && !key.isEmpty(); ++i)
        if (PortKey(List->itemData(i, PortRole).toString()) == key)
            index = i;
    // A stored port that is unplugged now is appended, so saving the page does not lose it. With
    // COM1 and COM3 listed and COM7 stored, COM7 gets index 2.
    if (index < 0 && !key.isEmpty()) {
        index = List->count();
        List->addItem(QString(), Port);
        // The mark must be set before UpdateTexts runs, which gives text just to marked entries;
        // this one was added with none.
        List->setItemData(index, true, AbsentRole);
        UpdateTexts();
    }
    List->setCurrentIndex(index);
}

// Builds the text from the stored port name rather than the old text, so repeated calls do not
// pile up suffixes.
void TFraInterfaceTabs::UpdateTexts()
{
    const QString absent = siLang->GetTextOrDefault(QStringLiteral("strPortAbsent"));
    for (QComboBox *list : {Cmb2430ComPort, CmbTonaraComPort, CmbO2ComPort})
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i, AbsentRole).toBool())
                list->setItemText(i, list->itemData(i, PortRole).toString() + QLatin1Char(' ') + absent);
}

// ---- Recorder ------------------------------------------------------------------------------

void TFraInterfaceTabs::Load2430()
{
    TSettings &user = *AppRegSettings();
    FillPorts(Cmb2430ComPort, true);
    FPort2430Old = user.RdString(Port2430Entry);
    ShowPort(Cmb2430ComPort, FPort2430Old);
    F2430AutoUSBOld = user.RdBoolean(AutoUSB2430Entry);
    F2430AutoCOMOld = user.RdBoolean(AutoCOM2430Entry);
    Chb2430AutoUSB->setChecked(F2430AutoUSBOld);
    Chb2430AutoCOM->setChecked(F2430AutoCOMOld);
    Chb2430OldCommandSet->setChecked(user.RdBoolean(OldCommandSetEntry));
    if (F2430AutoUSBOld && F2430AutoCOMOld) {
        // Both at once cannot be: the COM choice stays.
        Chb2430AutoUSB->setChecked(false);
        // The remembered value is corrected too, otherwise Save2430 would take this clean-up for a
        // change by the user and ask for a reset.
        F2430AutoUSBOld = false;
        Chb2430AutoCOMClick();
    } else if (F2430AutoUSBOld) {
        Chb2430AutoUSBClick();
    } else {
        // Also covers the case with neither box ticked, where it enables the port list and the USB
        // box. One handler is enough: each sets the list from its own box alone, so a second call
        // could undo the first.
        Chb2430AutoCOMClick();
    }
}

void TFraInterfaceTabs::Chb2430AutoUSBClick()
{
    const bool usb = Chb2430AutoUSB->isChecked();
    Cmb2430ComPort->setEnabled(!usb);
    Chb2430AutoCOM->setEnabled(!usb);
}

void TFraInterfaceTabs::Chb2430AutoCOMClick()
{
    const bool com = Chb2430AutoCOM->isChecked();
    Cmb2430ComPort->setEnabled(!com);
    Chb2430AutoUSB->setEnabled(!com);
}

// ResetDevice is set but not cleared here, so a request the caller already holds survives. The
// comparison is with the state at the last Load2430; saving does not renew it.
void TFraInterfaceTabs::Save2430(bool &ResetDevice)
{
    TSettings &user = *AppRegSettings();
    const QString port = CurrentPort(Cmb2430ComPort);
    // Comparing keys means that a mere difference in spelling, such as "usb1" against "USB1", does
    // not cause a reset.
    if (Chb2430AutoUSB->isChecked() != F2430AutoUSBOld || Chb2430AutoCOM->isChecked() != F2430AutoCOMOld ||
        PortKey(port) != PortKey(FPort2430Old))
        ResetDevice = true;
    user.WrString(Port2430Entry, port);
    user.WrBoolean(AutoUSB2430Entry, Chb2430AutoUSB->isChecked());
    user.WrBoolean(AutoCOM2430Entry, Chb2430AutoCOM->isChecked());
    user.WrBoolean(OldCommandSetEntry, Chb2430OldCommandSet->isChecked());
}

// ---- Tonara --------------------------------------------------------------------------------

void TFraInterfaceTabs::LoadTonara()
{
    TSettings &user = *AppRegSettings();
    FillPorts(CmbTonaraComPort, true);
    FPortTonOld = user.RdString(TonaraPortEntry);
    ShowPort(CmbTonaraComPort, FPortTonOld);
    FTonaraAutoUSBOld = user.RdBoolean(TonaraAutoUSBEntry);
    ChbTonaraAutoUSB->setChecked(FTonaraAutoUSBOld);
    // Switches the port list off if automatic USB was stored; a disabled list keeps its selection,
    // so SaveTonara still writes that port back.
    ChbTonaraAutoUSBClick();
}

void TFraInterfaceTabs::ChbTonaraAutoUSBClick()
{
    const bool usb = ChbTonaraAutoUSB->isChecked();
    CmbTonaraComPort->setEnabled(!usb);
}

void TFraInterfaceTabs::SaveTonara(bool &ResetDevice)
{
    TSettings &user = *AppRegSettings();
    const QString port = CurrentPort(CmbTonaraComPort);
    if (ChbTonaraAutoUSB->isChecked() != FTonaraAutoUSBOld || PortKey(port) != PortKey(FPortTonOld))
        ResetDevice = true;
    user.WrString(TonaraPortEntry, port);
    user.WrBoolean(TonaraAutoUSBEntry, ChbTonaraAutoUSB->isChecked());
}

// ---- Oximeter ------------------------------------------------------------------------------

void TFraInterfaceTabs::LoadSpO2()
{
    TSettings &user = *AppRegSettings();
    // Lists serial ports without the USB entries the other two pages offer.
    FillPorts(CmbO2ComPort, false);
    ChbQX71AutoDetect->setChecked(user.RdBoolean(O2AutoDetectEntry));
    ChbQX71AutoDetectClick();
    const QString stored = user.RdString(O2PortEntry);
    // A stored serial port wins even with automatic detection ticked, so opening the page then
    // starts no search. The search runs when no such name is stored and the box is ticked.
    if (NamesSerialPort(stored))
        ShowPort(CmbO2ComPort, stored);
    else if (ChbQX71AutoDetect->isChecked())
        SearchOximeter(false);
    else
        ShowPort(CmbO2ComPort, stored);
}

void TFraInterfaceTabs::ChbQX71AutoDetectClick()
{
    BtnQX71Test->setEnabled(!ChbQX71AutoDetect->isChecked());
}

void TFraInterfaceTabs::BtnQX71TestClick()
{
    SearchOximeter(true);
}

// Tries the listed ports and selects the one where the device answers. Called from LoadSpO2 it
// relies on the list just filled and reports nothing; from the button it refreshes the list first
// and shows the result.
void TFraInterfaceTabs::SearchOximeter(bool FromButton)
{
    if (FromButton) {
        // The ports as they are now; the chosen port stays chosen (listed even when absent).
        const QString kept = CurrentPort(CmbO2ComPort);
        FillPorts(CmbO2ComPort, false);
        ShowPort(CmbO2ComPort, kept);
    }
    // Collected in list order, because the index found is used directly as the list index below.
    QStringList ports;
    for (int i = 0; i < CmbO2ComPort->count(); ++i)
        ports << CmbO2ComPort->itemData(i, PortRole).toString();
    int found = -1;
    {
        // The inner block ends the busy state before a message box opens.
        TBusy busy;
        found = CMS50FFindDevice(ports);
    }
    // A search without success clears the selection, even that of the port kept above; saving then
    // stores an empty port.
    CmbO2ComPort->setCurrentIndex(found);
    if (!FromButton)
        return;
    const QString title = siLang->GetTextOrDefault(QStringLiteral("IDS_187"));
    if (found >= 0)
        MsgBox2(title, siLang->GetTextOrDefault(QStringLiteral("IDS_188")), QString(), MB_ICONINFORMATION,
                Tsh2430Interface->window());
    else
        MsgBox2(title,
                siLang->GetTextOrDefault(QStringLiteral("IDS_190")) + QStringLiteral("\r\n") +
                    siLang->GetTextOrDefault(QStringLiteral("IDS_191")),
                QString(), MB_ICONERROR, Tsh2430Interface->window());
}

// Unlike the other two Save methods it compares nothing and asks for no device reset.
void TFraInterfaceTabs::SaveSpO2()
{
    TSettings &user = *AppRegSettings();
    user.WrString(O2PortEntry, CurrentPort(CmbO2ComPort));
    user.WrBoolean(O2AutoDetectEntry, ChbQX71AutoDetect->isChecked());
}
