/*
 * Tests the program's message boxes, popup messages and busy cursor as the user meets them. Window
 * tests set up a TFrmMsgBox directly and click or press keys on it; routing tests call MsgBox and
 * its relatives, which block in a modal loop, so the answer has to be arranged beforehand with
 * AnswerModal. The routines behind those calls are global pointers, as are the main form, language
 * and busy count, so a test that changes one puts it back for the tests that follow.
 */
#include "qvu/io/QvuFtdiLib.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "qvu/ui/QvuFrmPopupMsg.h"
#include "qvu/ui/QvuMisc.h"

#include "support/TestEnv.h"
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <memory>

namespace {

// Asks for isHidden rather than isVisible, as the form is often not shown yet and none of its
// children would count as visible then.
QStringList VisibleCaptions(TFrmMsgBox &form)
{
    QStringList captions;
    for (const char *name : {"Button1", "Button2", "Button3"}) {
        auto *b = form.findChild<QPushButton *>(name);
        if (!b->isHidden())
            captions << b->text();
    }
    return captions;
}

// Counts from 1, like the object names Button1 to Button3.
QPushButton *Button(TFrmMsgBox &form, int n)
{
    return form.findChild<QPushButton *>(QStringLiteral("Button%1").arg(n));
}

// Sets up a box without showing it or entering a modal loop, so a test can inspect it and then
// show it when needed. The caller owns it.
std::unique_ptr<TFrmMsgBox> MakeBox(const QString &text, unsigned flags, const QString &buttons = QString(),
                                    const QString &text2 = QString(), const QString &dsaText = QString())
{
    auto form = std::make_unique<TFrmMsgBox>();
    form->Setup(text, text2, QString(), buttons, flags, dsaText, false, {});
    return form;
}

} // namespace

// Flags -> button captions, the focused button, and what Esc and the close box return
// (0: the window stays open).
TEST(MsgBoxWindow, FlagsToButtons)
{
    // The results are those of the buttons from left to right. Esc and the close box can differ:
    // with MB_YESNO, Esc answers IDNO but closing gives IDCANCEL. A default button that does not
    // exist falls back to the first, as for MB_OK with MB_DEFBUTTON2.
    const struct {
        unsigned flags;
        QStringList captions;
        QList<int> results;
        int focused;
        int esc;
        int close;
    } cases[] = {
        {MB_OK, {"&OK"}, {IDOK}, 1, IDOK, IDCANCEL},
        {MB_OK | MB_DEFBUTTON2, {"&OK"}, {IDOK}, 1, IDOK, IDCANCEL},
        {MB_OKCANCEL | MB_ICONINFORMATION, {"&OK", "&Abbrechen"}, {IDOK, IDCANCEL}, 1, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {"&Abbrechen", "&Wiederholen", "&Ignorieren"},
         {IDABORT, IDRETRY, IDIGNORE}, 2, 0, 0},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {"&Ja", "&Nein", "&Abbrechen"}, {IDYES, IDNO, IDCANCEL}, 3, IDCANCEL, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, {"&Ja", "&Nein"}, {IDYES, IDNO}, 2, IDNO, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON3, {"&Wiederholen", "&Abbrechen"}, {IDRETRY, IDCANCEL}, 1, IDCANCEL, IDCANCEL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        auto form = MakeBox("Text", c.flags);
        EXPECT_EQ(VisibleCaptions(*form), c.captions);
        EXPECT_TRUE(Button(*form, c.focused)->isDefault());
        EXPECT_EQ(form->focusWidget(), Button(*form, c.focused));
        // A box with abort, retry and ignore has no close box, as no result would fit it; the user
        // has to choose a button.
        EXPECT_EQ(form->HasCloseBox(), c.close != 0);

        for (int i = 0; i < c.results.size(); ++i) {
            // Each click closes the window, so it is shown again for the next button.
            form->show();
            Button(*form, i + 1)->click();
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(form->result(), c.results[i]) << "button " << i + 1;
        }

        // Clears the result of the last click. A 0 afterwards then means that the key did nothing
        // and the window is still open.
        form->setResult(0);
        form->show();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        EXPECT_EQ(form->isVisible(), c.esc == 0);
        EXPECT_EQ(form->result(), c.esc);

        form->setResult(0);
        form->show();
        // Goes through the same close event as the close box, so a box without one must refuse
        // this call too and stay visible.
        form->close();
        EXPECT_EQ(form->isVisible(), c.close == 0);
        EXPECT_EQ(form->result(), c.close);
    }
}

// With captions of the caller's own the results are negative positions, -1 for the first button,
// so they cannot be mistaken for the standard IDOK or IDYES.
TEST(MsgBoxWindow, CaptionButtons)
{
    const struct { const char *buttons; int visible; int esc; bool closeBox; } cases[] = {
        {"&Download|&Cancel", 2, -2, true},
        {"&Load|&Don't load|&Cancel", 3, -3, true},
        {"Only", 1, -1, true},
        {"A|B|C|D", 3, 0, true}, // more than three: Esc presses nothing, the close box stays
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.buttons);
        // The captions take the place of the yes and no buttons that MB_YESNO asks for, while the
        // default button flag still applies.
        auto form = MakeBox("Text", MB_YESNO | MB_DEFBUTTON2, c.buttons);
        EXPECT_EQ(VisibleCaptions(*form), QString(c.buttons).split('|').mid(0, 3));
        // With the single caption "Only" there is no second button to be the default, so a hidden
        // one is accepted.
        EXPECT_TRUE(Button(*form, 2)->isHidden() || Button(*form, 2)->isDefault());
        for (int i = 1; i <= c.visible; ++i) {
            form->show();
            Button(*form, i)->click();
            EXPECT_EQ(form->result(), -i);
        }
        form->setResult(0);
        form->show();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        // Esc stands for the last caption, which is where cancel is expected: -2 with two
        // captions, -3 with three. Four captions give 0, the value set above.
        EXPECT_EQ(form->result(), c.esc);
        form->close();
        // Where Esc gave a result, closing afterwards does not change it. With four captions the
        // window is still open, and closing it yields IDCANCEL.
        EXPECT_EQ(form->result(), c.esc ? c.esc : IDCANCEL);
    }
}

TEST(MsgBoxWindow, PreparesTexts)
{
    const struct { const char *in; const char *out; } cases[] = {
        {"a\tb", "a^Ib"},
        {"x\ny\r\nz\rw", "x\r\ny\r\nz\r\nw"},
        {"  keep leading, trim trailing \t \r\n\n", "  keep leading, trim trailing"},
        {"\x01\x1b\x1f.", "^A^[^_."},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFrmMsgBox::PrepareText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    // The window keeps and copies the prepared texts.
    auto form = MakeBox("Head\tline", MB_OK, QString(), "Detail\n");
    form->CopyToClipboard();
    // A blank line separates the two texts and one line break ends the copy. The detail's own
    // trailing line break was trimmed, so it is not doubled.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Head^Iline\r\n\r\nDetail\r\n");
    auto single = MakeBox("", MB_OK, QString(), "Only detail");
    form->show();
    QTest::keySequence(form.get(), QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Head^Iline\r\n\r\nDetail\r\n");
    single->CopyToClipboard();
    // With an empty head text neither it nor the separating blank line is copied.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Only detail\r\n");
}

TEST(MsgBoxWindow, SizeLimits)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // A text far too long for the screen scrolls inside a window 200 px below screen height.
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    auto tall = MakeBox(lines.join('\n'), MB_OK);
    auto *box = tall->findChild<QScrollArea *>("ScrollBox");
    EXPECT_LE(tall->frameGeometry().height(), screen.height() - 200);
    // The content being taller than the visible area shows that the limit is met by scrolling, not
    // by cutting off the text.
    EXPECT_GT(box->widget()->height(), box->height());

    // Without a check box a one-word text gives a narrow window, still wide enough for its
    // buttons; with one the window keeps its design width.
    auto narrow = MakeBox("Hi", MB_YESNOCANCEL);
    EXPECT_LT(narrow->width(), 479);
    // QRect::right() is the last pixel inside the button, so 1 is added to get the width needed to
    // show the third button completely.
    EXPECT_GE(narrow->width(), Button(*narrow, 3)->geometry().right() + 1);
    auto withDsa = MakeBox("Hi", MB_OK, QString(), QString(), "Nicht mehr fragen");
    EXPECT_EQ(withDsa->width(), 479);
    // The box has not been shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the check box would appear together with its window.
    EXPECT_TRUE(withDsa->findChild<QCheckBox *>("ChkDsa")->isVisibleTo(withDsa.get()));
    EXPECT_EQ(withDsa->findChild<QCheckBox *>("ChkDsa")->text(), "Nicht mehr fragen");

    // Long captions widen all three buttons alike.
    auto wide = MakeBox("Hi", MB_OK, "A rather long first caption|B|C");
    EXPECT_GT(Button(*wide, 1)->width(), 85);
    EXPECT_EQ(Button(*wide, 3)->width(), Button(*wide, 1)->width());
    // The gap between buttons stays 16 pixels even when they are widened: right() + 1 is the first
    // pixel after button 1.
    EXPECT_EQ(Button(*wide, 2)->x(), Button(*wide, 1)->geometry().right() + 1 + 16);
}

// A box with a window to belong to (its owner, else the main window) is that window's dialog;
// one without (a refused start, before any window) is a window of its own, which a window
// manager frames, lists and raises, not a dialog of Qt's hidden leader window.
TEST(MsgBoxWindow, WithoutOwnerAWindowOfItsOwn)
{
    // The first case needs that there is no main form, so one left behind by an earlier test is
    // reported here.
    ASSERT_EQ(AppMainForm(), nullptr);
    QWidget owner;
    QWidget mainForm;
    const struct
    {
        QWidget *Owner, *MainForm;
        Qt::WindowType Type;
    } cases[] = {{nullptr, nullptr, Qt::Window}, {&owner, nullptr, Qt::Dialog}, {nullptr, &mainForm, Qt::Dialog}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Type);
        SetAppMainForm(c.MainForm);
        // Clears the main form at the end of each pass. The box is declared later and so destroyed
        // first, while its owner is still registered.
        const auto restore = qScopeGuard([] { SetAppMainForm(nullptr); });
        TFrmMsgBox form(c.Owner);
        form.Setup("Schon gestartet.", QString(), "Orvana Vitalog NX", QString(), MB_ICONWARNING, QString(), false, {});
        EXPECT_EQ(form.windowType(), c.Type);
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowTitleHint));
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        EXPECT_EQ(form.windowTitle(), "Orvana Vitalog NX");
    }
}

// An open box must follow a change of language at once, its buttons and its copy command alike,
// without being closed or set up again.
TEST_F(SharedLanguage, OpenMessageBoxFollowsTheLanguage)
{
    auto form = MakeBox("Text", MB_YESNO);
    form->show();
    auto *copy = form->findChild<QAction *>("MnuCopy");
    EXPECT_EQ(copy->text(), "&Kopieren");
    DmLangQvu()->LangDisp()->SetActiveLanguage(2);
    EXPECT_EQ(VisibleCaptions(*form), QStringList({"&Yes", "&No"}));
    EXPECT_EQ(copy->text(), "&Copy");
    EXPECT_EQ(CBtnText_Retry, "&Repeat");
    // Goes back to German, which the German captions expected by other tests depend on, and checks
    // that the change works in both directions.
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    EXPECT_EQ(VisibleCaptions(*form), QStringList({"&Ja", "&Nein"}));
    EXPECT_TRUE(form->isVisible());
}

// The routing through the installed routines, answered from inside the modal loop.
TEST(MsgBoxRouting, InstalledRoutinesShowTheWindow)
{
    // Without these two routines the calls below would not reach TFrmMsgBox, so the test stops
    // here rather than fail in the handlers.
    ASSERT_EQ(MsgBoxProc, &ShowMsgBox);
    ASSERT_EQ(MsgBox2Proc, &MsgBoxDetail);
    QGuiApplication::setApplicationDisplayName("VitalogNX");

    QString caption;
    // Registered before the call, because MsgBox returns only when the box has been answered.
    AnswerModal([&](QWidget *w) {
        auto *form = qobject_cast<TFrmMsgBox *>(w);
        ASSERT_NE(form, nullptr);
        caption = form->windowTitle();
        QTest::keyClick(form, Qt::Key_Escape);
    });
    EXPECT_EQ(MsgBox("Delete?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2), IDNO);
    // MsgBox takes no title, so the box shows the application's display name set above.
    EXPECT_EQ(caption, "VitalogNX");

    AnswerModal([](QWidget *w) { Button(*qobject_cast<TFrmMsgBox *>(w), 1)->click(); });
    // The first caption was clicked, and its result -1 passes through MsgBox2 unchanged.
    EXPECT_EQ(MsgBox2("Download?", "Not found.", "&Download|&Cancel", MB_ICONWARNING), -1);

    // The check-box form gives the box's final state back.
    bool dsa = false;
    AnswerModal([](QWidget *w) {
        auto *form = qobject_cast<TFrmMsgBox *>(w);
        form->findChild<QCheckBox *>("ChkDsa")->setChecked(true);
        Button(*form, 1)->click();
    });
    EXPECT_EQ(MsgBoxDsa("Info", "Nicht mehr anzeigen", dsa, MB_OK, moColored), IDOK);
    EXPECT_TRUE(dsa);

    // The busy cursor is lifted while the box shows and comes back afterwards.
    BeginBusy();
    // Starts with a shape that is neither the arrow nor the wait cursor, so the check would notice
    // a handler that never ran.
    Qt::CursorShape during = Qt::BusyCursor;
    AnswerModal([&](QWidget *w) {
        during = ScreenCursor();
        Button(*qobject_cast<TFrmMsgBox *>(w), 1)->click();
    });
    MsgBox("Done", MB_OK);
    EXPECT_EQ(during, Qt::ArrowCursor);
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    EndBusy();
}

TEST(MsgBoxRouting, HooksAndFallbacks)
{
    // Static, as the hook below is a plain function pointer and its lambda cannot capture a local
    // list.
    static QStringList asked;
    const TMsgBoxProc savedProc = MsgBoxProc;
    const TMsgBox2Proc saved2Proc = MsgBox2Proc;

    MsgBoxProc = [](const QString &text, unsigned flags, QWidget *) {
        asked << text;
        // The flags also carry icon and default button; the mask leaves only the kind of buttons
        // to compare.
        return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    };
    EXPECT_EQ(MsgBox("Sure?", MB_YESNO), IDYES);
    EXPECT_EQ(asked, QStringList{"Sure?"});

    // Without a detail routine the caller gets the fixed report through the plain box.
    MsgBox2Proc = nullptr;
    QString shown;
    AnswerModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    // The question itself is not asked: its captions and flags are dropped, and the caller gets
    // the IDOK of the error report.
    EXPECT_EQ(MsgBox2("Question", "Detail", "A|B", MB_YESNO), IDOK);
    EXPECT_EQ(shown, "QvuMisc.MsgBox2Proc not initialized.");

    // The plain box maps the flags to its buttons and answers with the standard results.
    MsgBoxProc = AppMessageBox;
    AnswerModal([](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "&Ja");
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MsgBox("Sure?", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);

    // Both pointers are put back, as InstalledRoutinesShowTheWindow requires the installed
    // routines.
    MsgBoxProc = savedProc;
    MsgBox2Proc = saved2Proc;
}

// The FTDI driver layer shows nothing itself: its failures reach the user as error boxes here.
TEST(MsgBoxRouting, FtdiDriverFailuresAreErrorBoxes)
{
    ASSERT_EQ(FtdiReportProc, &ShowFtdiError);
    // Takes the boxes in place of the user and records them, so nothing blocks and the calls can
    // be read afterwards.
    TScriptedMsgBoxes boxes;
    ReportFtdiError("FT_Read", 4);
    // A successful status is not reported, so the three calls here lead to only two boxes.
    ReportFtdiError("FT_Write", FT_OK);
    FtdiReportProc("FTDI Driver Error", "Device not found: FT0001");
    ASSERT_EQ(boxes.Calls().size(), 2);
    EXPECT_EQ(boxes.Calls()[0].Text, "FT_Read - General IO error...");
    EXPECT_EQ(boxes.Calls()[0].Flags, MB_ICONERROR | MB_OK);
    // A direct report puts its title into the main text and its message into the detail text,
    // while a failed driver call, as above, makes one line from function name and status text.
    EXPECT_EQ(boxes.Calls()[1].Text, "FTDI Driver Error");
    EXPECT_EQ(boxes.Calls()[1].Text2, "Device not found: FT0001");
    EXPECT_EQ(boxes.Calls()[1].Flags, MB_ICONERROR);
}

// Messages form a stack shown in one window: the top text is visible, and the window goes away
// with the last one. The steps below depend on each other.
TEST(PopupMsg, Stack)
{
    QWidget owner;
    owner.setGeometry(100, 100, 300, 200);
    PushPopupMsg("  A  ", &owner);
    ASSERT_NE(PopupMsgForm(), nullptr);
    // The blanks around the text were trimmed.
    EXPECT_EQ(PopupMsgForm()->Text(), "A");
    EXPECT_EQ(PopupMsgForm()->parentWidget(), &owner);
    EXPECT_TRUE(PopupMsgForm()->isVisible());
    const QPoint place = PopupMsgForm()->pos();

    PushPopupMsg("B");
    EXPECT_EQ(PopupMsgForm()->Text(), "B");
    EXPECT_EQ(PopupMsgForm()->pos(), place); // the window is reused where it is
    ReplacePopupMsg("C");
    EXPECT_EQ(PopupMsgForm()->Text(), "C");
    // Replacing changed the top message only, so the count stays 2 and A still lies beneath.
    EXPECT_EQ(PopupMsgCount(), 2);
    PopupMsgForm()->close(); // the user cannot close it
    EXPECT_TRUE(PopupMsgForm()->isVisible());

    // Removes C and brings back A, which was covered but not lost.
    PopPopupMsg();
    ASSERT_NE(PopupMsgForm(), nullptr);
    EXPECT_EQ(PopupMsgForm()->Text(), "A");
    PopPopupMsg();
    EXPECT_EQ(PopupMsgForm(), nullptr);
    PopPopupMsg(); // on an empty stack: nothing
    EXPECT_EQ(PopupMsgCount(), 0);

    // Replace on an empty stack pushes, with no owner.
    ReplacePopupMsg("D");
    EXPECT_EQ(PopupMsgCount(), 1);
    ASSERT_NE(PopupMsgForm(), nullptr);
    // The window of the earlier stack is gone, and its owner is not carried over to the new one.
    EXPECT_EQ(PopupMsgForm()->parentWidget(), nullptr);
    ClearPopupMsgs();
    EXPECT_EQ(PopupMsgForm(), nullptr);
}

// The width is fixed and the height grows with the text, up to 480.
TEST(PopupMsg, SizeFollowsTheText)
{
    ShowPopupMsg("Short");
    const int shortHeight = PopupMsgForm()->height();
    EXPECT_EQ(PopupMsgForm()->width(), 400);
    EXPECT_LT(shortHeight, 80);
    ShowPopupMsg(QString("Very long text ").repeated(1000));
    EXPECT_EQ(PopupMsgForm()->height(), 480);
    ClosePopupMsg();
    // One close is enough after two ShowPopupMsg calls.
    EXPECT_EQ(PopupMsgForm(), nullptr);
}

// Calls nest by a counter: the wait cursor stays until the last EndBusy, and the arrow returns
// only at 0.
TEST(BusyCursor, NestsAndNeverGoesBelowZero)
{
    ASSERT_EQ(BusyCount(), 0);
    BeginBusy();
    BeginBusy();
    EndBusy();
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndBusy();
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // One EndBusy too many is ignored. If the count went to -1, the next BeginBusy would only
    // bring it back to 0 and the bracket would have no effect.
    EndBusy();
    EXPECT_EQ(BusyCount(), 0);
    BeginBusy(); // a further bracket works as before
    EXPECT_EQ(BusyCount(), 1);
    {
        // Counts up when created and down when its block ends, so the bracket also closes on an
        // early return.
        TBusy busy;
        EXPECT_EQ(BusyCount(), 2);
    }
    EndBusy();
    EXPECT_EQ(BusyCount(), 0);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
}

// Saves a picture of the window with a long detail text and three caption buttons to the
// build folder, for a look by eye.
TEST(MsgBoxWindow, Screenshot)
{
    // Forty lines make the detail text long; the number is put into each line twice, because arg
    // replaces every %1.
    QStringList detail;
    for (int i = 1; i <= 40; ++i)
        detail << QStringLiteral("Zeile %1: Die Datei \"C:\\Daten\\Patient_%1.xml\" wurde geändert, "
                                 "bevor der Import beendet war.").arg(i);
    auto form = MakeBox("Geänderte Datei behalten?", MB_ICONWARNING | MB_DEFBUTTON2,
                        "&Laden|&Nicht laden|&Abbrechen", detail.join('\n'));
    form->show();
    const QString dir = TestEnv::BinaryDir() + "/screenshots";
    // QImage::save does not create folders, so the path has to exist first.
    QDir().mkpath(dir);
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(dir + "/msgbox_detail.png"));
    // The picture is measured in device pixels and the form in logical ones; at a ratio of 2, a
    // form 479 wide gives an image 958 wide.
    EXPECT_EQ(image.size(), form->size() * image.devicePixelRatio());
}
