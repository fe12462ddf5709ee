// Calls to a database server as the programs make them (the waiter that keeps the windows
// served while a call waits, and the answer check), against the bare OO API and against the
// layer without them, in one process on the test server: single-row selects by key and a
// cursor loop over every row. Alternating rounds, medians; the ratios are printed and the
// bench fails when the programs' calls cost more than 1.3 times a bare single-row select or
// 1.5 times a bare cursor loop per row.
//
// usage: fb_call_bench [--rounds N] [--selects N] [--rows N]
//   uses VITALOG_TEST_FB_SERVER, VITALOG_TEST_FB_DATA and VITALOG_TEST_FB_PASSWORD (as
//   ./test.sh sets them); without them it says so and does nothing.

#include "BenchServer.h"
#include "qvu/db/QvuFBStatement.h"

#include <firebird/Interface.h>

#include <QDateTime>
#include <QGuiApplication>

#include <cstring>

using namespace Firebird;

namespace {

// Measures what the database layer adds to a call, with and without the programs' waiter, against
// direct use of the Firebird interface on the same attachment. A table is created and filled in a
// new database, then three variants each of a key select and of a full cursor loop run in
// alternating rounds. Medians of the rounds become times per select and per row. The variant with
// the waiter is held to these bounds, and the result decides the exit code. Statements and
// transactions end before the database is dropped.
constexpr double SelectBound = 1.3;
constexpr double CursorBound = 1.5;

// The column order matters to TBare, which reads by position: a is column 0 here and column 1 in
// the cursor statement.
const char *const SelectSql = "select a, b, c from t where id = ?";
const char *const CursorSql = "select id, a, b, c from t";

// The bare OO API on the layer's attachment: its own read-only read-committed transaction,
// the statement prepared once, fields read from the message buffer by offset.
class TBare
{
public:
    // The connection must be open and outlive this object, because the attachment is borrowed from
    // it and not released here.
    TBare(TFBConnection &Db, const char *Sql) : FStatus(fb_get_master_interface()->getStatus()), FSt(FStatus)
    {
        // Read-only, read committed with record versions: a reader gets the last committed version
        // of a row and does not wait for a writer.
        const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version};
        FAtt = Db.Attachment();
        FTra = FAtt->startTransaction(&FSt, sizeof(tpb), tpb);
        BenchServer::CheckBare(&FSt);
        // Length 0 means that the text ends at its null byte, and 3 is the SQL dialect.
        // Prefetching brings the metadata with the prepare call, which saves round trips for the
        // two metadata calls that follow.
        FStmt = FAtt->prepare(&FSt, FTra, 0, Sql, 3, IStatement::PREPARE_PREFETCH_METADATA);
        BenchServer::CheckBare(&FSt);
        FIn = FStmt->getInputMetadata(&FSt);
        FOut = FStmt->getOutputMetadata(&FSt);
        BenchServer::CheckBare(&FSt);
        FInBuf.assign(FIn->getMessageLength(&FSt), 0);
        FOutBuf.assign(FOut->getMessageLength(&FSt), 0);
        // Only a statement with a parameter gets here. Its null flag is set to 0 once, meaning not
        // null, and stays so, since Select changes only the value.
        if (FIn->getCount(&FSt) > 0) {
            FParamOffset = FIn->getOffset(&FSt, 0);
            *reinterpret_cast<short *>(FInBuf.data() + FIn->getNullOffset(&FSt, 0)) = 0;
        }
        for (unsigned i = 0; i < FOut->getCount(&FSt); ++i)
            FOffsets.push_back(FOut->getOffset(&FSt, i));
        BenchServer::CheckBare(&FSt);
    }
    // The statement is freed before its transaction is committed, and the status goes last because
    // the calls before it still report into it.
    ~TBare()
    {
        FIn->release();
        FOut->release();
        FStmt->free(&FSt);
        FTra->commit(&FSt);
        FStatus->dispose();
    }

    // Opens the cursor with the key, fetches the row, closes: as the layer's Execute does.
    qint64 Select(int Id)
    {
        *reinterpret_cast<ISC_LONG *>(FInBuf.data() + FParamOffset) = Id;
        // The cursor is opened with the output layout whose offsets were stored by the
        // constructor, so the fetched row can be read directly from the buffer.
        IResultSet *rs = FStmt->openCursor(&FSt, FTra, FIn, FInBuf.data(), FOut, 0);
        BenchServer::CheckBare(&FSt);
        qint64 sum = 0;
        // Without a row for the key the sum stays 0. An error ends the fetch in the same way, so
        // the status is checked afterwards to tell the two apart.
        if (rs->fetchNext(&FSt, FOutBuf.data()) == IStatus::RESULT_OK)
            sum = *reinterpret_cast<ISC_LONG *>(FOutBuf.data() + FOffsets[0]);
        BenchServer::CheckBare(&FSt);
        // The result set has to be closed before the prepared statement can open its next cursor.
        rs->close(&FSt);
        BenchServer::CheckBare(&FSt);
        return sum;
    }
    // Every row of the cursor; the sum of its second column.
    qint64 Loop(int *Rows)
    {
        IResultSet *rs = FStmt->openCursor(&FSt, FTra, FIn, FInBuf.data(), FOut, 0);
        BenchServer::CheckBare(&FSt);
        qint64 sum = 0;
        *Rows = 0;
        // Each fetch overwrites the one row buffer, so the value is added up before the next
        // fetch. The loop ends at the last row and also on an error, hence the check behind it.
        while (rs->fetchNext(&FSt, FOutBuf.data()) == IStatus::RESULT_OK) {
            sum += *reinterpret_cast<ISC_LONG *>(FOutBuf.data() + FOffsets[1]);
            ++*Rows;
        }
        BenchServer::CheckBare(&FSt);
        rs->close(&FSt);
        BenchServer::CheckBare(&FSt);
        return sum;
    }

private:
    // Must stay declared before FSt: members are initialised in this order, and FSt wraps this
    // pointer.
    IStatus *FStatus;
    CheckStatusWrapper FSt;
    IAttachment *FAtt = nullptr;
    ITransaction *FTra = nullptr;
    IStatement *FStmt = nullptr;
    IMessageMetadata *FIn = nullptr;
    IMessageMetadata *FOut = nullptr;
    std::vector<unsigned char> FInBuf, FOutBuf;
    unsigned FParamOffset = 0;
    std::vector<unsigned> FOffsets;
};

int KeyOf(int I, int Rows)
{
    return int((qint64(I) * 7919) % Rows) + 1;
}

void Fill(TFBConnection &Db, int Rows)
{
    Db.ExecuteImmediate(QStringLiteral("create table t (id integer not null primary key, a integer, b varchar(40), c timestamp)"));
    TFBTransaction tr(Db, TFBIsolation::Snapshot);
    TFBStatement st(tr, QStringLiteral("insert into t (id, a, b, c) values (?, ?, ?, ?)"));
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
    for (int i = 1; i <= Rows; ++i) {
        st.Params(0).SetAsInteger(i);
        // Values from 100 to 179, repeating every 80 rows. The cursor loops add this column up to
        // compare what they read.
        st.Params(1).SetAsInteger(100 + i % 80);
        st.Params(2).SetAsString(QStringLiteral("Messung %1").arg(i));
        st.Params(3).SetAsQDateTime(start.addSecs(qint64(i) * 900));
        st.Execute();
    }
    tr.Commit();
}

} // namespace

// Exit codes: 0 when both bounds are kept or no server is set, 1 for wrong arguments or a database
// error, 2 when a bound is exceeded, 3 when the layer's loop reads other rows than the bare one.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 15;
    int selects = 2000;
    int rows = 20000;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // A value that is not a number converts to 0 and is raised to 1, so no count can be 0 in
        // the divisions below. An option without its value ends in the usage message.
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--selects") && i + 1 < args.size())
            selects = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rows = qMax(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--selects N] [--rows N]\n", argv[0]);
            return 1;
        }
    }
    const BenchServer::TServer server;
    if (!server.Usable()) {
        std::printf("skipped: VITALOG_TEST_FB_SERVER and VITALOG_TEST_FB_DATA are not set\n");
        return 0;
    }
    try {
        TFBConnection db;
        server.Use(db, server.NewPath(QStringLiteral("calls")));
        db.CreateDatabase();
        Fill(db, rows);
        // Declared outside the block, whose end destroys the statements, the bare objects and the
        // transaction before DropDatabase runs.
        bool kept = false;
        {
            TFBTransaction tr(db, TFBIsolation::ReadCommitted);
            tr.SetReadOnly(true);
            TFBStatement select(tr, QString::fromLatin1(SelectSql));
            TFBStatement cursor(tr, QString::fromLatin1(CursorSql));
            TBare bareSelect(db, SelectSql);
            TBare bareCursor(db, CursorSql);
            qint64 expected = 0;
            int bareRows = 0;
            // An untimed bare loop supplies the sum that every later loop of the layer must match.
            expected = bareCursor.Loop(&bareRows);

            // Collects what is read, so that the compiler cannot drop the reads as unused.
            qint64 sink = 0;
            auto layerSelects = [&] {
                for (int i = 0; i < selects; ++i) {
                    select.Params(0).SetAsInteger(KeyOf(i, rows));
                    select.Execute();
                    // All three columns are converted here, while the bare select takes only a, so
                    // the conversions count towards the layer's share.
                    sink += select.Fields(0).AsInteger() + select.Fields(1).AsString().size() + qint64(select.Fields(2).AsDateTime());
                }
            };
            auto layerLoop = [&] {
                qint64 sum = 0;
                int n = 0;
                cursor.Open();
                while (cursor.Next()) {
                    sum += cursor.Fields(1).AsInteger();
                    sink += cursor.Fields(2).AsString().size();
                    ++n;
                }
                if (sum != expected || n != rows) {
                    std::fprintf(stderr, "the layer's loop read %d rows, sum %lld; the bare loop %d rows, sum %lld\n", n, sum,
                                 bareRows, expected);
                    std::exit(3);
                }
            };
            // Wraps a piece of work so that the waiter is set before it and switched off after it,
            // which leaves the next bare variant without one. Waiter and Work are captured by
            // value because the returned function outlives this call. The switching itself falls
            // into the measured time.
            auto as = [&](bool Waiter, const std::function<void()> &Work) {
                return [&db, Waiter, Work] {
                    BenchServer::UseProgramWaiter(Waiter, {&db});
                    Work();
                    BenchServer::UseProgramWaiter(false, {&db});
                };
            };
            // The order bare, layer, layer with waiter is fixed: the names and the indexes 0 to 2
            // below rely on it.
            const std::vector<std::function<void()>> selectVariants = {
                [&] {
                    for (int i = 0; i < selects; ++i)
                        sink += bareSelect.Select(KeyOf(i, rows));
                },
                as(false, layerSelects), as(true, layerSelects)};
            const std::vector<std::function<void()>> cursorVariants = {
                [&] {
                    int n = 0;
                    sink += bareCursor.Loop(&n);
                },
                as(false, layerLoop), as(true, layerLoop)};
            // One warming round of each (plans, the server's page cache).
            BenchServer::AlternatingRounds(1, selectVariants);
            BenchServer::AlternatingRounds(1, cursorVariants);
            const auto s = BenchServer::AlternatingRounds(rounds, selectVariants);
            const auto c = BenchServer::AlternatingRounds(rounds, cursorVariants);
            const char *names[] = {"bare OO API", "layer", "layer with the programs' waiter"};
            std::printf("server %s, %d alternating rounds, medians:\n", qPrintable(server.Host), rounds);
            std::printf("  single-row select by key (%d per round):\n", selects);
            double sel[3], cur[3];
            for (int v = 0; v < 3; ++v) {
                // From seconds per round to microseconds per select: 0.5 s for 2,000 selects are
                // 250 us.
                sel[v] = BenchServer::Median(s[size_t(v)]) / selects * 1e6;
                std::printf("    %-34s %8.2f us per select\n", names[v], sel[v]);
            }
            std::printf("  cursor loop (%d rows per round):\n", rows);
            for (int v = 0; v < 3; ++v) {
                cur[v] = BenchServer::Median(c[size_t(v)]) / rows * 1e6;
                std::printf("    %-34s %8.3f us per row\n", names[v], cur[v]);
            }
            // Variant 2 over variant 0: 12 us against 10 us is 1.2 and within the select bound.
            // The layer without the waiter is printed too but does not decide the result.
            const double selRatio = sel[2] / sel[0];
            const double curRatio = cur[2] / cur[0];
            std::printf("  layer / bare: select %.2fx, cursor %.2fx per row\n", sel[1] / sel[0], cur[1] / cur[0]);
            std::printf("  with the programs' waiter / bare: select %.2fx (bound %.1fx: %s), cursor %.2fx per row (bound %.1fx: %s)\n",
                        selRatio, SelectBound, selRatio <= SelectBound ? "kept" : "EXCEEDED", curRatio, CursorBound,
                        curRatio <= CursorBound ? "kept" : "EXCEEDED");
            // Gives the collected value a visible use; without it the compiler could remove the
            // sums and the reads behind them.
            if (sink == 42)
                std::printf(" \n");
            kept = selRatio <= SelectBound && curRatio <= CursorBound;
        }
        db.DropDatabase();
        return kept ? 0 : 2;
    } catch (const EQvuError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
