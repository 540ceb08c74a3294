#pragma once
// A read-only query over an open Connection: set the SQL text, open it, walk
// its records forward and read the columns of the current record.
//
// Opening executes the statement; the number of records is the driver's
// row count, when it tells one. Records are fetched in blocks of bound
// column arrays, many rows per driver call (one per call when the driver
// has no block cursors), the next block on a helper thread while the caller
// reads the current one. Character columns are read as wide characters, or
// as 8-bit characters in the data source's code page when the driver
// refuses wide ones. A result with a
// column of unbounded size (text, long binary) is read record by record, every
// value whole; so is the rest of a result in which a value turns out longer
// than its column declares (the query is run again from its start and the
// records already read are passed over).
// Releasing the query closes it.
#include "platform/odbc/OdbcApi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/odbc/OdbcConnection.h"

namespace quillmere::odbc {

// How a column's values are held, decided by the SQL type the driver reports.
enum class ValueKind {
    Text,       // character types, 8-bit or wide, and anything without a better match
    Integer,    // TINYINT, SMALLINT, INTEGER, BIGINT
    Decimal,    // DECIMAL, NUMERIC: kept as the driver's exact digits
    Float,      // REAL, FLOAT, DOUBLE
    Date,       // DATE
    Time,       // TIME
    Timestamp,  // TIMESTAMP
    Boolean,    // BIT
};

struct DateValue {
    int year = 0, month = 0, day = 0;
};
struct TimeValue {
    int hour = 0, minute = 0, second = 0;
};
struct TimestampValue {
    DateValue date;
    TimeValue time;
    std::uint32_t fraction = 0;  // billionths of a second
};

// One value of the current record, read at once with its kind: what a line
// of a table needs of it, without a look-up of its column per question.
// The views are valid until the query moves on.
struct Value {
    ValueKind kind = ValueKind::Text;
    bool null = true;
    // Text read as wide characters. Text read as 8-bit characters (the
    // driver refused wide ones) sets `narrowText` instead: Query::AppendText
    // converts it.
    std::u16string_view wide;
    bool narrowText = false;
    std::string_view digits;   // Decimal: the driver's exact digits
    std::int64_t integer = 0;  // Integer; Boolean as 1 or 0
    double real = 0;           // Float
    TimestampValue stamp;      // Date (its date), Time (its time), Timestamp
};

class Query {
  public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // The SQL text (UTF-8), sent as it stands.
    void SetSql(std::string sql) { sql_ = std::move(sql); }
    const std::string& Sql() const { return sql_; }

    // Most records fetched per driver call (default 1000; fewer when the
    // records are wide).
    void SetBlockRows(int rows) { blockRows_ = rows < 1 ? 1 : rows; }

    // Executes the SQL text and moves to the first record. Raises EOdbcError
    // with the driver's text when the statement fails; the query is closed
    // then. Opening an open query closes it first.
    void Open();
    void Close();
    bool Active() const { return stmt_ != nullptr; }

    // Statement handles held by all open queries of the process (a query
    // that is released holds none).
    static int OpenStatements();

    // Number of records of the whole result as the driver tells it at the
    // open; -1 when it does not.
    int RecordCount() const { return recordCount_; }
    // Records fetched per driver call: what SetBlockRows asked for, or fewer
    // when the records are wide, or 1 when the driver has no block cursors.
    int RowsPerFetch() const { return static_cast<int>(boundRows_); }
    // Whether character columns are read as 8-bit characters because the
    // driver refused wide ones.
    bool NarrowCharacters() const { return narrowText_; }

    // First() only confirms the first record: the walk goes forward only.
    void First();
    bool Eof() const { return eof_; }
    void Next();

    int FieldCount() const;
    const std::string& FieldName(int field) const;
    // The index of a column by name, without regard to ASCII case.
    std::optional<int> FindField(std::string_view name) const;
    // As FindField; raises an error naming the column when it is missing.
    int FieldIndex(std::string_view name) const;

    SQLSMALLINT SqlType(int field) const;
    ValueKind Kind(int field) const;
    // Declared precision / size and scale of the column.
    SQLULEN ColumnSize(int field) const;
    int DecimalDigits(int field) const;

    // Values of the current record (none when Eof). A NULL reads as the empty
    // text, 0 or false.
    bool IsNull(int field) const;
    // The value and its kind at once.
    Value Read(int field) const;
    // The value as text in Windows-1252: characters as delivered (a character
    // the code page lacks becomes "?"), numbers in plain notation with ".",
    // dates as yyyy-mm-dd, times as hh:mm:ss.
    std::string AsText(int field) const;
    // 32-bit integer; raises an error when the value is no integer in range.
    int AsInteger(int field) const;
    std::int64_t AsInt64(int field) const;
    double AsFloat(int field) const;
    bool AsBoolean(int field) const;
    // Decimal columns: the exact digits as the driver gives them ("-12.50").
    std::string DecimalText(int field) const;
    // The same digits without a copy, valid until the query moves on.
    std::string_view DecimalView(int field) const;
    // Appends AsText(field) to `out` without a text of its own in between;
    // the number of characters written as "?" because Windows-1252 lacks
    // them.
    std::size_t AppendText(int field, std::string& out) const;
    // A text column's value as the driver gives it, in UTF-8 (other kinds:
    // AsText).
    std::string AsUtf8(int field) const;
    DateValue AsDate(int field) const;
    TimeValue AsTime(int field) const;
    TimestampValue AsTimestamp(int field) const;

  private:
    struct Column;
    const Column& column(int field) const;
    const unsigned char* cell(const Column& c) const;
    std::u16string wideText(const Column& c) const;
    std::string decimalDigits(const Column& c) const;
    void execute();
    void describe();
    void bind();
    void fetchBlock();
    SQLRETURN fetchInto(int block);
    std::size_t at() const;
    bool blockHasCutValue() const;
    void restartRecordByRecord();
    void readWholeRow();
    template <typename Text>
    SQLLEN readWhole(SQLUSMALLINT col, Text& value);
    SQLULEN setRowArraySize(SQLULEN rows);
    void restartNarrow(const EOdbcError& wideError);
    // CheckSourceCall() for a call on the query's own statement.
    void checkFetch(SQLRETURN rc, const char* what) const;

    Connection& connection_;
    std::string sql_;
    int blockRows_ = 1000;
    SQLHSTMT stmt_ = nullptr;
    std::vector<Column> columns_;
    bool rowByRow_ = false;
    SQLULEN rowsInBlock_ = 0;
    SQLULEN row_ = 0;
    // Bound results hold two blocks of boundRows_ records: block_ is read
    // while fetcher_ fetches the other. fetched_ is the driver's count of
    // the last fetch.
    SQLULEN boundRows_ = 0;
    int block_ = 0;
    SQLULEN fetched_ = 0;
    bool fetchedKnown_ = true;  // the driver counts the rows of a fetch
    class Fetcher;
    std::unique_ptr<Fetcher> fetcher_;
    bool fetching_ = false;
    long long recordNo_ = 0;
    bool eof_ = true;
    int recordCount_ = -1;
    bool narrowText_ = false;
};

}  // namespace quillmere::odbc
