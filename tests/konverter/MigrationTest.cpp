// Migrations of every kind of source into a copy of the shipped database, compared with golden
// dumps; a second run over the same source changes nothing.

#include "KonverterTest.h"

#include <QFile>

using namespace KonverterTest;

namespace {

struct TGoldenCase
{
    TSource Source;
    const char *Golden; // schema 0 migrates as 10
    bool List;          // the pre-scan lists a patient
    bool Errors;        // a patient is refused
    bool Leave;         // the source and the target after each run stay in build/artifacts/konverter/
};

const TGoldenCase GoldenCases[] = {
    {TSource::Abi0, "abi10", false, false, false},  {TSource::Abi10, "abi10", false, false, false},
    {TSource::Abi20, "abi20", false, false, false}, {TSource::Abi21, "abi21", false, false, false},
    {TSource::Vl3, "vl3", false, false, false},     {TSource::Nx40, "nx40", true, true, true},
    {TSource::Nx41, "nx41", true, true, false},     {TSource::Nx42, "nx42", true, true, false},
    {TSource::Nx50, "nx50", true, true, false},     {TSource::Nx51, "nx51", true, true, false},
    {TSource::Nx52, "nx52", true, true, false},     {TSource::Nx53, "nx53", true, true, true},
};

} // namespace

class Migration : public KonverterFixture, public ::testing::WithParamInterface<TGoldenCase>
{
};

TEST_P(Migration, GoldenDumpAndSecondRunChangesNothing)
{
    const TGoldenCase &c = GetParam();
    const QString source = BuildSource(c.Source);
    const QString target = NewTarget();
    Migrate(c.Source, source, target, c.List, c.Errors);
    const QString first = DumpTarget(target);
    const QMap<QString, int> counts = TableCounts(target);
    ExpectGolden(QLatin1String(c.Golden), first);
    // Left for a look with isql-fb: the source's raw bytes, the target after each run.
    const QString name = SourceName(c.Source);
    if (c.Leave) {
        ASSERT_TRUE(QFile::copy(source, ArtifactPath(name + QStringLiteral("-source.fdb"))));
        ASSERT_TRUE(QFile::copy(target, ArtifactPath(name + QStringLiteral("-run1.fdb"))));
    }

    Migrate(c.Source, source, target, c.List, c.Errors);
    EXPECT_EQ(TableCounts(target), counts);
    EXPECT_EQ(DumpTarget(target).toStdString(), first.toStdString());
    if (c.Leave)
        ASSERT_TRUE(QFile::copy(target, ArtifactPath(name + QStringLiteral("-run2.fdb"))));
}

INSTANTIATE_TEST_SUITE_P(Konverter, Migration, ::testing::ValuesIn(GoldenCases),
                         [](const ::testing::TestParamInfo<TGoldenCase> &info) { return SourceName(info.param.Source).toStdString(); });
