// Program settings, form placement and form utilities of QvuMisc.
#include "qvu/ui/QvuMisc.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include "qvu/core/QvuFiles.h"
#include "qvu/settings/QvuStoredPassword.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "qvu/ui/QvuDmLang.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// Turns Qt text into std::string so that a failed comparison prints readable text in the test log.
std::string S(const QString &s) { return s.toStdString(); }

// Program-wide stores on private files; freed again at the end of each test.
class AppStores : public ::testing::Test
{
protected:
    // Runs before each test on a new temporary folder, so settings written by one test cannot be
    // read by another.
    void SetUp() override
    {
        FDir = TestEnv::NewTempDir();
        // Set before InitAppSettings, so the variable already names the private folder when the
        // stores are created.
        qputenv("QVU_USER_SETTINGS_DIR", QFile::encodeName(FDir + QStringLiteral("/user")));
        InitAppSettings(QStringLiteral("Software/Telvar/MiscTest"), false, FDir + QStringLiteral("/app.ini"));
    }
    void TearDown() override
    {
        // The stores are program-wide, so they are released here; WithoutStoreNothingHappens
        // relies on being able to run with none at all.
        FreeAppSettings();
        // Some tests register a local widget as main form. Clearing the pointer keeps the next
        // test from seeing a widget that has been destroyed.
        SetAppMainForm(nullptr);
    }
    QString FDir;
};

// Placements are stored relative to the monitor, while widget geometry uses desktop coordinates.
// The tests add this rectangle's origin, since a primary screen need not start at 0,0.
QRect Primary() { return QGuiApplication::primaryScreen()->geometry(); }

// Takes the web addresses the program opens.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    // Has to be a slot: QDesktopServices finds the handler by its name, "Open", through the
    // meta-object, which is also why the class needs Q_OBJECT and the moc include at the end.
    void Open(const QUrl &url) { Urls << url; }
};

} // namespace

// Checks the pure arithmetic and text rules behind saving and restoring, without windows or
// stores, so the monitor size can be a fixed number.
TEST(FormPlacement, ClampAndParseRules)
{
    // An offset is kept as long as no more than half of the size lies before the edge. With size
    // 400 the limit is -200: -200 is saved as it is, -201 becomes 0.
    const struct { int offset, size, saved; } offsets[] = {
        {-300, 400, 0}, {-100, 400, -100}, {-200, 400, -200}, {-201, 400, 0}, {50, 400, 50},
    };
    for (const auto &c : offsets)
        EXPECT_EQ(PlacementSaveOffset(c.offset, c.size), c.saved) << c.offset << "/" << c.size;

    const QSize monitor(1920, 1080);
    // Each axis follows the same rules. A size above the monitor's becomes the monitor's less 20
    // (1920 gives 1900, 1080 gives 1060). A start at or past the far edge moves to the middle
    // (1920 gives 960), and a start more than half the size before the near edge becomes 0.
    const struct { QRect stored, restored; } clamps[] = {
        {{10, 20, 800, 600}, {10, 20, 800, 600}},
        {{10, 20, 5000, 600}, {10, 20, 1900, 600}},       // wider than the monitor
        {{2000, 50, 800, 600}, {960, 50, 800, 600}},      // beyond the right edge
        {{1920, 1080, 800, 600}, {960, 540, 800, 600}},   // just beyond both edges
        {{-500, -400, 800, 600}, {0, 0, 800, 600}},       // more than half off left and top
        {{-400, -300, 800, 600}, {-400, -300, 800, 600}}, // exactly half off: stays
        {{100, 30, 800, 2000}, {100, 30, 800, 1060}},     // taller than the monitor
        {{-3000, 10, 5000, 600}, {0, 10, 1900, 600}},     // both rules on one axis
    };
    for (const auto &c : clamps)
        EXPECT_EQ(ClampPlacement(c.stored, monitor), c.restored)
            << c.stored.x() << "," << c.stored.y() << "," << c.stored.width() << "," << c.stored.height();

    // Fields are left, top, width, height, state, monitor. Parsing never fails: an unreadable or
    // absent number becomes 0, an unknown state such as 7 becomes 0, and a monitor that is empty
    // or no number becomes -1. Sizes are not limited here, so 5000 comes through; ClampPlacement
    // deals with that.
    const struct { const char *text; int left, top, width, height, state, monitor; } texts[] = {
        {"10,20,800,600,2,", 10, 20, 800, 600, 2, -1},
        {"10,20,5000,600,0,1", 10, 20, 5000, 600, 0, 1},
        {"-5,x,800,600,7,m", -5, 0, 800, 600, 0, -1},
        {"1,2", 1, 2, 0, 0, 0, -1},
    };
    for (const auto &c : texts) {
        const TFormPlacement p = ParseFormPlacement(QString::fromLatin1(c.text));
        EXPECT_EQ(p.Left, c.left) << c.text;
        EXPECT_EQ(p.Top, c.top) << c.text;
        EXPECT_EQ(p.Width, c.width) << c.text;
        EXPECT_EQ(p.Height, c.height) << c.text;
        EXPECT_EQ(p.State, c.state) << c.text;
        EXPECT_EQ(p.Monitor, c.monitor) << c.text;
    }
    // Monitor -1 is written as an empty last field, but its comma stays. ParseFormPlacement reads
    // such a text back as -1.
    EXPECT_EQ(S(FormPlacementText({-100, 5, 400, 300, 0, -1})), "-100,5,400,300,0,");
    EXPECT_EQ(S(FormPlacementText({1, 2, 3, 4, 2, 1})), "1,2,3,4,2,1");
}

// Runs one window through a series of stored entries. The steps build on each other: later checks
// expect the geometry that an earlier restore left behind, so their order matters.
TEST_F(AppStores, SaveAndRestoreFormPlacement)
{
    QWidget form;
    form.setObjectName(QStringLiteral("FrmTest"));
    // The entry is named after the form's object name, so a form needs a distinct one to keep its
    // own placement.
    const QString entry = QStringLiteral("Forms\rFrmTest");
    const QRect mon = Primary();

    form.setGeometry(mon.x() - 300, mon.y() + 10, 400, 300);
    SaveFormPlacement(&form);
    // At 300 left of a 400 wide window's monitor edge, more than half is outside (-300 is below
    // -200), so the left offset is saved as 0. The next save, at -100, keeps its offset.
    EXPECT_EQ(S(AppRegSettings()->RdString(entry)), "0,10,400,300,0,");
    form.setGeometry(mon.x() - 100, mon.y() + 10, 400, 300);
    SaveFormPlacement(&form);
    EXPECT_EQ(S(AppRegSettings()->RdString(entry)), "-100,10,400,300,0,");

    // a round trip puts the window back where it was
    form.setGeometry(mon.x() + 30, mon.y() + 40, 350, 250);
    SaveFormPlacement(&form);
    // Moves and shrinks the window first, so that the following check can only hold if the restore
    // really set position and size.
    form.setGeometry(mon.x() + 1, mon.y() + 1, 100, 100);
    EXPECT_TRUE(RestoreFormPlacement(&form));
    EXPECT_EQ(form.geometry(), QRect(mon.x() + 30, mon.y() + 40, 350, 250));

    // a monitor that does not exist is ignored; a window wider than its monitor shrinks
    AppRegSettings()->WrString(entry, QStringLiteral("10,20,5000,%1,0,1").arg(mon.height() / 2));
    EXPECT_TRUE(RestoreFormPlacement(&form));
    // The width of 5000 is cut to the monitor's less 20, which with left 10 leaves 10 pixels free
    // on both sides. Half the monitor's height stays below the height limit, so only the width
    // changes.
    EXPECT_EQ(form.geometry(), QRect(mon.x() + 10, mon.y() + 20, mon.width() - 20, mon.height() / 2));

    // maximised: position and size are not touched
    AppRegSettings()->WrString(entry, QStringLiteral("10,20,800,600,2,"));
    EXPECT_TRUE(RestoreFormPlacement(&form));
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    // Still the geometry of the step before, not the 10,20,800,600 of the entry: with state 2 only
    // the window state is taken over.
    EXPECT_EQ(form.geometry(), QRect(mon.x() + 10, mon.y() + 20, mon.width() - 20, mon.height() / 2));
    // and back to normal with a stored normal placement; a size of 0 keeps the size
    AppRegSettings()->WrString(entry, QStringLiteral("5,6,0,0,0,"));
    EXPECT_TRUE(RestoreFormPlacement(&form));
    EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(form.geometry().topLeft(), mon.topLeft() + QPoint(5, 6));
    // This size comes from the 5000 wide entry restored two steps earlier; it survived both the
    // maximised entry and the one with size 0.
    EXPECT_EQ(form.size(), QSize(mon.width() - 20, mon.height() / 2));

    // a dialog with a fixed size takes the position but keeps its design size
    QDialog fixed;
    fixed.setObjectName(QStringLiteral("DlgFixed"));
    fixed.setFixedSize(300, 200);
    AppRegSettings()->WrString(QStringLiteral("Forms\rDlgFixed"), QStringLiteral("50,60,700,500,0,"));
    EXPECT_TRUE(RestoreFormPlacement(&fixed));
    EXPECT_EQ(fixed.geometry(), QRect(mon.x() + 50, mon.y() + 60, 300, 200));

    // nothing stored: False, nothing changes; a store of the caller's own is used when given
    QWidget other;
    other.setObjectName(QStringLiteral("FrmOther"));
    other.setGeometry(mon.x() + 7, mon.y() + 8, 200, 100);
    EXPECT_FALSE(RestoreFormPlacement(&other));
    EXPECT_EQ(other.geometry(), QRect(mon.x() + 7, mon.y() + 8, 200, 100));
    // The second argument replaces the registry store as target. The entry name is built in the
    // same way, so the placement is found under Forms in the ini store.
    SaveFormPlacement(&other, AppIniSettings());
    EXPECT_EQ(S(AppIniSettings()->RdString(QStringLiteral("Forms\rFrmOther"))), "7,8,200,100,0,");
}

TEST(FormPlacement, WithoutStoreNothingHappens)
{
    // Frees the stores itself instead of relying on the test order, as this test does not use the
    // AppStores fixture.
    FreeAppSettings();
    QWidget form;
    form.setObjectName(QStringLiteral("FrmNone"));
    form.setGeometry(20, 30, 200, 100);
    SaveFormPlacement(&form);
    EXPECT_FALSE(RestoreFormPlacement(&form));
    // Restoring reports False without a store, just as it does for an entry that was never
    // written, so callers need no check of their own.
    EXPECT_FALSE(RestoreControlWidth(&form));
    EXPECT_EQ(form.geometry(), QRect(20, 30, 200, 100));
}

// Control sizes are kept under the control's path of object names, with width and height as
// separate entries that can be restored independently.
TEST_F(AppStores, ControlSizesUnderTheirPath)
{
    QWidget form;
    form.setObjectName(QStringLiteral("FrmMain"));
    // Left without a name on purpose: ControlPath skips such a level, so the path goes from
    // FrmMain directly to PnlLeft with no empty part between the dots.
    auto *unnamed = new QWidget(&form);
    auto *panel = new QWidget(unnamed);
    panel->setObjectName(QStringLiteral("PnlLeft"));
    auto *tree = new QWidget(panel);
    tree->setObjectName(QStringLiteral("TrvDir"));
    EXPECT_EQ(S(ControlPath(tree)), "FrmMain.PnlLeft.TrvDir");
    EXPECT_EQ(S(ControlPath(nullptr)), "");

    tree->resize(120, 80);
    // Nothing is stored yet, so the restore returns False and the height of 80 remains.
    EXPECT_FALSE(RestoreControlHeight(tree));
    EXPECT_EQ(tree->height(), 80);
    SaveControlHeight(tree);
    SaveControlWidth(tree);
    EXPECT_EQ(AppRegSettings()->RdInteger(QStringLiteral("Forms\rFrmMain.PnlLeft.TrvDir.Height")), 80);
    tree->resize(10, 10);
    EXPECT_TRUE(RestoreControlHeight(tree));
    // Only the height came back; the width is still the 10 from the resize until
    // RestoreControlWidth sets it to 120.
    EXPECT_EQ(tree->size(), QSize(10, 80));
    EXPECT_TRUE(RestoreControlWidth(tree));
    EXPECT_EQ(tree->size(), QSize(120, 80));
}

TEST_F(AppStores, DefaultKeyCarriesTheApplicationTitle)
{
    // The user-interface layer's title names the default registry key of the stores.
    const QString saved = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Misc Title"));
    InitAppSettings(QString(), true, QStringLiteral("vitalognx5.ini"));
    // The title is put back before the check. The key prefix therefore has to come from the title
    // in force when InitAppSettings ran, not from a later lookup.
    QGuiApplication::setApplicationDisplayName(saved);
    EXPECT_EQ(S(AppRegSettings()->KeyPrefix()), "\\Software\\Telvar\\Misc Title\\");
}

// Covers the search for the first tab stop, bringing a control on a hidden page into focus, and
// finding the form a control belongs to.
TEST(FormUtilities, FocusAndTabStops)
{
    QWidget form;
    auto *first = new QLineEdit(&form);
    auto *second = new QLineEdit(&form);
    auto *hidden = new QLineEdit(&form);
    auto *disabled = new QLineEdit(&form);
    hidden->hide();
    disabled->setEnabled(false);
    QWidget::setTabOrder(hidden, second); // tab order: hidden, second, first, disabled
    QWidget::setTabOrder(second, first);
    // The hidden edit comes first in the tab order and is passed over. The form itself is never
    // shown, so the search must go by explicitly hidden controls, not by what is visible on
    // screen.
    EXPECT_EQ(FindFirstTabStop(&form), second);
    // ClickFocus takes the tab key away from the control, so it no longer counts as a tab stop
    // although it can still get the focus by mouse.
    second->setFocusPolicy(Qt::ClickFocus);
    EXPECT_EQ(FindFirstTabStop(&form), first);

    // no tab stop among the children: the first child whose own children have one
    QWidget outer;
    auto *label = new QWidget(&outer);
    label->setFocusPolicy(Qt::NoFocus);
    auto *panel = new QWidget(&outer);
    auto *inner = new QLineEdit(panel);
    EXPECT_EQ(FindFirstTabStop(&outer), inner);
    EXPECT_EQ(FindFirstTabStop(nullptr), nullptr);

    // a control on a hidden page of a page inside another page control
    QWidget window;
    auto *tabs = new QTabWidget(&window);
    tabs->addTab(new QWidget, QStringLiteral("one"));
    auto *page2 = new QWidget;
    tabs->addTab(page2, QStringLiteral("two"));
    auto *innerTabs = new QTabWidget(page2);
    innerTabs->addTab(new QWidget, QStringLiteral("a"));
    auto *pageB = new QWidget;
    innerTabs->addTab(pageB, QStringLiteral("b"));
    auto *edit = new QLineEdit(pageB);
    // The window has to be shown, because focus can only be given to a control that is visible
    // once its pages are in front.
    window.show();
    EXPECT_EQ(tabs->currentIndex(), 0);
    // Both page controls stand on their first page here. The call must switch the outer and the
    // inner one, since the edit shows only when page2 and pageB are both current.
    EXPECT_TRUE(FocusControlOnPage(edit));
    EXPECT_EQ(tabs->currentWidget(), page2);
    EXPECT_EQ(innerTabs->currentWidget(), pageB);
    edit->setEnabled(false);
    tabs->setCurrentIndex(0);
    // A disabled control cannot take the focus, and the result tells the caller so.
    EXPECT_FALSE(FocusControlOnPage(edit));

    EXPECT_EQ(ParentForm(edit), &window);
    EXPECT_EQ(ParentForm(&window), &window);
    EXPECT_EQ(ParentForm(nullptr), nullptr);
}

// Collects small helpers that work on one control each; host is shown because the first of them
// looks at laid-out, visible controls.
TEST(FormUtilities, ControlsTextsAndMenus)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *a = new QLineEdit;
    auto *b = new QPlainTextEdit;
    auto *c = new QPushButton;
    layout->addWidget(a);
    layout->addWidget(b);
    layout->addWidget(c);
    host.resize(300, 400);
    host.show();
    EXPECT_EQ(LowestTopAlignedControl(&host), c);
    // A hidden control drops out of the search, so the answer moves up from the button to the memo
    // above it.
    c->hide();
    EXPECT_EQ(LowestTopAlignedControl(&host), b);

    EnableWithColor(a, false);
    EXPECT_FALSE(a->isEnabled());
    // A disabled edit takes the button colour as its background; enabling it must bring back the
    // normal base colour, as checked next.
    EXPECT_EQ(a->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    EnableWithColor(a, true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_EQ(a->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EditableWithColor(b, false);
    // Unlike EnableWithColor this leaves the control enabled and makes it read-only, so its text
    // can still be selected and copied.
    EXPECT_TRUE(b->isReadOnly());
    EXPECT_EQ(b->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    EditableWithColor(b, true);
    EXPECT_FALSE(b->isReadOnly());

    a->setText(QStringLiteral(" \t name \r\n"));
    TrimEdit(a);
    EXPECT_EQ(S(a->text()), "name");

    b->setPlainText(QStringLiteral("\n\n    select *\t \n      from x  \n\n"));
    // The blank lines at both ends and the trailing blanks and tabs go. The indent shared by the
    // text lines, 4 here, is removed from each, so the second line keeps 2 of its 6 blanks.
    PackMemo(b, ttlStripIndent | ttlTrimRight | ttlDeleteLeadBlank | ttlDeleteTrailBlank);
    EXPECT_EQ(S(b->toPlainText()), "select *\n  from x");

    TQxcDateTimePicker picker(&host);
    // Starts with no check box and too narrow a control, to show that SetPickerDate turns the box
    // on and widens the picker to at least 105.
    picker.SetShowCheckbox(false);
    picker.resize(60, 20);
    SetPickerDate(&picker, EncodeDate(2024, 5, 17));
    EXPECT_TRUE(picker.ShowCheckbox());
    EXPECT_TRUE(picker.Checked());
    EXPECT_GE(picker.width(), 105);
    EXPECT_EQ(picker.DateTimeZ(), EncodeDate(2024, 5, 17));
    // Zero stands for no date: the box is unchecked and the value reads as 0, while the editor
    // shows today's date as a starting point.
    SetPickerDate(&picker, 0);
    EXPECT_FALSE(picker.Checked());
    EXPECT_EQ(picker.DateTimeZ(), 0.0);
    EXPECT_EQ(picker.Editor()->date(), QDate::currentDate());

    // The menu opens below the button, at 50 + 24 = 74. Alignment 0 uses the left edges, 1 the
    // right edges (100 + 80 - 120 = 60) and 2 the centres (100 + (80 - 120) / 2 = 80).
    const QRect button(100, 50, 80, 24);
    EXPECT_EQ(PopupMenuPos(button, QSize(120, 60), 0), QPoint(100, 74));
    EXPECT_EQ(PopupMenuPos(button, QSize(120, 60), 1), QPoint(60, 74));
    EXPECT_EQ(PopupMenuPos(button, QSize(120, 60), 2), QPoint(80, 74));
}

// The proxy settings may stand in both stores. One store is chosen as a whole by priority, and its
// server, port, user and password are used together.
TEST_F(AppStores, RemoteSupportProxyFromTheStores)
{
    const QString s = QStringLiteral("Remote Support\r");
    // nothing configured: no proxy, no arguments
    EXPECT_TRUE(RemoteSupportArguments(RemoteSupportProxy()).isEmpty());

    // equal priorities: the ini store's proxy wins
    AppIniSettings()->WrString(s + QStringLiteral("Proxy Server"), QStringLiteral("ini-proxy"));
    AppIniSettings()->WrString(s + QStringLiteral("Proxy Server Port"), QStringLiteral("3128"));
    AppIniSettings()->WrString(s + QStringLiteral("Proxy Server Username"), QStringLiteral("iniuser"));
    WriteStoredPassword(*AppIniSettings(), s + QStringLiteral("Proxy Server Password"), RemoteSupportKey, QStringLiteral("ini pw"));
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server"), QStringLiteral("reg-proxy"));
    TRemoteSupportProxy p = RemoteSupportProxy();
    EXPECT_EQ(S(p.Proxy), "ini-proxy:3128");
    EXPECT_EQ(S(p.User), "iniuser");
    EXPECT_EQ(S(p.Password), "ini pw");
    // The password is not among the arguments; the client receives it through an environment
    // variable, as RemoteSupportStartsTheConfiguredClient shows.
    EXPECT_EQ(RemoteSupportArguments(p), QStringList({QStringLiteral("/proxy:ini-proxy:3128"), QStringLiteral("/proxyuser:iniuser")}));

    // a higher priority wins; a port alone is a proxy; a password in clear is still taken,
    // also one that looks like scrambled text
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server"), QString());
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server Port"), QStringLiteral("8080"));
    // The ini store has no priority entry, so 2 is the higher one and the registry store is used.
    AppRegSettings()->WrInteger(s + QStringLiteral("Proxy Server Priority"), 2);
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server Password"), QStringLiteral("2024"));
    p = RemoteSupportProxy();
    EXPECT_EQ(S(p.Proxy), "8080");
    // Empty although the ini store still holds iniuser: missing values are not filled in from the
    // other store.
    EXPECT_EQ(S(p.User), "");
    EXPECT_EQ(S(p.Password), "2024");
    EXPECT_EQ(RemoteSupportArguments(p), QStringList({QStringLiteral("/proxy:8080")}));

    // a store with a higher priority but no proxy does not count
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server Port"), QString());
    EXPECT_EQ(S(RemoteSupportProxy().Proxy), "ini-proxy:3128");
}

TEST_F(AppStores, RemoteSupportStartsTheConfiguredClient)
{
    // A client that notes its arguments and the password it finds in its environment.
    const QString client = FDir + QStringLiteral("/client.sh");
    const QString out = FDir + QStringLiteral("/client.out");
    {
        // The inner block closes the file, and so writes out its buffer, before the script is
        // started.
        QFile f(client);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and renames it when done. The wait loop below only
        // looks whether the file exists, so it must not appear half written.
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$@\" \"pw=$%1\" > '%2.tmp'\nmv '%2.tmp' '%2'\n")
                    .arg(RemoteSupportPasswordVariable, out).toUtf8());
    }
    QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString s = QStringLiteral("Remote Support\r");
    AppRegSettings()->WrString(s + QStringLiteral("Client Path"), QStringLiteral("client.sh")); // not absolute: ignored
    EXPECT_EQ(S(FindRemoteSupportClient()), "");
    AppRegSettings()->WrString(s + QStringLiteral("Client Path"), client);
    EXPECT_EQ(S(FindRemoteSupportClient()), S(client));
    // The blank shows that the host name reaches the client as one argument. With no port stored,
    // no colon is added either.
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server"), QStringLiteral("proxy host"));
    AppRegSettings()->WrString(s + QStringLiteral("Proxy Server Username"), QStringLiteral("me"));
    WriteStoredPassword(*AppRegSettings(), s + QStringLiteral("Proxy Server Password"), RemoteSupportKey, QStringLiteral("top secret"));

    QWidget main;
    SetAppMainForm(&main);
    StartRemoteSupport();
    EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
    QElapsedTimer t;
    t.start();
    // The client runs as a process of its own, so its output is waited for, at most 10 seconds. If
    // it never comes, opening the file below fails the test.
    while (!QFile::exists(out) && t.elapsed() < 10000)
        QThread::msleep(20);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), "/proxy:proxy host|/proxyuser:me|pw=top secret|");
}

TEST_F(AppStores, RemoteSupportWithoutClientOffersTheDownload)
{
    struct TAsked { QString Text, Text2, Buttons; unsigned Flags = 0; int Calls = 0; int Answer = -2; };
    // Static because a routine stored in MsgBox2Proc is a plain function pointer, and a lambda can
    // only become one when it captures nothing. The assignment below resets it for repeated runs.
    static TAsked asked;
    asked = TAsked();
    const TMsgBox2Proc saved = MsgBox2Proc;
    // Stands in for the message box: it records the question and returns the prepared answer, -2
    // for the second caption (cancel) or -1 for the first (download).
    MsgBox2Proc = [](const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags, QWidget *) {
        asked.Text = Text;
        asked.Text2 = Text2;
        asked.Buttons = Buttons;
        asked.Flags = Flags;
        ++asked.Calls;
        return asked.Answer;
    };
    QWidget main;
    SetAppMainForm(&main);
    StartRemoteSupport();
    EXPECT_EQ(asked.Calls, 1);
    EXPECT_EQ(S(asked.Text), "Fernwartungsprogramm herunterladen?");
    EXPECT_EQ(S(asked.Text2), S(QStringLiteral("Das Fernwartungsprogramm wurde nicht gefunden. M\u00f6chten Sie die Telvar-Support-Seite aufrufen, um dieses Programm herunterzuladen?")));
    EXPECT_EQ(S(asked.Buttons), "&Herunterladen|&Abbrechen");
    EXPECT_EQ(asked.Flags, MB_ICONWARNING);
    EXPECT_FALSE(main.windowState() & Qt::WindowMaximized); // cancelled: nothing else happens

    TUrlCatcher catcher;
    // Sends https addresses to the catcher, so no browser opens. The handler is removed right
    // after the call, while the catcher still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    asked.Answer = -1;
    StartRemoteSupport();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    MsgBox2Proc = saved;
    EXPECT_EQ(asked.Calls, 2);
    EXPECT_TRUE(main.windowState() & Qt::WindowMaximized);
    ASSERT_EQ(catcher.Urls.size(), 1);
    EXPECT_EQ(S(catcher.Urls.first().toString()), S(StrTelvarSupportUrl));
}

#include "MiscFormsTest.moc"
