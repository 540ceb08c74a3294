/* A token-based recursive-descent recogniser of the narrow SQL:
 *
 *   statement  := SELECT select-list FROM table {INNER JOIN table ON col = col}
 *                 [WHERE condition {AND condition}] [ORDER BY col] [;]
 *   select-list:= * | item {, item}            (level 2 also: aggregate {, aggregate})
 *   item       := name.* | col [AS name] | col + integer AS name
 *   aggregate  := COUNT(*) | COUNT(col) | SUM(col) | MIN(col) | MAX(col)  [AS name]
 *   table      := name [name]
 *   col        := name | name.name
 *   condition  := col = integer | col [NOT] IN ('xx' {, 'xx'})
 *
 * Keywords and names are matched without regard to case; a keyword is never
 * a name. */
#include "sqlcheck.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

/* T_BAD marks text that no form uses, such as "1.5" or an unclosed quote; no rule ever accepts it,
   so it always ends in a refusal. */
enum tok_kind { T_END, T_NAME, T_NUMBER, T_STRING, T_SYMBOL, T_BAD };

/* A token is a view into the caller's text: start points into the string passed to lab_sql_allowed
   and len counts its bytes, so that text must outlive the parse. */
struct tok {
    enum tok_kind kind;
    const char* start;
    size_t len;
};

struct parser {
    const char* next; /* the text after the current token */
    struct tok tok;   /* the current token */
    enum lab_sql_level level;
    /* Holds only the first reason recorded by fail; later failures up the call chain keep it, so
       the deepest cause is reported. */
    const char* why;
};

/* Any word listed here is never a name, even where a name is expected, so "SELECT order FROM t" is
   refused. COUNT, SUM, MIN and MAX are listed too, so only aggregate accepts them. */
static const char* const keywords[] = {
    "SELECT", "FROM",  "WHERE",  "AND",   "OR",     "NOT",      "IN",     "INNER",  "JOIN",
    "ON",     "ORDER", "BY",     "AS",    "GROUP",  "HAVING",   "UNION",  "LIMIT",  "TOP",
    "CASE",   "WHEN",  "THEN",   "ELSE",  "END",    "DISTINCT", "LEFT",   "RIGHT",  "OUTER",
    "FULL",   "CROSS", "OFFSET", "FETCH", "EXISTS", "BETWEEN",  "LIKE",   "IS",     "NULL",
    "ALL",    "ANY",   "SOME",   "INTO",  "VALUES", "UPDATE",   "DELETE", "INSERT", "WITH",
    "ASC",    "DESC",  "COUNT",  "SUM",   "MIN",    "MAX",      "AVG",
};

/* Skips blanks, classifies one token starting at p->next and moves p->next past it. For "  id, x"
   the token is T_NAME "id" of length 2, and next points at ",". */
static void advance(struct parser* p) {
    const char* s = p->next;
    while (*s && isspace((unsigned char)*s)) {
        ++s;
    }
    p->tok.start = s;
    if (*s == '\0') {
        p->tok.kind = T_END;
        p->tok.len = 0;
    } else if (isalpha((unsigned char)*s) || *s == '_') {
        const char* e = s;
        while (isalnum((unsigned char)*e) || *e == '_') {
            ++e;
        }
        p->tok.kind = T_NAME;
        p->tok.len = (size_t)(e - s);
    } else if (isdigit((unsigned char)*s)) {
        const char* e = s;
        while (isdigit((unsigned char)*e)) {
            ++e;
        }
        /* 1.5 or 12abc are no whole numbers */
        p->tok.kind = (isalnum((unsigned char)*e) || *e == '.' || *e == '_') ? T_BAD : T_NUMBER;
        p->tok.len = (size_t)(e - s);
    } else if (*s == '\'') {
        const char* e = s + 1;
        for (;;) {
            if (*e == '\0') {
                p->tok.kind = T_BAD;
                break;
            }
            /* Two quotes in a row stay inside the string, so 'it''s' is one T_STRING of length 7. */
            if (*e == '\'' && e[1] == '\'') {
                e += 2;
            } else if (*e == '\'') {
                ++e;
                p->tok.kind = T_STRING;
                break;
            } else {
                ++e;
            }
        }
        /* For an unclosed string len reaches the terminating NUL, so the next advance returns
           T_END. */
        p->tok.len = (size_t)(e - s);
    } else if (strchr(",.*()=+;", *s)) {
        p->tok.kind = T_SYMBOL;
        p->tok.len = 1;
    } else {
        /* < > - / | " [ and everything else: no form uses them */
        p->tok.kind = T_BAD;
        p->tok.len = 1;
    }
    p->next = s + p->tok.len;
}

static int is_word(const struct tok* t, const char* word) {
    /* The length test comes first so that a longer word such as "SELECTED" does not match SELECT
       through the prefix compare; the compare itself ignores case. */
    return t->kind == T_NAME && strlen(word) == t->len && strncasecmp(t->start, word, t->len) == 0;
}

static int is_keyword(const struct tok* t) {
    for (size_t i = 0; i < sizeof keywords / sizeof keywords[0]; ++i) {
        if (is_word(t, keywords[i])) {
            return 1;
        }
    }
    return 0;
}

static int is_symbol(const struct tok* t, char c) {
    return t->kind == T_SYMBOL && *t->start == c;
}

/* Returns 0 so that a caller can write "return fail(...)" and refuse in one step. */
static int fail(struct parser* p, const char* why) {
    if (!p->why) {
        p->why = why;
    }
    return 0;
}

static int accept_word(struct parser* p, const char* word) {
    if (is_word(&p->tok, word)) {
        advance(p);
        return 1;
    }
    return 0;
}

static int accept_symbol(struct parser* p, char c) {
    if (is_symbol(&p->tok, c)) {
        advance(p);
        return 1;
    }
    return 0;
}

static int name(struct parser* p) {
    if (p->tok.kind != T_NAME || is_keyword(&p->tok)) {
        return fail(p, "a name was expected");
    }
    advance(p);
    return 1;
}

/* col := name | name.name */
static int column(struct parser* p) {
    if (!name(p)) {
        return 0;
    }
    if (accept_symbol(p, '.')) {
        return name(p);
    }
    return 1;
}

/* item := name.* | col [AS name] | col + integer AS name */
static int item(struct parser* p) {
    if (!name(p)) {
        return 0;
    }
    /* After "name." either * ends the item ("t.*") or a second name makes a qualified column,
       which may still take "+ n AS x" or AS. */
    if (accept_symbol(p, '.')) {
        if (accept_symbol(p, '*')) {
            return 1;
        }
        if (!name(p)) {
            return 0;
        }
    }
    if (accept_symbol(p, '+')) {
        /* Only T_NUMBER passes, so "amount + 1.5" is refused because "1.5" lexes as T_BAD. */
        if (p->tok.kind != T_NUMBER) {
            return fail(p, "only a whole number may be added to a column");
        }
        advance(p);
        if (!accept_word(p, "AS")) {
            return fail(p, "a column plus a number must be named by AS");
        }
        return name(p);
    }
    if (accept_word(p, "AS")) {
        return name(p);
    }
    return 1;
}

/* aggregate := COUNT(*) | COUNT(col) | SUM(col) | MIN(col) | MAX(col) [AS name] */
static int aggregate(struct parser* p) {
    const int count = is_word(&p->tok, "COUNT");
    if (!count && !is_word(&p->tok, "SUM") && !is_word(&p->tok, "MIN") &&
        !is_word(&p->tok, "MAX")) {
        return fail(p, "only COUNT, SUM, MIN and MAX may be mixed");
    }
    advance(p);
    if (!accept_symbol(p, '(')) {
        return fail(p, "an aggregate needs its (");
    }
    /* Only COUNT may take *. For "SUM(*)" column fails on "*" and records "a name was expected"
       first, so the reason set here is not kept. */
    if (!(count && accept_symbol(p, '*')) && !column(p)) {
        return fail(p, "an aggregate takes one column");
    }
    if (!accept_symbol(p, ')')) {
        return fail(p, "an aggregate takes one column and no expression");
    }
    if (accept_word(p, "AS")) {
        return name(p);
    }
    return 1;
}

static int is_aggregate_start(const struct parser* p) {
    return is_word(&p->tok, "COUNT") || is_word(&p->tok, "SUM") || is_word(&p->tok, "MIN") ||
           is_word(&p->tok, "MAX");
}

/* Returns 1 for a list of columns, 2 for a list of aggregates, 0 when refused. */
static int select_list(struct parser* p) {
    /* The first token decides the kind of list. "COUNT(*), id" fails in aggregate on "id", and
       "id, COUNT(*)" fails in name because COUNT is a keyword, so the two kinds never mix. */
    if (accept_symbol(p, '*')) {
        return 1;
    }
    if (is_aggregate_start(p)) {
        if (p->level < LAB_SQL_AGGREGATES) {
            return fail(p, "no aggregates");
        }
        do {
            if (!aggregate(p)) {
                return 0;
            }
        } while (accept_symbol(p, ','));
        return 2;
    }
    do {
        if (!item(p)) {
            return 0;
        }
    } while (accept_symbol(p, ','));
    return 1;
}

/* table := name [alias] (no subquery: a "(" is not a name) */
static int table(struct parser* p) {
    if (is_symbol(&p->tok, '(')) {
        return fail(p, "no derived tables");
    }
    if (!name(p)) {
        return 0;
    }
    /* The alias is optional. "FROM t WHERE" takes no alias because WHERE is a keyword, while "FROM
       shapes s" consumes "s". */
    if (p->tok.kind == T_NAME && !is_keyword(&p->tok)) {
        advance(p);
    }
    return 1;
}

static int two_letter_code(const struct tok* t) {
    /* len 4 includes both quotes, so only 'GB'-shaped tokens pass; 'G' or 'GBR' give 3 or 5, and a
       doubled quote inside changes the length. */
    return t->kind == T_STRING && t->len == 4 && isalpha((unsigned char)t->start[1]) &&
           isalpha((unsigned char)t->start[2]);
}

/* condition := col = integer | col [NOT] IN ('xx' {, 'xx'}) */
static int condition(struct parser* p) {
    if (!column(p)) {
        return 0;
    }
    if (accept_symbol(p, '=')) {
        if (p->tok.kind != T_NUMBER) {
            return fail(p, "a column may be compared only with a whole number");
        }
        advance(p);
        return 1;
    }
    /* NOT is optional. "col NOT = 5" consumes NOT and then fails for lack of IN. */
    accept_word(p, "NOT");
    if (!accept_word(p, "IN")) {
        return fail(p, "only = and [NOT] IN filter");
    }
    if (!accept_symbol(p, '(')) {
        return fail(p, "IN needs a list");
    }
    do {
        if (!two_letter_code(&p->tok)) {
            return fail(p, "an IN list holds quoted two-letter codes");
        }
        advance(p);
    } while (accept_symbol(p, ','));
    if (!accept_symbol(p, ')')) {
        return fail(p, "an IN list holds quoted two-letter codes");
    }
    return 1;
}

int lab_sql_allowed(const char* sql, enum lab_sql_level level, const char** why) {
    /* The placeholder token is overwritten by the first advance, which lexes from next, that is
       from the start of sql. */
    struct parser p = {sql, {T_END, sql, 0}, level, NULL};
    int list;
    advance(&p);
    if (!accept_word(&p, "SELECT")) {
        fail(&p, "only SELECT");
        goto refused;
    }
    list = select_list(&p);
    if (!list) {
        goto refused;
    }
    if (!accept_word(&p, "FROM")) {
        fail(&p, "FROM was expected");
        goto refused;
    }
    if (!table(&p)) {
        goto refused;
    }
    while (accept_word(&p, "INNER")) {
        if (!accept_word(&p, "JOIN") || !table(&p) || !accept_word(&p, "ON") || !column(&p) ||
            !accept_symbol(&p, '=') || !column(&p)) {
            fail(&p, "only INNER JOIN ... ON column = column");
            goto refused;
        }
    }
    if (accept_word(&p, "WHERE")) {
        do {
            if (!condition(&p)) {
                goto refused;
            }
        } while (accept_word(&p, "AND"));
    }
    /* When the list holds aggregates ORDER is left unread, so the end check below refuses it. */
    if (list == 1 && accept_word(&p, "ORDER")) {
        if (!accept_word(&p, "BY") || !column(&p)) {
            fail(&p, "ORDER BY one column");
            goto refused;
        }
    }
    /* At most one trailing semicolon is taken, so "SELECT * FROM t;;" stops at the second one and
       is refused. */
    accept_symbol(&p, ';');
    if (p.tok.kind != T_END) {
        fail(&p, "the statement goes on where no form allows it");
        goto refused;
    }
    return 1;
refused:
    if (why) {
        *why = p.why ? p.why : "not one of the forms";
    }
    return 0;
}
