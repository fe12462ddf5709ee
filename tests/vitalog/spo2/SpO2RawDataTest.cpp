// The raw-data dialog of the events page: the seconds listed (zeros before the first pulse
// value too), cuts marked red while asked, "Abbrechen" keeping every second, and two cuts
// stored together once after the dialog closed (raw data, events and end of the period), and
// the workbook export read back from the file handed over.

#include "SpO2PagesFixture.h"
#include "qvu/core/QvuDateTime.h"
#include "qvu/export/QvuExcelModel.h"
#include "qvu/export/QvuExcelReader.h"
#include "qvu/ui/QvuShellOpen.h"
#include "qvu/ui/UiTestHelpers.h"
#include "vitalog/core/UntDMMain.h"
#include "vitalog/spo2/FrmEvRemark.h"
#include "vitalog/spo2/FrmSpO2RawData.h"
#include "support/XlsxReader.h"

#include <QBrush>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace SpO2;
using namespace VitalogTest;

namespace {

// Runs while the next boxes are "open" (the dialog as the user sees it meanwhile).
std::function<void()> &OnBox()
{
    static std::function<void()> f;
    return f;
}

int WatchedBox2(const QString &Text, const QString &Text2, const QString &Buttons, unsigned Flags, QWidget *Owner)
{
    if (OnBox())
        OnBox()();
    return RecordBox2(Text, Text2, Buttons, Flags, Owner);
}

class SpO2RawData : public SpO2PagesTest
{
protected:
    struct TPeriodRow
    {
        int BlobBytes;
        int Events;
        QString End;
    };
    void SetUp() override
    {
        SpO2PagesTest::SetUp();
        MsgBox2Proc = WatchedBox2; // the fixture puts its own back
    }
    void TearDown() override
    {
        OnBox() = nullptr;
        SpO2PagesTest::TearDown();
    }
    TPeriodRow Row(int PeId)
    {
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select octet_length(o2rawdata), end_date, (select count(*) from o2events e "
                                           "where e.pe_id = p.pe_id) from periods p where pe_id = :pe"));
        st.ParamByName("pe").SetAsInteger(PeId);
        st.Execute();
        return {st.Fields(0).AsInteger(), st.Fields(2).AsInteger(),
                st.Fields(1).AsQDateTime().toString("hh:mm:ss")};
    }
    // The events as the list shows them and as the table holds them: id, start, remark.
    QStringList Listed()
    {
        QStringList rows;
        const TFBDataset &q = *Dm->QrySpO2Events;
        for (int r = 0; r < q.RecordCount(); ++r)
            rows << q.Value(r, q.FieldIndex("EV_ID")).toString() + "|"
                        + q.Value(r, q.FieldIndex("START_TIME")).toDateTime().toString("hh:mm:ss")
                        + "|" + q.Value(r, q.FieldIndex("REM")).toString();
        return rows;
    }
    QStringList Stored(int PeId)
    {
        QStringList rows;
        TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, QStringLiteral("select ev_id, start_time, remarks from o2events where pe_id = :pe order by start_time"));
        st.ParamByName("pe").SetAsInteger(PeId);
        st.Open();
        while (st.Next())
            rows << st.Fields(0).AsString() + "|" + st.Fields(1).AsQDateTime().toString("hh:mm:ss") + "|"
                        + st.Fields(2).AsString();
        return rows;
    }
    // Writes a remark on the list's current event through its dialog; a dialog that stays
    // open after OK (its box said why) fails the test and is closed.
    void WriteRemark(const QString &Text)
    {
        AnswerModal([&](QWidget *W) {
            auto *f = qobject_cast<TFrmEvRemark *>(W);
            ASSERT_NE(f, nullptr);
            f->MmoRemarks->setPlainText(Text);
            const qsizetype boxes = Boxes().size();
            f->BtnOK->click();
            ASSERT_FALSE(f->isVisible()) << "the remark \"" << Text.toStdString() << "\" was not stored: "
                                         << (Boxes().size() > boxes ? (Boxes().last().Text + " " + Boxes().last().Text2).toStdString() : "no box");
        });
        Edit->ActEventEdit->trigger();
    }
    // Focuses the row and presses Delete, answering the question; the boxes shown.
    int CutAt(TFrmSpO2RawData *F, int Row, int Answer)
    {
        F->GrdRawData->setCurrentIndex(F->Model->index(Row, 0));
        Answers() = {Answer};
        Boxes().clear();
        QTest::keyClick(F->GrdRawData, Qt::Key_Delete);
        return Boxes().size();
    }
};

} // namespace

TEST_F(SpO2RawData, ListsCutsAndStoresOnce)
{
    // 30 seconds without any value, then the recording with one event.
    const int peId = Store({{0, 0, 30}, {96, 60, 600}, {85, 70, 30}, {96, 60, 600}, {84, 70, 30}, {96, 60, 300}});
    CreateFrames();
    Select(peId);
    const TPeriodRow before = Row(peId);
    ASSERT_EQ(before.Events, 2);

    QString firstRow;
    int rowsAtOpen = 0;
    bool redWhileAsked = false;
    AnswerModal([&](QWidget *W) {
        auto *f = qobject_cast<TFrmSpO2RawData *>(W);
        ASSERT_NE(f, nullptr);
        TSpO2RawDataModel *m = f->Model;
        rowsAtOpen = m->rowCount();
        firstRow = QStringList{m->index(0, 0).data().toString(), m->index(0, 1).data().toString(),
                               m->index(0, 2).data().toString(), m->index(0, 3).data().toString()}
                       .join('|');
        f->grab().save(Screenshots() + "/spo2_raw_data.png");
        // Delete without a focused row does nothing.
        f->GrdRawData->setCurrentIndex(QModelIndex());
        QTest::keyClick(f->GrdRawData, Qt::Key_Delete);
        EXPECT_TRUE(Boxes().isEmpty());
        // "Abbrechen": nothing cut, the red marking gone.
        OnBox() = [&] {
            redWhileAsked = m->index(1500, 1).data(Qt::ForegroundRole).value<QBrush>().color() == Qt::red
                            && !m->index(1499, 1).data(Qt::ForegroundRole).isValid();
        };
        ASSERT_EQ(CutAt(f, 1500, -2), 1);
        OnBox() = nullptr;
        EXPECT_EQ(Boxes()[0].Text, "Löschen von Rohdaten");
        EXPECT_TRUE(Boxes()[0].Text2.startsWith("Sollen die Messungen ab "));
        EXPECT_EQ(m->rowCount(), rowsAtOpen);
        EXPECT_FALSE(m->index(1500, 1).data(Qt::ForegroundRole).isValid());
        // Two cuts.
        CutAt(f, 1500, -1);
        CutAt(f, 1200, -1);
        EXPECT_EQ(m->rowCount(), 1200);
        EXPECT_EQ(f->GrdRawData->currentIndex().row(), 1199);
        // Nothing stored while the dialog is open.
        EXPECT_EQ(Row(peId).BlobBytes, before.BlobBytes);
        f->BtnClose->click();
    });
    Edit->ActRawData->trigger();
    EXPECT_EQ(rowsAtOpen, 30 + 600 + 30 + 600 + 30 + 300);
    EXPECT_TRUE(firstRow.startsWith("1|")) << firstRow.toStdString();
    EXPECT_TRUE(firstRow.endsWith("|0|0")) << firstRow.toStdString();
    EXPECT_TRUE(redWhileAsked);

    const TPeriodRow after = Row(peId);
    EXPECT_EQ(after.BlobBytes, 2 * 1200);
    EXPECT_EQ(after.Events, 1);
    EXPECT_EQ(after.End, "22:19:59"); // start + 1200 s - 1
    EXPECT_EQ(Points(Profile->CrtSpO2->chart()) > 0, true);
}

// After a stored cut the events list is read again: it matches the table, the event before the
// cut keeps its row and remark, and a remark written from the list reaches its event.
TEST_F(SpO2RawData, TheEventsListFollowsACutAndKeepsTheRemarks)
{
    const int peId = Store({{96, 60, 600}, {85, 70, 30}, {96, 60, 600}, {84, 70, 30}, {96, 60, 300}});
    CreateFrames();
    Select(peId);
    ASSERT_EQ(Dm->QrySpO2Events->RecordCount(), 2);
    WriteRemark("vor dem Schnitt");
    Dm->QrySpO2Events->Last();
    WriteRemark("Husten");
    const QStringList before = Stored(peId);
    ASSERT_EQ(Listed(), before);

    AnswerModal([&](QWidget *W) {
        auto *f = qobject_cast<TFrmSpO2RawData *>(W);
        ASSERT_NE(f, nullptr);
        CutAt(f, 1200, -1);
        f->BtnClose->click();
    });
    Edit->ActRawData->trigger();
    EXPECT_EQ(Stored(peId), QStringList{before[0]});
    EXPECT_EQ(Listed(), Stored(peId));
    EXPECT_TRUE(Edit->ActEventEdit->isEnabled());

    WriteRemark("nach dem Schnitt");
    EXPECT_EQ(Stored(peId), QStringList{before[0].section('|', 0, 1) + "|nach dem Schnitt"});
    EXPECT_EQ(Listed(), Stored(peId));
    EXPECT_EQ(Boxes().size(), 1) << "only the question of the cut";
}

// A cut from the first second leaves a period without samples: no events, NULL summary values.
TEST_F(SpO2RawData, CutFromTheFirstSecond)
{
    const int peId = Store(WithEvent());
    CreateFrames();
    Select(peId);
    AnswerModal([&](QWidget *W) {
        auto *f = qobject_cast<TFrmSpO2RawData *>(W);
        ASSERT_NE(f, nullptr);
        CutAt(f, 0, -1);
        EXPECT_EQ(f->Model->rowCount(), 0);
        f->reject();
    });
    Edit->ActRawData->trigger();
    EXPECT_EQ(Row(peId).Events, 0);
    EXPECT_EQ(Row(peId).BlobBytes, 0);
    TFBTransaction tr(Dm->Connection(), TFBIsolation::ReadCommitted);
    TFBStatement st(tr, QStringLiteral("select avg_o2 from periods where pe_id = :pe"));
    st.ParamByName("pe").SetAsInteger(peId);
    st.Execute();
    EXPECT_TRUE(st.Fields(0).IsNull());
}

// The export writes the patient, the captions in row 4 and from row 5 every listed second: the
// time stamp as a date (a number in the file), SpO2 and pulse as numbers. A workbook that no
// application opens stays and is named in a box.
TEST_F(SpO2RawData, ExportsTheSecondsToAWorkbook)
{
    const int peId = Store({{0, 0, 3}, {96, 60, 120}, {85, 70, 30}});
    CreateFrames();
    Select(peId);
    QStringList handed;
    bool opens = true;
    const TShellOpener saved = SetShellOpener([&](const QString &Target) {
        handed << Target;
        return opens;
    });
    AnswerModal([&](QWidget *W) {
        auto *f = qobject_cast<TFrmSpO2RawData *>(W);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->BtnExportExcel->isVisibleTo(f));
        ASSERT_TRUE(f->BtnExportExcel->isEnabled());
        Boxes().clear();
        f->BtnExportExcel->click();
        EXPECT_TRUE(Boxes().isEmpty());
        EXPECT_FALSE(f->PrgExport->isVisible());
        opens = false;
        f->BtnExportExcel->click();
        f->BtnClose->click();
    });
    Edit->ActRawData->trigger();
    SetShellOpener(saved);
    ASSERT_EQ(handed.size(), 2);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains(handed[1])) << Boxes()[0].Text.toStdString();
    EXPECT_TRUE(QFile::exists(handed[1]));
    QFile::remove(Artifacts() + "raw_data.xlsx");
    ASSERT_TRUE(QFile::copy(handed[0], Artifacts() + "raw_data.xlsx"));
    for (const QString &f : handed)
        QFile::remove(f);

    // The sheet as a spreadsheet program reads it: numbers with a decimal point whatever the
    // system locale; the first time stamp as its day number, SpO2 and pulse of the last second.
    // ReadXlsx fails the test on any number written with a decimal comma.
    const TXlsxSheet xml = ReadXlsx(Artifacts() + "raw_data.xlsx").Sheets.value(0);
    EXPECT_NEAR(xml.Cells.value(QStringLiteral("A5")).Value.toDouble(), Start, 1e-9);
    EXPECT_EQ(xml.Cells.value(QStringLiteral("B%1").arg(5 + 3 + 120 + 30 - 1)).Value, "85");
    EXPECT_EQ(xml.Cells.value(QStringLiteral("C%1").arg(5 + 3 + 120 + 30 - 1)).Value, "70");
    EXPECT_GT(xml.ColWidths.value(1), 0);

    const auto book = ReadXlsxWorkbook(Artifacts() + "raw_data.xlsx");
    ASSERT_EQ(book->Sheets.size(), 1u);
    const TExcelWrapper::TSheet &sheet = *book->Sheets[0];
    auto value = [&sheet](int Col, int Row) {
        const auto *cell = sheet.Find(Col, Row);
        return cell ? cell->Value : QVariant();
    };
    EXPECT_EQ(value(1, 1).toString(), "PATIENT");
    EXPECT_EQ(value(2, 1).toString(), "PATIENT NO.");
    EXPECT_EQ(value(1, 2).toString(), "Luft, Lena");
    EXPECT_EQ(value(2, 2).toString(), "O2-7");
    EXPECT_EQ(value(1, 4).toString(), "Time stamp");
    const int seconds = 3 + 120 + 30;
    for (const int i : {0, 3, seconds - 1}) {
        const QVariant when = value(1, 5 + i);
        ASSERT_EQ(when.typeId(), QMetaType::QDateTime) << i;
        EXPECT_EQ(when.toDateTime(), DateTimeToQDateTime(Start + i / 86400.0)) << i;
        EXPECT_EQ(value(2, 5 + i).typeId(), QMetaType::Double) << i;
    }
    EXPECT_EQ(value(2, 5).toDouble(), 0);
    EXPECT_EQ(value(3, 8).toDouble(), 60);
    EXPECT_EQ(value(2, 5 + seconds - 1).toDouble(), 85);
    EXPECT_FALSE(value(1, 5 + seconds).isValid());
}
