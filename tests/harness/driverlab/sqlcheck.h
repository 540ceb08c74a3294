/* The narrow SQL of the lab: a recogniser of the few statement forms that a
 * file-based ODBC engine with a small dialect understands. Everything else is
 * refused as a syntax error. */
#ifndef DRIVERLAB_SQLCHECK_H
#define DRIVERLAB_SQLCHECK_H

#ifdef __cplusplus
extern "C" {
#endif

enum lab_sql_level {
    /* Select lists of columns, of alias.* and of *; table aliases; INNER JOIN
     * on equal columns; WHERE with = number, AND, IN and NOT IN lists of
     * quoted two-letter codes; a column plus a whole number named by AS;
     * ORDER BY one column. */
    LAB_SQL_NARROW = 1,
    /* The same, and a select list of COUNT(*), COUNT, SUM, MIN and MAX of
     * columns over the same FROM and WHERE (no ORDER BY then). */
    LAB_SQL_AGGREGATES = 2,
};

/* 1 when the statement is one of the level's forms, 0 when not; then *why
 * (when given) names the first thing that is not. */
int lab_sql_allowed(const char* sql, enum lab_sql_level level, const char** why);

#ifdef __cplusplus
}
#endif

#endif
