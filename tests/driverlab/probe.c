/* A small ODBC client for the lab's 32-bit build (the i386 unixODBC, which
 * Wine's odbc32 hands a 32-bit Windows program's calls to): connects with
 * the connection string of its first argument and runs each further
 * argument, printing what the driver answered:
 *   connect RC | exec RC rows N | exec RC STATE NATIVE MESSAGE */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>

int main(int argc, char** argv) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLRETURN rc;
    int i;
    if (argc < 2) {
        fprintf(stderr, "usage: probe CONNECTION-STRING [STATEMENT...]\n");
        return 2;
    }
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    rc = SQLDriverConnect(dbc, 0, (SQLCHAR*)argv[1], SQL_NTS, 0, 0, 0, SQL_DRIVER_NOPROMPT);
    printf("connect %d\n", rc);
    if (!SQL_SUCCEEDED(rc)) {
        return 1;
    }
    for (i = 2; i < argc; ++i) {
        SQLHSTMT st;
        SQLCHAR state[6] = "", message[512] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        long rows = 0;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
        rc = SQLExecDirect(st, (SQLCHAR*)argv[i], SQL_NTS);
        if (rc == SQL_ERROR) {
            SQLGetDiagRec(SQL_HANDLE_STMT, st, 1, state, &native, message, sizeof message, &length);
            printf("exec %d %s %d %s\n", rc, state, (int)native, message);
        } else {
            while (SQL_SUCCEEDED(SQLFetch(st))) {
                ++rows;
            }
            printf("exec %d rows %ld\n", rc, rows);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
    SQLDisconnect(dbc);
    return 0;
}
