/*
 * Prepares the databases for the converter tests, drives the converter's window through a
 * migration and turns the migrated target into comparable text. Sources come from a table of SQL
 * scripts in which a row can build on another row; BuildSource keeps one finished file per source
 * in a process-wide cache and gives out copies. TModals runs beside the transfer on a timer and
 * answers queued modal windows from inside their own event loops. The fixture ties this together:
 * SetUp redirects the environment, StartProgram makes data module and window, Connect must succeed
 * before Convert, and TearDown undoes the global changes. DumpTarget and ExpectGolden work on the
 * target file through connections of their own.
 */
#include "KonverterTest.h"

#include "konverter/FrmPatientList.h"
#include "qvu/db/QvuFBScript.h"
#include "qvu/settings/QvuSettings.h"
#include "qvu/settings/QvuSettingsFile.h"
#include "qvu/ui/QvuDmLang.h"
#include "qvu/ui/QvuFrmMsgBox.h"
#include "support/ProductDb.h"
#include "support/TestDb.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>

#include <optional>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

namespace KonverterTest {

namespace {

// One row per source database. MakeSource reads Name, CharSet, Base and Scripts to build the file;
// the fixture uses Kind to pick the page of the window.
struct TSourceInfo
{
    TSource Source;
    const char *Name;
    TFrmMain::TSourceKind Kind;
    // Serves both as the connection's character set and as the default of a newly created
    // database.
    const char *CharSet;
    std::optional<TSource> Base; // built on a copy of this source
    QStringList Scripts;         // "db/..." from the project's database folder, others from fixtures/
};

// Base links must end at a row without a base, because MakeSource and BuildSource call each other
// along them. Nx53, for example, leads over Nx52 and Nx51 to Nx50, which is created from an empty
// database.
const QList<TSourceInfo> &Sources()
{
    static const QList<TSourceInfo> sources = {
        {TSource::Abi10, "abi10", TFrmMain::skABI, "NONE", {}, {"abi10.sql"}},
        {TSource::Abi0, "abi0", TFrmMain::skABI, "NONE", TSource::Abi10, {"abi0.sql"}},
        {TSource::Abi20, "abi20", TFrmMain::skABI, "NONE", {}, {"abi20.sql"}},
        {TSource::Abi21, "abi21", TFrmMain::skABI, "NONE", TSource::Abi20, {"abi21.sql"}},
        {TSource::Vl3, "vl3", TFrmMain::skVitalog, "NONE", {}, {"vl3.sql"}},
        {TSource::Nx40, "nx40", TFrmMain::skVlNx4, "NONE", {}, {"nx40.sql"}},
        {TSource::Nx41, "nx41", TFrmMain::skVlNx4, "NONE", TSource::Nx40, {"nx41.sql"}},
        {TSource::Nx42, "nx42", TFrmMain::skVlNx4, "NONE", TSource::Nx41, {"nx42.sql"}},
        {TSource::Nx50, "nx50", TFrmMain::skVlNx5, "UTF8", {}, {"db/schema50.sql", "nx50_data.sql"}},
        {TSource::Nx51, "nx51", TFrmMain::skVlNx5, "UTF8", TSource::Nx50, {"db/update50to51.sql", "nx51_data.sql"}},
        {TSource::Nx52, "nx52", TFrmMain::skVlNx5, "UTF8", TSource::Nx51, {"db/update51to52.sql", "nx52_data.sql"}},
        {TSource::Nx53, "nx53", TFrmMain::skVlNx5, "UTF8", TSource::Nx52, {"db/update52to53.sql", "nx53_data.sql"}},
    };
    return sources;
}

// Looks the row up by its Source value, so the order of the table does not matter. The reference
// points into the static list and stays valid for the whole process; an enum value without a row
// throws.
const TSourceInfo &Info(TSource Source)
{
    for (const TSourceInfo &i : Sources()) {
        if (i.Source == Source)
            return i;
    }
    throw EQvuError(QStringLiteral("unknown source"));
}

// The prefix decides the folder: "db/schema50.sql" is read from db/ below the source directory,
// "abi10.sql" from tests/konverter/fixtures/. Script files must be stored as UTF-8, also those for
// sources with character set NONE.
QString ScriptText(const QString &Name)
{
    const QString path = Name.startsWith(QLatin1String("db/")) ? TestEnv::SourceDir() + QLatin1Char('/') + Name
                                                              : TestEnv::SourceDir() + QStringLiteral("/tests/konverter/fixtures/") + Name;
    QFile file(path);
    // Throws instead of returning an empty text, which would look like a script with nothing to
    // do.
    if (!file.open(QIODevice::ReadOnly))
        throw EQvuError(QStringLiteral("missing script ") + path);
    return QString::fromUtf8(file.readAll());
}

// Hands back a connection that is already connected and belongs to the caller. Statements and
// transactions made on it must be gone before it is.
std::unique_ptr<TFBConnection> Open(const QString &Path, const QString &CharSet)
{
    auto db = std::make_unique<TFBConnection>();
    db->SetDatabase(Path);
    db->SetUserName(QStringLiteral("SYSDBA"));
    db->SetCharSet(CharSet);
    db->Connect();
    return db;
}

// Writes one field so that equal values always give equal text, independent of locale. NULL is the
// bare word <null>, while a text of the same letters appears in quotes, so the two can be told
// apart in a dump.
QString Cell(const TFBField &Field)
{
    if (Field.IsNull())
        return QStringLiteral("<null>");
    const QVariant v = Field.Value();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // A fixed count of six decimals keeps the text stable: 1.5 becomes 1.500000 and 0.1234567
    // becomes 0.123457.
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'f', 6);
    case QMetaType::QByteArray:
        return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex().toUpper());
    // Quotes inside a text are doubled as usual in CSV, so a"b is written as "a""b". A line break
    // stays as it is, which means that one row can take several lines of the dump.
    case QMetaType::QString: {
        QString text = v.toString();
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
    default:
        return v.toString();
    }
}

// The dump's sections: a title and the query (natural keys first, ids left out).
const QList<QPair<QString, QString>> &DumpSections()
{
    // The lambda puts the queries together on the first call and the static list keeps them. Every
    // query needs its ORDER BY: SQL promises no row order without one, and the golden files are
    // compared as plain text.
    static const QList<QPair<QString, QString>> sections = [] {
        QStringList cuffs = {"left_top", "right_top", "left_bottom", "right_bottom"};
        // Eight kinds times four cuffs give 32 columns, grouped by kind: m.sys_left_top,
        // m.sys_right_top and so on. Changing the order of either list moves columns in the dump
        // and makes the golden file differ.
        QStringList measureColumns;
        for (const char *kind : {"sys_", "dia_", "puls_", "arrhythm_", "osz_factor_", "mad_", "pwa_", "err_"})
            for (const QString &c : cuffs)
                measureColumns << QStringLiteral("m.") + QLatin1String(kind) + c;
        // Expects the measures table under the alias m; it brings in the patient number that
        // stands in for the generated pa_id.
        const QString patient = QStringLiteral(" join patients p on p.pa_id = m.pa_id");
        // For the tables below a period, which must carry the alias x. It goes up two levels, from
        // the row to its period and from there to the patient.
        const QString period = QStringLiteral(" join periods e on e.pe_id = x.pe_id join patients p on p.pa_id = e.pa_id");
        // Identifies a period without its generated pe_id, so the dump does not depend on the
        // order in which ids were drawn.
        const QString periodKey = QStringLiteral("p.pa_no, e.device, e.start_date, e.end_date");
        return QList<QPair<QString, QString>>{
            {"patients", "select pa_no, name, name_upper, prename, sex, date_of_birth, insurance_no, pa_size, weight, street, "
                         "plz, city, remarks from patients order by pa_no_sort"},
            {"measures", "select p.pa_no, m.date_pre, m.remarks, " + measureColumns.join(QStringLiteral(", ")) +
                             ", m.bapwv_l, m.bapwv_r, m.cfpwv, m.current_pa_size from measures m" + patient +
                             " order by p.pa_no_sort, m.date_pre"},
            {"osz_profiles", "select p.pa_no, m.date_pre, x.pos, x.pl, x.pt, x.pr, x.prid_migrated from osz_profiles x "
                             "join measures m on m.me_id = x.me_id" + patient + " order by p.pa_no_sort, m.date_pre, x.pos, x.prid_migrated"},
            {"pwts", "select p.pa_no, m.date_pre, x.pos, x.pa, x.pl, x.pt, x.pwtid_migrated from pwts x "
                     "join measures m on m.me_id = x.me_id" + patient + " order by p.pa_no_sort, m.date_pre, x.pos, x.pwtid_migrated"},
            {"periods", "select " + periodKey + ", e.daystart, e.nightstart, e.remarks, e.o2rawdata, e.avg_o2, e.art_rate, "
                        "e.count_88, e.min_abs, e.min_abs_time from periods e join patients p on p.pa_id = e.pa_id "
                        "order by p.pa_no_sort, e.device, e.start_date, e.end_date"},
            {"single_measures", "select " + periodKey + ", x.date_time, x.sys, x.dia, x.pulse, x.map, x.ihb, x.exclude, "
                                "x.remarks, x.ismanually, x.nightflag from single_measures x" + period +
                                " order by p.pa_no_sort, e.device, e.start_date, e.end_date, x.date_time"},
            {"weights", "select " + periodKey + ", x.date_time, x.weight, x.remarks, x.exclude, x.ismanually, x.nightflag "
                        "from weights x" + period + " order by p.pa_no_sort, e.device, e.start_date, e.end_date, x.date_time"},
            {"o2events", "select " + periodKey + ", x.start_time, x.end_time, x.ev_avg, x.ev_min, x.remarks from o2events x" +
                         period + " order by p.pa_no_sort, e.device, e.start_date, e.end_date, x.start_time"},
            {"rem_templates", "select te_name, te_content from rem_templates order by te_name"},
        };
    }();
    return sections;
}

// Made once per test process (BuildSource hands out copies).
QString MakeSource(const TSourceInfo &info)
{
    TFBConnection db;
    db.SetDatabase(TestDb::NewLocalPath(QLatin1String(info.Name)));
    db.SetUserName(QStringLiteral("SYSDBA"));
    db.SetCharSet(QLatin1String(info.CharSet));
    db.SetDefaultCharSet(QLatin1String(info.CharSet));
    if (info.Base) {
        // A later schema is the earlier one with its update and data on top.
        if (!QFile::copy(BuildSource(*info.Base), db.Database()))
            throw EQvuError(QStringLiteral("cannot copy the base of ") + db.Database());
    } else {
        // The connection made by creating the file is closed at once, because each script below
        // runs on a new connection that takes its settings from db.
        db.CreateDatabase();
        db.Disconnect();
    }
    // Order matters here: a schema or update script comes before the data script that fills its
    // tables.
    for (const QString &script : info.Scripts)
        FBRunScriptOnNewConnection(db, ScriptText(script));
    return db.Database();
}

} // namespace

QString SourceName(TSource Source)
{
    return QLatin1String(Info(Source).Name);
}

TFrmMain::TSourceKind SourceKind(TSource Source)
{
    return Info(Source).Kind;
}

// The first request for Nx53 also builds and caches Nx50, Nx51 and Nx52 on the way; a later
// request for Nx51 then costs no more than a file copy.
QString BuildSource(TSource Source)
{
    // Each source is built once per test process; every caller works on a copy of its own.
    static QHash<int, QString> built;
    const TSourceInfo &info = Info(Source);
    // The insert happens after MakeSource has returned. If a script throws, nothing is cached and
    // the next call tries again.
    if (!built.contains(int(Source)))
        built.insert(int(Source), MakeSource(info));
    // Has to be a path without a file, since QFile::copy does not overwrite and reports failure
    // instead.
    const QString path = TestDb::NewLocalPath(QLatin1String(info.Name));
    if (!QFile::copy(built.value(int(Source)), path))
        throw EQvuError(QStringLiteral("cannot copy the source ") + path);
    // QFile::copy passes on the permissions of the cached file. They are set here so that the copy
    // can be written in any case.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

QString NewTarget()
{
    return ProductDb::CopyShipped(QStringLiteral("target"));
}

// Empties a copy of the abi10 source and fills in the given rows, so the cached file keeps its own
// patients. Each entry is pasted into the statement as it is and must therefore consist of
// finished SQL literals.
QString AbiSourceWith(const QStringList &Patients)
{
    const QString source = BuildSource(TSource::Abi10);
    QStringList sql = {QStringLiteral("delete from measures"), QStringLiteral("delete from patients")};
    for (const QString &p : Patients)
        sql << QStringLiteral("insert into patients (pa_id, pa_no, name, prename, sex, date_of_birth) values (%1)").arg(p);
    // With character set NONE Firebird does not convert text, so 8-bit names given as hex literals
    // such as x'4DFC6C6C6572' arrive byte for byte.
    Execute(source, sql, QStringLiteral("NONE"));
    return source;
}

// The ids are drawn from the database's own generator instead of being given by the test, so they
// cannot clash with ids taken from that generator later.
QString TargetWith(const QStringList &Patients)
{
    const QString target = NewTarget();
    QStringList sql;
    for (const QString &p : Patients)
        sql << QStringLiteral("insert into patients (pa_id, pa_no, name, prename, date_of_birth) values (gen_id(gen_patients_id, 1), %1)").arg(p);
    Execute(target, sql);
    return target;
}

// All statements share one transaction, and the commit is reached after the last of them; an
// exception in between skips it. The transaction is declared after the connection so that it is
// destroyed first.
void Execute(const QString &Path, const QStringList &Statements, const QString &CharSet)
{
    auto db = Open(Path, CharSet);
    TFBTransaction tr(*db);
    for (const QString &sql : Statements)
        db->ExecuteImmediate(tr, sql);
    tr.Commit();
}

QStringList Query(const QString &Path, const QString &Sql, const QString &CharSet)
{
    // The temporary connection lives until the end of this expression, long enough for Rows to
    // fetch everything, and is closed before the caller goes on.
    return TestDb::Rows(*Open(Path, CharSet), Sql);
}

QString DumpTarget(const QString &Path)
{
    auto db = Open(Path, QStringLiteral("UTF8"));
    TFBTransaction tr(*db);
    QString dump;
    for (const auto &[title, sql] : DumpSections()) {
        TFBStatement st(tr, sql);
        st.Prepare();
        // Column names come from the prepared statement, not from a row, so an empty table still
        // shows its title and header line.
        QStringList header;
        for (int i = 0; i < st.FieldCount(); ++i)
            header << st.ColumnInfo(i).Name.toLower();
        dump += QStringLiteral("# ") + title + QLatin1Char('\n') + header.join(QLatin1Char(',')) + QLatin1Char('\n');
        st.Open();
        while (st.Next()) {
            QStringList cells;
            for (int i = 0; i < st.FieldCount(); ++i)
                cells << Cell(st.Fields(i));
            dump += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
        }
    }
    return dump;
}

// Counts the bare tables. A row without its parent, which the inner joins of DumpSections would
// leave out, is still counted here.
QMap<QString, int> TableCounts(const QString &Path)
{
    auto db = Open(Path, QStringLiteral("UTF8"));
    TFBTransaction tr(*db);
    QMap<QString, int> counts;
    for (const char *table : {"patients", "measures", "osz_profiles", "pwts", "periods", "single_measures", "weights",
                              "o2events", "rem_templates"}) {
        TFBStatement st(tr, QStringLiteral("select count(*) from ") + QLatin1String(table));
        // An ungrouped count(*) always yields exactly one row, so the value is read without a
        // fetch loop.
        st.Execute();
        counts.insert(QLatin1String(table), st.Fields(0).AsInteger());
    }
    return counts;
}

void ExpectGolden(const QString &Name, const QString &Dump)
{
    const QString path = TestEnv::SourceDir() + QStringLiteral("/tests/konverter/golden/") + Name + QStringLiteral(".csv");
    // In this mode the file is written and nothing is compared, so the test passes whatever the
    // dump contains. Values other than "1" lead to the normal comparison.
    if (qEnvironmentVariable("QVU_UPDATE_GOLDEN") == QLatin1String("1")) {
        TestEnv::PutFile(path, Dump.toUtf8());
        return;
    }
    const QString golden = QString::fromUtf8(TestEnv::GetFile(path));
    EXPECT_EQ(Dump.toStdString(), golden.toStdString()) << "golden file " << path.toStdString();
}

QString ArtifactPath(const QString &FileName)
{
    const QString folder = TestEnv::BinaryDir() + QStringLiteral("/artifacts/konverter");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + FileName;
    // Takes away the result of an earlier run, so that a file found here afterwards was made by
    // this one.
    QFile::remove(path);
    return path;
}

// ---- Modal windows ---------------------------------------------------------------------------

TModals::TModals()
{
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
    FTimer.start();
}

TModals::~TModals() = default;

TModals &TModals::Expect(const QString &ClassName, TAnswer Answer)
{
    FQueue.append({ClassName, std::move(Answer)});
    return *this;
}

// Handles at most one window per tick: it is either answered by the first queue entry or closed
// and noted as unexpected.
void TModals::Poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    // FLast keeps a window that needs some time to close from using up the next answer on the
    // following tick.
    if (!modal || modal == FLast || !modal->isVisible())
        return;
    FLast = modal;
    const QString className = QLatin1String(modal->metaObject()->className());
    // Only the head of the queue is looked at, and the name must match exactly; a derived class
    // does not count. On a mismatch the entry stays queued, so AllAnswered reports the missing
    // window as well.
    if (FQueue.isEmpty() || FQueue.first().first != className) {
        FUnexpected << className;
        if (auto *box = qobject_cast<TFrmMsgBox *>(modal))
            FUnexpected.last() += QStringLiteral(": ") + box->Text();
        // Closing lets the blocked run continue, so the test ends with a failure instead of
        // hanging.
        modal->close();
        return;
    }
    // Taken off the queue before it is called, so the answer itself can change the queue.
    const TAnswer answer = FQueue.takeFirst().second;
    answer(modal);
}

// Copies the first four columns of each row, joined by tabs, before pressing the button. The
// answer runs later and writes to ListLines, so the TModals object must still exist then.
TModals &TModals::ListGo()
{
    return Expect(QStringLiteral("TFrmPatientList"), [this](QWidget *w) {
        auto *list = static_cast<TFrmPatientList *>(w);
        for (int i = 0; i < list->GrdPatients->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < 4; ++c)
                cells << list->GrdPatients->topLevelItem(i)->text(c);
            ListLines << cells.join(QLatin1Char('\t'));
        }
        list->BtnGo->click();
    });
}

TModals &TModals::ListCancel()
{
    return Expect(QStringLiteral("TFrmPatientList"), [](QWidget *w) { static_cast<TFrmPatientList *>(w)->BtnCancel->click(); });
}

TModals &TModals::EndWithErrors(bool SaveLog)
{
    return Expect(QStringLiteral("TFrmMsgBox"), [this, SaveLog](QWidget *w) {
        auto *box = static_cast<TFrmMsgBox *>(w);
        // Texts receives the message first and then, if the box has one, the caption of its check
        // box.
        Texts << box->Text();
        if (auto *check = box->findChild<QCheckBox *>(QStringLiteral("ChkDsa"))) {
            Texts << check->text();
            check->setChecked(SaveLog);
        }
        box->findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    });
}

// Path is captured by value because the answer runs long after this call has returned. The accept
// slot is protected in QFileDialog, which is why it is called by name.
TModals &TModals::SaveLogTo(const QString &Path)
{
    return Expect(QStringLiteral("QFileDialog"), [Path](QWidget *w) {
        auto *dialog = static_cast<QFileDialog *>(w);
        dialog->selectFile(Path);
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

TModals &TModals::SaveLogCancel()
{
    return Expect(QStringLiteral("QFileDialog"), [](QWidget *w) { static_cast<QFileDialog *>(w)->reject(); });
}

} // namespace KonverterTest

// ---- Fixture ---------------------------------------------------------------------------------

using namespace KonverterTest;

// Must run before a program start, so that data module and window find the temporary folders. The
// old values are kept in FSavedEnv for TearDown.
void KonverterFixture::SetUp()
{
    for (const char *var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "QVU_MACHINE_SETTINGS_DIR"}) {
        FSavedEnv.append({var, qgetenv(var)});
        const QString dir = TestEnv::NewTempDir(QString::fromLatin1(var).toLower());
        ::chmod(QFile::encodeName(dir).constData(), 0700);
        qputenv(var, QFile::encodeName(dir));
    }
    FProgramFolder = TestEnv::NewTempDir(QStringLiteral("program")) + QLatin1Char('/');
    FBoxes = std::make_unique<TScriptedMsgBoxes>();
    // Dates of the log as a German user sees them.
    FSavedFormats = FormatSettings();
    SetFormatSettings(FormatSettingsForLanguage(QStringLiteral("de-DE")));
}

void KonverterFixture::TearDown()
{
    // The window was constructed with a reference to the data module and therefore has to go
    // first.
    FWindow.reset();
    FDm.reset();
    FBoxes.reset();
    // These settings are global to the process; left changed, they would carry over into the next
    // test.
    ServerVersionProc = IboServerVersion;
    SetFormatSettings(FSavedFormats);
    DmLangQvu()->LangDisp()->SetActiveLanguage(1);
    // Comes last, so anything stored while window and data module are being freed still goes to
    // the temporary folders.
    for (const auto &e : FSavedEnv)
        qputenv(e.first, e.second);
}

// A second call acts as a restart and makes references from the first one invalid. FBoxes is kept,
// so recorded message boxes add up over several starts.
TFrmMain &KonverterFixture::StartProgram()
{
    FWindow.reset();
    FDm.reset();
    FDm = std::make_unique<TDM>(FProgramFolder);
    FDm->DataModuleCreate();
    FWindow = std::make_unique<TFrmMain>(*FDm);
    FWindow->show();
    return *FWindow;
}

// Kind is used as combo box index and as index into the three arrays, so their order must follow
// the values of TSourceKind. Success is read from the convert button after the click.
bool KonverterFixture::Connect(TFrmMain::TSourceKind Kind, const QString &Source, const QString &Target)
{
    TFrmMain &w = Window();
    w.CmbSourceDB->setCurrentIndex(Kind);
    w.EdtDest->setText(Target);
    QLineEdit *edits[] = {w.EdtSrcABI, w.EdtSrcVl3, w.EdtSrcVlNx4, w.EdtSrcVlNx5};
    QPushButton *connects[] = {w.BtnConnectABI, w.BtnConnectVitalog, w.BtnConnectVlNx4, w.BtnConnectVlNx5};
    QPushButton *converts[] = {w.BtnConvertABI, w.BtnConvertVitalog, w.BtnConvertVlNx4, w.BtnConvertVlNx5};
    edits[Kind]->setText(Source);
    connects[Kind]->click();
    return converts[Kind]->isEnabled();
}

void KonverterFixture::Convert(TFrmMain::TSourceKind Kind)
{
    QPushButton *converts[] = {Window().BtnConvertABI, Window().BtnConvertVitalog, Window().BtnConvertVlNx4, Window().BtnConvertVlNx5};
    converts[Kind]->click();
}

// Checks both directions: no expected window was missing and no other one came up. The checks
// follow the click directly, so the run must be over when click returns.
void KonverterFixture::Convert(TFrmMain::TSourceKind Kind, TModals &Modals)
{
    Convert(Kind);
    EXPECT_TRUE(Modals.AllAnswered()) << "a modal window did not come";
    EXPECT_TRUE(Modals.Unexpected().isEmpty()) << Modals.Unexpected().join(QLatin1Char('\n')).toStdString();
}

// Covers a complete run including its checks. A failed connect is reported with the log and ends
// the run early, since pressing the convert button would be pointless.
QString KonverterFixture::Migrate(TSource Source, const QString &SourcePath, const QString &Target, bool List, bool Errors)
{
    StartProgram();
    const TFrmMain::TSourceKind kind = SourceKind(Source);
    if (!Connect(kind, SourcePath, Target)) {
        ADD_FAILURE() << "connect failed:\n" << Window().LogText().toStdString();
        return Window().LogText();
    }
    TModals modals;
    if (List)
        modals.ListGo();
    // With errors a modal message box comes and, as saving is declined, no file dialog is expected
    // after it. On success the message goes to FBoxes instead, so the save dialog is the one
    // window left to answer here.
    if (Errors)
        modals.EndWithErrors(false);
    else
        modals.SaveLogCancel();
    // Taken after Connect, so boxes from connecting are not counted. With 2 calls recorded before,
    // a successful run must leave 3.
    const int boxes = FBoxes->Calls().size();
    Convert(kind, modals);
    if (!Errors) {
        EXPECT_EQ(FBoxes->Calls().size(), boxes + 1);
        // Last() must not be read on an unchanged list, where it would be an older box or none at
        // all.
        if (FBoxes->Calls().size() > boxes) {
            EXPECT_EQ(FBoxes->Calls().last().Text, Window().Text(QStringLiteral("IDS_37")));
        }
    }
    EXPECT_FALSE(Dm().ConnDest.Connected());
    return Window().LogText();
}

// Parses the present text of the store and writes it back with the value added, so values set
// earlier in the same test are kept.
void KonverterFixture::SetMachineValue(const QString &Key, const QString &Section, const TRegValue &Value)
{
    UpdateSettingsFile(RegistryRootFileName(hkLocalMachine), [&](const QByteArray &Old) -> std::optional<QByteArray> {
        TRegFile file;
        file.Parse(Old);
        // Key a/b with section Misc becomes a\b\Misc. The replacement works in place and therefore
        // on a copy of Key.
        file.SetValue(QString(Key).replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char('\\') + Section, Value);
        return file.Text(RegistryRootName(hkLocalMachine));
    });
}

void KonverterFixture::SetLanguage(int Language)
{
    SetMachineValue(QStringLiteral("Software/Orvana/VitalogNX"), QStringLiteral("Misc"),
                    TRegValue::Dword(QStringLiteral("ActiveLanguage"), quint32(Language)));
}
