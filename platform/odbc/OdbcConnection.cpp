/*
 * Opens and closes one ODBC connection and turns failed ODBC calls into EOdbcError exceptions.
 * Connection::Open builds the environment handle, then the connection handle, and on any failure
 * frees what it built, so neither member keeps a half-made handle. Check gathers every diagnostic
 * record of the failing handle into one message, along with the first record's SQLSTATE.
 * CheckSourceCall prefixes a lost-connection line when that state or the driver's dead-connection
 * attribute says the link is gone. Close frees the connection before the environment and can run
 * any number of times.
 */
#include "platform/odbc/OdbcConnection.h"

#include "platform/odbc/OdbcApi.h"

#include "platform/CodePage.h"

namespace quillmere::odbc {

namespace {

// Walks diagnostic records from 1 until SQLGetDiagRecW stops succeeding (SQL_NO_DATA after the
// last) and joins their non-empty messages with newlines; only record 1 sets state, so state stays
// untouched when the handle has no record at all.
std::string DiagnosticText(SQLSMALLINT handleType, SQLHANDLE handle, std::string& state) {
    std::string text;
    for (SQLSMALLINT rec = 1;; ++rec) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR message[2048];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, rec, sqlState, &nativeError,
                                            message, SQLSMALLINT(std::size(message)), &length);
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        // A message longer than the buffer reports its full length, so the count is clamped to the
        // 2047 units written before the terminator.
        const std::size_t n = std::min<std::size_t>(length, std::size(message) - 1);
        std::string line =
            Utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(message), n));
        // Trailing line breaks are dropped so the joined text has exactly one newline between
        // messages.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.pop_back();
        }
        if (rec == 1) {
            state =
                Utf8FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(sqlState), 5));
            // A driver that fills no state leaves it empty, not five NULs.
            state.erase(state.find('\0') == std::string::npos ? state.size() : state.find('\0'));
        }
        if (!line.empty()) {
            if (!text.empty()) {
                text += '\n';
            }
            text += line;
        }
    }
    return text;
}

}  // namespace

void Check(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, const char* what) {
    // SQL_SUCCESS_WITH_INFO counts as success, and SQL_NO_DATA is a normal end (no more rows or
    // data), so neither throws.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) {
        return;
    }
    std::string state;
    // A null handle has no diagnostics to ask for, which leaves both text and state empty.
    std::string text = handle ? DiagnosticText(handleType, handle, state) : std::string();
    // A driver whose diagnostics fail (SQLGetDiagRec answering
    // SQL_INVALID_HANDLE or SQL_NO_DATA) still gets the call named.
    if (text.empty() && !state.empty()) {
        text = std::string("ODBC call ") + what + " failed with SQLSTATE " + state;
    } else if (text.empty()) {
        text = std::string("ODBC call ") + what + " failed: the driver gave no detail";
    }
    throw EOdbcError(text, state);
}

void CheckSourceCall(const Connection& connection, SQLRETURN rc, SQLSMALLINT handleType,
                     SQLHANDLE handle, const char* what) {
    try {
        Check(rc, handleType, handle, what);
    } catch (const EOdbcError& e) {
        if (LostConnection(connection, e)) {
            throw EOdbcError(std::string("The connection to the data source was lost\n") + e.what(),
                             e.sqlState());
        }
        throw;
    }
}

bool LostConnection(const Connection& connection, const EOdbcError& error) {
    const std::string& state = error.sqlState();
    // rfind(prefix, 0) == 0 is a starts-with test, so 08S01 matches class 08. The driver's dead
    // flag is asked only when neither prefix matched.
    return state.rfind("08", 0) == 0 || state.rfind("57P0", 0) == 0 || connection.Lost();
}

Connection::~Connection() {
    Close();
}

void Connection::Open() {
    // Reopening frees the previous handles first.
    Close();
    SQLHENV env = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        throw EOdbcError("The ODBC driver manager could not be started", "");
    }
    env_ = env;
    SQLHDBC dbc = nullptr;
    try {
        // The ODBC version must be set on the environment before a connection handle can be
        // allocated from it.
        Check(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                            0),
              SQL_HANDLE_ENV, env_, "SQLSetEnvAttr");
        Check(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc), SQL_HANDLE_ENV, env_, "SQLAllocHandle");
        Check(SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeout_)),
                                 0),
              SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
        // The completed connection string written to out is not used; with SQL_DRIVER_NOPROMPT and
        // no window, a connection string that lacks something fails instead of opening a dialog.
        std::u16string in = Utf16FromUtf8(connectionString_);
        SQLWCHAR out[1024];
        SQLSMALLINT outLength = 0;
        Check(SQLDriverConnectW(dbc, nullptr, reinterpret_cast<SQLWCHAR*>(in.data()),
                                static_cast<SQLSMALLINT>(in.size()), out,
                                SQLSMALLINT(std::size(out)), &outLength, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
        // The program only reads; a driver that cannot be told so is still
        // kept from writing by the rights of the data source's user.
        SQLSetConnectAttrW(dbc, SQL_ATTR_ACCESS_MODE,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_MODE_READ_ONLY)),
                           0);
    } catch (...) {
        // dbc is still null when its own allocation failed. dbc_ is assigned only after the try
        // block, so a failed Open leaves both members null.
        if (dbc) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
        throw;
    }
    dbc_ = dbc;
}

bool Connection::Lost() const {
    if (!dbc_) {
        return false;
    }
    // A driver that does not support SQL_ATTR_CONNECTION_DEAD fails the call, which reads as not
    // lost.
    SQLUINTEGER dead = SQL_CD_FALSE;
    const SQLRETURN rc = SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    return SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE;
}

void Connection::Close() {
    if (dbc_) {
        // ODBC needs a disconnect before the connection handle is freed, and the connection freed
        // before its environment; nulling each member makes a second Close do nothing.
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = nullptr;
    }
    if (env_) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = nullptr;
    }
}

}  // namespace quillmere::odbc
