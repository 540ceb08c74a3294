// The driver lab itself: each behaviour that a data source switches on shows
// through unixODBC as a test of the program will meet it, and the lab with
// no behaviour is psqlODBC.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Holds the harness directory given to this file from outside as SAGE_HARNESS_DIR; the data-source
// files that HarnessSources points unixODBC at are read from it.
const std::string Harness = SAGE_HARNESS_DIR;

// unixODBC reads the harness's data sources (the lab's named ones among them).
class HarnessSources : public ::testing::Environment {
  public:
    // Runs once before the first test, so every connection below resolves its DSN from the
    // harness's odbcinst.ini and odbc.ini; clearing DRIVERLAB_BEHAVIOURS leaves each lab source
    // with only the behaviours its own entry names. The last test points these variables elsewhere
    // for itself.
    void SetUp() override {
        setenv("ODBCSYSINI", Harness.c_str(), 1);
        setenv("ODBCINI", (Harness + "/odbc.ini").c_str(), 1);
        unsetenv("DRIVERLAB_BEHAVIOURS");
    }
};
// Registering through a namespace-scope initializer hands the environment to gtest before main
// runs the tests; gtest owns and deletes it, and the pointer is kept only to give the call a home.
[[maybe_unused]] auto* const sources = ::testing::AddGlobalTestEnvironment(new HarnessSources);

// One ODBC environment and connection, freed at the end.
struct Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    // Starts as SQL_ERROR so the destructor skips SQLDisconnect when the connect never ran or
    // failed.
    SQLRETURN connected = SQL_ERROR;

    // `more`: attributes added to the connection string.
    explicit Connection(const std::string& dsn, const std::string& user = "manager",
                        const std::string& password = "letmein", const std::string& more = "") {
        // The ODBC version must be set on the environment before a connection handle is allocated
        // from it, hence this order. With the defaults and WholeResult the string reads
        // "DSN=LabPlain;UID=manager;PWD=letmein;UseDeclareFetch=0;"; NOPROMPT makes a failed
        // connect return an error instead of asking.
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn + ";UID=" + user + ";PWD=" + password + ";" + more;
        connected = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS,
                                     nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    }
    // The connection handle is freed before the environment that owns it; a Statement made from
    // this connection has to be destroyed first, which the tests get by declaring it later in the
    // same scope.
    ~Connection() {
        if (SQL_SUCCEEDED(connected)) {
            SQLDisconnect(dbc);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    // Copying would free the same handles twice; std::optional below builds a Connection in place
    // for the same reason.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

struct Statement {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    explicit Statement(const Connection& c) { SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt); }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Widens byte by byte into UTF-16, so only ASCII SQL arrives intact; the cast relies on
    // SQLWCHAR being 16 bits under unixODBC. This is the wide entry point the program itself
    // calls.
    SQLRETURN exec(const std::string& sql) const {
        std::u16string w(sql.begin(), sql.end());
        return SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(w.data()), SQL_NTS);
    }
    // SQLExecDirect takes a non-const buffer, so the text is copied rather than cast away from a
    // const string.
    SQLRETURN execAnsi(const std::string& sql) const {
        std::string s = sql;
        return SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(s.data()), SQL_NTS);
    }
};

// rc is the result of reading the diagnostic, not of the call that failed: SQL_NO_DATA here means
// no record was posted.
struct Diagnostic {
    SQLRETURN rc;
    std::string state;
    SQLINTEGER native = -1;
    std::string message;
};

// The first diagnostic record, as the program asks for it (the wide call).
Diagnostic FirstRecord(SQLSMALLINT type, SQLHANDLE handle) {
    SQLWCHAR state[6] = {};
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    Diagnostic d;
    d.rc = SQLGetDiagRecW(type, handle, 1, state, &d.native, message, 1024, &length);
    if (SQL_SUCCEEDED(d.rc)) {
        for (int i = 0; i < 5; ++i) {
            d.state += static_cast<char>(state[i]);
        }
        for (int i = 0; i < length && message[i]; ++i) {
            d.message += static_cast<char>(message[i]);
        }
    }
    return d;
}

// COUNT over a query nested in FROM: psqlODBC answers 3, the narrow labs refuse it as a syntax
// error.
const char* const Derived =
    "SELECT COUNT(*) FROM (SELECT s.* FROM sales_ledger s INNER JOIN currency c ON s.currency = "
    "c.number) AS counted_records";
const char* const Accounts =
    "SELECT s.* FROM sales_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY "
    "ACCOUNT_REF";
// The same FROM as Accounts counted directly, the shape a level-2 lab accepts and level 1 refuses.
const char* const AccountsCount =
    "SELECT COUNT(*) FROM sales_ledger s INNER JOIN currency c ON s.currency = c.number";

// Counts until SQLFetch stops succeeding, so an error mid-result is counted the same as
// SQL_NO_DATA at the end.
long long CountRows(const Statement& s) {
    long long rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(s.stmt))) {
        ++rows;
    }
    return rows;
}

// psqlODBC knows the row count of a result when it does not fetch through a
// server cursor (the harness's data sources do).
const char* const WholeResult = "UseDeclareFetch=0;";

// WholeResult turns off fetching through a server cursor, without which psqlODBC could not answer
// SQLRowCount with 3.
TEST(DriverLab, WithoutBehavioursItIsPsqlOdbc) {
    Connection c("LabPlain", "manager", "letmein", WholeResult);
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    Statement s(c);
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec(Derived)));
    SQLINTEGER count = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s.stmt)));
    // For a fixed-size C type the buffer length is ignored, so 0 is passed.
    SQLGetData(s.stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    EXPECT_EQ(count, 3);
    Statement rows(c);
    ASSERT_TRUE(SQL_SUCCEEDED(rows.exec(Accounts)));
    SQLLEN rowCount = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLRowCount(rows.stmt, &rowCount)));
    EXPECT_EQ(rowCount, 3);
    // A statement the server refuses keeps psqlODBC's diagnostic.
    Statement bad(c);
    // 42703 is PostgreSQL's undefined-column state, passed through unchanged.
    ASSERT_EQ(bad.exec("SELECT no_such_column FROM chart_list"), SQL_ERROR);
    const Diagnostic d = FirstRecord(SQL_HANDLE_STMT, bad.stmt);
    ASSERT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "42703");
}

// Both levels must refuse the nested query the same way, with 42000, native 0 and a bare "Syntax
// error", through the wide and the ANSI entry points alike.
TEST(DriverLab, NarrowSqlRefusesADerivedTableWithASyntaxError) {
    for (const char* dsn : {"LabNarrow", "LabAggregates"}) {
        SCOPED_TRACE(dsn);
        Connection c(dsn);
        ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
        Statement s(c);
        ASSERT_EQ(s.exec(Derived), SQL_ERROR);
        const Diagnostic d = FirstRecord(SQL_HANDLE_STMT, s.stmt);
        ASSERT_EQ(d.rc, SQL_SUCCESS);
        EXPECT_EQ(d.state, "42000");
        EXPECT_EQ(d.native, 0);
        // No vendor's prefix.
        EXPECT_EQ(d.message, "Syntax error");
        ASSERT_EQ(s.execAnsi(Derived), SQL_ERROR);
        // The statement is usable again: the export's own query runs.
        ASSERT_TRUE(SQL_SUCCEEDED(s.exec(Accounts)));
        EXPECT_EQ(CountRows(s), 3);
        // The cursor has to be closed before the same statement runs again; otherwise the next
        // execute fails on cursor state rather than on the lab's rule.
        SQLCloseCursor(s.stmt);
        // Level 2 adds up over the same FROM; level 1 refuses that too.
        const SQLRETURN rc = s.exec(AccountsCount);
        EXPECT_EQ(SQL_SUCCEEDED(rc), std::string(dsn) == "LabAggregates") << rc;
    }
}

// Even with the whole result held, this lab answers -1, yet fetching still yields all 3 rows, so a
// count must come from fetching.
TEST(DriverLab, NoRowCountAnswersMinusOneAfterASelect) {
    Connection c("LabNoRowCount", "manager", "letmein", WholeResult);
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    Statement s(c);
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec(Accounts)));
    SQLLEN rows = 0;
    ASSERT_EQ(SQLRowCount(s.stmt, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, -1);
    EXPECT_EQ(CountRows(s), 3);
}

TEST(DriverLab, NoBlockCursorsRefusesARowArrayWithoutADiagnostic) {
    Connection c("LabNoBlock");
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    Statement s(c);
    EXPECT_EQ(SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(100), 0),
              SQL_ERROR);
    // SQL_NO_DATA from FirstRecord shows the refusal posted no record at all.
    EXPECT_EQ(FirstRecord(SQL_HANDLE_STMT, s.stmt).rc, SQL_NO_DATA);
    // A row array of one is still accepted, so single-row fetching keeps working.
    EXPECT_EQ(SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec(Accounts)));
    EXPECT_EQ(CountRows(s), 3);
}

// The conformant variant succeeds with info instead, posts 01S02 and reads back the size it chose,
// 1.
TEST(DriverLab, NoBlockCursorsConformantSetsOneWithOptionValueChanged) {
    Connection c("LabNoBlockInfo");
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    Statement s(c);
    EXPECT_EQ(SQLSetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(100), 0),
              SQL_SUCCESS_WITH_INFO);
    const Diagnostic d = FirstRecord(SQL_HANDLE_STMT, s.stmt);
    ASSERT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "01S02");
    SQLULEN size = 0;
    SQLGetStmtAttr(s.stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr);
    EXPECT_EQ(size, 1u);
}

// An ANSI lab describes text as SQL_VARCHAR and refuses SQL_C_WCHAR both when binding (HY003) and
// in SQLGetData, while SQL_C_CHAR reads the same column.
TEST(DriverLab, AnsiDriverRefusesWideCharacters) {
    Connection c("LabAnsi");
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    Statement s(c);
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT name FROM chart_list ORDER BY chart")));
    SQLSMALLINT type = 0;
    SQLCHAR name[64];
    SQLDescribeCol(s.stmt, 1, name, sizeof name, nullptr, &type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, SQL_VARCHAR);  // not SQL_WVARCHAR: an ANSI driver
    SQLWCHAR wide[64];
    SQLLEN length = 0;
    EXPECT_EQ(SQLBindCol(s.stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length), SQL_ERROR);
    const Diagnostic d = FirstRecord(SQL_HANDLE_STMT, s.stmt);
    EXPECT_EQ(d.state, "HY003");
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(s.stmt)));
    EXPECT_EQ(SQLGetData(s.stmt, 1, SQL_C_WCHAR, wide, sizeof wide, &length), SQL_ERROR);
    char text[64];
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(s.stmt, 1, SQL_C_CHAR, text, sizeof text, &length)));
    EXPECT_EQ(std::string(text), "Standard");
}

// With a code page (LabCodePage=1252, as the Wine cases set it) the ANSI lab
// delivers SQL_C_CHAR text as a Windows driver does, in Windows-1252 with "?"
// for what it lacks: bound in blocks, and read in parts that cut the UTF-8
// that psqlODBC delivers in the middle of a character.
TEST(DriverLab, AnsiDriverInTheWindowsCodePage) {
    // LabCodePage is appended to the connection string, so only this connection converts text to
    // Windows-1252.
    Connection c("LabAnsi", "manager", "letmein", "LabCodePage=1252;");
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    const char* const Names =
        "SELECT name, memo FROM sales_ledger WHERE account_ref IN ('ABB001', 'BRO002', 'ZED003') "
        "ORDER BY account_ref";
    Statement block(c);
    // Rows-fetched pointer and array size are set before execution; with three rows asked for, one
    // SQLFetchScroll fills every slot.
    SQLULEN fetched = 0;
    SQLSetStmtAttr(block.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(block.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{3}),
                   0);
    ASSERT_TRUE(SQL_SUCCEEDED(block.exec(Names)));
    // Column-wise binding: the three 64-byte buffers lie back to back and the lab steps through
    // them by the 64 passed as buffer length.
    char names[3][64] = {};
    SQLLEN lengths[3] = {};
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindCol(block.stmt, 1, SQL_C_CHAR, names, 64, lengths)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetchScroll(block.stmt, SQL_FETCH_NEXT, 0)));
    ASSERT_EQ(fetched, 3u);
    EXPECT_EQ(std::string(names[1], static_cast<std::size_t>(lengths[1])), "Brown & Sons \xA3");
    // The expected value keeps its trailing blanks: the lab delivers the text without trimming.
    EXPECT_EQ(std::string(names[2], static_cast<std::size_t>(lengths[2])), "Zed GmbH  ");

    Statement parts(c);
    ASSERT_TRUE(SQL_SUCCEEDED(parts.exec(Names)));
    std::vector<std::string> memos;
    while (SQL_SUCCEEDED(SQLFetch(parts.stmt))) {
        std::string memo;
        // An 8-byte part holds 7 bytes of text and a terminator, and left is the length still to
        // come before this call. For 10 bytes left the first call appends 7, the second sees 3 and
        // appends 3, and the third returns SQL_NO_DATA.
        char part[8];
        SQLLEN left = 0;
        SQLRETURN rc;
        while ((rc = SQLGetData(parts.stmt, 2, SQL_C_CHAR, part, sizeof part, &left)) !=
               SQL_NO_DATA) {
            ASSERT_TRUE(SQL_SUCCEEDED(rc));
            // SQL_NO_TOTAL is negative, so this also requires the lab to state how much text
            // remains.
            ASSERT_GE(left, 0);
            memo.append(part, std::min<std::size_t>(static_cast<std::size_t>(left), 7));
        }
        memos.push_back(memo);
    }
    ASSERT_EQ(memos.size(), 3u);
    std::string repeated;
    // 25000 repetitions of four bytes make 100000 bytes, read in parts of 7 that keep cutting the
    // delivered UTF-8 inside a character.
    for (int i = 0; i < 25000; ++i) {
        repeated += "ab\x80\xE7";
    }
    EXPECT_EQ(memos[0], repeated);
    EXPECT_EQ(memos[1],
              "\xDC"
              "berweisung \x96 \x84?mega\x93, \xA3"
              "5");
    EXPECT_EQ(memos[2], "");
}

// The driver's own answer, called without the driver manager (unixODBC
// turns a driver's invalid handle into "no record" for the application).
TEST(DriverLab, DiagnosticsThatFailAfterAnError) {
    // Loads the lab directly, with no driver manager between, so the driver's own return codes
    // reach the test. RTLD_NOW resolves every symbol at load.
    void* lab = dlopen(QUILLMERE_DRIVERLAB_DIR "/x86_64/driverlab.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lab, nullptr) << dlerror();
    // EXPECT rather than ASSERT, since an ASSERT cannot sit in a lambda that returns a value.
    const auto call = [lab](const char* name) {
        void* f = dlsym(lab, name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    };
    // decltype of each sql.h function gives the exact pointer type, so the calls below are checked
    // against the real signatures.
    const auto allocHandle = reinterpret_cast<decltype(&SQLAllocHandle)>(call("SQLAllocHandle"));
    const auto setEnvAttr = reinterpret_cast<decltype(&SQLSetEnvAttr)>(call("SQLSetEnvAttr"));
    const auto driverConnect =
        reinterpret_cast<decltype(&SQLDriverConnect)>(call("SQLDriverConnect"));
    const auto execDirect = reinterpret_cast<decltype(&SQLExecDirect)>(call("SQLExecDirect"));
    const auto getDiagRec = reinterpret_cast<decltype(&SQLGetDiagRec)>(call("SQLGetDiagRec"));
    const auto getDiagRecW = reinterpret_cast<decltype(&SQLGetDiagRecW)>(call("SQLGetDiagRecW"));
    const auto disconnect = reinterpret_cast<decltype(&SQLDisconnect)>(call("SQLDisconnect"));
    // After a failed execute, LabDiagInvalid answers SQL_INVALID_HANDLE for the diagnostic,
    // LabDiagNoData SQL_NO_DATA, and LabPlain returns the record.
    for (const auto& [dsn, expected] :
         {std::pair{"LabDiagInvalid", SQL_INVALID_HANDLE}, std::pair{"LabDiagNoData", SQL_NO_DATA},
          std::pair{"LabPlain", SQL_SUCCESS}}) {
        SCOPED_TRACE(dsn);
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        SQLHSTMT stmt = nullptr;
        ASSERT_EQ(allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        setEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        ASSERT_EQ(allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        std::string in = std::string("DSN=") + dsn + ";UID=manager;PWD=letmein;";
        ASSERT_TRUE(
            SQL_SUCCEEDED(driverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        std::string bad = "SELECT no_such_column FROM chart_list";
        ASSERT_EQ(execDirect(stmt, reinterpret_cast<SQLCHAR*>(bad.data()), SQL_NTS), SQL_ERROR);
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[512];
        SQLSMALLINT length = 0;
        EXPECT_EQ(getDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length),
                  expected);
        SQLWCHAR wstate[6] = {};
        SQLWCHAR wmessage[512];
        // The wide call must answer the same as the ANSI one for each source.
        EXPECT_EQ(getDiagRecW(SQL_HANDLE_STMT, stmt, 1, wstate, &native, wmessage, 512, &length),
                  expected);
        // A call that succeeds ends it.
        std::string good = "SELECT * FROM chart_list";
        EXPECT_TRUE(
            SQL_SUCCEEDED(execDirect(stmt, reinterpret_cast<SQLCHAR*>(good.data()), SQL_NTS)));
        // Every source, the failing ones included, has cleared the statement's records once a
        // later call on it succeeds.
        EXPECT_EQ(getDiagRec(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length),
                  SQL_NO_DATA);
        disconnect(dbc);
    }
}

TEST(DriverLab, OddVersionWarnsAtConnect) {
    Connection c("LabOddVersion");
    ASSERT_EQ(c.connected, SQL_SUCCESS_WITH_INFO);
    const Diagnostic d = FirstRecord(SQL_HANDLE_DBC, c.dbc);
    ASSERT_EQ(d.rc, SQL_SUCCESS);
    EXPECT_EQ(d.state, "01000");
    EXPECT_NE(d.message.find("24.2"), std::string::npos) << d.message;
    Statement s(c);
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec(Accounts)));
}

TEST(DriverLab, OneLoginPerUserInAnyProcess) {
    // Held in an optional so the first login can be ended at a chosen point by reset.
    std::optional<Connection> first;
    first.emplace("LabOneLogin");
    ASSERT_TRUE(SQL_SUCCEEDED(first->connected));
    {
        Connection second("LabOneLogin");
        EXPECT_EQ(second.connected, SQL_ERROR);
        const Diagnostic d = FirstRecord(SQL_HANDLE_DBC, second.dbc);
        EXPECT_EQ(d.state, "28000");
        EXPECT_NE(d.message.find("already logged in"), std::string::npos) << d.message;
        // Another user may log in.
        Connection clerk("LabOneLogin", "clerk", "{pa;ss{w}}rd\"x}");
        EXPECT_TRUE(SQL_SUCCEEDED(clerk.connected));
    }
    // Another process meets the same refusal.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child makes its own login and reports through its exit status; _exit leaves gtest's and
    // the other objects' teardown to the parent.
    if (child == 0) {
        Connection other("LabOneLogin");
        _exit(other.connected == SQL_ERROR ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Logged out, the user may log in again.
    first.reset();
    Connection again("LabOneLogin");
    EXPECT_TRUE(SQL_SUCCEEDED(again.connected));
}

TEST(DriverLab, CompanyInUseRefusesEveryLogin) {
    Connection c("LabCompanyInUse");
    EXPECT_EQ(c.connected, SQL_ERROR);
    const Diagnostic d = FirstRecord(SQL_HANDLE_DBC, c.dbc);
    // 08004 is the state for a server rejecting the connection.
    EXPECT_EQ(d.state, "08004");
    EXPECT_NE(d.message.find("in use"), std::string::npos) << d.message;
}

TEST(DriverLab, SlowFetchesTakeTheirDelay) {
    Connection c("LabSlow");
    ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
    Statement s(c);
    ASSERT_TRUE(SQL_SUCCEEDED(s.exec("SELECT * FROM nominal_ledger ORDER BY account_ref")));
    // Timing starts after execution, so only the fetches are measured.
    const auto start = std::chrono::steady_clock::now();
    int fetches = 0;
    while (SQL_SUCCEEDED(SQLFetch(s.stmt))) {
        ++fetches;
    }
    ++fetches;  // the one that found the end
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_GE(ms, 5 * fetches);  // LabDelayMs defaults to 5 per fetch
}

// The behaviours of the environment apply to the harness's lab/ sources (the
// SageLine50v names a program under test opens), and the statements go to
// the lab's log.
TEST(DriverLab, BehavioursFromTheEnvironmentAndTheStatementLog) {
    // The log is removed first so its lines come from this test alone.
    const std::string log = testing::TempDir() + "driverlab-statements.log";
    std::filesystem::remove(log);
    // The environment is read when a connection opens, so every variable is set before the
    // Connection below.
    setenv("ODBCSYSINI", (Harness + "/lab").c_str(), 1);
    setenv("ODBCINI", (Harness + "/lab/odbc.ini").c_str(), 1);
    setenv("DRIVERLAB_BEHAVIOURS", "narrow,norowcount", 1);
    setenv("DRIVERLAB_LOG", log.c_str(), 1);
    {
        Connection c("SageLine50v17");
        ASSERT_TRUE(SQL_SUCCEEDED(c.connected));
        Statement s(c);
        EXPECT_EQ(s.exec(Derived), SQL_ERROR);
        ASSERT_TRUE(SQL_SUCCEEDED(s.exec(Accounts)));
        SQLLEN rows = 0;
        SQLRowCount(s.stmt, &rows);
        EXPECT_EQ(rows, -1);
    }
    unsetenv("DRIVERLAB_BEHAVIOURS");
    unsetenv("DRIVERLAB_LOG");
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Only each line's first tab-separated field, the kind of entry, is compared.
        lines.push_back(line.substr(0, line.find('\t')));
    }
    // The refused nested count, the run export query and the connection's two ends appear;
    // SQLRowCount adds no entry.
    EXPECT_EQ(lines, (std::vector<std::string>{"connect", "refused", "run", "disconnect"}));
}

}  // namespace
