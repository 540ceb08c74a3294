/*
 * Runs one SQL text on a connection as a forward-only result and hands out the current record's
 * values in typed form. Open executes the statement, describes the columns, binds them into two
 * halves of per-column arrays and fetches the first block. Each time the caller takes a block, a
 * Fetcher thread fills the other half, so the driver works while the caller reads. Two fallbacks
 * re-execute the statement. One reads record by record through SQLGetData when a value overflows
 * its cell, skipping the records already passed. The other binds text in the data source's code
 * page when a first fetch with wide characters fails.
 */
#include "platform/odbc/OdbcQuery.h"

#include "platform/odbc/OdbcApi.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/CodePage.h"
#include "platform/SystemCodePage.h"
#include "platform/ThreadName.h"

namespace quillmere::odbc {

namespace {

// Character columns up to this many characters are bound; longer or
// unbounded ones make the query read record by record with SQLGetData.
constexpr SQLULEN MaxBoundChars = 4000;
// Count of statement handles held by all Query objects: raised in Open once a handle is allocated,
// lowered in Close when it is freed.
std::atomic<int> openStatements{0};

// Bytes of one block of bound columns, at most.
constexpr std::size_t MaxBlockBytes = 8u << 20;

// Folds only ASCII letters; every other byte, including each byte of a UTF-8 sequence, must match
// exactly, so a non-ASCII letter and its capital differ.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// Maps an ODBC SQL type to the kind its value is read as. Both the ODBC 2 and ODBC 3 codes of
// dates and times are listed, and every type not named (character, binary, GUID and others) falls
// to Text.
ValueKind KindOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return ValueKind::Integer;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ValueKind::Decimal;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return ValueKind::Float;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            return ValueKind::Date;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            return ValueKind::Time;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            return ValueKind::Timestamp;
        case SQL_BIT:
            return ValueKind::Boolean;
        default:
            return ValueKind::Text;
    }
}

// Strips spaces, tabs, CR and LF at both ends; ' 12 ' becomes '12', and an all-whitespace string
// becomes empty.
std::string Trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

[[noreturn]] void NotA(const std::string& text, const char* what) {
    throw Exception("'" + text + "' is not a valid " + what + " value");
}

}  // namespace

// The cells of a bound column. They are left as allocated, not zeroed: the
// driver writes every cell it reports, and the pages of a block that a short
// table never fills are never touched (two blocks can take megabytes).
class CellBytes {
  public:
    // Reallocates only when the size changes; a new buffer holds none of the old contents, while
    // the same size keeps the old buffer and what it held.
    void Allocate(std::size_t size) {
        if (size != size_) {
            bytes_.reset(new unsigned char[size]);
            size_ = size;
        }
    }
    unsigned char* data() { return bytes_.get(); }
    const unsigned char* data() const { return bytes_.get(); }

  private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::size_t size_ = 0;
};

// Description of one result column and the storage it is read from: bound blocks in data and
// indicator or, record by record, one cell plus longText and longDigits.
struct Query::Column {
    std::string name;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT scale = 0;
    ValueKind kind = ValueKind::Text;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN elementSize = 0;  // bytes of one cell in `data`
    bool unbounded = false;  // longer than a bound cell can hold: forces record-by-record reading
    CellBytes data;
    // Per cell, the byte length the driver reported or SQL_NULL_DATA, which is also the starting
    // value.
    std::vector<SQLLEN> indicator;
    // Record by record, the current value of a text or decimal column, read
    // whole whatever its length.
    std::u16string longText;
    std::string longDigits;
};

// The helper thread of an open query: fetches one block at a time when
// asked. One thread serves the whole walk, so the driver's allocations stay
// with one thread.
class Query::Fetcher {
  public:
    // The thread starts in the initializer list; thread_ is declared last so fetch_, the mutex and
    // the flags exist before Run first touches them.
    explicit Fetcher(std::function<SQLRETURN(int)> fetch)
        : fetch_(std::move(fetch)), thread_([this] { Run(); }) {}
    // Stop wins over a request not yet taken, and join waits out a fetch already running, since
    // Run checks stop_ only between fetches.
    ~Fetcher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // Clearing done_ makes the next Wait block until this request is served; done_ starts false,
    // so each Wait needs a Start before it.
    void Start(int block) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            block_ = block;
            requested_ = true;
            done_ = false;
        }
        wake_.notify_one();
    }
    SQLRETURN Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_; });
        return result_;
    }

  private:
    // The lock is dropped around fetch_, so Wait can sleep on finished_ while the driver works;
    // requested_ is cleared before the fetch, so one Start yields one fetch.
    void Run() {
        NameThisThread("odbc fetch");
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || requested_; });
            if (stop_) {
                return;
            }
            requested_ = false;
            const int block = block_;
            lock.unlock();
            const SQLRETURN result = fetch_(block);
            lock.lock();
            result_ = result;
            done_ = true;
            finished_.notify_one();
        }
    }

    std::function<SQLRETURN(int)> fetch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    int block_ = 0;
    bool requested_ = false;
    bool done_ = false;
    bool stop_ = false;
    SQLRETURN result_ = SQL_SUCCESS;
    std::thread thread_;  // last: starts once everything above exists
};

Query::Query(Connection& connection) : connection_(connection) {}

Query::~Query() {
    Close();
}

int Query::OpenStatements() {
    return openStatements;
}

int Query::FieldCount() const {
    return static_cast<int>(columns_.size());
}

void Query::Open() {
    Close();
    if (!connection_.Connected()) {
        throw Exception("Operation is not allowed when the connection is closed");
    }
    // The counter is raised only after this allocation succeeds, matching Close, which lowers it
    // only when a handle is held.
    Check(SQLAllocHandle(SQL_HANDLE_STMT, connection_.Handle(), &stmt_), SQL_HANDLE_DBC,
          connection_.Handle(), "SQLAllocHandle");
    ++openStatements;
    try {
        execute();
        // A statement without a result set, such as an update, has no columns; it is refused only
        // after SQLExecDirect has already run it.
        if (columns_.empty()) {
            throw Exception("The SQL text returns no records");
        }
        // A driver that cannot tell the count answers -1, or fails the call.
        SQLLEN count = -1;
        // Clamped to INT_MAX; -1 stands for unknown.
        if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &count)) || count < 0) {
            recordCount_ = -1;
        } else {
            recordCount_ = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        }
        bind();
        eof_ = false;
        recordNo_ = 0;
        try {
            fetchBlock();
        } catch (const EOdbcError& e) {
            // Falls back to narrow text only when this is still the wide attempt, the link is up,
            // and some column is bound as SQL_C_WCHAR; otherwise the error stands.
            if (narrowText_ || LostConnection(connection_, e) ||
                std::none_of(columns_.begin(), columns_.end(),
                             [](const Column& c) { return c.cType == SQL_C_WCHAR; })) {
                throw;
            }
            restartNarrow(e);
        }
    } catch (...) {
        // Close frees the statement and lowers the counter for any failure after the allocation.
        Close();
        throw;
    }
}

// Sends the UTF-16 SQL text with its length in characters, then reads the result's columns; errors
// go through checkFetch, so a dropped link is reported as such.
void Query::execute() {
    std::u16string text = Utf16FromUtf8(sql_);
    checkFetch(SQLExecDirectW(stmt_, reinterpret_cast<SQLWCHAR*>(text.data()),
                              static_cast<SQLINTEGER>(text.size())),
               "SQLExecDirect");
    describe();
}

void Query::Close() {
    if (fetching_) {
        fetcher_->Wait();  // a fetch in flight still uses the statement and the buffers
        fetching_ = false;
    }
    // Destroying the Fetcher joins its thread.
    fetcher_.reset();
    block_ = 0;
    if (stmt_) {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        stmt_ = nullptr;
        --openStatements;
    }
    columns_.clear();
    rowsInBlock_ = 0;
    row_ = 0;
    // With eof_ set and no columns, every value accessor throws.
    eof_ = true;
}

void Query::describe() {
    SQLSMALLINT count = 0;
    Check(SQLNumResultCols(stmt_, &count), SQL_HANDLE_STMT, stmt_, "SQLNumResultCols");
    columns_.resize(static_cast<std::size_t>(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        Column& c = columns_[static_cast<std::size_t>(i)];
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0, nullable = 0;
        Check(SQLDescribeColW(stmt_, SQLUSMALLINT(i + 1), name, SQLSMALLINT(std::size(name)),
                              &nameLength, &c.sqlType, &c.size, &c.scale, &nullable),
              SQL_HANDLE_STMT, stmt_, "SQLDescribeCol");
        // nameLength counts the whole name even when the buffer cut it, so it is clamped to the
        // 255 units before the terminator.
        c.name = Utf8FromUtf16(std::u16string_view(
            reinterpret_cast<const char16_t*>(name),
            std::min<std::size_t>(static_cast<std::size_t>(nameLength), std::size(name) - 1)));
        c.kind = KindOf(c.sqlType);
        // Integers of every width are fetched as signed 64-bit, decimals as 80 bytes of
        // driver-formatted digits, and dates and times as ODBC structs.
        switch (c.kind) {
            case ValueKind::Integer:
                c.cType = SQL_C_SBIGINT;
                c.elementSize = sizeof(SQLBIGINT);
                break;
            case ValueKind::Decimal:
                c.cType = SQL_C_CHAR;
                c.elementSize = 80;
                break;
            case ValueKind::Float:
                c.cType = SQL_C_DOUBLE;
                c.elementSize = sizeof(SQLDOUBLE);
                break;
            case ValueKind::Date:
                c.cType = SQL_C_TYPE_DATE;
                c.elementSize = sizeof(SQL_DATE_STRUCT);
                break;
            case ValueKind::Time:
                c.cType = SQL_C_TYPE_TIME;
                c.elementSize = sizeof(SQL_TIME_STRUCT);
                break;
            case ValueKind::Timestamp:
                c.cType = SQL_C_TYPE_TIMESTAMP;
                c.elementSize = sizeof(SQL_TIMESTAMP_STRUCT);
                break;
            case ValueKind::Boolean:
                c.cType = SQL_C_BIT;
                c.elementSize = sizeof(unsigned char);
                break;
            case ValueKind::Text:
                // narrowText_ is set only by restartNarrow. For cell sizes, a 10-character column
                // takes (10*2+1)*2 = 42 bytes wide or 10*4+1 = 41 narrow; an unbounded column gets
                // 0 and is read through SQLGetData instead.
                c.cType = narrowText_ ? SQL_C_CHAR : SQL_C_WCHAR;
                c.unbounded = c.size == 0 || c.size > MaxBoundChars ||
                              c.sqlType == SQL_LONGVARCHAR || c.sqlType == SQL_WLONGVARCHAR ||
                              c.sqlType == SQL_LONGVARBINARY;
                // Room for every character as a surrogate pair (or as four
                // bytes of the data source's code page), and the terminator.
                c.elementSize = c.unbounded   ? 0
                                : narrowText_ ? static_cast<SQLLEN>(c.size * 4 + 1)
                                              : static_cast<SQLLEN>((c.size * 2 + 1) * 2);
                break;
        }
        // A leftover tail of a column that delivers more than it declares
        // would be lost: guard the numeric text too.
        if (c.kind == ValueKind::Decimal && c.size + 3 > 80) {
            // A declared size of 78 gives 81 > 80, so that column is read record by record; up to
            // 77 the digits keep three spare bytes in their cell.
            c.unbounded = true;
        }
    }
    // One unbounded column switches every column to SQLGetData, one record per fetch.
    rowByRow_ =
        std::any_of(columns_.begin(), columns_.end(), [](const Column& c) { return c.unbounded; });
}

void Query::bind() {
    // Per row, each column's cell plus its SQLLEN indicator. With an 8-byte SQLLEN, an integer, a
    // double and a 50-character wide text column take 8+8+202+3*8 = 242 bytes, so MaxBlockBytes
    // (8388608) caps a block at 34663 rows, whatever blockRows_ asks.
    std::size_t rowBytes = 0;
    for (const Column& c : columns_) {
        rowBytes += static_cast<std::size_t>(c.elementSize) + sizeof(SQLLEN);
    }
    SQLULEN rows = rowByRow_ ? 1 : static_cast<SQLULEN>(blockRows_);
    // max(rowBytes, 1) avoids a division by zero, and the outer max keeps at least one row when a
    // single row is larger than the cap.
    rows = std::max<SQLULEN>(
        1, std::min<SQLULEN>(rows, MaxBlockBytes / std::max<std::size_t>(rowBytes, 1)));
    // Binding by column is the default; a driver that cannot be told so
    // binds by column all the same.
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_BIND_TYPE,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_BIND_BY_COLUMN)), 0);
    // The driver writes each fetch's row count into fetched_. One counter serves both blocks
    // because fetchBlock reads it after waiting for a fetch and before starting the next.
    fetchedKnown_ = SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0));
    // Without the driver's count of the rows fetched, one row per call.
    rows = setRowArraySize(fetchedKnown_ ? rows : 1);
    // Buffers are sized after setRowArraySize, so they match the array size the driver took, not
    // the one asked for.
    boundRows_ = rows;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if (rowByRow_) {
            // Everything through SQLGetData: one record per call.
            c.indicator.assign(1, SQL_NULL_DATA);
            // Unbounded text has an elementSize of 0, so at least one byte is allocated; nothing
            // is bound, because these values come from SQLGetData.
            c.data.Allocate(static_cast<std::size_t>(std::max<SQLLEN>(c.elementSize, 1)));
            continue;
        }
        // Two blocks: the driver fills one while the other is read.
        c.indicator.assign(2 * rows, SQL_NULL_DATA);
        // Block 0 takes cells [0, rows) and block 1 takes [rows, 2*rows).
        c.data.Allocate(static_cast<std::size_t>(c.elementSize) * rows * 2);
    }
}

// Rebinds every column to the cells of the given block, so the next rowset lands in that half. It
// runs on the caller's thread for a first block and on the Fetcher's thread after that. A failing
// bind's code is returned without fetching.
SQLRETURN Query::fetchInto(int block) {
    const std::size_t first = static_cast<std::size_t>(block) * boundRows_;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        const SQLRETURN rc =
            SQLBindCol(stmt_, SQLUSMALLINT(i + 1), c.cType,
                       c.data.data() + first * static_cast<std::size_t>(c.elementSize),
                       c.elementSize, c.indicator.data() + first);
        if (!SQL_SUCCEEDED(rc)) {
            return rc;
        }
    }
    return SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0);
}

void Query::fetchBlock() {
    row_ = 0;
    rowsInBlock_ = 0;
    SQLRETURN rc;
    if (rowByRow_) {
        rc = SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0);
    } else if (fetching_) {
        // A prefetch is pending; after it, the block it filled (block_ ^ 1) becomes current. For
        // example, while block 0 was read, block 1 was fetched, so block_ turns to 1.
        rc = fetcher_->Wait();
        fetching_ = false;
        block_ ^= 1;
    } else {
        rc = fetchInto(block_);
    }
    if (rc == SQL_NO_DATA) {
        eof_ = true;
        return;
    }
    // SQL_SUCCESS_WITH_INFO passes, truncation included, which is why cut values are found through
    // the indicators below.
    checkFetch(rc, "SQLFetch");
    // Without ROWS_FETCHED_PTR the array size is 1, so a successful fetch means one row.
    rowsInBlock_ = fetchedKnown_ ? fetched_ : 1;
    if (rowsInBlock_ == 0) {
        eof_ = true;
        return;
    }
    if (rowByRow_) {
        readWholeRow();
        return;
    }
    if (blockHasCutValue()) {
        // A value longer than its column declares did not fit its cell. The
        // rest of it cannot be fetched from a block, so the query starts
        // again, reads record by record and goes on from this block.
        restartRecordByRecord();
        return;
    }
    // The next block is fetched while this one is read: the driver's
    // conversions and the data source's work overlap with the caller's.
    // Only the fetch touches the statement until the block is taken.
    if (!fetcher_) {
        fetcher_ = std::make_unique<Fetcher>([this](int block) { return fetchInto(block); });
    }
    // The other half is free to fill, since the caller has moved past it.
    fetcher_->Start(block_ ^ 1);
    fetching_ = true;
}

// Checks the character cells (wide text, narrow text and decimal digits) of the current block's
// rows. A 42-byte wide cell has room for 40, so a 21-unit value reporting 42 counts as cut.
// SQL_NULL_DATA is negative and never counts.
bool Query::blockHasCutValue() const {
    const std::size_t first = static_cast<std::size_t>(block_) * boundRows_;
    for (const Column& c : columns_) {
        if (c.cType != SQL_C_WCHAR && c.cType != SQL_C_CHAR) {
            continue;
        }
        // Room for the value's bytes before the terminator.
        const SQLLEN room = c.elementSize - (c.cType == SQL_C_WCHAR ? 2 : 1);
        for (std::size_t r = first; r < first + rowsInBlock_; ++r) {
            const SQLLEN bytes = c.indicator[r];
            if (bytes == SQL_NO_TOTAL || bytes > room) {
                return true;
            }
        }
    }
    return false;
}

void Query::restartRecordByRecord() {
    // Nothing is in flight: the block just taken was the last fetch asked for.
    fetcher_.reset();
    block_ = 0;
    const std::size_t columnCount = columns_.size();
    columns_.clear();
    // Closing the cursor and unbinding lets the same statement handle run the SQL text again.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_UNBIND);
    execute();
    // Only the column count is compared; a different count means the new result cannot continue
    // what the caller has read.
    if (columns_.size() != columnCount) {
        throw Exception("The result of the query changed while it was read");
    }
    // Set after execute, whose describe recomputes rowByRow_ from the columns, and before bind,
    // which then sizes one-record cells.
    rowByRow_ = true;
    bind();
    // Pass over the records that the caller has already read.
    for (long long skipped = 0; skipped < recordNo_; ++skipped) {
        const SQLRETURN rc = SQLFetchScroll(stmt_, SQL_FETCH_NEXT, 0);
        if (rc == SQL_NO_DATA) {
            throw Exception("The result of the query changed while it was read");
        }
        checkFetch(rc, "SQLFetch");
    }
    fetchBlock();
}

// Reads the current record's value of a character column in parts until the
// driver has delivered all of it; returns its length indicator (0 or
// SQL_NULL_DATA).
template <typename Text>
SQLLEN Query::readWhole(SQLUSMALLINT col, Text& value) {
    using Unit = typename Text::value_type;
    // The unit size picks the C type: one-byte units read the data source's code page, two-byte
    // units read UTF-16.
    constexpr SQLSMALLINT cType = sizeof(Unit) == 1 ? SQL_C_CHAR : SQL_C_WCHAR;
    value.clear();
    Unit part[4096];
    constexpr std::size_t capacity = std::size(part) - 1;  // the terminator takes one
    for (;;) {
        SQLLEN got = 0;
        // Worked case with UTF-16 and a 10000-unit value: got is 20000 bytes and 4095 units are
        // kept; then 11810 bytes and 4095 kept; then 3620 bytes, the last 1810 are kept and the
        // loop returns with all 10000.
        const SQLRETURN rc = SQLGetData(stmt_, col, cType, part, sizeof part, &got);
        if (rc == SQL_NO_DATA) {
            return 0;  // every part read
        }
        checkFetch(rc, "SQLGetData");
        if (got == SQL_NULL_DATA) {
            value.clear();
            return SQL_NULL_DATA;
        }
        // A part that did not fit fills the buffer; `got` is then what was
        // left before this call, or SQL_NO_TOTAL.
        const bool cut =
            got == SQL_NO_TOTAL || static_cast<std::size_t>(got) / sizeof(Unit) > capacity;
        value.append(part, cut ? capacity : static_cast<std::size_t>(got) / sizeof(Unit));
        if (!cut) {
            return 0;
        }
    }
}

// Reads columns in ascending order, each through its own series of SQLGetData calls, the order
// that drivers without SQL_GD_ANY_ORDER require.
void Query::readWholeRow() {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        const auto col = SQLUSMALLINT(i + 1);
        if (c.cType == SQL_C_WCHAR) {
            c.indicator[0] = readWhole(col, c.longText);
        } else if (c.kind == ValueKind::Text) {
            c.indicator[0] = readWhole(col, c.longDigits);
            c.longText = Utf16FromDataSourceChars(c.longDigits);
        } else if (c.cType == SQL_C_CHAR) {
            c.indicator[0] = readWhole(col, c.longDigits);
        } else {
            // Other kinds fill the single cell and indicator that bind gave them, so the
            // bound-cell accessors work with at() == 0.
            checkFetch(
                SQLGetData(stmt_, col, c.cType, c.data.data(), c.elementSize, &c.indicator[0]),
                "SQLGetData");
        }
    }
}

void Query::checkFetch(SQLRETURN rc, const char* what) const {
    CheckSourceCall(connection_, rc, SQL_HANDLE_STMT, stmt_, what);
}

SQLULEN Query::setRowArraySize(SQLULEN rows) {
    const SQLRETURN rc =
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    // One row is the ODBC default, so a request for 1 is taken as granted even if the call failed.
    if (rc == SQL_SUCCESS || rows == 1) {
        return rows;
    }
    if (rc == SQL_SUCCESS_WITH_INFO) {
        // The driver put a value of its own in place (01S02): read it back.
        SQLULEN actual = 0;
        if (SQL_SUCCEEDED(SQLGetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, &actual, 0, nullptr)) &&
            actual >= 1 && actual <= rows) {
            return actual;
        }
    }
    // No block cursors: one row per fetch, the size every driver takes.
    SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    return 1;
}

void Query::restartNarrow(const EOdbcError& wideError) {
    // The first fetch failed with character columns bound as wide
    // characters: a driver without them is read in its own code page.
    fetcher_.reset();
    block_ = 0;
    columns_.clear();
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_UNBIND);
    // Text columns of the re-executed statement are described as SQL_C_CHAR.
    narrowText_ = true;
    try {
        execute();
        bind();
        eof_ = false;
        recordNo_ = 0;
        fetchBlock();
    } catch (const EOdbcError& e) {
        // A lost link is reported as itself rather than as the wide-character failure.
        if (LostConnection(connection_, e)) {
            throw;
        }
        throw wideError;  // not a question of wide characters
    }
}

// The cursor only goes forward, so First succeeds only while no record has been passed, and then
// does nothing.
void Query::First() {
    if (!Active()) {
        throw Exception("Operation is not allowed when the query is closed");
    }
    if (recordNo_ != 0) {
        throw Exception("The query cannot go back to its first record");
    }
}

// recordNo_ counts every record passed. Record by record, rowsInBlock_ is 1, so each Next fetches.
void Query::Next() {
    if (eof_) {
        throw Exception("The query has passed its last record");
    }
    ++recordNo_;
    if (++row_ >= rowsInBlock_) {
        fetchBlock();
    }
}

// Every value accessor goes through here: the field range is checked first, then that a current
// record exists, so reading past the last record throws.
const Query::Column& Query::column(int field) const {
    if (field < 0 || field >= FieldCount()) {
        throw Exception("Column " + std::to_string(field) + " is not in the result");
    }
    if (eof_) {
        throw Exception("The query has no current record");
    }
    return columns_[static_cast<std::size_t>(field)];
}

// The metadata accessors use at(), so a bad index throws std::out_of_range instead of Exception,
// and they still answer past the last record.
const std::string& Query::FieldName(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).name;
}

// When names repeat, the first column in result order wins.
std::optional<int> Query::FindField(std::string_view name) const {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        if (EqualsIgnoringCase(columns_[i].name, name)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int Query::FieldIndex(std::string_view name) const {
    if (auto i = FindField(name)) {
        return *i;
    }
    throw Exception("Column '" + std::string(name) + "' is not in the result");
}

SQLSMALLINT Query::SqlType(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).sqlType;
}
ValueKind Query::Kind(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).kind;
}
SQLULEN Query::ColumnSize(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).size;
}
int Query::DecimalDigits(int field) const {
    return columns_.at(static_cast<std::size_t>(field)).scale;
}

// Index of the current cell in each column's arrays: always 0 record by record, otherwise
// block_*boundRows_ + row_; with 1000-row blocks, block 1 and row 5 give 1005.
std::size_t Query::at() const {
    return rowByRow_ ? 0 : static_cast<std::size_t>(block_) * boundRows_ + row_;
}

const unsigned char* Query::cell(const Column& c) const {
    return c.data.data() + at() * static_cast<std::size_t>(c.elementSize);
}

bool Query::IsNull(int field) const {
    const Column& c = column(field);
    return c.indicator[at()] == SQL_NULL_DATA;
}

Value Query::Read(int field) const {
    const Column& c = column(field);
    Value v;
    v.kind = c.kind;
    const std::size_t row = at();
    v.null = c.indicator[row] == SQL_NULL_DATA;
    if (v.null) {
        return v;
    }
    const unsigned char* data = c.data.data() + row * static_cast<std::size_t>(c.elementSize);
    switch (c.kind) {
        case ValueKind::Text:
            if (rowByRow_) {
                v.wide = c.longText;
            } else if (c.cType == SQL_C_WCHAR) {
                v.wide = {reinterpret_cast<const char16_t*>(data),
                          static_cast<std::size_t>(c.indicator[row]) / 2};
            } else {
                // Narrow bound text leaves wide empty and only sets narrowText.
                v.narrowText = true;
            }
            break;
        case ValueKind::Integer: {
            SQLBIGINT n;
            std::memcpy(&n, data, sizeof n);
            v.integer = n;
            break;
        }
        // The digits come from longDigits or from the current bound cell, with the indicator's
        // byte count as their length.
        case ValueKind::Decimal:
            v.digits = rowByRow_ ? std::string_view(c.longDigits)
                                 : std::string_view(reinterpret_cast<const char*>(data),
                                                    static_cast<std::size_t>(c.indicator[row]));
            break;
        case ValueKind::Float: {
            SQLDOUBLE d;
            std::memcpy(&d, data, sizeof d);
            v.real = d;
            break;
        }
        case ValueKind::Date: {
            SQL_DATE_STRUCT d;
            std::memcpy(&d, data, sizeof d);
            v.stamp.date = {d.year, d.month, d.day};
            break;
        }
        case ValueKind::Time: {
            SQL_TIME_STRUCT t;
            std::memcpy(&t, data, sizeof t);
            v.stamp.time = {t.hour, t.minute, t.second};
            break;
        }
        case ValueKind::Timestamp: {
            SQL_TIMESTAMP_STRUCT s;
            std::memcpy(&s, data, sizeof s);
            // fraction is the ODBC struct's nanoseconds field.
            v.stamp = {{s.year, s.month, s.day}, {s.hour, s.minute, s.second}, s.fraction};
            break;
        }
        case ValueKind::Boolean:
            v.integer = *data != 0 ? 1 : 0;
            break;
    }
    return v;
}

std::u16string Query::wideText(const Column& c) const {
    if (rowByRow_) {
        return c.longText;
    }
    // A bound block holds only values that fit their cells (blockHasCutValue).
    if (c.cType == SQL_C_CHAR) {
        return Utf16FromDataSourceChars(
            {reinterpret_cast<const char*>(cell(c)), static_cast<std::size_t>(c.indicator[at()])});
    }
    // The indicator counts bytes, two per UTF-16 unit.
    return std::u16string(reinterpret_cast<const char16_t*>(cell(c)),
                          static_cast<std::size_t>(c.indicator[at()]) / 2);
}

std::string Query::decimalDigits(const Column& c) const {
    if (rowByRow_) {
        return c.longDigits;
    }
    return std::string(reinterpret_cast<const char*>(cell(c)),
                       static_cast<std::size_t>(c.indicator[at()]));
}

// The view points into the current block or into longDigits, so it stays valid only until a Next
// fetches again.
std::string_view Query::DecimalView(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    if (c.kind != ValueKind::Decimal) {
        throw Exception("Column " + c.name + " holds no exact decimal");
    }
    if (rowByRow_) {
        return c.longDigits;
    }
    return {reinterpret_cast<const char*>(cell(c)), static_cast<std::size_t>(c.indicator[at()])};
}

// Text is appended through AppendCp1252FromUtf16, and its result is returned; every other kind
// appends digits or a fixed format and returns 0.
std::size_t Query::AppendText(int field, std::string& out) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return 0;
    }
    switch (c.kind) {
        case ValueKind::Text:
            if (rowByRow_) {
                return AppendCp1252FromUtf16(out, c.longText);
            }
            if (c.cType == SQL_C_CHAR) {
                return AppendCp1252FromUtf16(out, wideText(c));
            }
            return AppendCp1252FromUtf16(out, {reinterpret_cast<const char16_t*>(cell(c)),
                                               static_cast<std::size_t>(c.indicator[at()]) / 2});
        case ValueKind::Integer: {
            // 24 bytes hold any int64; the longest, with its minus sign, has 20 characters.
            char buf[24];
            const auto end = std::to_chars(buf, buf + sizeof buf, AsInt64(field)).ptr;
            out.append(buf, end);
            return 0;
        }
        case ValueKind::Decimal:
            out += DecimalView(field);
            return 0;
        default:
            out += AsText(field);
            return 0;
    }
}

// Only text needs converting; for the other kinds, AsText gives digits and fixed formats.
std::string Query::AsUtf8(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    if (c.kind == ValueKind::Text) {
        return Utf8FromUtf16(wideText(c));
    }
    return AsText(field);
}

std::string Query::DecimalText(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    if (c.kind != ValueKind::Decimal) {
        return AsText(field);
    }
    return decimalDigits(c);
}

std::string Query::AsText(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    char buf[64];
    switch (c.kind) {
        case ValueKind::Text:
            return Cp1252FromUtf16(wideText(c));
        case ValueKind::Integer:
            return std::to_string(AsInt64(field));
        case ValueKind::Decimal:
            return decimalDigits(c);
        case ValueKind::Float:
            // 17 significant digits are enough to give back the same double when the text is
            // parsed.
            std::snprintf(buf, sizeof buf, "%.17g", AsFloat(field));
            return buf;
        case ValueKind::Boolean:
            // A text column holding 'True' cannot be read back by AsBoolean, which parses text as
            // an integer.
            return AsBoolean(field) ? "True" : "False";
        case ValueKind::Date: {
            const DateValue d = AsDate(field);
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
            return buf;
        }
        case ValueKind::Time: {
            const TimeValue t = AsTime(field);
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
            return buf;
        }
        // The fraction is left out.
        case ValueKind::Timestamp: {
            const TimestampValue s = AsTimestamp(field);
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", s.date.year,
                          s.date.month, s.date.day, s.time.hour, s.time.minute, s.time.second);
            return buf;
        }
    }
    return {};
}

std::int64_t Query::AsInt64(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return 0;
    }
    switch (c.kind) {
        case ValueKind::Integer: {
            SQLBIGINT v;
            std::memcpy(&v, cell(c), sizeof v);
            return v;
        }
        case ValueKind::Boolean:
            return AsBoolean(field) ? 1 : 0;
        case ValueKind::Float: {
            const double v = AsFloat(field);
            // v != v catches NaN; ±9.2e18 stays inside the int64 range (about ±9.22e18), so the
            // cast below is defined.
            if (v != v || v < -9.2e18 || v > 9.2e18) {
                NotA(AsText(field), "integer");
            }
            // Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
            return static_cast<std::int64_t>(v < 0 ? v - 0.5 : v + 0.5);
        }
        default: {
            // Text, decimals and the other kinds are parsed from their text; from_chars rejects a
            // leading '+', so it is skipped first.
            const std::string text = Trimmed(AsText(field));
            std::int64_t v = 0;
            const char* first = text.data();
            const char* last = text.data() + text.size();
            if (first != last && *first == '+') {
                ++first;
            }
            auto [end, ec] = std::from_chars(first, last, v);
            // Exact decimals with a zero fraction ("12.00") are integers too.
            if (ec == std::errc() && end != last && *end == '.' &&
                std::all_of(end + 1, last, [](char ch) { return ch == '0'; })) {
                end = last;
            }
            // Accepted: '12', '+12', ' 12.00 ', '12.'. Rejected: '12.5', '1e3', '+' and an empty
            // string.
            if (ec != std::errc() || end != last || first == last) {
                NotA(text, "integer");
            }
            return v;
        }
    }
}

int Query::AsInteger(int field) const {
    const std::int64_t v = AsInt64(field);
    // Values outside int throw instead of wrapping.
    if (v < INT_MIN || v > INT_MAX) {
        NotA(std::to_string(v), "integer");
    }
    return static_cast<int>(v);
}

double Query::AsFloat(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return 0;
    }
    switch (c.kind) {
        case ValueKind::Float: {
            SQLDOUBLE v;
            std::memcpy(&v, cell(c), sizeof v);
            return v;
        }
        case ValueKind::Integer:
        case ValueKind::Boolean:
            return static_cast<double>(AsInt64(field));
        default: {
            const std::string text = Trimmed(AsText(field));
            char* end = nullptr;
            // strtod must consume the whole trimmed text; it also accepts forms such as '1e3' or
            // 'inf'.
            const double v = std::strtod(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size()) {
                NotA(text, "floating point");
            }
            return v;
        }
    }
}

// Non-boolean kinds are true when their integer value is nonzero, so text '1' gives true while
// text 'True' throws.
bool Query::AsBoolean(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return false;
    }
    if (c.kind == ValueKind::Boolean) {
        return *cell(c) != 0;
    }
    return AsInt64(field) != 0;
}

// A timestamp yields its date; text and the other kinds are not parsed and throw.
DateValue Query::AsDate(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    if (c.kind == ValueKind::Timestamp) {
        return AsTimestamp(field).date;
    }
    if (c.kind != ValueKind::Date) {
        NotA(AsText(field), "date");
    }
    SQL_DATE_STRUCT d;
    std::memcpy(&d, cell(c), sizeof d);
    return {d.year, d.month, d.day};
}

// A timestamp yields its time of day; every kind except Time and Timestamp throws.
TimeValue Query::AsTime(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    if (c.kind == ValueKind::Timestamp) {
        return AsTimestamp(field).time;
    }
    if (c.kind != ValueKind::Time) {
        NotA(AsText(field), "time");
    }
    SQL_TIME_STRUCT t;
    std::memcpy(&t, cell(c), sizeof t);
    return {t.hour, t.minute, t.second};
}

// A date becomes a timestamp at midnight with a zero fraction. AsDate and AsTimestamp call each
// other only for different kinds, so they never loop.
TimestampValue Query::AsTimestamp(int field) const {
    const Column& c = column(field);
    if (IsNull(field)) {
        return {};
    }
    if (c.kind == ValueKind::Date) {
        return {AsDate(field), {}, 0};
    }
    if (c.kind != ValueKind::Timestamp) {
        NotA(AsText(field), "date and time");
    }
    SQL_TIMESTAMP_STRUCT s;
    std::memcpy(&s, cell(c), sizeof s);
    return {{s.year, s.month, s.day}, {s.hour, s.minute, s.second}, s.fraction};
}

}  // namespace quillmere::odbc
