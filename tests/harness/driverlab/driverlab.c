/* The driver lab: an ODBC driver that unixODBC loads like any other and that
 * passes every call on to psqlODBC, but behaves, where a test switches it
 * on, like a small file-based driver: narrow SQL, no row count, no block
 * cursors, no wide characters, diagnostics that fail, one login per user,
 * slow fetches. See README.md for the switches.
 *
 * Handles are the real driver's own: the lab keeps a little state per handle
 * (its connection's behaviours, a diagnostic of its own refusals, whether the
 * last call failed) in a list keyed by the handle. */
#define _GNU_SOURCE
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "sqlcheck.h"

#ifndef LAB_REAL_DRIVER
#error "LAB_REAL_DRIVER: the path of the driver the lab passes calls to"
#endif

/* --- behaviours ----------------------------------------------------------- */

enum {
    /* Each behaviour is one bit, so a connection's behaviours are a mask that before_login builds
       by OR-ing the bits named in the environment, the connection string and the data source. */
    B_NARROW = 1 << 0,        /* narrow SQL, level 1 */
    B_AGGREGATES = 1 << 1,    /* narrow SQL, level 2 (COUNT, SUM, MIN, MAX) */
    B_NOROWCOUNT = 1 << 2,    /* SQLRowCount gives -1 */
    B_NOBLOCK = 1 << 3,       /* row array size > 1: SQL_ERROR, no diagnostic */
    B_NOBLOCKINFO = 1 << 4,   /* row array size > 1: set 1, SQL_SUCCESS_WITH_INFO 01S02 */
    B_NOWCHAR = 1 << 5,       /* SQL_C_WCHAR refused */
    B_DIAGINVALID = 1 << 6,   /* after an error SQLGetDiagRec gives SQL_INVALID_HANDLE */
    B_DIAGNODATA = 1 << 7,    /* after an error SQLGetDiagRec gives SQL_NO_DATA */
    B_ODDVERSION = 1 << 8,    /* driver ODBC version "24.2", a warning at connect */
    B_ONELOGIN = 1 << 9,      /* one connection per user name, across processes */
    B_COMPANYINUSE = 1 << 10, /* every login refused: the company is in use */
    B_SLOW = 1 << 11,         /* a delay per fetch */
};

/* The words a switch list may use. parse_behaviours matches them without regard to case, so
   "NoRowCount" sets the same bit as "norowcount". */
static const struct {
    const char* name;
    unsigned bit;
} behaviour_names[] = {
    {"narrow", B_NARROW},
    {"aggregates", B_AGGREGATES},
    {"norowcount", B_NOROWCOUNT},
    {"noblock", B_NOBLOCK},
    {"noblock-info", B_NOBLOCKINFO},
    {"nowchar", B_NOWCHAR},
    {"diag-invalid", B_DIAGINVALID},
    {"diag-nodata", B_DIAGNODATA},
    {"oddversion", B_ODDVERSION},
    {"onelogin", B_ONELOGIN},
    {"companyinuse", B_COMPANYINUSE},
    {"slow", B_SLOW},
};

/* One per connection handle, made by SQLAllocHandle and shared with that connection's statements.
   before_login fills it again at each login, so a setting changed between logins takes effect at
   the next one. */
struct lab_conn {
    unsigned behaviours;
    /* Milliseconds slept before each fetch when B_SLOW is set; before_login makes it 5 when no
       setting gives a value. */
    int delay_ms;
    int code_page; /* 1252: character data as SQL_C_CHAR in Windows-1252, else as delivered */
    /* -1 when no lock is held; release_login closes it and sets it back to -1. */
    int login_fd;  /* the user's lock file, held while connected (onelogin) */
    /* Path of the log file; an empty path turns logging off for the connection. */
    char log[1024];
};

/* --- per-handle state ----------------------------------------------------- */

enum own_diag { OWN_NONE, OWN_RECORD, OWN_SILENT };

/* The lab's entry for one handle of the real driver, found by comparing handle values. Environment
   and descriptor entries carry no connection, so every behaviour check on them reads 0. */
struct lab_handle {
    SQLHANDLE handle;
    SQLSMALLINT type;
    struct lab_conn* conn; /* the connection's (statements: their connection's) */
    /* Set only on connection entries: drop frees conn with the entry, while statement entries only
       point at their connection's conn. */
    int owns_conn;
    /* Which answer own_diagnostic gives for the handle's last call: the real driver's, a record of
       the lab's own, or no record at all. */
    enum own_diag own;
    /* Five SQLSTATE characters plus the terminator, which SQLGetDiagRec copies out as six bytes. */
    char state[6];
    char message[512];
    int failed; /* the last call on the handle returned SQL_ERROR */
    /* Statements of a connection with a code page: the columns bound as
     * SQL_C_CHAR (converted after each fetch), and the value of one column
     * read whole by SQLGetData and handed out in parts. */
    struct lab_binding* bound;
    /* Entries in bound; the entry of column c sits at index c - 1, and columns beyond the count
       are not converted. */
    SQLUSMALLINT bound_count;
    /* At most one column's value is held; reading another column or fetching a new row discards
       it. */
    struct lab_value* value;
    struct lab_handle* next;
};

/* What SQLBindCol gave for one column, kept so that convert_fetched can find each row's buffer and
   length after a fetch. */
struct lab_binding {
    char* data; /* NULL: the column is not bound as SQL_C_CHAR */
    /* Buffer length of one row's value, terminator included; with column-wise binding it is also
       the step from one row's buffer to the next. */
    SQLLEN size;
    /* Used as the length of the fetched value: convert_fetched reads it and writes the converted
       length back into it. */
    SQLLEN* indicator;
};

/* One column's value read whole through converted_data, converted, and handed out from offset
   onward. */
struct lab_value {
    SQLUSMALLINT column;
    int null;
    int handed; /* a part has been handed out */
    char* text;
    /* length is the byte count after conversion; offset is the next byte to hand out. */
    SQLLEN length, offset;
};

/* Held only while the list is walked or relinked; lookup returns with it released, and the entry's
   fields are read and written after that without it. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static struct lab_handle* handles;

/* The caller holds lock. A linear walk from the newest entry; NULL for a handle the lab never saw. */
static struct lab_handle* find(SQLHANDLE h) {
    struct lab_handle* x;
    for (x = handles; x; x = x->next) {
        if (x->handle == h) {
            return x;
        }
    }
    return NULL;
}

/* New entries go to the front of the list. On a failed allocation the handle simply has no lab
   state, and every check on it then finds no behaviours. */
static struct lab_handle* add(SQLHANDLE h, SQLSMALLINT type, struct lab_conn* conn) {
    struct lab_handle* x = calloc(1, sizeof *x);
    if (!x) {
        return NULL;
    }
    x->handle = h;
    x->type = type;
    x->conn = conn;
    pthread_mutex_lock(&lock);
    x->next = handles;
    handles = x;
    pthread_mutex_unlock(&lock);
    return x;
}

/* Closing the descriptor drops its flock, so another connection of the same user name can log in.
   Calling it again after that does nothing. */
static void release_login(struct lab_conn* c) {
    if (c && c->login_fd >= 0) {
        close(c->login_fd);
        c->login_fd = -1;
    }
}

/* The entry is unlinked under the lock and freed after it is released; a connection entry also
   takes its conn and any login lock with it. */
static void drop(SQLHANDLE h) {
    struct lab_handle **p, *x = NULL;
    pthread_mutex_lock(&lock);
    for (p = &handles; *p; p = &(*p)->next) {
        if ((*p)->handle == h) {
            x = *p;
            *p = x->next;
            break;
        }
    }
    pthread_mutex_unlock(&lock);
    if (x) {
        free(x->bound);
        if (x->value) {
            free(x->value->text);
            free(x->value);
        }
        if (x->owns_conn) {
            release_login(x->conn);
            free(x->conn);
        }
        free(x);
    }
}

/* Finds the entry under the lock. The pointer stays usable until drop removes that handle. */
static struct lab_handle* lookup(SQLHANDLE h) {
    struct lab_handle* x;
    pthread_mutex_lock(&lock);
    x = find(h);
    pthread_mutex_unlock(&lock);
    return x;
}

/* 0 for a handle without an entry or a connection, so such calls pass through to the real driver
   unchanged. */
static unsigned behaviours_of(SQLHANDLE h) {
    struct lab_handle* x = lookup(h);
    return x && x->conn ? x->conn->behaviours : 0;
}

/* A call on the handle begins: the lab's own diagnostic of the last call goes. */
static void enter(SQLHANDLE h) {
    /* Clearing failed here makes diag-invalid and diag-nodata answer only for the handle's latest
       call, not for an earlier one. */
    struct lab_handle* x = lookup(h);
    if (x) {
        x->own = OWN_NONE;
        x->failed = 0;
    }
}

/* Records whether the real driver's answer was SQL_ERROR, which the diag-invalid and diag-nodata
   behaviours test, and passes the answer on unchanged. */
static SQLRETURN leave(SQLHANDLE h, SQLRETURN rc) {
    struct lab_handle* x = lookup(h);
    if (x) {
        x->failed = rc == SQL_ERROR;
    }
    return rc;
}

/* The lab's own answer to the call: a diagnostic record, or (state NULL) none. */
static SQLRETURN own(SQLHANDLE h, SQLRETURN rc, const char* state, const char* fmt, ...) {
    /* A NULL state gives OWN_SILENT, which own_diagnostic answers with SQL_NO_DATA: an error that
       comes with no record. fmt is read only when a state is given. */
    struct lab_handle* x = lookup(h);
    if (x) {
        x->own = state ? OWN_RECORD : OWN_SILENT;
        if (state) {
            va_list ap;
            snprintf(x->state, sizeof x->state, "%s", state);
            va_start(ap, fmt);
            vsnprintf(x->message, sizeof x->message, fmt, ap);
            va_end(ap);
        }
        x->failed = rc == SQL_ERROR;
    }
    return rc;
}

/* --- the real driver ------------------------------------------------------ */

static void* real_library(void) {
    /* Loaded at the first call and kept for the life of the process. */
    static void* lib;
    if (!lib) {
        const char* path = getenv("DRIVERLAB_REAL_DRIVER");
        /* DRIVERLAB_REAL_DRIVER overrides the path built in, and an empty value is ignored.
           RTLD_NOW resolves the real driver's symbols at load, so an unresolved one fails here
           rather than in the middle of a call. */
        lib = dlopen(path && *path ? path : LAB_REAL_DRIVER, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            fprintf(stderr, "driverlab: cannot load the real driver: %s\n", dlerror());
            abort();
        }
    }
    return lib;
}

/* Without the real library or one of its functions no call could be answered, so both cases print
   the reason and abort. */
static void* real(const char* name) {
    void* f = dlsym(real_library(), name);
    if (!f) {
        fprintf(stderr, "driverlab: the real driver has no %s\n", name);
        abort();
    }
    return f;
}

/* Calls the real driver's function of the same name (resolved once). */
static void* real_cached(void** slot, const char* name) {
    /* The acquire load pairs with the release store below; two threads that meet an empty slot
       both resolve the name and store the address they found. */
    void* f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!f) {
        f = real(name);
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}

/* Each use of REAL has its own static slot, so each call site resolves its name once. The GNU
   statement expression and __typeof__ give the pointer the lab's own prototype of the same name,
   so the arguments are type-checked. */
#define REAL(name)                                     \
    ({                                                 \
        static void* slot_;                            \
        (__typeof__(name)*)real_cached(&slot_, #name); \
    })

/* The whole body of a plain pass-through function: clear the handle's own state, call the real
   function of the same name through its cached slot, and record whether it failed. */
#define LAB_FORWARD(name, handle, args) \
    static void* real_##name;           \
    enter(handle);                      \
    return leave(handle, ((__typeof__(name)*)real_cached(&real_##name, #name))args)

#include "forward.inc"

/* --- settings: environment and data-source attributes --------------------- */

typedef int (*profile_fn)(const char*, const char*, const char*, char*, int, const char*);

/* The data source's attribute from odbc.ini (through unixODBC's odbcinst). */
static void dsn_attribute(const char* dsn, const char* key, char* out, size_t size) {
    /* Resolved at the first call that has a data-source name. When libodbcinst cannot be loaded,
       out stays empty and setting falls back to the environment. */
    static profile_fn get;
    out[0] = '\0';
    if (!dsn || !*dsn) {
        return;
    }
    if (!get) {
        /* Loaded only when a setting is asked of a data source; an empty DSN returns before this
           point. */
        void* inst = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!inst) {
            return;
        }
        get = (profile_fn)dlsym(inst, "SQLGetPrivateProfileString");
        if (!get) {
            return;
        }
    }
    get(dsn, key, "", out, (int)size, "odbc.ini");
}

/* The value of KEY in an ODBC connection string ("K=V;K={V;}}x};..."). */
static void connection_attribute(const char* cs, const char* key, char* out, size_t size) {
    /* Braces allow ";" inside a value, and "}}" inside braces stands for one "}". For key UID,
       "DSN=x;UID={a}}b};PWD=y" gives "a}b". Keys are matched without regard to case and after
       leading spaces, but a space before "=" stops the match. */
    const size_t klen = strlen(key);
    const char* s = cs;
    out[0] = '\0';
    while (s && *s) {
        const char* eq = strchr(s, '=');
        const char* k = s;
        size_t n = 0;
        if (!eq) {
            return;
        }
        while (*k == ' ') {
            ++k;
        }
        s = eq + 1;
        /* The braced value ends at a "}" not followed by another "}"; the first "}" of a "}}" pair
           is skipped, so only the second is copied. */
        if (*s == '{') {
            ++s;
            while (*s && !(*s == '}' && s[1] != '}')) {
                if (*s == '}') {
                    ++s;
                }
                /* Characters are copied only for the wanted key, and n + 1 < size keeps room for
                   the terminator, so a value that is too long is cut to size - 1 characters. */
                if (eq - k == (long)klen && strncasecmp(k, key, klen) == 0 && n + 1 < size) {
                    out[n++] = *s;
                }
                ++s;
            }
            if (*s) {
                ++s;
            }
        } else {
            while (*s && *s != ';') {
                if (eq - k == (long)klen && strncasecmp(k, key, klen) == 0 && n + 1 < size) {
                    out[n++] = *s;
                }
                ++s;
            }
        }
        /* The first pair with the key wins. "UID=;..." gives an empty value, which setting treats
           like an absent one. */
        if (eq - k == (long)klen && strncasecmp(k, key, klen) == 0) {
            out[n] = '\0';
            return;
        }
        /* An unbraced value leaves s on its ";" and a braced one just after its "}"; in both cases
           this finds the next pair, or ends the loop at the end of the text. */
        s = strchr(s, ';');
        if (s) {
            ++s;
        }
    }
}

/* A setting: the connection string's, else the data source's, else the
 * environment's (DRIVERLAB_...). Behaviours add up from all three. */
static void setting(const char* cs, const char* dsn, const char* key, const char* env, char* out,
                    size_t size) {
    /* An empty result at one level passes on to the next, so "LabLog=" in the connection string
       still lets the data source or DRIVERLAB_LOG supply a path. */
    connection_attribute(cs, key, out, size);
    if (!*out) {
        dsn_attribute(dsn, key, out, size);
    }
    if (!*out && getenv(env)) {
        snprintf(out, size, "%s", getenv(env));
    }
}

/* Words are split at commas, spaces and plus signs; unknown words and words of 64 characters or
   more set no bit. "narrow+slow" gives B_NARROW | B_SLOW = 1 | 2048 = 2049; an empty or NULL list
   gives 0. */
static unsigned parse_behaviours(const char* list) {
    unsigned bits = 0;
    char word[64];
    while (list && *list) {
        size_t n = strcspn(list, ", +");
        if (n > 0 && n < sizeof word) {
            memcpy(word, list, n);
            word[n] = '\0';
            for (size_t i = 0; i < sizeof behaviour_names / sizeof behaviour_names[0]; ++i) {
                if (strcasecmp(word, behaviour_names[i].name) == 0) {
                    bits |= behaviour_names[i].bit;
                }
            }
        }
        list += n;
        list += strspn(list, ", +");
    }
    return bits;
}

/* The file is opened and closed for every line, so the log may be moved or read between calls;
   O_APPEND makes each single write land at the current end, even when several processes share one
   file. */
static void log_line(const struct lab_conn* c, const char* what, const char* text) {
    int fd;
    if (!c || !c->log[0]) {
        return;
    }
    fd = open(c->log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
        char line[8192];
        /* snprintf returns the length it would have written, so a longer line is cut to the
           buffer's 8191 characters before the write. */
        int n = snprintf(line, sizeof line, "%s\t%s\n", what, text);
        if (n > (int)sizeof line - 1) {
            n = (int)sizeof line - 1;
        }
        if (write(fd, line, (size_t)n) < 0) {
            /* a lost log line is not the test's business */
        }
        close(fd);
    }
}

#ifndef LAB_ANSI
/* UTF-16 from the application, as ASCII for the checker and the log (other
 * characters become '?'; the forms need none). */
static char* narrow_text(const SQLWCHAR* w, SQLINTEGER len) {
    /* SQL_NTS counts units up to the terminating zero. Only units below 128 are kept; "é" becomes
       "?", and the length stays the same. */
    SQLINTEGER n = 0, i;
    char* s;
    if (len == SQL_NTS) {
        len = 0;
        while (w[len]) {
            ++len;
        }
    }
    s = malloc((size_t)len + 1);
    if (!s) {
        return NULL;
    }
    for (i = 0; i < len; ++i) {
        s[n++] = w[i] < 128 ? (char)w[i] : '?';
    }
    s[n] = '\0';
    return s;
}
#endif

/* With an explicit length, strndup also stops at an embedded zero, so the copy is never longer
   than len. */
static char* copy_text(const SQLCHAR* t, SQLINTEGER len) {
    if (len == SQL_NTS) {
        return strdup((const char*)t);
    }
    return strndup((const char*)t, (size_t)len);
}

/* --- the data source's code page ------------------------------------------ */

/* A Windows driver without wide characters delivers text in the ANSI code
 * page; psqlODBC under unixODBC delivers the client's encoding (UTF-8). With
 * a code page (LabCodePage=1252) the lab turns what the real driver delivers
 * as SQL_C_CHAR into Windows-1252, "?" for a character it lacks (as Windows
 * does), so that a Windows program under Wine meets what it would meet. */

/* Windows-1252 0x80..0x9F (its five unassigned bytes as Windows maps them). */
static const unsigned short cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

/* ASCII and 0xA0..0xFF map to the same byte: U+00E9 gives byte 0xE9. A code point found at index i
   of the table gives byte 0x80 + i; any other gives "?". */
static char cp1252_of(unsigned long c) {
    int i;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return (char)c;
    }
    for (i = 0; i < 32; ++i) {
        if (cp1252_high[i] == c) {
            return (char)(0x80 + i);
        }
    }
    return '?';
}

/* UTF-8 to Windows-1252 in place; returns the new length (never longer). A
 * byte that is no part of a well-formed sequence becomes "?". */
static size_t to_code_page(char* text, size_t n) {
    /* Each pass reads one byte or one sequence and writes exactly one byte, so out never passes i
       and the conversion can run in place. */
    const unsigned char* s = (const unsigned char*)text;
    size_t i = 0, out = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        unsigned long c;
        size_t len = 0, k;
        if (lead < 0x80) {
            text[out++] = (char)lead;
            ++i;
            continue;
        }
        /* Lead bytes 0xC0, 0xC1 and 0xF5..0xFF start no valid sequence and become "?", as do stray
           continuation bytes 0x80..0xBF. */
        if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2, c = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3, c = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4, c = lead & 0x07u;
        } else {
            text[out++] = '?';
            ++i;
            continue;
        }
        /* Stops at the first byte that is not a continuation, or at the end of the text. "C3 A9":
           c = 0x03, then (0x03 << 6) | 0x29 = 0xE9. */
        for (k = 1; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k) {
            c = (c << 6) | (s[i + k] & 0x3Fu);
        }
        /* Only the bytes already read are skipped, so the byte that broke the sequence gets its
           own turn: "C3 41" gives "?A". */
        if (k < len) {
            text[out++] = '?';
            i += k;
            continue;
        }
        text[out++] = cp1252_of(c);
        i += len;
    }
    return out;
}

/* Only code page 1252 turns conversion on; any other value, including 0 from an empty setting,
   leaves character data as the real driver delivers it. */
static int converts(const struct lab_handle* x) {
    return x && x->conn && x->conn->code_page == 1252;
}

/* Called when the row changes or the cursor closes, so the next SQLGetData reads the real driver
   afresh. */
static void forget_value(struct lab_handle* x) {
    if (x && x->value) {
        free(x->value->text);
        free(x->value);
        x->value = NULL;
    }
}

/* SQLBindCol of the statement: which columns to convert after a fetch. */
static void note_binding(struct lab_handle* x, SQLUSMALLINT column, SQLSMALLINT type,
                         SQLPOINTER value, SQLLEN size, SQLLEN* indicator) {
    /* Column 0 is the bookmark column and is never text, and nothing is kept when the connection
       does not convert. */
    if (!converts(x) || column == 0) {
        return;
    }
    /* The array grows only for a text binding with a buffer. Binding column 3 first makes three
       entries, with columns 1 and 2 zeroed and so not converted. */
    if (column > x->bound_count) {
        struct lab_binding* more;
        if (type != SQL_C_CHAR || !value) {
            return;
        }
        more = realloc(x->bound, sizeof *more * column);
        if (!more) {
            return;
        }
        memset(more + x->bound_count, 0, sizeof *more * (size_t)(column - x->bound_count));
        x->bound = more;
        x->bound_count = column;
    }
    /* A column rebound to another type, or bound without an indicator, keeps its entry but is no
       longer converted, because the converted length must be written back through the indicator. */
    x->bound[column - 1].data = type == SQL_C_CHAR && indicator ? value : NULL;
    x->bound[column - 1].size = size;
    x->bound[column - 1].indicator = indicator;
}

/* After a fetch of `rows` rows: the values of the columns bound as
 * SQL_C_CHAR in the code page. A value cut short (longer than its buffer) is
 * left as it is: the caller sees it cut by its length and reads it again. */
static void convert_fetched(SQLHSTMT stmt, SQLULEN rows) {
    /* A new row makes any value held for SQLGetData stale, so it goes before the buffers are
       touched. */
    struct lab_handle* x = lookup(stmt);
    SQLULEN bind_type = SQL_BIND_BY_COLUMN, r;
    SQLULEN* offset = NULL;
    SQLUSMALLINT i;
    if (!converts(x)) {
        return;
    }
    forget_value(x);
    /* The real driver's binding settings give the row layout; when SQLGetStmtAttr fails the
       defaults stand: column-wise binding and no offset. */
    REAL(SQLGetStmtAttr)(stmt, SQL_ATTR_ROW_BIND_TYPE, &bind_type, 0, NULL);
    REAL(SQLGetStmtAttr)(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0, NULL);
    for (i = 0; i < x->bound_count; ++i) {
        const struct lab_binding* b = &x->bound[i];
        if (!b->data) {
            continue;
        }
        for (r = 0; r < rows; ++r) {
            const size_t shift = offset ? *offset : 0;
            /* Column-wise, row r sits r * size bytes in and its length r * sizeof(SQLLEN) in.
               Row-wise, bind_type is the size of the row structure, so row 2 of a 40-byte
               structure is 80 bytes in for both. */
            char* value = b->data + shift +
                          (bind_type == SQL_BIND_BY_COLUMN ? r * (SQLULEN)b->size : r * bind_type);
            SQLLEN* length =
                (SQLLEN*)((char*)b->indicator + shift +
                          (bind_type == SQL_BIND_BY_COLUMN ? r * sizeof(SQLLEN) : r * bind_type));
            /* A length below zero is SQL_NULL_DATA or SQL_NO_TOTAL; a length of size or more means
               the text did not fit. With size 11, length 10 is converted and length 11 is left
               alone. */
            if (*length < 0 || *length >= b->size) {
                continue; /* NULL, no total, or cut short */
            }
            *length = (SQLLEN)to_code_page(value, (size_t)*length);
            /* The converted text is never longer, so it still fits, and the terminator moves to
               its new end. */
            value[*length] = '\0';
        }
    }
}

/* The rows that the fetch just made gave the caller. */
static SQLULEN rows_fetched(SQLHSTMT stmt) {
    /* The count the caller asked to have written is the exact number of rows; without one, the row
       array size stands in, or 1 when even that cannot be read. */
    SQLULEN* fetched = NULL;
    SQLULEN size = 1;
    if (SQL_SUCCEEDED(REAL(SQLGetStmtAttr)(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0, NULL)) &&
        fetched) {
        return *fetched;
    }
    REAL(SQLGetStmtAttr)(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, NULL);
    return size;
}

/* SQLGetData as SQL_C_CHAR through the code page: the whole value is read
 * from the real driver at the first call (its parts may cut a character in
 * two), converted, and handed out in parts. */
static SQLRETURN converted_data(SQLHSTMT stmt, struct lab_handle* x, SQLUSMALLINT column, char* out,
                                SQLLEN size, SQLLEN* indicator) {
    /* The first call for a column reads and converts the whole value; later calls for the same
       column only hand out the next part. */
    struct lab_value* v = x->value;
    SQLLEN left, n;
    if (!v || v->column != column) {
        char part[65536];
        SQLLEN got = 0;
        SQLRETURN rc;
        forget_value(x);
        v = calloc(1, sizeof *v);
        if (!v) {
            return own(stmt, SQL_ERROR, "HY001", "Memory allocation error");
        }
        v->column = column;
        x->value = v;
        for (;;) {
            /* The 64 KiB buffer takes each part of the value from the real driver; the value is
               put together in v->text before any conversion. */
            rc = REAL(SQLGetData)(stmt, column, SQL_C_CHAR, part, sizeof part, &got);
            /* After at least one part, SQL_NO_DATA ends the value. On the first call it has no
               text yet, so it falls through to the failure branch and reaches the caller as the
               real driver's answer. */
            if (rc == SQL_NO_DATA && v->text) {
                break;
            }
            if (!SQL_SUCCEEDED(rc)) {
                forget_value(x);
                return leave(stmt, rc);
            }
            if (got == SQL_NULL_DATA) {
                v->null = 1;
                break;
            }
            {
                /* A part that filled the buffer holds 65535 bytes plus the terminator. A
                   100000-byte value comes as 65535 bytes with SQL_SUCCESS_WITH_INFO and then as
                   34465 bytes, where take equals got. */
                const SQLLEN take = got == SQL_NO_TOTAL || got > (SQLLEN)sizeof part - 1
                                        ? (SQLLEN)sizeof part - 1
                                        : got;
                char* more = realloc(v->text, (size_t)(v->length + take + 1));
                if (!more) {
                    forget_value(x);
                    return own(stmt, SQL_ERROR, "HY001", "Memory allocation error");
                }
                v->text = more;
                memcpy(v->text + v->length, part, (size_t)take);
                v->length += take;
                /* SQL_SUCCESS, or a part that fit whole, means the value is complete; otherwise
                   the loop asks for the next part. */
                if (rc == SQL_SUCCESS || take == got) {
                    break;
                }
            }
        }
        /* An empty value gets a one-byte buffer, so text is never NULL for a value that is not
           NULL. */
        if (!v->null) {
            if (!v->text) {
                v->text = calloc(1, 1);
            }
            v->length = (SQLLEN)to_code_page(v->text, (size_t)v->length);
        }
    }
    /* After the last part, like part-wise SQLGetData in ODBC: a NULL or empty value answers once,
       and the next call for it gives SQL_NO_DATA. */
    if (v->handed && (v->null || v->offset >= v->length)) {
        return leave(stmt, SQL_NO_DATA);
    }
    v->handed = 1;
    if (v->null) {
        if (indicator) {
            *indicator = SQL_NULL_DATA;
        }
        return leave(stmt, SQL_SUCCESS);
    }
    left = v->length - v->offset;
    /* The buffer's terminator takes one byte. With 10 bytes left and a size of 4, three are
       copied, the indicator says 10, and 01004 follows; the next call starts with 7 bytes left. */
    n = out && size > 0 ? (left < size - 1 ? left : size - 1) : 0;
    if (out && size > 0) {
        memcpy(out, v->text + v->offset, (size_t)n);
        out[n] = '\0';
    }
    /* The bytes still to hand out, this part included, as ODBC gives them for a value read in
       parts. */
    if (indicator) {
        *indicator = left;
    }
    v->offset += n;
    /* Without a buffer nothing is copied and the offset stays, so the same bytes come back on the
       next call along with 01004. */
    if (n < left) {
        return own(stmt, SQL_SUCCESS_WITH_INFO, "01004", "String data, right truncated");
    }
    return leave(stmt, SQL_SUCCESS);
}

/* --- connection ----------------------------------------------------------- */

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
    /* A connection handle gets its own lab_conn, marked as owned; a statement handle shares its
       parent's; other handles get none. If calloc fails the connection has no state, and its
       behaviours read as 0. */
    SQLRETURN rc;
    enter(input);
    rc = REAL(SQLAllocHandle)(type, input, output);
    if (SQL_SUCCEEDED(rc) && output) {
        if (type == SQL_HANDLE_DBC) {
            struct lab_conn* c = calloc(1, sizeof *c);
            struct lab_handle* x;
            if (c) {
                c->login_fd = -1;
            }
            x = add(*output, type, c);
            if (x) {
                x->owns_conn = 1;
            }
        } else if (type == SQL_HANDLE_STMT) {
            struct lab_handle* parent = lookup(input);
            add(*output, type, parent ? parent->conn : NULL);
        } else {
            add(*output, type, NULL);
        }
    }
    return leave(input, rc);
}

/* The entry goes only when the real driver has freed the handle, so a failed free keeps the lab's
   state for the next call. */
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
    SQLRETURN rc = REAL(SQLFreeHandle)(type, h);
    if (SQL_SUCCEEDED(rc)) {
        drop(h);
    }
    return rc;
}

/* SQL_DROP frees the statement like SQLFreeHandle. Any other option drops the held value;
   SQL_UNBIND also forgets the bindings, so later fetches convert nothing until columns are bound
   again. */
SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
    SQLRETURN rc = REAL(SQLFreeStmt)(h, option);
    if (SQL_SUCCEEDED(rc) && option == SQL_DROP) {
        drop(h);
    } else if (SQL_SUCCEEDED(rc)) {
        struct lab_handle* x = lookup(h);
        forget_value(x);
        if (x && option == SQL_UNBIND) {
            free(x->bound);
            x->bound = NULL;
            x->bound_count = 0;
        }
    }
    return rc;
}

/* Before the real login: the connection's settings, and the refusals of a
 * company in use or a user already logged in. SQL_SUCCESS lets the login go
 * on. */
static SQLRETURN before_login(SQLHDBC dbc, const char* cs, const char* dsn_given,
                              const char* uid_given) {
    /* Returns only SQL_SUCCESS or SQL_ERROR; the connect functions call the real driver only for
       SQL_SUCCESS. A handle without state logs in with no behaviours. */
    struct lab_handle* x = lookup(dbc);
    struct lab_conn* c = x ? x->conn : NULL;
    char dsn[256], uid[256], value[1024], dir[1024], path[2048];
    if (!c) {
        return SQL_SUCCESS;
    }
    /* A second login on the same handle first drops any lock from the first, so that one cannot
       refuse the other. */
    release_login(c);
    snprintf(dsn, sizeof dsn, "%s", dsn_given ? dsn_given : "");
    if (!dsn[0] && cs) {
        connection_attribute(cs, "DSN", dsn, sizeof dsn);
    }
    /* The user name is taken from the argument, then from the connection string's UID, then from
       the data source's Username; the lock file is named after it. */
    snprintf(uid, sizeof uid, "%s", uid_given ? uid_given : "");
    if (!uid[0] && cs) {
        connection_attribute(cs, "UID", uid, sizeof uid);
    }
    if (!uid[0]) {
        dsn_attribute(dsn, "Username", uid, sizeof uid);
    }
    /* Unlike the other settings, behaviours add up: a bit set at any of the three levels stays
       set. */
    c->behaviours = parse_behaviours(getenv("DRIVERLAB_BEHAVIOURS"));
    connection_attribute(cs ? cs : "", "LabBehaviours", value, sizeof value);
    c->behaviours |= parse_behaviours(value);
    dsn_attribute(dsn, "LabBehaviours", value, sizeof value);
    c->behaviours |= parse_behaviours(value);
    setting(cs ? cs : "", dsn, "LabDelayMs", "DRIVERLAB_DELAY_MS", value, sizeof value);
    /* With no setting the delay is 5 ms; "0" turns the delay off even when "slow" is on. */
    c->delay_ms = value[0] ? atoi(value) : 5;
    setting(cs ? cs : "", dsn, "LabLog", "DRIVERLAB_LOG", c->log, sizeof c->log);
    setting(cs ? cs : "", dsn, "LabCodePage", "DRIVERLAB_CODEPAGE", value, sizeof value);
    /* atoi gives 0 for an empty or non-numeric value, which leaves conversion off. */
    c->code_page = atoi(value);
    setting(cs ? cs : "", dsn, "LabLockDir", "DRIVERLAB_LOCK_DIR", dir, sizeof dir);
    if (!dir[0]) {
        /* Without a setting, the locks go to driverlab-logins under TMPDIR, or under /tmp when
           TMPDIR is unset. */
        snprintf(dir, sizeof dir, "%s/driverlab-logins",
                 getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp");
    }
    log_line(c, "connect", uid);

    /* The file company-in-use in the lock directory refuses every login whatever the behaviours
       are, so a test can turn the refusal on and off from outside while the program runs. */
    snprintf(path, sizeof path, "%s/company-in-use", dir);
    if ((c->behaviours & B_COMPANYINUSE) || access(path, F_OK) == 0) {
        log_line(c, "refused", "company in use");
        return own(dbc, SQL_ERROR, "08004",
                   "Unable to log in: the company data is in use by another process "
                   "(a backup, year end or data check). Try again when it has finished.");
    }
    if (c->behaviours & B_ONELOGIN) {
        char user[256];
        size_t i;
        /* Errors are ignored: an existing directory is the usual case, and a missing one shows up
           as a failed open below. */
        mkdir(dir, 0777);
        /* One lock file per user name, matched without regard to case. */
        for (i = 0; uid[i] && i + 1 < sizeof user; ++i) {
            const unsigned char ch = (unsigned char)uid[i];
            user[i] = (char)((ch >= 'A' && ch <= 'Z') ? ch + 32 : (ch == '/' ? '_' : ch));
        }
        user[i] = '\0';
        snprintf(path, sizeof path, "%s/%s.login", dir, user);
        /* O_CLOEXEC keeps the descriptor, and so the lock, out of programs started with exec. When
           the file cannot be opened, the login goes on without a lock. */
        c->login_fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        /* LOCK_NB makes a second login of the same user fail at once instead of waiting. flock
           locks belong to the open file, so they hold across processes until the descriptor
           closes. */
        if (c->login_fd >= 0 && flock(c->login_fd, LOCK_EX | LOCK_NB) != 0) {
            close(c->login_fd);
            c->login_fd = -1;
            log_line(c, "refused", "user logged in");
            return own(dbc, SQL_ERROR, "28000",
                       "Unable to log in: the user %s is already logged in. Log the user out "
                       "of Sage, or use another user name.",
                       uid);
        }
    }
    return SQL_SUCCESS;
}

/* A failed real login releases the lock taken in before_login, so a retry of the same user is not
   refused by its own earlier attempt. */
static SQLRETURN after_login(SQLHDBC dbc, SQLRETURN rc) {
    struct lab_handle* x = lookup(dbc);
    if (!SQL_SUCCEEDED(rc)) {
        if (x) {
            release_login(x->conn);
        }
        return leave(dbc, rc);
    }
    /* The login has already succeeded; the warning only replaces its answer, and its record comes
       from the lab. */
    if (x && x->conn && (x->conn->behaviours & B_ODDVERSION)) {
        return own(dbc, SQL_SUCCESS_WITH_INFO, "01000",
                   "The driver's ODBC version 24.2 is not one that the driver manager knows; "
                   "ODBC 3 behaviour is assumed.");
    }
    return leave(dbc, rc);
}

SQLRETURN SQL_API SQLConnect(SQLHDBC dbc, SQLCHAR* dsn, SQLSMALLINT dsn_len, SQLCHAR* uid,
                             SQLSMALLINT uid_len, SQLCHAR* pwd, SQLSMALLINT pwd_len) {
    /* Copies with a terminator for before_login; the password is passed only to the real driver. */
    char* d = dsn ? copy_text(dsn, dsn_len) : NULL;
    char* u = uid ? copy_text(uid, uid_len) : NULL;
    SQLRETURN rc;
    enter(dbc);
    rc = before_login(dbc, NULL, d, u);
    free(d);
    free(u);
    /* The lab's refusal has its own record already and is returned without calling the real
       driver. */
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return after_login(dbc, REAL(SQLConnect)(dbc, dsn, dsn_len, uid, uid_len, pwd, pwd_len));
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC dbc, SQLHWND wnd, SQLCHAR* in, SQLSMALLINT in_len,
                                   SQLCHAR* out, SQLSMALLINT out_max, SQLSMALLINT* out_len,
                                   SQLUSMALLINT completion) {
    char* cs = in ? copy_text(in, in_len) : NULL;
    SQLRETURN rc;
    enter(dbc);
    rc = before_login(dbc, cs, NULL, NULL);
    free(cs);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return after_login(
        dbc, REAL(SQLDriverConnect)(dbc, wnd, in, in_len, out, out_max, out_len, completion));
}

#ifndef LAB_ANSI
SQLRETURN SQL_API SQLConnectW(SQLHDBC dbc, SQLWCHAR* dsn, SQLSMALLINT dsn_len, SQLWCHAR* uid,
                              SQLSMALLINT uid_len, SQLWCHAR* pwd, SQLSMALLINT pwd_len) {
    char* d = dsn ? narrow_text(dsn, dsn_len) : NULL;
    char* u = uid ? narrow_text(uid, uid_len) : NULL;
    SQLRETURN rc;
    enter(dbc);
    rc = before_login(dbc, NULL, d, u);
    free(d);
    free(u);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return after_login(dbc, REAL(SQLConnectW)(dbc, dsn, dsn_len, uid, uid_len, pwd, pwd_len));
}

SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC dbc, SQLHWND wnd, SQLWCHAR* in, SQLSMALLINT in_len,
                                    SQLWCHAR* out, SQLSMALLINT out_max, SQLSMALLINT* out_len,
                                    SQLUSMALLINT completion) {
    char* cs = in ? narrow_text(in, in_len) : NULL;
    SQLRETURN rc;
    enter(dbc);
    rc = before_login(dbc, cs, NULL, NULL);
    free(cs);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return after_login(
        dbc, REAL(SQLDriverConnectW)(dbc, wnd, in, in_len, out, out_max, out_len, completion));
}
#endif

SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
    /* Looked up before the call so that the connection's log path and lock are still at hand once
       the real driver has disconnected. */
    struct lab_handle* x = lookup(dbc);
    SQLRETURN rc;
    enter(dbc);
    rc = REAL(SQLDisconnect)(dbc);
    if (SQL_SUCCEEDED(rc) && x) {
        log_line(x->conn, "disconnect", "");
        /* Releasing here lets the same user log in again while this handle is still allocated. */
        release_login(x->conn);
    }
    return leave(dbc, rc);
}

/* --- statements ----------------------------------------------------------- */

/* The narrow SQL check of a statement text: SQL_SUCCESS to run it. */
static SQLRETURN check_sql(SQLHSTMT stmt, const char* sql) {
    /* A NULL text also reaches here when copying the statement failed, hence the allocation error. */
    struct lab_handle* x = lookup(stmt);
    const unsigned b = x && x->conn ? x->conn->behaviours : 0;
    const char* why = NULL;
    if (!sql) {
        return own(stmt, SQL_ERROR, "HY001", "Memory allocation error");
    }
    /* The aggregates behaviour decides the level even when narrow is set too; without either
       behaviour every statement runs. */
    if (b & (B_NARROW | B_AGGREGATES)) {
        const enum lab_sql_level level = (b & B_AGGREGATES) ? LAB_SQL_AGGREGATES : LAB_SQL_NARROW;
        if (!lab_sql_allowed(sql, level, &why)) {
            char line[8192];
            snprintf(line, sizeof line, "%s\t%s", why, sql);
            log_line(x->conn, "refused", line);
            /* A refused statement never reaches the real driver. The log line holds the checker's
               reason and the text separated by a tab, while the caller sees only 42000. */
            return own(stmt, SQL_ERROR, "42000", "Syntax error");
        }
    }
    /* Every statement allowed to run is logged, so a test can read back the SQL the program sent. */
    log_line(x ? x->conn : NULL, "run", sql);
    return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER len) {
    char* sql = text ? copy_text(text, len) : NULL;
    SQLRETURN rc;
    enter(stmt);
    rc = check_sql(stmt, sql);
    free(sql);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return leave(stmt, REAL(SQLExecDirect)(stmt, text, len));
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER len) {
    char* sql = text ? copy_text(text, len) : NULL;
    SQLRETURN rc;
    enter(stmt);
    rc = check_sql(stmt, sql);
    free(sql);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return leave(stmt, REAL(SQLPrepare)(stmt, text, len));
}

#ifndef LAB_ANSI
SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER len) {
    char* sql = text ? narrow_text(text, len) : NULL;
    SQLRETURN rc;
    enter(stmt);
    rc = check_sql(stmt, sql);
    free(sql);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return leave(stmt, REAL(SQLExecDirectW)(stmt, text, len));
}

SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER len) {
    char* sql = text ? narrow_text(text, len) : NULL;
    SQLRETURN rc;
    enter(stmt);
    rc = check_sql(stmt, sql);
    free(sql);
    if (rc != SQL_SUCCESS) {
        return rc;
    }
    return leave(stmt, REAL(SQLPrepareW)(stmt, text, len));
}
#endif

/* The count is never asked of the real driver, and the answer is SQL_SUCCESS, not an error: the
   caller must count the rows some other way. */
SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
    enter(stmt);
    if (behaviours_of(stmt) & B_NOROWCOUNT) {
        if (count) {
            *count = -1;
        }
        return SQL_SUCCESS;
    }
    return leave(stmt, REAL(SQLRowCount)(stmt, count));
}

/* Row array size above 1: refused without a word, or set to 1 with 01S02. */
static SQLRETURN block_cursor(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                              SQLRETURN (*set)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER),
                              SQLINTEGER len) {
    /* For these attributes the integer is passed in the pointer argument itself. noblock wins when
       both noblock behaviours are set; sizes of 0 or 1 pass through. */
    const unsigned b = behaviours_of(stmt);
    if ((attribute == SQL_ATTR_ROW_ARRAY_SIZE || attribute == SQL_ROWSET_SIZE) &&
        (SQLULEN)value > 1 && (b & (B_NOBLOCK | B_NOBLOCKINFO))) {
        if (b & B_NOBLOCK) {
            /* An error with no record: SQLGetDiagRec then answers SQL_NO_DATA. */
            return own(stmt, SQL_ERROR, NULL, NULL);
        }
        /* The real driver is set to 1 so that later fetches really return one row per call, as the
           01S02 warning tells the caller. */
        if (!SQL_SUCCEEDED(set(stmt, attribute, (SQLPOINTER)1, len))) {
            return leave(stmt, SQL_ERROR);
        }
        return own(stmt, SQL_SUCCESS_WITH_INFO, "01S02", "Option value changed");
    }
    return leave(stmt, set(stmt, attribute, value, len));
}

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                 SQLINTEGER len) {
    enter(stmt);
    return block_cursor(stmt, attribute, value, REAL(SQLSetStmtAttr), len);
}

#ifndef LAB_ANSI
SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT stmt, SQLINTEGER attribute, SQLPOINTER value,
                                  SQLINTEGER len) {
    enter(stmt);
    return block_cursor(stmt, attribute, value, REAL(SQLSetStmtAttrW), len);
}
#endif

/* The delay is split for nanosleep: 1500 ms gives 1 s and 500000000 ns. After a signal the loop
   sleeps the time that remained. */
static void slow(SQLHSTMT stmt) {
    struct lab_handle* x = lookup(stmt);
    if (x && x->conn && (x->conn->behaviours & B_SLOW) && x->conn->delay_ms > 0) {
        struct timespec t = {x->conn->delay_ms / 1000, (x->conn->delay_ms % 1000) * 1000000L};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }
}

/* The delay comes before the real fetch, and conversion only after a successful one, so the
   caller's buffers are changed only when they hold a new row. */
SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
    SQLRETURN rc;
    enter(stmt);
    slow(stmt);
    rc = REAL(SQLFetch)(stmt);
    if (SQL_SUCCEEDED(rc)) {
        convert_fetched(stmt, rows_fetched(stmt));
    }
    return leave(stmt, rc);
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
    SQLRETURN rc;
    enter(stmt);
    slow(stmt);
    rc = REAL(SQLFetchScroll)(stmt, orientation, offset);
    if (SQL_SUCCEEDED(rc)) {
        convert_fetched(stmt, rows_fetched(stmt));
    }
    return leave(stmt, rc);
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT stmt, SQLUSMALLINT orientation, SQLLEN offset,
                                   SQLULEN* count, SQLUSMALLINT* status) {
    SQLRETURN rc;
    enter(stmt);
    slow(stmt);
    rc = REAL(SQLExtendedFetch)(stmt, orientation, offset, count, status);
    if (SQL_SUCCEEDED(rc)) {
        /* SQLExtendedFetch reports its row count through its own argument; rows_fetched is asked
           only when the caller passed none. */
        convert_fetched(stmt, count ? *count : rows_fetched(stmt));
    }
    return leave(stmt, rc);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN size, SQLLEN* indicator) {
    SQLRETURN rc;
    enter(stmt);
    /* Refused before the real driver sees the binding, so no wide column is ever bound on such a
       connection. */
    if (type == SQL_C_WCHAR && (behaviours_of(stmt) & B_NOWCHAR)) {
        return own(stmt, SQL_ERROR, "HY003", "Program type out of range");
    }
    rc = REAL(SQLBindCol)(stmt, column, type, value, size, indicator);
    if (SQL_SUCCEEDED(rc)) {
        /* Recorded only after the real driver has accepted the binding, so a failed SQLBindCol
           leaves the earlier binding of that column in place. */
        note_binding(lookup(stmt), column, type, value, size, indicator);
    }
    return leave(stmt, rc);
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value,
                             SQLLEN size, SQLLEN* indicator) {
    struct lab_handle* x;
    enter(stmt);
    if (type == SQL_C_WCHAR && (behaviours_of(stmt) & B_NOWCHAR)) {
        return own(stmt, SQL_ERROR, "HY003", "Program type out of range");
    }
    x = lookup(stmt);
    /* Only text asked for as SQL_C_CHAR is converted; every other type reads straight from the
       real driver. */
    if (type == SQL_C_CHAR && converts(x)) {
        return converted_data(stmt, x, column, value, size, indicator);
    }
    return leave(stmt, REAL(SQLGetData)(stmt, column, type, value, size, indicator));
}

/* --- information ---------------------------------------------------------- */

static int odd_version(SQLHDBC dbc, SQLUSMALLINT type) {
    /* Only the driver's ODBC version is changed; every other information type comes from the real
       driver. */
    return type == SQL_DRIVER_ODBC_VER && (behaviours_of(dbc) & B_ODDVERSION);
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                             SQLSMALLINT* len) {
    enter(dbc);
    if (odd_version(dbc, type)) {
        if (value && size > 0) {
            /* The text is cut to fit size, while the length says 4 whatever the buffer could hold. */
            snprintf(value, (size_t)size, "24.2");
        }
        if (len) {
            *len = 4;
        }
        return SQL_SUCCESS;
    }
    return leave(dbc, REAL(SQLGetInfo)(dbc, type, value, size, len));
}

#ifndef LAB_ANSI
SQLRETURN SQL_API SQLGetInfoW(SQLHDBC dbc, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size,
                              SQLSMALLINT* len) {
    enter(dbc);
    if (odd_version(dbc, type)) {
        static const char v[] = "24.2";
        SQLWCHAR* w = value;
        int i;
        /* size counts bytes and each character takes two with a terminator behind: size 6 holds
           "24" and the zero. The length says 8 bytes for the whole text. */
        for (i = 0; value && v[i] && (i + 1) * 2 < size; ++i) {
            w[i] = (SQLWCHAR)v[i];
        }
        if (value && size >= 2) {
            w[i] = 0;
        }
        if (len) {
            *len = 8;
        }
        return SQL_SUCCESS;
    }
    return leave(dbc, REAL(SQLGetInfoW)(dbc, type, value, size, len));
}
#endif

/* --- diagnostics ---------------------------------------------------------- */

/* What the lab answers for the handle's diagnostics instead of the real
 * driver: ASK_REAL when nothing (the real driver answers), else a return code. For a record
 * of its own the lab fills state, native error and message (a narrow text). */
#define ASK_REAL 1000 /* no return code of ODBC's */

/* found is set even when NULL. A failed last call with diag-invalid or diag-nodata wins over
   everything else, including a record of the lab's own; with neither, the real driver answers. */
static int own_diagnostic(SQLHANDLE h, SQLSMALLINT record, const struct lab_handle** found) {
    struct lab_handle* x = lookup(h);
    *found = x;
    if (!x) {
        return ASK_REAL;
    }
    {
        const unsigned b = x->conn ? x->conn->behaviours : 0;
        if (x->failed && (b & B_DIAGINVALID)) {
            return SQL_INVALID_HANDLE;
        }
        if (x->failed && (b & B_DIAGNODATA)) {
            return SQL_NO_DATA;
        }
    }
    if (x->own == OWN_SILENT) {
        return SQL_NO_DATA;
    }
    if (x->own == OWN_RECORD) {
        /* The lab keeps one record per call, so record 2 or beyond is SQL_NO_DATA. */
        return record == 1 ? SQL_SUCCESS : SQL_NO_DATA;
    }
    return ASK_REAL;
}

/* The length is always the whole text's. SQL_SUCCESS needs room for the terminator: a 20-character
   message in 20 bytes comes back as 19 characters with SQL_SUCCESS_WITH_INFO, as does any call
   without a buffer. */
static SQLRETURN copy_out(const char* text, SQLCHAR* out, SQLSMALLINT size, SQLSMALLINT* len) {
    const size_t n = strlen(text);
    if (len) {
        *len = (SQLSMALLINT)n;
    }
    if (out && size > 0) {
        snprintf((char*)out, (size_t)size, "%s", text);
    }
    return out && (size_t)size > n ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT size,
                                SQLSMALLINT* len) {
    const struct lab_handle* x;
    const int rc = own_diagnostic(h, record, &x);
    if (rc == ASK_REAL) {
        return REAL(SQLGetDiagRec)(type, h, record, state, native, message, size, len);
    }
    if (rc != SQL_SUCCESS) {
        return (SQLRETURN)rc;
    }
    if (state) {
        /* Six bytes: five state characters and the terminator that snprintf left in x->state. */
        memcpy(state, x->state, 6);
    }
    if (native) {
        *native = 0;
    }
    return copy_out(x->message, message, size, len);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record,
                                  SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT size,
                                  SQLSMALLINT* len) {
    const struct lab_handle* x;
    /* Record 0 is the diagnostic header. It counts as record 1 here, so header fields are answered
       from the lab's record when there is one. */
    const int rc = own_diagnostic(h, record == 0 ? 1 : record, &x);
    if (rc == ASK_REAL) {
        return REAL(SQLGetDiagField)(type, h, record, field, value, size, len);
    }
    /* The header's record count: 1 with a record of the lab's own, 0 when the lab answers silently
       or with SQL_NO_DATA. */
    if (field == SQL_DIAG_NUMBER && rc != SQL_INVALID_HANDLE) {
        *(SQLINTEGER*)value = rc == SQL_SUCCESS ? 1 : 0;
        return SQL_SUCCESS;
    }
    if (rc != SQL_SUCCESS) {
        return (SQLRETURN)rc;
    }
    switch (field) {
        case SQL_DIAG_SQLSTATE:
            return copy_out(x->state, value, size, len);
        case SQL_DIAG_MESSAGE_TEXT:
            return copy_out(x->message, value, size, len);
        case SQL_DIAG_NATIVE:
            *(SQLINTEGER*)value = 0;
            return SQL_SUCCESS;
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
            return copy_out("ODBC 3.0", value, size, len);
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return copy_out("", value, size, len);
        default:
            /* Fields the lab keeps no value for are answered with SQL_NO_DATA. */
            return SQL_NO_DATA;
    }
}

#ifndef LAB_ANSI
static SQLRETURN copy_out_wide(const char* text, SQLWCHAR* out, SQLSMALLINT size,
                               SQLSMALLINT* len_bytes_or_chars, int in_bytes) {
    const size_t n = strlen(text);
    /* SQLGetDiagFieldW passes its size and length in bytes, SQLGetDiagRecW in characters. A
       30-character text in 64 bytes: room 32, length 60, SQL_SUCCESS. */
    const size_t room = in_bytes ? (size_t)size / sizeof(SQLWCHAR) : (size_t)size;
    size_t i;
    if (len_bytes_or_chars) {
        *len_bytes_or_chars = (SQLSMALLINT)(in_bytes ? n * sizeof(SQLWCHAR) : n);
    }
    if (out && room > 0) {
        for (i = 0; i < n && i + 1 < room; ++i) {
            /* Each byte is widened to one character; the lab's texts are ASCII, so nothing is
               lost. */
            out[i] = (unsigned char)text[i];
        }
        out[i] = 0;
    }
    return out && room > n ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record, SQLWCHAR* state,
                                 SQLINTEGER* native, SQLWCHAR* message, SQLSMALLINT size,
                                 SQLSMALLINT* len) {
    const struct lab_handle* x;
    const int rc = own_diagnostic(h, record, &x);
    if (rc == ASK_REAL) {
        return REAL(SQLGetDiagRecW)(type, h, record, state, native, message, size, len);
    }
    if (rc != SQL_SUCCESS) {
        return (SQLRETURN)rc;
    }
    if (state) {
        /* A room of six characters holds the five state characters and the terminator. */
        copy_out_wide(x->state, state, 6, NULL, 0);
    }
    if (native) {
        *native = 0;
    }
    return copy_out_wide(x->message, message, size, len, 0);
}

SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record,
                                   SQLSMALLINT field, SQLPOINTER value, SQLSMALLINT size,
                                   SQLSMALLINT* len) {
    const struct lab_handle* x;
    const int rc = own_diagnostic(h, record == 0 ? 1 : record, &x);
    if (rc == ASK_REAL) {
        return REAL(SQLGetDiagFieldW)(type, h, record, field, value, size, len);
    }
    if (field == SQL_DIAG_NUMBER && rc != SQL_INVALID_HANDLE) {
        *(SQLINTEGER*)value = rc == SQL_SUCCESS ? 1 : 0;
        return SQL_SUCCESS;
    }
    if (rc != SQL_SUCCESS) {
        return (SQLRETURN)rc;
    }
    switch (field) {
        case SQL_DIAG_SQLSTATE:
            return copy_out_wide(x->state, value, size, len, 1);
        case SQL_DIAG_MESSAGE_TEXT:
            return copy_out_wide(x->message, value, size, len, 1);
        case SQL_DIAG_NATIVE:
            *(SQLINTEGER*)value = 0;
            return SQL_SUCCESS;
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
            return copy_out_wide("ODBC 3.0", value, size, len, 1);
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return copy_out_wide("", value, size, len, 1);
        default:
            return SQL_NO_DATA;
    }
}
#endif
