// The two dialogs with which a GDT request's patient is matched against the database patient.

#include "support/DialogTest.h"
#include "vitalog/core/FrmAskOverwrite.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "vitalog/core/FrmShowDBPatient.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace VitalogTest;

namespace {

// Fills just the four fields the two dialogs name a patient by; a Birthday of 0 means none. A test
// that needs more, such as Gender or PaSize, sets it on the returned value.
TImportPatient Patient(const char *No, const char *Name, const char *PreName, TDateTime Birthday)
{
    TImportPatient p;
    p.PaNo = QString::fromUtf8(No);
    p.Name = QString::fromUtf8(Name);
    p.PreName = QString::fromUtf8(PreName);
    p.Birthday = Birthday;
    return p;
}

// Every text the dialog's labels and edits show.
QStringList ShownTexts(QWidget *W)
{
    QStringList texts;
    // findChildren searches all levels below W and also finds hidden widgets, so a text in a
    // nested or invisible label counts as shown here.
    for (QLabel *l : W->findChildren<QLabel *>())
        texts << l->text();
    for (QLineEdit *e : W->findChildren<QLineEdit *>())
        texts << e->text();
    return texts;
}

} // namespace

using GdtMatchDialog = DialogTest;

TEST_F(GdtMatchDialog, DisplayNames)
{
    // A missing first name or birthday must take its separator along: no leading blank, no empty
    // brackets.
    const struct
    {
        TImportPatient Pat;
        const char *Expected;
    } cases[] = {
        {Patient("7", "Meier", "Anna", EncodeDate(1950, 2, 1)), "Anna Meier (01.02.1950)"},
        {Patient("7", "Meier", "", EncodeDate(1950, 2, 1)), "Meier (01.02.1950)"},
        {Patient("7", "Meier", "Anna", 0), "Anna Meier"},
        {Patient("7", "Meier", "", 10), "Meier"}, // day 10 and below count as no birthday
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFrmAskOverwrite::DisplayName(c.Pat), c.Expected);

    // The database patient goes in first, the request's second. Number, name and birthday differ
    // between the two, so a swap would show up in the labels.
    TFrmAskOverwrite f(nullptr, Patient("12-B", "Meier", "", 0), Patient("A77", "Maier", "Anna", EncodeDate(1950, 2, 1)));
    f.SetControls();
    EXPECT_EQ(f.LblTop->text(), "ATTENTION! Meier will be deleted.");
    EXPECT_EQ(f.LblDBNo->text(), "12-B");
    EXPECT_EQ(f.LblGdtNo->text(), "A77");
    EXPECT_EQ(f.LblGdtName->text(), "Anna Maier (01.02.1950)");
}

TEST_F(GdtMatchDialog, ShowsOnlyTheDatabasePatient)
{
    TImportPatient db = Patient("12-B", "Meier", "Karl", 0);
    db.Gender = female;
    db.PaSize = 181.5;
    db.Remarks = "Diabetes";
    const TImportPatient gdt = Patient("A77", "Maier", "Anna", EncodeDate(1950, 2, 1));
    TFrmShowDBPatient f(nullptr, db, gdt);
    f.SetControls();
    EXPECT_EQ(f.EdtName->text(), "Meier");
    EXPECT_EQ(f.EdtBirthday->text(), ""); // no birthday
    EXPECT_TRUE(f.RbFemale->isChecked());
    EXPECT_EQ(f.EdtSize->text(), "181,5");
    EXPECT_FALSE(f.EdtName->isEnabled());
    // "Maier" and "Meier" differ in one letter, so the search for the request's name can't hit the
    // database patient's own name.
    for (const QString &t : ShownTexts(&f)) {
        EXPECT_FALSE(t.contains("A77")) << t.toStdString();
        EXPECT_FALSE(t.contains("Maier")) << t.toStdString();
    }
}

TEST_F(GdtMatchDialog, Answers)
{
    const TImportPatient db = Patient("12-B", "Meier", "Karl", 0);
    const TImportPatient gdt = Patient("A77", "Maier", "Anna", 0);
    // Buttons are found by object name. findChild gives null for an unknown name, so the strings
    // used below must match the names set in the dialogs.
    auto click = [](QWidget *W, const char *Button) { W->findChild<QPushButton *>(Button)->click(); };

    // Esc: cancel.
    AnswerModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Execute blocks until its dialog closes, so the answer has to be set up before the call.
    EXPECT_EQ(TFrmShowDBPatient::Execute(nullptr, db, gdt), IDCANCEL);
    // Keep.
    AnswerModal([&](QWidget *w) { click(w, "BtnKeep"); });
    EXPECT_EQ(TFrmShowDBPatient::Execute(nullptr, db, gdt), TFrmShowDBPatient::mrKeep);

    // Override: No (and Esc) in the second dialog return to the first, which stays open; Yes
    // confirms.
    QStringList seen;
    // Each handler sets up the next answer before the click that opens the next dialog, because
    // that click doesn't return until the dialog is closed. The handlers capture by reference, so
    // they may use only seen and click, which outlive Execute, and not the widget parameter of an
    // enclosing handler.
    AnswerModal([&](QWidget *first) {
        AnswerModal([&](QWidget *second) {
            seen << second->objectName();
            click(second, "BtnNo");
            AnswerModal([&](QWidget *again) {
                seen << again->objectName();
                AnswerModal([&](QWidget *second2) {
                    seen << second2->objectName();
                    QTest::keyClick(second2, Qt::Key_Escape);
                    AnswerModal([&](QWidget *again2) {
                        seen << again2->objectName();
                        AnswerModal([&](QWidget *second3) { click(second3, "BtnYes"); });
                        click(again2, "BtnOverride");
                    });
                });
                click(again, "BtnOverride");
            });
        });
        click(first, "BtnOverride");
    });
    EXPECT_EQ(TFrmShowDBPatient::Execute(nullptr, db, gdt), TFrmShowDBPatient::mrOverride);
    // The confirmation opens three times, answered No, Esc and Yes, but the last handler records
    // no name. That leaves four entries: two confirmations, each followed by the return to the
    // first dialog.
    EXPECT_EQ(seen, QStringList({"FrmAskOverwrite", "FrmShowDBPatient", "FrmAskOverwrite", "FrmShowDBPatient"}));
}
