// The event remark dialog from the events page: its labels from the events query, and the
// remark as stored (blanks only: NULL; surrounding blanks kept); Cancel writes nothing; a
// remark on an event gone meanwhile is said and kept in the dialog.

#include "SpO2PagesFixture.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/core/UntRecordGuard.h"
#include "vitalog/spo2/FrmEvRemark.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace SpO2;

TEST_F(SpO2PagesTest, EventRemarkStoredOrNull)
{
    const TestEnv::TFormatLanguage english(QStringLiteral("en-US")); // the dates and numbers below
    const int peId = Store(WithEvent());
    CreateFrames();
    Select(peId);
    ASSERT_TRUE(Dm->QrySpO2Events->HasRow());
    const auto remark = [this]() {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select remarks from o2events"));
        st.Execute();
        return st.Fields(0).IsNull() ? QStringLiteral("<null>") : st.Fields(0).AsString();
    };
    const struct
    {
        const char *Typed;
        bool Ok;
        const char *Stored;
    } cases[] = {
        {"  mit Husten  ", true, "  mit Husten  "},
        {"anders", false, "  mit Husten  "},
        {"   \n  ", true, "<null>"},
    };
    for (const auto &c : cases) {
        QString labels;
        AnswerModal([&](QWidget *W) {
            auto *f = qobject_cast<TFrmEvRemark *>(W);
            ASSERT_NE(f, nullptr);
            labels = f->LblDuration->text() + "|" + f->LblAvg->text() + "|" + f->LblMin->text();
            f->grab().save(Screenshots() + "/spo2_event_remark.png");
            f->MmoRemarks->setPlainText(QString::fromUtf8(c.Typed));
            (c.Ok ? f->BtnOK : f->BtnCancel)->click();
        });
        Edit->ActEventEdit->trigger();
        EXPECT_EQ(labels, "00:00:30|85.4%|85%");
        EXPECT_EQ(remark(), QString::fromUtf8(c.Stored)) << c.Typed;
    }
    // The grid's row was read again.
    EXPECT_TRUE(Dm->QrySpO2Events->FieldByName("REM").IsNull());
}

// A remark on an event that is gone meanwhile (its recording cut at another workstation while
// the dialog is open) is not lost without a word: a box says so and the dialog stays open with
// the text; after Cancel the page reads the period again.
TEST_F(SpO2PagesTest, RemarkOfAnEventGoneMeanwhile)
{
    const int peId = Store(WithEvent());
    CreateFrames();
    Select(peId);
    ASSERT_TRUE(Dm->QrySpO2Events->HasRow());
    bool open = false;
    QString kept;
    AnswerModal([&](QWidget *W) {
        auto *f = qobject_cast<TFrmEvRemark *>(W);
        ASSERT_NE(f, nullptr);
        {
            TFBTransaction tr(Dm->Connection(), TFBIsolation::Snapshot);
            TO2RawData raw;
            LoadO2RawData(tr, peId, raw);
            TO2RawData cut;
            for (int s = 0; s < 300; ++s)
                cut.Set(s, raw.O2(s), raw.Puls(s));
            UpdateO2Period(peId, cut, tr, RecalcO2Events(tr, peId, cut));
            tr.Commit();
        }
        f->MmoRemarks->setPlainText("mit Husten");
        VitalogTest::Boxes().clear();
        f->BtnOK->click();
        open = f->isVisible();
        kept = f->MmoRemarks->toPlainText();
        f->BtnCancel->click();
    });
    Edit->ActEventEdit->trigger();
    ASSERT_EQ(VitalogTest::Boxes().size(), 1);
    EXPECT_EQ(VitalogTest::Boxes()[0].Text, RecordDeletedText());
    EXPECT_TRUE(open);
    EXPECT_EQ(kept, "mit Husten");
    EXPECT_EQ(Dm->QrySpO2Events->RecordCount(), 0);
    EXPECT_FALSE(Edit->LblNoEvents->isHidden());
}
