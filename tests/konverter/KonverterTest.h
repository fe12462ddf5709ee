#pragma once

// Test support of the converter: the source databases built from the SQL scripts in
// fixtures/, the target (a copy of the shipped database), a dump of the target for golden
// files, the modal windows a run brings up, and a fixture that gives every test its own
// folders, stores and data module.

#include "konverter/UntDM.h"
#include "konverter/UntMain.h"
#include "qvu/settings/QvuRegFile.h"
#include "qvu/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

namespace KonverterTest {

// The source databases of the tests.
enum class TSource { Abi0, Abi10, Abi20, Abi21, Vl3, Nx40, Nx41, Nx42, Nx50, Nx51, Nx52, Nx53 };

// "abi10", "nx53", ...: the name of its golden file.
QString SourceName(TSource Source);
// The page of the window that migrates it.
TFrmMain::TSourceKind SourceKind(TSource Source);
// Builds the source in a fresh temporary folder (embedded) and returns its path.
QString BuildSource(TSource Source);
// A copy of the shipped product database (schema 53) in a fresh folder.
QString NewTarget();
// An ABI source holding exactly these patients (and no measures), each given as the values
// of pa_id, pa_no, name, prename, sex, date_of_birth; texts are Windows-1252.
QString AbiSourceWith(const QStringList &Patients);
// A target that also holds these patients, each given as the values of pa_no, name, prename,
// date_of_birth.
QString TargetWith(const QStringList &Patients);

// Runs statements on a database file (embedded, SYSDBA) and commits; the connection's
// character set is NONE for 8-bit sources.
void Execute(const QString &Path, const QStringList &Statements, const QString &CharSet = QStringLiteral("UTF8"));
// The rows of a query as text lines, fields separated by "|" (NULL as "<null>").
QStringList Query(const QString &Path, const QString &Sql, const QString &CharSet = QStringLiteral("UTF8"));

// The target's migrated content as CSV, one section per table, ordered by natural keys,
// with generated ids replaced by the natural keys of their parents.
QString DumpTarget(const QString &Path);
// The number of rows of each table a migration writes.
QMap<QString, int> TableCounts(const QString &Path);
// Compares a dump with tests/konverter/golden/<Name>.csv (QVU_UPDATE_GOLDEN=1 writes it).
void ExpectGolden(const QString &Name, const QString &Dump);
// build/artifacts/konverter/<FileName>, the folder made and an earlier file removed: what a
// test leaves there for a look after the run.
QString ArtifactPath(const QString &FileName);

// Answers the modal windows a run brings up, in the order they come; a modal window nobody
// expects is closed and reported.
class TModals
{
public:
    using TAnswer = std::function<void(QWidget *)>;
    TModals();
    ~TModals();
    TModals(const TModals &) = delete;
    TModals &operator=(const TModals &) = delete;

    // The next modal window must be of the class (by its meta-object name).
    TModals &Expect(const QString &ClassName, TAnswer Answer);
    // The list of patients that cannot be migrated: "Start transfer anyway" or "Cancel";
    // its lines are kept in ListLines.
    TModals &ListGo();
    TModals &ListCancel();
    // The end message with the check box "Save protocol.": its text is kept in Texts.
    TModals &EndWithErrors(bool SaveLog);
    // The save dialog of the log: a file name, or cancel.
    TModals &SaveLogTo(const QString &Path);
    TModals &SaveLogCancel();

    bool AllAnswered() const { return FQueue.isEmpty(); }
    const QStringList &Unexpected() const { return FUnexpected; }
    QStringList Texts;
    QStringList ListLines;

private:
    void Poll();
    QList<QPair<QString, TAnswer>> FQueue;
    QStringList FUnexpected;
    QTimer FTimer;
    QWidget *FLast = nullptr;
};

} // namespace KonverterTest

// Per test: own data and settings folders, program folder, recorded message boxes; a data
// module and window made on request, freed at the end.
class KonverterFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new program start: data module and window (the last ones are freed first).
    TFrmMain &StartProgram();
    TFrmMain &Window() { return *FWindow; }
    TDM &Dm() { return *FDm; }

    // Connects the window's page of the source kind to Source and Target; true when its
    // "Start transfer" button is enabled then.
    bool Connect(TFrmMain::TSourceKind Kind, const QString &Source, const QString &Target);
    // Presses the page's "Start transfer" button.
    void Convert(TFrmMain::TSourceKind Kind);
    // The same, expecting exactly the modal windows Modals answers.
    void Convert(TFrmMain::TSourceKind Kind, KonverterTest::TModals &Modals);

    // One program run over a fixture: connect, transfer (answering the list with "Start
    // transfer anyway" when List, the end message "with errors" without saving when Errors,
    // else the success message and the save dialog with cancel). Returns the log.
    QString Migrate(KonverterTest::TSource Source, const QString &SourcePath, const QString &Target, bool List, bool Errors);

    // A value in a machine store (as an installation writes it).
    static void SetMachineValue(const QString &Key, const QString &Section, const TRegValue &Value);
    // The language of the next program start (machine store Misc/ActiveLanguage).
    static void SetLanguage(int Language);
    static void UseEnglish() { SetLanguage(2); }

    QString FProgramFolder;
    std::unique_ptr<TScriptedMsgBoxes> FBoxes;

private:
    std::unique_ptr<TFrmMain> FWindow;
    std::unique_ptr<TDM> FDm;
    QList<QPair<const char *, QByteArray>> FSavedEnv;
    TFormatSettings FSavedFormats;
};
