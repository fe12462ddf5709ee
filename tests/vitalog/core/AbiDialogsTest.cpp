// The patient-height prompt.

#include "qvu/db/QvuFBDataset.h"
#include "qvu/ui/QvuCmpStandard.h"
#include "support/DialogTest.h"
#include "vitalog/core/FrmPaSize.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace VitalogTest;

// Checks the prompt for a patient's height, both in its pulse wave velocity mode and in its BMI
// mode. SetUp replaces all patients with two known ones, and a test makes one of them the current
// row of QryPatients before it opens the prompt. BtnOKClick is called directly, and the outcome is
// read from the dialog's result, the recorded message boxes and the database.
class AbiDialogs : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        Exec("delete from patients");
        Exec("insert into patients (pa_id, pa_no, name, prename) values (201, '1-B', 'Meier', 'Anna')");
        Exec("insert into patients (pa_id, pa_no, name) values (202, '2-B', 'Ohne')");
        // The inserts bypass the dataset, so LocateKey needs this refresh to find 201 and 202.
        Dm->QryPatients->Refresh();
    }
};

TEST_F(AbiDialogs, HeightPrompt)
{
    ASSERT_TRUE(Dm->QryPatients->LocateKey(201));
    const struct
    {
        double Height;
        // Both bounds are exclusive: 10 and 300 are refused, 10.1 and 299.9 are stored.
        bool Stored;
    } cases[] = {{10, false}, {300, false}, {10.1, true}, {299.9, true}};
    for (const auto &c : cases) {
        Boxes().clear();
        TFrmPaSize f(nullptr, true);
        f.SetControls();
        EXPECT_EQ(f.LblPaName->text(), "Meier, Anna");
        // Still empty in the last case, although 10.1 is stored by then: the prompt does not offer
        // the old height.
        EXPECT_EQ(f.EdtSize->text(), "");
        f.EdtSize->SetAsFloat(c.Height);
        f.BtnOKClick();
        EXPECT_EQ(f.result() == QDialog::Accepted, c.Stored) << c.Height;
        if (c.Stored) {
            EXPECT_DOUBLE_EQ(Value("select pa_size from patients where pa_id = 201").toDouble(), c.Height);
            // The list's row is re-read.
            EXPECT_DOUBLE_EQ(Dm->QryPatients->FieldByName("PA_SIZE").AsDouble(), c.Height);
        } else {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, "Pulse wave velocity");
            EXPECT_EQ(Boxes()[0].Text2, "Please enter the patient's correct height.");
            EXPECT_EQ(Boxes()[0].Flags, MB_ICONWARNING);
        }
    }

    // BMI mode: the fixed German texts in every language; no first name, the surname alone.
    ASSERT_TRUE(Dm->QryPatients->LocateKey(202));
    Boxes().clear();
    TFrmPaSize f(nullptr, false);
    f.SetControls();
    EXPECT_EQ(f.windowTitle(), "BMI: Patientengröße");
    EXPECT_EQ(f.LblPaName->text(), "Ohne");
    f.BtnOKClick();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "BMI");

    // A failed write is rolled back and reported; the prompt stays open.
    Exec("create exception no_size 'no size today'");
    // "is distinct from" also fires when the old height is null, where a plain <> would not.
    Exec("create trigger patients_no_size for patients before update as begin "
         "if (new.pa_size is distinct from old.pa_size) then exception no_size; end");
    Boxes().clear();
    // 170 passes the range check, so the click gets as far as the write.
    f.EdtSize->SetAsFloat(170);
    f.BtnOKClick();
    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains("no size today")) << Boxes()[0].Text.toStdString();
    EXPECT_FALSE(Value("select pa_size from patients where pa_id = 202").isValid());
}

