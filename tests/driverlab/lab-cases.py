#!/usr/bin/env python3
"""The table of cases of the driver lab: one case is the program's run
through the lab with some behaviours switched on, compared with its run
through psqlODBC directly (the reference).

usage: lab-cases.py SOURCE_DIR HARNESS_DIR ARCH CASE PROGRAM [EMULATOR...]
  ARCH      x86_64, or i386 for a 32-bit Windows program (the harness's i386
            drivers)
  CASE      a name of CASES below
  PROGRAM   quillmere-export (Linux) or quillmere-export.exe, then the
            emulator that runs it (Wine)

Each run is an export uploaded to the HTTPS stand-in and a --check run. The
same, in both runs:
  - the exit status and the standard output of the export (ports, report
    paths and times aside);
  - the request body outside the archive, and the eight tables' bytes;
  - the log WizardDebug.log (times and paths aside);
  - the migration report's errors and warnings (codes and counts); notes may
    differ: a driver's limits are noted, never warned about;
  - the check's exit status; a table FAILED through the lab only when it
    FAILED through psqlODBC too.
The reference runs once per harness and architecture (under a lock), the
first case to need it makes it.

The typed cases run the harness's second company (the login sagetyped),
whose columns have the Sage driver's types; typed-values runs it through
psqlODBC directly and checks its floating values' texts against TYPED_TEXTS.

The cases of REFUSED_LOGINS are no comparison: the driver refuses the login
(the user is logged in elsewhere, the company is in use), and the program
must fail with the driver's words and its own advice, leaving nothing.
"""

import base64
import fcntl
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from exportruns import PASSWORD, TABLES, export_args, make_ca, make_company, standin, windows  # noqa: E402

# The logins of the harness's two companies.
MANAGER = "manager"
TYPED = "sagetyped"

# name -> (behaviours, the harness's place of lab data sources[, the
# company's login: "sagetyped" is the company with the Sage driver's column
# types, tests/harness/sage-typed-company.sql])
CASES = {
    "plain": ("", "lab"),
    "narrow": ("narrow", "lab"),
    "aggregates": ("aggregates", "lab"),
    "norowcount": ("norowcount", "lab"),
    "narrow-norowcount": ("narrow,norowcount", "lab"),
    "aggregates-norowcount": ("aggregates,norowcount", "lab"),
    "noblock": ("noblock", "lab"),
    "noblock-info": ("noblock-info", "lab"),
    "nowchar": ("nowchar", "lab-ansi"),
    "narrow-diag-invalid": ("narrow,diag-invalid", "lab"),
    "narrow-diag-nodata": ("narrow,diag-nodata", "lab"),
    "oddversion": ("oddversion", "lab"),
    "onelogin": ("onelogin", "lab"),
    "slow": ("slow", "lab"),
    # The main combination: what the users' driver is publicly known to do.
    "sage": ("narrow,norowcount,noblock", "lab"),
    # Every limit at once.
    "sage-all": ("narrow,norowcount,noblock,nowchar,diag-invalid,oddversion,onelogin,slow",
                 "lab-ansi"),
    # The company with floating money, varchar dates and smallint flags,
    # through the lab alone and through the main combination.
    "typed-plain": ("", "lab", TYPED),
    "typed-sage": ("narrow,norowcount,noblock", "lab", TYPED),
    # Its names beyond ASCII through the driver without wide characters.
    "typed-nowchar": ("nowchar", "lab-ansi", TYPED),
}

# The value texts of the typed company's floating columns (and its text
# date and flags) as its tables must hold them: general notation, at most
# 15 significant digits, fixed from 0.00001 up to 15 digits before the point,
# scientific otherwise ("E", a "-" only before a negative exponent), 0 for
# zero of either sign; and its names in Windows-1252. (table, the line's
# first value, column, the value as written: bare, or between double quotes)
TYPED_TEXTS = [
    ("Sales Ledger Codes.csv", "CAS001", "ACCOUNT_NAME", '"Café Castle – Tea Rooms €"'),
    ("Purchase Ledger Codes.csv", "SUP102", "ACCOUNT_NAME", '"Quayside Metals £"'),
    ("Sales Ledger Codes.csv", "CAS001", "BALANCE", "0.3"),  # 0.1 + 0.2
    ("Sales Ledger Codes.csv", "CAS001", "SETTLEMENT_DISC_RATE", "2.5"),
    ("Sales Ledger Codes.csv", "CAS001", "CREDIT_LIMIT", "3000"),
    ("Sales Ledger Codes.csv", "CAS001", "ACCOUNT_ON_HOLD", "0"),
    ("Sales Ledger Codes.csv", "CAS001", "DATE_ACCOUNT_OPENED", '"01/04/2015"'),
    ("Sales Ledger Codes.csv", "DUN002", "SETTLEMENT_DISC_RATE", "0.333333333333333"),
    ("Sales Ledger Codes.csv", "DUN002", "CREDIT_LIMIT", "3149.97"),  # 3 x 1049.99
    ("Sales Ledger Codes.csv", "DUN002", "BALANCE", "0"),  # negative zero
    ("Sales Ledger Codes.csv", "DUN002", "ACCOUNT_ON_HOLD", "1"),
    ("Sales Ledger Codes.csv", "DUN002", "DATE_ACCOUNT_OPENED", '"31/01/2016"'),
    ("Sales Ledger Codes.csv", "EMP003", "BALANCE", ""),
    ("Sales Ledger Codes.csv", "EMP003", "CREDIT_LIMIT", ""),
    ("Sales Ledger Codes.csv", "EMP003", "DATE_ACCOUNT_OPENED", '""'),
    ("Purchase Ledger Codes.csv", "SUP101", "CREDIT_LIMIT", "1E20"),
    ("Purchase Ledger Codes.csv", "SUP101", "BALANCE", "-2500.3"),  # -2500.1 - 0.2
    ("Purchase Ledger Codes.csv", "SUP101", "SETTLEMENT_DISC_RATE", "0"),
    ("Purchase Ledger Codes.csv", "SUP102", "SETTLEMENT_DISC_RATE", "0.00001"),
    ("Purchase Ledger Codes.csv", "SUP102", "CREDIT_LIMIT", "123456789012345"),
    ("Purchase Ledger Codes.csv", "SUP102", "BALANCE", "1.23456789012346E15"),
    ("Purchase Ledger Codes.csv", "SUP102", "DATE_ACCOUNT_OPENED", '"29/02/2016"'),
    ("Nominal Ledger Codes.csv", "0020", "BALANCE", "0.00001"),
    ("Nominal Ledger Codes.csv", "0040", "BALANCE", "9E-6"),
    ("Nominal Ledger Codes.csv", "1100", "BALANCE", "0.666666666666667"),
    ("Nominal Ledger Codes.csv", "1200", "BALANCE", "12345.6789012346"),
    ("Nominal Ledger Codes.csv", "2200", "BALANCE", "-1.5E-7"),
    ("Nominal Ledger Codes.csv", "4000", "BALANCE", "-1E15"),
    ("Nominal Ledger Codes.csv", "5000", "BALANCE", "999999999999999"),
    ("Nominal Ledger Codes.csv", "9998", "BALANCE", "1E-300"),
    ("Sales Ledger Transactions.csv", "1", "NET_AMOUNT", "89.97"),  # 3 x 29.99
    ("Sales Ledger Transactions.csv", "1", "TAX_AMOUNT", "17.994"),
    ("Sales Ledger Transactions.csv", "1", "GROSS_AMOUNT", "107.964"),
    ("Sales Ledger Transactions.csv", "1", "JOURNAL_AMOUNT", "107.964"),
    ("Sales Ledger Transactions.csv", "2", "NET_AMOUNT", "0"),  # negative zero
    ("Sales Ledger Transactions.csv", "2", "TAX_AMOUNT", "-0.3"),  # -0.1 - 0.2
    ("Sales Ledger Transactions.csv", "2", "OUTSTANDING", "-0.3"),
    ("Sales Ledger Transactions.csv", "3", "JOURNAL_AMOUNT", "-0.01"),
    ("Purchase Ledger Transactions.csv", "4", "NET_AMOUNT", "1234.5678"),
    ("Purchase Ledger Transactions.csv", "4", "TAX_AMOUNT", "246.91356"),
    ("Purchase Ledger Transactions.csv", "4", "GROSS_AMOUNT", "1481.48136"),
    ("Nominal Ledger Transactions.csv", "7", "NET_AMOUNT", "1E20"),
    ("Nominal Ledger Transactions.csv", "7", "JOURNAL_AMOUNT", "1E20"),
    ("Payments.csv", "5", "AMOUNT", "0.3"),  # 0.1 + 0.2
    ("Receipts.csv", "3", "AMOUNT", "0.01"),
    ("Receipts.csv", "6", "AMOUNT", "1.5E-7"),
]

# Logins that the driver refuses (no reference run): the export fails, says
# the driver's words and what the user can do, and leaves nothing behind.
# name -> (behaviours, what the program must say besides the driver's words)
REFUSED_LOGINS = {
    # Another process holds the user's login (Sage open with the same user).
    "user-logged-in": ("onelogin", r"(?is)logged in.*Sage|Sage.*logged in"),
    # A backup, year end or data check holds the company.
    "company-in-use": ("companyinuse", r""),
}

SOURCE, HARNESS, ARCH, CASE, PROGRAM = sys.argv[1:6]
EMULATOR = sys.argv[6:]
ON_WINE = bool(EMULATOR)
NATIVE = windows if ON_WINE else (lambda p: p)


def odbc_env(place, extra):
    """The environment that leads unixODBC to the harness's `place` ("" for
    psqlODBC directly) for the program's architecture."""
    top = os.path.join(HARNESS, place) if place else HARNESS
    sysini = os.path.join(top, "i386") if ARCH == "i386" else top
    env = dict(os.environ, ODBCSYSINI=sysini, ODBCINI=os.path.join(top, "odbc.ini"),
               LANG="en_GB.UTF-8", LC_ALL="en_GB.UTF-8")
    for key in list(env):
        if key.startswith("DRIVERLAB_"):
            del env[key]
    if ON_WINE:
        # A Windows driver delivers SQL_C_CHAR text in the ANSI code page
        # (Wine's for en_GB: Windows-1252), not in the Unix client's UTF-8.
        env["DRIVERLAB_CODEPAGE"] = "1252"
    env.update(extra)
    return env


def run_program(base, certs, env, user=MANAGER):
    """The export (uploaded to the stand-in) and the check, in `base`, as
    `user` (the harness reaches a company through its login). Returns what
    the comparison reads."""
    home, work, secret = make_company(base, PASSWORD, native=NATIVE)
    record = os.path.join(base, "record")
    result = {}
    with standin(SOURCE, certs, record, "accept") as url:
        args = export_args(home, work, url, certs, secret, native=NATIVE) + ["--no-browser"]
        args[args.index("--user") + 1] = user
        run = subprocess.run(EMULATOR + [PROGRAM] + args, env=env, capture_output=True,
                             timeout=900)
        result["status"] = run.returncode
        result["out"] = run.stdout.decode("utf-8", "replace")
        result["err"] = run.stderr.decode("utf-8", "replace")
        check = subprocess.run(EMULATOR + [PROGRAM] + args + ["--check"], env=env,
                               capture_output=True, timeout=900)
        result["check_status"] = check.returncode
        result["check_out"] = check.stdout.decode("utf-8", "replace")
        result["check_err"] = check.stderr.decode("utf-8", "replace")
    bodies = sorted(n for n in os.listdir(record) if n.endswith(".body"))
    result["body"] = ""
    if len(bodies) == 1:
        with open(os.path.join(record, bodies[0]), "rb") as f:
            result["body"] = base64.b64encode(f.read()).decode()
    log = os.path.join(work, "WizardDebug.log")
    result["log"] = open(log, "rb").read().decode("cp1252") if os.path.exists(log) else ""
    result["findings"] = []
    for name in sorted(os.listdir(work)):
        if name.endswith(".report.json"):
            with open(os.path.join(work, name), encoding="utf-8") as f:
                report = json.load(f)
            result["findings"] = [[x["code"], x["severity"], x["count"]]
                                  for x in report["findings"]]
    for key, value in result.items():
        if isinstance(value, str) and key != "body":
            result[key] = value.replace(NATIVE(base), "BASE").replace(base, "BASE")
    return result


def reference(certs, user=MANAGER):
    """psqlODBC's run of `user`'s company, made once per cluster and
    architecture."""
    cluster = open(os.path.join(HARNESS, "cluster")).read().strip()
    path = os.path.join(cluster,
                        f"driverlab-reference-{ARCH}-{'wine' if ON_WINE else 'linux'}-{user}")
    with open(path + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(path + ".json"):
            base = tempfile.mkdtemp(prefix="driverlab-reference-")
            try:
                result = run_program(os.path.join(base, "run"), certs, odbc_env("", {}), user)
            finally:
                shutil.rmtree(base, ignore_errors=True)
            with open(path + ".tmp", "w") as f:
                json.dump(result, f)
            os.rename(path + ".tmp", path + ".json")
        with open(path + ".json") as f:
            return json.load(f)


def normal(text):
    text = text.replace("\r\n", "\n")
    text = re.sub(r"localhost:[0-9]+", "localhost:PORT", text)
    text = re.sub(r"[0-9]{2}/[0-9]{2}/[0-9]{2,4} [0-9]{2}:[0-9]{2}:[0-9]{2}", "TIME", text)
    text = re.sub(r"_[0-9]{8}_[0-9]{4}", "_STAMP", text)
    # Notes may differ (see above): the report's count of them too.
    text = re.sub(r"[0-9]+ notes?\b", "N notes", text)
    return text


def tables(body_b64):
    """The request body outside the archive, and the archive's tables."""
    body = base64.b64decode(body_b64)
    start = body.find(b"<buffer>")
    end = body.find(b"</buffer>", start)
    if start < 0 or end < 0:
        return body, {}
    start += len(b"<buffer>")
    data = base64.b64decode(body[start:end].replace(b"\r\n", b""))
    with zipfile.ZipFile(io.BytesIO(data)) as z:
        return body[:start] + body[end:], {n: z.read(n) for n in z.namelist()}


def errors_and_warnings(findings):
    return [f for f in findings if f[1] in ("error", "warning")]


def compare(ref, lab):
    failures = []
    if lab["status"] != ref["status"]:
        failures.append(f"the export's exit status is {lab['status']}, through psqlODBC "
                        f"{ref['status']}:\n{lab['err']}")
    for key, what in (("out", "the export's output"), ("log", "the log")):
        if normal(lab[key]) != normal(ref[key]):
            failures.append(f"{what} differs:\n--- psqlODBC\n{normal(ref[key])}\n--- lab\n"
                            f"{normal(lab[key])}")
    if not ref["body"]:
        failures.append("the reference run sent nothing")
    elif not lab["body"]:
        failures.append("nothing was sent")
    else:
        ref_rest, ref_tables = tables(ref["body"])
        lab_rest, lab_tables = tables(lab["body"])
        if list(lab_tables) != TABLES:
            failures.append(f"the archive holds {list(lab_tables)}")
        for name in TABLES:
            if lab_tables.get(name) != ref_tables.get(name):
                failures.append(f"{name} differs:\n--- psqlODBC\n"
                                f"{ref_tables.get(name, b'').decode('cp1252')}\n--- lab\n"
                                f"{lab_tables.get(name, b'').decode('cp1252')}")
        if lab_rest != ref_rest:
            failures.append("the request outside the archive differs")
    if errors_and_warnings(lab["findings"]) != errors_and_warnings(ref["findings"]):
        failures.append(f"the report's errors and warnings differ: psqlODBC "
                        f"{errors_and_warnings(ref['findings'])}, lab "
                        f"{errors_and_warnings(lab['findings'])}")
    if lab["check_status"] != ref["check_status"]:
        failures.append(f"the check's exit status is {lab['check_status']}, through psqlODBC "
                        f"{ref['check_status']}")
    if lab["check_out"].count("FAILED") > ref["check_out"].count("FAILED"):
        failures.append(f"the check FAILED tables that psqlODBC read:\n{lab['check_out']}"
                        f"{lab['check_err']}")
    return failures


def value_texts(body_b64):
    """Where the tables of the typed company differ from TYPED_TEXTS."""
    if not body_b64:
        return ["nothing was sent"]
    _, written = tables(body_b64)
    failures = []
    for table, key, column, expected in TYPED_TEXTS:
        lines = written.get(table, b"").decode("cp1252").split("\r\n")
        header = [name.strip() for name in lines[0].split(",")]
        # The typed company's texts hold no comma: a line splits at each.
        rows = [line.split(",") for line in lines[1:] if line]
        found = [row for row in rows if row[0].strip('"') == key]
        if len(found) != 1 or column not in header:
            failures.append(f"{table}: {len(found)} lines of {key}, columns {header}")
            continue
        got = found[0][header.index(column)]
        if got != expected:
            failures.append(f"{table} {key} {column}: {got!r}, not {expected!r}")
    return failures


def refused_login(top, certs):
    behaviours, advice = REFUSED_LOGINS[CASE]
    locks = os.path.join(top, "logins")
    os.makedirs(locks)
    base = os.path.join(top, "run")
    home, work, secret = make_company(base, PASSWORD, native=NATIVE)
    env = odbc_env("lab", {"DRIVERLAB_BEHAVIOURS": behaviours, "DRIVERLAB_LOCK_DIR": locks})
    with open(os.path.join(locks, "manager.login"), "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        with standin(SOURCE, certs, os.path.join(base, "record"), "accept") as url:
            args = export_args(home, work, url, certs, secret, native=NATIVE) + ["--no-browser"]
            run = subprocess.run(EMULATOR + [PROGRAM] + args, env=env, capture_output=True,
                                 timeout=900)
    err = run.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
    failures = []
    if run.returncode != 1:
        failures.append(f"exit status {run.returncode}, not 1")
    words = ("the company data is in use" if behaviours == "companyinuse" else
             "the user manager is already logged in")
    if words not in err:
        failures.append(f"the driver's words ({words}) are not shown")
    own = "\n".join(line for line in err.splitlines() if "Unable to log in:" not in line)
    if advice and not re.search(advice, own):
        failures.append(f"the program's own words do not say /{advice}/")
    left = [n for n in os.listdir(work) if n != "WizardDebug.log"]
    if left:
        failures.append(f"left in the work directory: {left}")
    print(f"{CASE} ({behaviours}): {'as expected' if not failures else 'DIFFERENT'}\n{err}")
    for f in failures:
        print(f"FAILED: {f}", file=sys.stderr)
    return 1 if failures else 0


def main():
    if CASE in REFUSED_LOGINS:
        top = tempfile.mkdtemp(prefix=f"driverlab-{CASE}-")
        try:
            return refused_login(top, make_ca(SOURCE, top))
        finally:
            shutil.rmtree(top, ignore_errors=True)
    if CASE == "typed-values":
        # The typed company through psqlODBC directly: its value texts.
        top = tempfile.mkdtemp(prefix=f"driverlab-{CASE}-")
        try:
            failures = value_texts(reference(make_ca(SOURCE, top), TYPED)["body"])
        finally:
            shutil.rmtree(top, ignore_errors=True)
        print(f"{CASE}: {len(TYPED_TEXTS) - len(failures)} of {len(TYPED_TEXTS)} value texts "
              "as they should be")
        for f in failures:
            print(f"FAILED: {f}", file=sys.stderr)
        return 1 if failures else 0
    if CASE not in CASES:
        print(f"no case {CASE}; the cases: "
              f"{', '.join(list(CASES) + list(REFUSED_LOGINS) + ['typed-values'])}",
              file=sys.stderr)
        return 2
    behaviours, place, *company = CASES[CASE]
    user = company[0] if company else MANAGER
    top = tempfile.mkdtemp(prefix=f"driverlab-{CASE}-")
    try:
        certs = make_ca(SOURCE, top)
        ref = reference(certs, user)
        statements = os.path.join(top, "statements.log")
        lab = run_program(os.path.join(top, "run"), certs, odbc_env(place, {
            "DRIVERLAB_BEHAVIOURS": behaviours,
            "DRIVERLAB_LOCK_DIR": os.path.join(top, "logins"),
            "DRIVERLAB_LOG": statements,
        }), user)
        failures = compare(ref, lab)
        refused = []
        if os.path.exists(statements):
            refused = [line for line in open(statements).read().splitlines()
                       if line.startswith("refused")]
        print(f"{CASE} ({behaviours or 'no behaviour'}): "
              f"{'same as psqlODBC' if not failures else 'DIFFERENT'}; "
              f"{len(refused)} statements refused")
        for line in refused:
            print("  " + line)
        for f in failures:
            print(f"FAILED: {f}", file=sys.stderr)
        return 1 if failures else 0
    finally:
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
