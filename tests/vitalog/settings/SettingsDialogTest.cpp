// The settings dialog: its tabs and options, checks and saving, the device interface tabs
// (fake FTDI library, pseudo-terminals with the oximeter simulator) and the configured
// printouts, on a copy of the shipped database.

#include "qvu/io/QvuFtdiLib.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "support/CMS50FSimulator.h"
#include "support/DialogTest.h"
#include "support/FakeFtdi.h"
#include "vitalog/devices/BibCMS50F.h"
#include "vitalog/settings/FraInterfaceTabs.h"
#include "vitalog/settings/FrmSettings.h"
#include "vitalog/settings/GrpPrintCfg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using namespace VitalogTest;

class SettingsDialog : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        FakeFtdi::Reset();
        qputenv("QVU_SERIAL_PORTS", "");
        // Only the schema version: every option reads its default.
        Exec("delete from settings where name <> 'SCHEMA_VERSION'");
    }
    void TearDown() override
    {
        qunsetenv("QVU_SERIAL_PORTS");
        while (FtdiLibLoaded())
            UnloadFtdiLib();
        DialogTest::TearDown();
    }
    static void SetApps(int Apps) { AppRegSettings()->WrInteger("Misc\rApps", Apps); }
    static void SetPorts(const QStringList &Paths) { qputenv("QVU_SERIAL_PORTS", Paths.join(':').toLocal8Bit()); }
    QString Row(const QString &Name) { return Value("select content from settings where name = '" + Name + "'").toString(); }
    bool HasRow(const QString &Name) { return Count("select count(*) from settings where name = '" + Name + "'") == 1; }
    // A dialog as Execute makes it (the FTDI library loaded while it lives).
    std::unique_ptr<TFrmSettings> Open(bool StartTestB = false)
    {
        LoadFtdiLib();
        auto f = std::make_unique<TFrmSettings>(nullptr, StartTestB);
        f->SetControls();
        return f;
    }
    // OK as the user presses it: the checks, then the saving of Execute.
    static bool PressOK(TFrmSettings &F)
    {
        F.BtnOKClick();
        if (F.result() != QDialog::Accepted)
            return false;
        F.SaveControls();
        return true;
    }
};

TEST_F(SettingsDialog, EmptySettingsShowDefaults)
{
    SetApps(1 | 2 | 4);
    auto f = Open();
    EXPECT_EQ(f->PgcSettings->currentWidget(), f->TshDoctor);
    for (QWidget *tab : {f->TshRating, f->Tsh2430Limits, f->TshTonaraProfile})
        EXPECT_TRUE(f->PgcSettings->isTabVisible(f->PgcSettings->indexOf(tab)));
    EXPECT_FALSE(f->PgcSettings->isTabVisible(f->PgcSettings->indexOf(f->Interfaces->TshSpO2Interface)));
    EXPECT_TRUE(f->ChbDestPrinter->isChecked());
    for (QCheckBox *b : {f->ChbDestPDF, f->ChbPreview, f->ChbMonochrome, f->ChbUTF8, f->ChbBOM})
        EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(f->ChbBOM->isEnabled());
    EXPECT_FALSE(f->EdtPDFPath->isEnabled());
    EXPECT_EQ(f->Edt1->text(), "0,90");
    EXPECT_EQ(f->Edt2->text(), "0,75");
    EXPECT_EQ(f->Edt3->text(), "0,50");
    EXPECT_EQ(f->Edt4->text(), "0,50");
    const QStringList expected = {"135", "85", "100", "100", "50", "135", "85", "100", "110", "50", "135", "85", "100", "100", "50"};
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(f->Edt2430Limits[i]->text(), expected[i]) << i;
        EXPECT_EQ(f->EdtTonLimits[i]->text(), expected[i]) << i;
    }
    for (QCheckBox *b : {f->ChbCover, f->ChbLimits, f->Chb2430LimitLegend, f->ChbTonCover, f->ChbTonLimits})
        EXPECT_TRUE(b->isChecked()) << b->objectName().toStdString();
    EXPECT_FALSE(f->ChbEnableFilter->isChecked());
    EXPECT_EQ(f->EdtTonLimitBMI->text(), "25,0");
    // A limit row that is no integer shows the default; others are read.
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_DAY', 'x')");
    Exec("insert into settings (name, content) values ('TON_LIMIT_PP_NIGHT', '44')");
    Exec("insert into settings (name, content) values ('LIMIT_1', '1,1')");
    auto g = Open();
    EXPECT_EQ(g->Edt2430Limits[5]->text(), "135");
    EXPECT_EQ(g->EdtTonLimits[14]->text(), "44");
    EXPECT_EQ(g->Edt1->text(), "1,10");

    // A start that asks for the PWV test opens on the test-mode tab.
    auto t = Open(true);
    EXPECT_EQ(t->PgcSettings->currentWidget(), t->TshTestMode);
}

TEST_F(SettingsDialog, EveryShownTabCanBeReached)
{
    // All applications: twelve tabs, more than one row holds on a small screen.
    SetApps(1 | 2 | 4 | 8);
    auto f = Open();
    f->show();
    QTabBar *bar = f->PgcSettings->tabBar();
    bool allInRow = true;
    int shown = 0;
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        ++shown;
        allInRow = allInRow && bar->rect().contains(bar->tabRect(i));
        // The row moves to the tab chosen.
        f->PgcSettings->setCurrentIndex(i);
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
    }
    EXPECT_EQ(shown, 12);
    // Tabs beyond the row: its arrows scroll to them.
    bool arrows = false;
    for (QToolButton *b : bar->findChildren<QToolButton *>())
        arrows = arrows || b->isVisible();
    EXPECT_TRUE(allInRow || arrows);
}

TEST_F(SettingsDialog, GdtSwitchesAndDecimalRows)
{
    SetApps(1 | 4);
    auto f = Open();
    f->ChbUTF8->click();
    EXPECT_TRUE(f->ChbBOM->isEnabled());
    EXPECT_TRUE(f->ChbBOM->isChecked());
    f->ChbUTF8->click();
    EXPECT_FALSE(f->ChbBOM->isEnabled());
    EXPECT_FALSE(f->ChbBOM->isChecked());
    f->ChbPermanentGDTExport->setChecked(true);
    f->Edt1->SetAsFloat(0.95);
    f->EdtTonLimitBMI->SetAsFloat(27.25);
    ASSERT_TRUE(PressOK(*f));
    EXPECT_EQ(Row("GDT_UTF8"), "NO");
    EXPECT_EQ(Row("GDT_WRITE_BOM"), "NO");
    EXPECT_EQ(Row("PERMANENT_GDT_EXPORT"), "YES");
    EXPECT_EQ(Row("LIMIT_1"), "0,95");
    EXPECT_EQ(Row("LIMIT_3"), "0,50");
    EXPECT_EQ(Row("TON_LIMIT_BMI"), "27,3");
    EXPECT_EQ(Row("TON_LIMIT_SYS_TOTAL"), "135");

    // A stored UTF-8 switch: BOM checked unless stored "NO".
    Exec("update settings set content = 'yes' where name = 'GDT_UTF8'");
    Exec("delete from settings where name = 'GDT_WRITE_BOM'");
    auto g = Open();
    EXPECT_TRUE(g->ChbUTF8->isChecked());
    EXPECT_TRUE(g->ChbBOM->isChecked());
}

// Decimal rows stored under German read under English keep their values, and OK writes them
// back unchanged (not the defaults).
TEST_F(SettingsDialog, DecimalRowsOfAnotherLanguageKeepTheirValues)
{
    SetApps(1 | 4);
    for (auto [name, content] : {std::pair{"LIMIT_1", "0,8"}, std::pair{"LIMIT_2", "0,7"}, std::pair{"LIMIT_3", "0.4"},
                                 std::pair{"TON_LIMIT_BMI", "27,5"}})
        Exec(QString("insert into settings (name, content) values ('%1', '%2')").arg(name, content));
    ApplyFormatLanguage("en-US");
    auto f = Open();
    EXPECT_DOUBLE_EQ(f->Edt1->AsFloat(), 0.8);
    EXPECT_DOUBLE_EQ(f->Edt2->AsFloat(), 0.7);
    EXPECT_DOUBLE_EQ(f->Edt3->AsFloat(), 0.4);
    EXPECT_DOUBLE_EQ(f->Edt4->AsFloat(), 0.4);
    EXPECT_DOUBLE_EQ(f->EdtTonLimitBMI->AsFloat(), 27.5);
    ASSERT_TRUE(PressOK(*f));
    EXPECT_EQ(Row("LIMIT_1"), "0.80");
    EXPECT_EQ(Row("LIMIT_2"), "0.70");
    EXPECT_EQ(Row("LIMIT_3"), "0.40");
    EXPECT_EQ(Row("TON_LIMIT_BMI"), "27.5");
}

TEST_F(SettingsDialog, Checks)
{
    SetApps(1 | 2);
    const QString pdf = TestEnv::NewTempDir("pdf");
    auto f = Open();
    // Limits not descending: refused on the first field.
    f->Edt1->SetAsFloat(0.9);
    f->Edt2->SetAsFloat(0.9);
    EXPECT_FALSE(f->CheckControls());
    EXPECT_EQ(Boxes().last().Text, "Enter limits in descending sequence.");
    EXPECT_EQ(Boxes().last().Flags, MB_ICONWARNING);
    EXPECT_EQ(f->PgcSettings->currentWidget(), f->TshRating);
    EXPECT_EQ(f->focusWidget(), f->Edt1);
    f->Edt2->SetAsFloat(0.75);
    f->Edt3->SetAsFloat(0.8);
    EXPECT_FALSE(f->CheckControls());
    EXPECT_EQ(f->focusWidget(), f->Edt2);
    f->Edt3->SetAsFloat(0.5);

    // No print target.
    f->ChbDestPrinter->setChecked(false);
    EXPECT_FALSE(f->CheckControls());
    EXPECT_EQ(Boxes().last().Text, "At least one print target must be activated.");
    EXPECT_EQ(f->PgcSettings->currentWidget(), f->TshPrintOptions);
    EXPECT_EQ(f->focusWidget(), f->ChbDestPrinter);

    // PDF: the folders must exist; the same folder twice keeps only the shared one.
    f->ChbDestPDF->click();
    EXPECT_TRUE(f->EdtPDFPath->isEnabled());
    f->EdtPDFPath->setText(pdf + "/missing");
    EXPECT_FALSE(f->CheckControls());
    EXPECT_EQ(Boxes().last().Text, "<" + pdf + "/missing> is not a valid directory.");
    EXPECT_EQ(f->focusWidget(), f->EdtPDFPath);
    f->EdtPDFPath->setText(pdf);
    f->EdtCopyPDFPath->setText(pdf + "/x");
    EXPECT_FALSE(f->CheckControls());
    EXPECT_EQ(f->focusWidget(), f->EdtCopyPDFPath);
    f->EdtCopyPDFPath->setText(pdf + "/");
    EXPECT_FALSE(f->EdtPDFPath->isEnabled()); // an existing alternative folder takes its place
    const int boxes = Boxes().size();
    ASSERT_TRUE(PressOK(*f));
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_EQ(f->EdtCopyPDFPath->text(), "");
    EXPECT_EQ(AppRegSettings()->RdString("Misc\rCopyPDFPath\r"), "");
    EXPECT_EQ(Row("PDFPATH"), pdf);
    EXPECT_EQ(Row("DEST_PDF"), "YES");
    EXPECT_EQ(Row("DEST_PRINTER"), "NO");
}

TEST_F(SettingsDialog, RowsOfDisabledApplicationsStayUntouched)
{
    SetApps(8); // SpO2 only
    Exec("insert into settings (name, content) values ('LIMIT_1', 'abc')");
    Exec("insert into settings (name, content) values ('2430_LIMIT_SYS_DAY', 'x')");
    auto f = Open();
    EXPECT_FALSE(f->PgcSettings->isTabVisible(f->PgcSettings->indexOf(f->TshRating)));
    ASSERT_TRUE(PressOK(*f)); // the hidden limits hold their defaults and pass
    EXPECT_EQ(Row("LIMIT_1"), "abc");
    EXPECT_FALSE(HasRow("LIMIT_2"));
    EXPECT_EQ(Count("select count(*) from settings where name starting with '2430_'"), 1);
    EXPECT_EQ(Count("select count(*) from settings where name starting with 'TON_'"), 0);
    EXPECT_EQ(Row("2430_LIMIT_SYS_DAY"), "x");
}

TEST_F(SettingsDialog, PressureSensorTestSavesWithoutChecks)
{
    SetApps(1 | 2);
    bool a = false, b = true, reset = false;
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmSettings *>(w);
        ASSERT_NE(f, nullptr);
        f->ChbDestPrinter->setChecked(false); // would fail the checks
        f->EdtName->setText("Dr. Meier");
        f->BtnStartTestModeA->click();
        if (f->isVisible())
            f->reject();
    });
    ASSERT_EQ(TFrmSettings::Execute(nullptr, a, b, reset), IDOK);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(Row("DEST_PRINTER"), "NO");
    EXPECT_EQ(Row("DOCNAME"), "Dr. Meier");
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_FALSE(FtdiLibLoaded()); // released with the dialog

    // Cancel: nothing stored, the flags as they were.
    a = false;
    b = true;
    AnswerModal([](QWidget *w) {
        w->findChild<QLineEdit *>("EdtName")->setText("Other");
        w->findChild<QPushButton *>("BtnCancel")->click();
    });
    EXPECT_EQ(TFrmSettings::Execute(nullptr, a, b, reset), IDCANCEL);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    EXPECT_EQ(Row("DOCNAME"), "Dr. Meier");
}

TEST_F(SettingsDialog, SettingsThatCannotBeReadAreReported)
{
    SetApps(2);
    Exec("alter table settings alter column content to content_moved");
    bool a = false, b = true, reset = false;
    EXPECT_EQ(TFrmSettings::Execute(nullptr, a, b, reset), IDCANCEL);
    EXPECT_FALSE(a);
    EXPECT_TRUE(b);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains("CONTENT")) << Boxes()[0].Text.toStdString();
    EXPECT_FALSE(FtdiLibLoaded());
}

TEST_F(SettingsDialog, SettingsRowsAsIsqlShowsThem)
{
    SetApps(2);
    Exec("delete from settings where name starting with 'O2_'");
    auto f = Open();
    f->EdtName->setText("Dr. Anna Meier");
    f->EdtCity->setText("80331 München");
    f->Edt2430Limits[0]->setText("140");
    f->GrpPrintCfg->LstCfg->setCurrentRow(-1);
    ASSERT_TRUE(PressOK(*f));
    f.reset();
    Dm->Connection().Disconnect(); // isql-fb opens the file itself
    const QString out = ProductDb::Isql(FPath, "select name, content from settings order by name;");
    QStringList rows;
    for (const QString &line : out.split('\n')) {
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith("NAME") || t.startsWith("==="))
            continue;
        rows << t.split(QRegularExpression(" {2,}")).join('=');
    }
    const QStringList expected = {
        "2430_COVER_CURVE=YES",       "2430_ENABLE_FILTER=NO",      "2430_LIMITS_LEGEND=YES",
        "2430_LIMITS_SYS_DIA_MAP_PP=YES", "2430_LIMIT_DIA_DAY=85",  "2430_LIMIT_DIA_NIGHT=85",
        "2430_LIMIT_DIA_TOTAL=85",    "2430_LIMIT_MAP_DAY=110",     "2430_LIMIT_MAP_NIGHT=100",
        "2430_LIMIT_MAP_TOTAL=100",   "2430_LIMIT_PP_DAY=50",       "2430_LIMIT_PP_NIGHT=50",
        "2430_LIMIT_PP_TOTAL=50",     "2430_LIMIT_PULS_DAY=100",    "2430_LIMIT_PULS_NIGHT=100",
        "2430_LIMIT_PULS_TOTAL=100",  "2430_LIMIT_SYS_DAY=135",     "2430_LIMIT_SYS_NIGHT=135",
        "2430_LIMIT_SYS_TOTAL=140",   "DEST_PDF=NO",                "DEST_PRINTER=YES",
        "DOCCITY=80331 München",      "DOCFAX",                     "DOCNAME=Dr. Anna Meier",
        "DOCPHONE",                   "DOCSTREET",                  "EXPFILE",
        "GDT_UTF8=NO",                "GDT_WRITE_BOM=NO",           "IMPFILE",
        "MONOCHROME=NO",              "PDFPATH",                    "PDF_WITH_GDT=NO",
        "PERMANENT_GDT_EXPORT=NO",    "SCHEMA_VERSION=53",          "SHOW_PREVIEW=NO",
    };
    EXPECT_EQ(rows, expected) << out.toStdString();
}

// ---- Device interface tabs -----------------------------------------------------------------

TEST_F(SettingsDialog, RecorderAndTonaraPorts)
{
    ASSERT_TRUE(FakeFtdi::Available());
    FakeFtdi::AddDevice("FT4711");
    TPtySimulator p1, p2;
    p1.Start();
    p2.Start();
    SetPorts({p1.SlavePath(), p2.SlavePath()});
    TSettings &user = *AppRegSettings();
    // COM1 stands for the first pseudo-terminal.
    user.WrString("SerialPorts\rCOM1", p1.SlavePath());
    SetApps(2 | 4);

    // Nothing stored: COM1 found by its device path; left alone, no reset.
    {
        auto f = Open();
        TFraInterfaceTabs &i = *f->Interfaces;
        EXPECT_EQ(i.Cmb2430ComPort->count(), 3);
        EXPECT_EQ(i.Cmb2430ComPort->itemText(0), "USB (FT4711)");
        EXPECT_EQ(i.Cmb2430ComPort->currentText(), p1.SlavePath());
        EXPECT_TRUE(i.ChbTonaraAutoUSB->isChecked());
        EXPECT_FALSE(i.CmbTonaraComPort->isEnabled());
        ASSERT_TRUE(PressOK(*f));
        EXPECT_FALSE(f->ResetDevice());
        EXPECT_EQ(user.RdString("Interface\r2430Port\r"), p1.SlavePath());
    }
    // Checking the recorder's USB box sets the reset; without changes it stays off.
    {
        auto f = Open();
        f->Interfaces->Chb2430AutoUSB->click();
        EXPECT_FALSE(f->Interfaces->Cmb2430ComPort->isEnabled());
        EXPECT_FALSE(f->Interfaces->Chb2430AutoCOM->isEnabled());
        ASSERT_TRUE(PressOK(*f));
        EXPECT_TRUE(f->ResetDevice());
        auto g = Open();
        ASSERT_TRUE(PressOK(*g));
        EXPECT_FALSE(g->ResetDevice());
    }
    // Both automatic choices stored: only COM stays, USB and the list disabled; OK stores
    // USB 0 without a reset.
    {
        user.WrBoolean("Interface\r2430AutoUSB", true);
        user.WrBoolean("Interface\r2430AutoCOM", true);
        auto f = Open();
        TFraInterfaceTabs &i = *f->Interfaces;
        EXPECT_FALSE(i.Chb2430AutoUSB->isChecked());
        EXPECT_TRUE(i.Chb2430AutoCOM->isChecked());
        EXPECT_FALSE(i.Chb2430AutoUSB->isEnabled());
        EXPECT_FALSE(i.Cmb2430ComPort->isEnabled());
        ASSERT_TRUE(PressOK(*f));
        EXPECT_FALSE(f->ResetDevice());
        EXPECT_FALSE(user.RdBoolean("Interface\r2430AutoUSB\r0"));
        EXPECT_TRUE(user.RdBoolean("Interface\r2430AutoCOM\r0"));
    }
    // A stored cable that is not attached now: listed as such, kept by OK without a reset.
    {
        user.WrString("Interface\rTonaraPort", "USB (FT0000)");
        auto f = Open();
        EXPECT_EQ(f->Interfaces->CmbTonaraComPort->currentText(), "USB (FT0000) (not present)");
        ASSERT_TRUE(PressOK(*f));
        EXPECT_FALSE(f->ResetDevice());
        EXPECT_EQ(user.RdString("Interface\rTonaraPort\rCOM1"), "USB (FT0000)");
    }
    // Without the FTDI library only the serial ports are listed.
    UnloadFtdiLib();
    auto f = std::make_unique<TFrmSettings>(nullptr, false);
    f->SetControls();
    EXPECT_EQ(f->Interfaces->Cmb2430ComPort->count(), 2);
}

// A stored port that is absent while the dialog is open (an adapter unplugged) keeps its
// setting: it is listed as an entry of its own and selected, OK with a change on another tab
// stores it unchanged and re-creates no device; choosing another port stores that one.
TEST_F(SettingsDialog, AbsentStoredPortIsKept)
{
    TSettings &user = *AppRegSettings();
    const QString here = "/dev/ttyS0", gone = "/dev/pts/77";
    const struct
    {
        const char *Tab;
        int Apps;
        QComboBox *TFraInterfaceTabs::*List;
        const char *Entry;
        bool Resets; // the tab tells whether the device objects are made anew
    } tabs[] = {{"recorder", 2, &TFraInterfaceTabs::Cmb2430ComPort, "Interface\r2430Port\r", true},
                {"Tonara", 4, &TFraInterfaceTabs::CmbTonaraComPort, "Interface\rTonaraPort\r", true},
                {"oximeter", 8, &TFraInterfaceTabs::CmbO2ComPort, "Interface\rO2Port\r", false}};
    for (const auto &t : tabs) {
        SCOPED_TRACE(t.Tab);
        SetApps(t.Apps);
        user.WrString(t.Entry, gone);
        SetPorts({here});
        {
            auto f = Open();
            QComboBox *list = f->Interfaces->*t.List;
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->itemText(0), here);
            EXPECT_EQ(list->currentIndex(), 1);
            EXPECT_EQ(list->currentText(), gone + " (not present)");
            Dm->siLangDispatcher()->SetActiveLanguage(1);
            EXPECT_EQ(list->currentText(), gone + " (nicht vorhanden)");
            if (t.Apps == 2) {
                f->PgcSettings->setCurrentWidget(f->Interfaces->Tsh2430Interface);
                Screenshot(f.get(), "settings_absent_port_de");
            }
            Dm->siLangDispatcher()->SetActiveLanguage(2);
            f->EdtName->setText("Dr. Meier");
            ASSERT_TRUE(PressOK(*f));
            EXPECT_FALSE(f->ResetDevice());
            EXPECT_EQ(user.RdString(t.Entry), gone);
            EXPECT_EQ(Row("DOCNAME"), "Dr. Meier");
        }
        // The user chooses the port that is there.
        {
            auto f = Open();
            QComboBox *list = f->Interfaces->*t.List;
            list->setCurrentIndex(0);
            ASSERT_TRUE(PressOK(*f));
            EXPECT_EQ(f->ResetDevice(), t.Resets);
            EXPECT_EQ(user.RdString(t.Entry), here);
        }
        // Back again: the port is listed as it is, no entry of its own.
        user.WrString(t.Entry, gone);
        SetPorts({here, gone});
        {
            auto f = Open();
            QComboBox *list = f->Interfaces->*t.List;
            EXPECT_EQ(list->count(), 2);
            EXPECT_EQ(list->currentText(), gone);
        }
    }
}

// The darkest pixel of a label as drawn: the colour its text reads in.
static QRgb TextShade(QLabel *Label)
{
    const QImage image = Label->grab().toImage();
    QRgb darkest = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(darkest))
                darkest = image.pixel(x, y);
    return darkest;
}

// A port label reads grey while an automatic choice switches its list off, and black again
// once the choice is unticked.
TEST_F(SettingsDialog, PortLabelsFollowTheirList)
{
    ASSERT_TRUE(FakeFtdi::Available());
    SetApps(2 | 4);
    auto f = Open();
    TFraInterfaceTabs &i = *f->Interfaces;
    // The same text drawn enabled and disabled, as the user would see it.
    auto shade = [](QLabel *Label, bool Enabled) {
        QLabel same(Label->text());
        same.setFont(Label->font());
        same.setEnabled(Enabled);
        return TextShade(&same);
    };
    const struct {
        QCheckBox *Box;
        QLabel *Label;
    } cases[] = {{i.Chb2430AutoUSB, i.Label14}, {i.Chb2430AutoCOM, i.Label14}, {i.ChbTonaraAutoUSB, i.Label34}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Box->objectName().toStdString());
        f->PgcSettings->setCurrentWidget(c.Label->parentWidget());
        f->show();
        const QRgb normal = shade(c.Label, true), grey = shade(c.Label, false);
        ASSERT_NE(normal, grey);
        for (bool ticked : {true, false}) {
            if (c.Box->isChecked() != ticked)
                c.Box->click();
            EXPECT_EQ(TextShade(c.Label), ticked ? grey : normal) << ticked;
        }
    }
}

TEST_F(SettingsDialog, OximeterPort)
{
    TPtySimulator silent1, silent2;
    TCMS50FSimulator ours;
    silent1.Start();
    silent2.Start();
    ours.Start();
    TSettings &user = *AppRegSettings();
    SetApps(8);

    // A stored serial port is selected at once, without a search.
    SetPorts({silent1.SlavePath(), ours.SlavePath()});
    user.WrString("SerialPorts\rCOM3", silent1.SlavePath());
    user.WrString("Interface\rO2Port", "COM3");
    {
        auto f = Open();
        EXPECT_EQ(f->Interfaces->CmbO2ComPort->currentText(), silent1.SlavePath());
        EXPECT_TRUE(ours.Received().isEmpty());
        EXPECT_FALSE(f->Interfaces->BtnQX71Test->isEnabled()); // auto-detect on
    }
    // Auto-detect: the oximeter is found among several ports, without a message.
    user.WrString("Interface\rO2Port", "");
    SetPorts({silent1.SlavePath(), silent2.SlavePath(), ours.SlavePath()});
    {
        auto f = Open();
        EXPECT_EQ(f->Interfaces->CmbO2ComPort->currentText(), ours.SlavePath());
        EXPECT_TRUE(Boxes().isEmpty());
        ASSERT_TRUE(PressOK(*f));
        EXPECT_EQ(user.RdString("Interface\rO2Port\r"), ours.SlavePath());
        EXPECT_FALSE(f->ResetDevice());
    }
    // None answers: every port is tried, silently, and none selected.
    user.WrString("Interface\rO2Port", "");
    SetPorts({silent1.SlavePath(), silent2.SlavePath()});
    {
        auto f = Open();
        EXPECT_EQ(f->Interfaces->CmbO2ComPort->currentIndex(), -1);
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_FALSE(silent1.Received().isEmpty());
        EXPECT_FALSE(silent2.Received().isEmpty());
    }
    // The Test button reports.
    user.WrBoolean("Interface\rO2AutoDetect", false);
    {
        auto f = Open();
        EXPECT_TRUE(f->Interfaces->BtnQX71Test->isEnabled());
        f->Interfaces->BtnQX71Test->click();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, "QX71 Autodetect");
        EXPECT_EQ(Lf(Boxes()[0].Text2), "QX71 interface could not be found.\nPlease check if a QX71 device is connected and switched on.");
        EXPECT_EQ(Boxes()[0].Flags, MB_ICONERROR);
        SetPorts({silent1.SlavePath(), ours.SlavePath()});
        f->Interfaces->BtnQX71Test->click();
        ASSERT_EQ(Boxes().size(), 2);
        EXPECT_EQ(Boxes()[1].Text2, "QX71 interface found.");
        EXPECT_EQ(Boxes()[1].Flags, MB_ICONINFORMATION);
        EXPECT_EQ(f->Interfaces->CmbO2ComPort->currentText(), ours.SlavePath());
    }
}

// ---- Configured printouts ------------------------------------------------------------------

TEST_F(SettingsDialog, PrintoutConfigurations)
{
    SetApps(2);
    Exec("insert into settings (name, content) values ('PRN_CFG|Kurz', '1|0|0|0|0|0|0')");
    Exec("insert into settings (name, content) values ('PRN_CFG|Alles', '1|1|1|1|1|0|0')");
    Exec("insert into settings (name, content) values ('CURRENT_CFG', 'kurz')");
    auto f = Open();
    TGrpPrintCfg &g = *f->GrpPrintCfg;
    ASSERT_EQ(g.LstCfg->count(), 2);
    EXPECT_EQ(g.LstCfg->item(0)->text(), "Alles"); // in the order of the row names
    EXPECT_EQ(g.LstCfg->currentRow(), 1);           // CURRENT_CFG without regard to case
    EXPECT_TRUE(g.ChbPatData->isChecked());
    EXPECT_FALSE(g.ChbSysDia->isChecked());
    EXPECT_TRUE(g.BtnDelete->isEnabled());
    EXPECT_FALSE(g.ChbSpO2Events->isVisibleTo(&g));

    // The last part that is on cannot go.
    g.ChbPatData->click();
    EXPECT_TRUE(g.ChbPatData->isChecked());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Configured print-out");
    EXPECT_EQ(Boxes()[0].Text2, "At least one setting must be activated.");
    EXPECT_EQ(Boxes()[0].Flags, MB_ICONINFORMATION);
    g.ChbMeasData->click();
    g.ChbPatData->click();
    EXPECT_EQ(g.Selected()->Content(), "0|0|0|0|1|0|0");

    // Delete "Alles" and create it anew; a second "Neu" twice, the later wins.
    g.LstCfg->setCurrentRow(0);
    g.BtnDeleteClick();
    EXPECT_EQ(g.LstCfg->currentRow(), 0);
    EXPECT_EQ(g.LstCfg->currentItem()->text(), "Kurz");
    for (const char *name : {"Alles", "Neu", "Neu"}) {
        AnswerModal([name](QWidget *w) {
            w->findChild<QLineEdit *>("EdtName")->setText(name);
            w->findChild<QPushButton *>("BtnOK")->click();
        });
        g.BtnNewClick();
        EXPECT_EQ(g.Selected()->Name, name);
        EXPECT_EQ(g.Selected()->Content(), "1|0|0|0|0|0|0");
    }
    g.ChbSysDia->click(); // the second "Neu"
    ASSERT_TRUE(PressOK(*f));
    EXPECT_EQ(Row("PRN_CFG|Alles"), "1|0|0|0|0|0|0");
    EXPECT_EQ(Row("PRN_CFG|Kurz"), "0|0|0|0|1|0|0");
    EXPECT_EQ(Row("PRN_CFG|Neu"), "1|1|0|0|0|0|0");
    EXPECT_EQ(Row("CURRENT_CFG"), "Neu");
    EXPECT_EQ(Count("select count(*) from settings where name starting with 'PRN_CFG|'"), 3);
    EXPECT_EQ(Row("O2_PRN_CFG|Komplett"), ""); // deleted by the fixture, not written by this set
}

TEST_F(SettingsDialog, SpO2ConfigurationsAndDeletingTheOnlyOne)
{
    Exec("insert into settings (name, content) values ('O2_PRN_CFG|Komplett', '1|0|0|0|0|1|1')");
    Exec("insert into settings (name, content) values ('O2_CURRENT_CFG', 'Komplett')");
    Exec("insert into settings (name, content) values ('PRN_CFG|Kurz', '1|0|0|0|0|0|0')");
    Exec("insert into settings (name, content) values ('CURRENT_CFG', 'Kurz')");
    SetApps(8);
    qputenv("QVU_SERIAL_PORTS", "");
    auto f = Open();
    TGrpPrintCfg &g = *f->GrpPrintCfg;
    ASSERT_EQ(g.LstCfg->count(), 1);
    EXPECT_EQ(g.LstCfg->currentItem()->text(), "Komplett");
    EXPECT_TRUE(g.ChbSpO2Events->isVisibleTo(&g));
    EXPECT_FALSE(g.ChbSysDia->isVisibleTo(&g));
    EXPECT_TRUE(g.ChbSpO2Profile->isChecked());
    g.BtnDeleteClick();
    EXPECT_EQ(g.LstCfg->count(), 0);
    EXPECT_FALSE(g.BtnDelete->isEnabled());
    EXPECT_FALSE(g.ChbPatData->isEnabled());
    EXPECT_FALSE(g.ChbPatData->isChecked());
    ASSERT_TRUE(PressOK(*f));
    EXPECT_FALSE(HasRow("O2_PRN_CFG|Komplett"));
    EXPECT_EQ(Row("O2_CURRENT_CFG"), "Komplett"); // keeps the deleted name
    EXPECT_EQ(Row("PRN_CFG|Kurz"), "1|0|0|0|0|0|0");
    EXPECT_EQ(Row("CURRENT_CFG"), "Kurz");
}

TEST_F(SettingsDialog, FailingPrintoutsAreReportedAndTheFlagsStillReturned)
{
    SetApps(2);
    bool a = false, b = false, reset = false;
    AnswerModal([](QWidget *w) {
        auto *f = qobject_cast<TFrmSettings *>(w);
        ASSERT_NE(f, nullptr);
        f->Interfaces->Chb2430AutoUSB->click(); // a device change
        f->EdtName->setText("Dr. Meier");
        AnswerModal([](QWidget *prompt) {
            prompt->findChild<QLineEdit *>("EdtName")->setText(QString(300, 'n')); // longer than a row name
            prompt->findChild<QPushButton *>("BtnOK")->click();
        });
        f->GrpPrintCfg->BtnNewClick();
        f->BtnOK->click();
        if (f->isVisible())
            f->reject();
    });
    ASSERT_EQ(TFrmSettings::Execute(nullptr, a, b, reset), IDOK);
    EXPECT_TRUE(reset);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Lf(Boxes()[0].Text).startsWith("\nUnspecified database access conflict.")) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(Row("DOCNAME"), "Dr. Meier");
    EXPECT_EQ(Count("select count(*) from settings where name starting with 'PRN_CFG|'"), 0);
    EXPECT_FALSE(HasRow("CURRENT_CFG"));
}
