#pragma once

// The main window started in this process on a copy of the shipped database, with stub
// application adapters whose frames record the calls, series and window messages they get.

#include "support/ProductDb.h"
#include "support/VitalogStart.h"
#include "vitalog/core/UntWindowMessages.h"
#include "vitalog/main/Main.h"
#include "vitalog/main/UntAppPages.h"
#include "vitalog/main/UntPageControl.h"
#include "vitalog/main/UntProgram.h"

#include "qvu/layout/QvuPrint.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// A small real printout of an application report: Pages pages, each with its name on it.
class TStubPrintout : public TPrintout
{
public:
    TStubPrintout(const QString &Name, int Pages) : FName(Name)
    {
        SetPages(Pages);
        SetJobName(Name);
    }
    const QString &Name() const { return FName; }
    void DrawPage(int PageInd1, QPainter &DC) override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(60);
        DC.setFont(font);
        // Name and page number make each sheet recognisable in a combined printout: page 2 of
        // "sys" reads "sys 2".
        DC.drawText(QRect(200, 200, 1700, 200), Qt::AlignLeft, QStringLiteral("%1 %2").arg(FName).arg(PageInd1));
    }

private:
    QString FName;
};

// A frame that records the window messages it receives.
class TStubFrame : public QWidget
{
public:
    explicit TStubFrame(QWidget *Parent) : QWidget(Parent) {}
    QList<int> Messages;

protected:
    bool event(QEvent *e) override
    {
        // Takes the 256 event types from QEvent::User upwards and stores the offset, so User + 3
        // is recorded as 3. Returning true ends their handling here; other events, such as paint
        // and resize, still reach QWidget.
        if (e->type() >= QEvent::User && e->type() <= QEvent::User + 0xFF) {
            Messages << int(e->type()) - QEvent::User;
            return true;
        }
        return QWidget::event(e);
    }
};

// A stub adapter: a frame in every sheet of its application; profile sheets hold a pulse chart
// and four position labels. Everything the window asks is recorded in Calls.
class TStubPages : public TAppPages
{
public:
    explicit TStubPages(TAppId Id) : TAppPages(Id) {}
    // Clears the slot so that no pointer to a destroyed adapter stays behind for the next test.
    ~TStubPages() override { Instances()[Id()] = nullptr; }

    // Returns a reference to one array with a slot per application. The slots start null and are
    // filled by the factory in Register, so Of may be used only after the window has made its
    // adapters.
    static TStubPages *(&Instances())[AppCount]
    {
        static TStubPages *instances[AppCount] = {};
        return instances;
    }
    // The adapter of the application as the window made it.
    static TStubPages &Of(TAppId Id) { return *Instances()[Id]; }
    static void Register(TAppId Id)
    {
        RegisterAppPages(Id, [Id] {
            auto p = std::make_unique<TStubPages>(Id);
            // The slot only observes; ownership leaves with the returned unique_ptr.
            Instances()[Id] = p.get();
            return p;
        });
    }
    static void UnregisterAll()
    {
        // Replaces the factory of every application, not just those entered through Register, so
        // nothing registered by one test reaches the next.
        for (int i = 0; i < AppCount; ++i)
            RegisterAppPages(TAppId(i), nullptr);
    }

    // What ProfileFrame reports for one sheet. The pointers do not own: the labels are children of
    // the frame, and the chart belongs to its view, which is a child of the frame too.
    struct TProfile
    {
        TStubFrame *Frame = nullptr;
        QChart *Chart = nullptr;
        QList<QLabel *> Labels;
    };

    void CreateFrames(TFrmMain &Main) override
    {
        Calls << "CreateFrames";
        // The order of AppSheets decides the roles: the first frame answers EditFrame and
        // MeasuresFrame, the second FilterFrame.
        for (QWidget *sheet : Main.AppSheets(Id())) {
            auto *frame = new TStubFrame(sheet);
            frame->setObjectName("Frame_" + sheet->objectName());
            auto *l = new QVBoxLayout(sheet);
            l->addWidget(frame);
            Frames << frame;
            // An SpO2 profile sheet gets a plain frame without chart or labels, so ProfileFrame
            // returns false for it.
            if (sheet->objectName().contains("Profile") && Id() != appSpO2) {
                TProfile p;
                p.Frame = frame;
                p.Chart = new QChart;
                p.Chart->setObjectName("Chart_" + sheet->objectName());
                auto *view = new QChartView(p.Chart, frame);
                (void)view;
                for (int i = 0; i < 4; ++i) {
                    p.Labels << new QLabel(QStringLiteral("pos%1").arg(i), frame);
                }
                Profiles[sheet] = p;
            }
        }
        for (int i = 0; i < 3; ++i) {
            auto *s = new QLineSeries;
            s->setObjectName(QStringLiteral("Shared%1").arg(i));
            Series << s;
        }
    }
    void SetGdtExportAction(QAction *Action) override { GdtAction = Action; }
    // Flags are logged as digits: Cover on and Limits off gives "SetDrawOptions(1,0)".
    void SetDrawOptions(bool Cover, bool Limits) override { Calls << QStringLiteral("SetDrawOptions(%1,%2)").arg(Cover).arg(Limits); }
    void SetGridLimits() override { Calls << "SetGridLimits"; }
    void SetFilterControls() override { Calls << "SetFilterControls"; }
    void HookDataSources() override { Calls << "HookDataSources"; }
    // value() yields null instead of failing while no frame exists yet.
    QWidget *EditFrame() const override { return Frames.value(0); }
    QList<QWidget *> ProfileFrames() const override
    {
        QList<QWidget *> frames;
        // Profiles is a hash, so the order of this list is not defined; compare its contents, not
        // positions.
        for (const TProfile &p : Profiles)
            frames << p.Frame;
        return frames;
    }
    QWidget *FilterFrame() const override { return Frames.value(1); }
    QWidget *MeasuresFrame() const override { return Frames.value(0); }
    bool RecorderUsesFtdi() const override { return UsesFtdi; }
    int DoSelectPatient() override
    {
        Calls << "DoSelectPatient";
        return SelectResult;
    }
    void SetPostMessages(bool On) override { PostMessages = On; }
    bool ProfileFrame(QWidget *Sheet, TProfileFrameInfo &Info) const override
    {
        // For a sheet without a profile, Info stays as the caller passed it.
        if (!Profiles.contains(Sheet))
            return false;
        Info.Frame = Profiles[Sheet].Frame;
        Info.PulseChart = Profiles[Sheet].Chart;
        Info.PositionLabels = Profiles[Sheet].Labels;
        return true;
    }
    QList<QAbstractSeries *> SharedSeries() const override
    {
        QList<QAbstractSeries *> s;
        for (QLineSeries *l : Series)
            s << l;
        return s;
    }
    QAbstractSeries *SpO2LimitSeries() const override { return Limit; }
    void SetStatistics(int PeId, bool Partial, TDateTime From, TDateTime To) override
    {
        Calls << QStringLiteral("SetStatistics(%1,%2,%3,%4)").arg(PeId).arg(Partial).arg(From).arg(To);
    }
    void DateRange(bool &Partial, TDateTime &From, TDateTime &To) const override
    {
        Partial = RangePartial;
        From = RangeFrom;
        To = RangeTo;
    }
    void SetDateRange(TDateTime From, TDateTime To) override
    {
        // Only logs the range. DateRange keeps answering from RangePartial, RangeFrom and RangeTo,
        // which a test sets itself.
        Calls << QStringLiteral("SetDateRange(%1,%2)").arg(From).arg(To);
    }
    bool PwvHeightsDiffer() override { return HeightsDiffer; }
    bool HiddenFeature(QWidget *Sheet) override
    {
        Calls << "HiddenFeature(" + Sheet->objectName() + ")";
        return true;
    }
    void CreateHidWatcher(TLogger *Logger, QMutex &) override { Calls << QStringLiteral("CreateHidWatcher(%1)").arg(Logger != nullptr); }
    void MeasurementFinished() override { Calls << "MeasurementFinished"; }
    bool AbiDevicePresent() const override { return DevicePresent; }
    void StartSensorTest(bool TestB) override { Calls << QStringLiteral("StartSensorTest(%1)").arg(TestB ? "B" : "A"); }
    void StoreOptions() override { Calls << "StoreOptions"; }
    void FreeHidController() override
    {
        // Logged before the throw, so the attempt shows in Calls even when FreeHidFails makes it
        // fail.
        Calls << "FreeHidController";
        if (FreeHidFails)
            throw EQvuError(QStringLiteral("device gone"));
    }
    std::unique_ptr<TPrintout> NewReport(TAppReport Report, const TAppReportArgs &Args) override
    {
        // Indexed by the TAppReport value, so the entries must keep the order of that enumeration
        // and a new kind needs its entry at the same place.
        static const char *const kinds[] = {"m", "sys", "map", "pp", "weight", "ev", "pr"};
        const QString name = QLatin1String(kinds[Report]);
        // A missing chart is logged as "-": kind "sys" for period 92 without one gives
        // "NewReport(sys,92,-)".
        Calls << QStringLiteral("NewReport(%1,%2,%3)").arg(name).arg(Args.PeId).arg(Args.PulseChart ? Args.PulseChart->objectName() : "-");
        return std::make_unique<TStubPrintout>(name, ReportPages);
    }
    void RefreshProfiles() override { Calls << "RefreshProfiles"; }

    QStringList Calls;
    QList<TStubFrame *> Frames;
    QHash<QWidget *, TProfile> Profiles;
    QList<QLineSeries *> Series;
    QLineSeries *Limit = nullptr;
    QAction *GdtAction = nullptr;
    // The fields from here on are preset answers. They belong to the instance the window creates,
    // so a test sets them through Of after the start.
    bool UsesFtdi = false;
    int SelectResult = -1;
    bool PostMessages = false;
    bool RangePartial = false;
    TDateTime RangeFrom = 0;
    TDateTime RangeTo = 0;
    bool HeightsDiffer = false;
    bool DevicePresent = false;
    bool FreeHidFails = false;
    int ReportPages = 1;
};

class MainStart : public VitalogStart
{
protected:
    void SetUp() override
    {
        VitalogStart::SetUp();
        UseEnglish();
    }
    void TearDown() override
    {
        // The program ends first, while the registrations and the base fixture's environment still
        // exist; the base cleans up last, the reverse of SetUp.
        EndVitalogNX();
        TStubPages::UnregisterAll();
        VitalogStart::TearDown();
    }
    // The shipped database as the local database; the converter offer off unless wanted.
    static void InstallShippedDb(bool OfferConverter = false)
    {
        // With OfferConverter true the setting is left untouched rather than written as 0.
        if (!OfferConverter)
            VitalogTest::SetUserValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("DontAskForConverter"), 1));
        // QFile::copy neither creates folders nor overwrites a file, so the path is made first and
        // a second call in the same test would fail the assertion.
        QDir().mkpath(QFileInfo(LocalDatabasePath()).path());
        ASSERT_TRUE(QFile::copy(ProductDb::ShippedPath(), LocalDatabasePath()));
        // The copy inherits the source's permissions; a read-only shipped file would otherwise
        // refuse the seeds and the program's writes.
        QFile::setPermissions(LocalDatabasePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    static void SetApps(int Apps)
    {
        VitalogTest::SetUserValue(QStringLiteral("Misc"), TRegValue::Dword(QStringLiteral("Apps"), Apps));
    }
    // Runs a statement on the installed database before the start.
    static void Seed(const QString &Sql) { VitalogTest::ExecuteOn(LocalDatabasePath(), Sql); }
    TFrmMain *Start() { return StartVitalogNX({"VitalogNX", "-ns"}, FProgramFolder); }
    // A statement's first value in a fresh transaction of the program's connection.
    static QVariant Value(const QString &Sql)
    {
        // A new read-committed transaction sees what the program has committed so far, but not
        // changes still pending in its other transactions.
        TFBTransaction tr(DMMain->Connection(), TFBIsolation::ReadCommitted);
        TFBStatement st(tr, Sql);
        st.Execute();
        // No row and a NULL field both give an invalid QVariant, whose toInt() is 0. For example,
        // max(pe_id) of a patient without periods returns one row holding NULL, and the caller
        // gets 0.
        return st.HasRow() && !st.Fields(0).IsNull() ? st.Fields(0).Value() : QVariant();
    }
    static bool TabShown(TFrmMain *F, QWidget *Sheet) { return F->PgcMain->isTabVisible(F->PgcMain->indexOf(Sheet)); }
    // The patient list searched by surname as the user does it: field, term, Enter.
    static void SearchByName(TFrmMain *F, const QString &Term)
    {
        // The entries carry the query's field index as data, so the choice depends neither on the
        // caption's language nor on the position in the list.
        F->CmbSearchField1->setCurrentIndex(F->CmbSearchField1->findData(DMMain->QryPatients->FieldIndex("NAME")));
        F->EdtSearch1->setText(Term);
        QTest::keyClick(F->EdtSearch1, Qt::Key_Return);
    }
    // The boxes shown so far, "text|detail" each, for a failure's message.
    static std::string SaidBoxes()
    {
        QStringList said;
        for (const VitalogTest::TBox &b : VitalogTest::Boxes())
            said << b.Text + QLatin1Char('|') + b.Text2;
        // A std::string, because it is streamed into GoogleTest messages.
        return said.join(QLatin1Char(';')).toStdString();
    }
    // A command ended on the patient it stored for, the search that hid him ended: every
    // patient listed, the search fields empty, the list and the header on him.
    static void ExpectOnPatientWithoutSearch(TFrmMain *F, int PaID)
    {
        EXPECT_EQ(F->EdtSearch1->text(), QString());
        EXPECT_FALSE(F->BtnDisableSearch->isEnabled());
        EXPECT_FALSE(DMMain->QryPatients->Filtered());
        // The expected count comes from the table itself, so patients seeded by a test need no
        // adjustment here.
        EXPECT_EQ(DMMain->QryPatients->RecordCount(), Value(QStringLiteral("select count(*) from patients")).toInt());
        EXPECT_EQ(DMMain->QryPatients->FieldByName(QStringLiteral("PA_ID")).AsInteger(), PaID);
        // The header shows pa_no, which need not equal the key PaID, so it is looked up.
        EXPECT_EQ(F->LblPatNo->text(), Value(QStringLiteral("select pa_no from patients where pa_id = %1").arg(PaID)).toString());
    }
    // The frame of that class an adapter put into the sheet (null when none).
    template <typename T>
    static T *FrameIn(QWidget *Sheet)
    {
        // Only direct children count: an adapter must parent its frame to the sheet itself, and a
        // frame of that class nested deeper is not found.
        return Sheet->findChild<T *>(QString(), Qt::FindDirectChildrenOnly);
    }
};
