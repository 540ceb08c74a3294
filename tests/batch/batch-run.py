#!/usr/bin/env python3
"""quillmere-export --batch on five clients of one Sage home directory,
through the driver lab (one login per user) and the HTTPS stand-in:

  Wren & Hollis Joinery Ltd  manager/letmein    sound books
  Kestrel Cafe Co-operative  kestrel/letmein    books whose report has errors
  Hollis Properties          hollis             the list's password file is wrong
  Held Holdings              held               another process holds the login
  Vacant Ltd                 vacant/vacant-pw   empty ledgers

Runs: a list with bad lines (nothing runs), the triage alone, a batch
stopped by SIGINT in the middle, --only with --review (the archive kept),
the same list again (resume: the sent client skipped, the kept archive
resent, the failed ones failing again), --retry-failed once the password
and the login are put right. After each, the status sheet's every figure
against the clients' own reports, summaries and what the service received.

  batch-run.py SOURCE HARNESS ARCH PROGRAM [EMULATOR...]
Under Wine (an emulator given) the SIGINT reaches the program as the
console's Ctrl-C. A stopped run must end within STOP_LIMIT seconds of it: a
reader ended inside a driver call may take seconds to go under Wine, and the
program must not wait for it without end."""

import csv
import fcntl
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "windows"))
from exportruns import make_ca, standin, windows  # noqa: E402

SOURCE, HARNESS, ARCH, PROGRAM = sys.argv[1:5]
EMULATOR = sys.argv[5:]
ON_WINE = bool(EMULATOR)
NATIVE = windows if ON_WINE else (lambda p: p)

# name, directory, user, password given in the list's file, note
CLIENTS = [
    ("Wren & Hollis Joinery Ltd", "Wren", "manager", "letmein", "pilot <first>"),
    ("Kestrel Caf\u00e9 Co-operative", "Kestrel", "kestrel", "letmein", "=report, \"errors\""),
    ("Hollis Properties", "Hollis", "hollis", "not-the-password", ""),
    ("Held Holdings", "Held", "held", "held-pw", "Sage left open"),
    ("Vacant Ltd", "Vacant", "vacant", "vacant-pw", ""),
]
FAILURES = []
# Seconds within which a run ends once interrupted (the program's own bound
# on a reader that does not end is ten seconds; the rest is the emulator).
STOP_LIMIT = 60


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print(f"FAILED: {what}", file=sys.stderr)


def make_home(base):
    """The Sage home directory listing the five companies, a password file
    per client, and the client list. Returns (list, work, secrets dir)."""
    lines = []
    for name, directory, _, _, _ in CLIENTS:
        data = os.path.join(base, "Sage Data", directory, "ACCDATA")
        os.makedirs(data)
        with open(os.path.join(data, "SETUP.DTA"), "wb") as f:
            f.write((b"\x01\x02\x03" + name.encode("cp1252")).ljust(103, b" "))
        lines.append(NATIVE(os.path.dirname(data)))
    home = os.path.join(base, "home")
    os.makedirs(home)
    with open(os.path.join(home, "COMPANY"), "wb") as f:
        f.write("\r\n".join(lines).encode("utf-8") + b"\r\n")
    secrets = os.path.join(base, "secrets")
    os.makedirs(secrets)
    rows = [["company", "sage version", "user", "password file", "chart", "note"]]
    for name, _, user, password, note in CLIENTS:
        secret = os.path.join(secrets, user + ".pw")
        with open(secret, "w") as f:
            f.write(password + "\r\n")
        os.chmod(secret, 0o600)
        rows.append([name, "17", user, NATIVE(secret), "1", note])
    listing = os.path.join(base, "clients.csv")
    with open(listing, "w", newline="", encoding="utf-8") as f:
        csv.writer(f).writerows(rows)
    work = os.path.join(base, "work")
    return listing, home, work, secrets


class Batch:
    def __init__(self, base, certs, locks):
        self.base = base
        self.certs = certs
        self.listing, self.home, self.work, self.secrets = make_home(base)
        top = os.path.join(HARNESS, "lab")
        self.env = dict(os.environ, ODBCSYSINI=os.path.join(top, "i386") if ARCH == "i386" else top,
                        ODBCINI=os.path.join(top, "odbc.ini"), LANG="en_GB.UTF-8",
                        LC_ALL="en_GB.UTF-8", DRIVERLAB_BEHAVIOURS="onelogin",
                        DRIVERLAB_LOCK_DIR=locks)
        self.env.pop("QUILLMERE_SAGE_PASSWORD", None)

    def args(self, url, listing=None):
        return [PROGRAM, "--batch", NATIVE(listing or self.listing), "--home", NATIVE(self.home),
                "--work-dir", NATIVE(self.work), "--service-url", url, "--ca-file",
                NATIVE(os.path.join(self.certs, "ca.pem"))]

    def run(self, url, extra=(), listing=None, interrupt_when=None, env=None):
        process = subprocess.Popen(EMULATOR + self.args(url, listing) + list(extra),
                                   env=dict(self.env, **(env or {})), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        interrupted = False
        if interrupt_when:
            deadline = time.time() + 300
            while process.poll() is None and time.time() < deadline:
                if interrupt_when():
                    process.send_signal(signal.SIGINT)
                    interrupted = True
                    break
                time.sleep(0.02)
        try:
            out, err = process.communicate(timeout=STOP_LIMIT if interrupted else 400)
        except subprocess.TimeoutExpired:
            process.kill()
            out, err = process.communicate()
            check(False, "the run did not end within " +
                  (f"{STOP_LIMIT} s of the interrupt" if interrupted else "400 s"))
        return process.returncode, out.decode("utf-8", "replace"), err.decode("utf-8", "replace")

    def sheet(self):
        with open(os.path.join(self.work, "batch.json"), encoding="utf-8") as f:
            return json.load(f)

    def client(self, sheet, name):
        return next(c for c in sheet["clients"] if c["company"] == name)


def sheet_holds_true(batch, service_record):
    """Every figure of the sheet against the clients' own files, the CSV and
    HTML against the JSON, and the totals against the lines."""
    sheet = batch.sheet()
    clients = sheet["clients"]
    check([c["company"] for c in clients] == [c[0] for c in CLIENTS], "the sheet's clients")
    for c in clients:
        folder = os.path.join(batch.work, c["folder"])
        if c["report"]:
            report_json = os.path.join(batch.work, c["reportJson"])
            check(os.path.exists(os.path.join(batch.work, c["report"])),
                  f"{c['company']}: the report page {c['report']} exists")
            with open(report_json, encoding="utf-8") as f:
                report = json.load(f)
            check(report["company"] == c["company"], f"{c['company']}: the report's company")
            check([c["errors"], c["warnings"], c["notes"]] ==
                  [report["counts"]["error"], report["counts"]["warning"],
                   report["counts"]["note"]], f"{c['company']}: the report's counts in the sheet")
            check(c["records"] == sum(t["records"] for t in report["tables"]),
                  f"{c['company']}: the records in the sheet ({c['records']}) against the report")
            summary = os.path.join(batch.work, c["summary"]) if c["summary"] else ""
            if summary:
                text = open(summary, encoding="utf-8", errors="replace").read()
                counted = sum(int(m) for m in re.findall(r"\n  records +([0-9]+)", text))
                check(counted == c["records"], f"{c['company']}: the summary's records")
        if c["outcome"] == "sent":
            number = re.search(r"id=([0-9]+)$", c["importAddress"])
            check(number is not None, f"{c['company']}: an import page address")
            if number:
                received = os.path.join(service_record, f"import-{number.group(1)}.zip")
                check(os.path.exists(received), f"{c['company']}: the service holds import "
                      f"{number.group(1)}")
        if c["outcome"] == "kept":
            check(os.path.exists(os.path.join(batch.work, c["archive"])),
                  f"{c['company']}: the kept archive {c['archive']} is there")
        check(not [n for n in os.listdir(folder) if n.endswith((".csv", ".part"))]
              if os.path.isdir(folder) else True, f"{c['company']}: no table or part file left")
    totals = sheet["totals"]
    for word in ["sent", "kept", "refused", "failed", "stopped", "skipped", "not run"]:
        check(totals[word] == sum(1 for c in clients if c["outcome"] == word),
              f"the total of {word}")
    check(totals["records"] == sum(c["records"] or 0 for c in clients), "the total of records")
    check(totals["errors"] == sum(c["errors"] or 0 for c in clients), "the total of errors")
    with open(os.path.join(batch.work, "batch.csv"), encoding="utf-8", newline="") as f:
        rows = list(csv.DictReader(f))
    check([r["company"] for r in rows] == [c["company"] for c in clients], "the CSV's clients")
    for r, c in zip(rows, clients):
        check(r["outcome"] == c["outcome"] and r["records"] == ("" if c["records"] is None else str(c["records"])) and
              r["import address"] == c["importAddress"], f"{c['company']}: the CSV's line")
    page = open(os.path.join(batch.work, "batch.html"), encoding="utf-8").read()
    check("pilot &lt;first&gt;" in page and "<first>" not in page, "the page escapes the notes")
    check(not [n for n in os.listdir(batch.work) if n.endswith(".part")],
          "no part file of the sheet left")
    return sheet


def outcomes(sheet):
    return [c["outcome"] for c in sheet["clients"]]


def main():
    top = tempfile.mkdtemp(prefix="batch-run-")
    try:
        certs = make_ca(SOURCE, top)
        locks = os.path.join(top, "logins")
        os.makedirs(locks)
        batch = Batch(os.path.join(top, "run"), certs, locks)
        record = os.path.join(top, "record")
        held = open(os.path.join(locks, "held.login"), "w")
        fcntl.flock(held, fcntl.LOCK_EX)
        with standin(SOURCE, certs, record, "accept") as url:
            # Bad lines: each named by its number, nothing run.
            bad = os.path.join(top, "bad.csv")
            with open(batch.listing, encoding="utf-8") as f:
                good = f.read()
            with open(bad, "w", encoding="utf-8") as f:
                f.write(good + "Nobody,5,u,pw,1,\n,17,u,pw,1,\n")
            status, out, err = batch.run(url, listing=bad)
            check(status == 2, f"a list with bad lines: exit status {status}, not 2\n{err}")
            check("line 7: the sage version \"5\" is not in the version list" in err and
                  "line 8: no company" in err, f"the bad lines are named:\n{err}")
            check(not os.path.exists(batch.work), "nothing is written for a bad list")

            # The triage alone: the wrong password and the held login fail.
            status, out, err = batch.run(url, ["--triage-only"])
            check(status == 5, f"--triage-only: exit status {status}, not 5\n{out}{err}")
            sheet = batch.sheet()
            check([c["triage"] for c in sheet["clients"]] ==
                  ["ok", "ok", "failed", "failed", "ok"], f"the triage: {sheet}")
            check("already logged in" in batch.client(sheet, "Held Holdings")["triageDetail"],
                  "the held login's triage names it")
            check(outcomes(sheet) == ["not run", "not run", "failed", "failed", "not run"],
                  f"the triage exports nothing: {outcomes(sheet)}")
            check(not os.listdir(record) if os.path.isdir(record) else True,
                  "the triage sends nothing")

            # The batch, stopped by Ctrl-C once the first client is sent.
            def first_sent():
                try:
                    return batch.sheet()["clients"][0]["outcome"] == "sent"
                except (OSError, ValueError, KeyError):
                    return False
            status, out, err = batch.run(url, interrupt_when=first_sent,
                                         env={"DRIVERLAB_BEHAVIOURS": "onelogin,slow",
                                              "DRIVERLAB_DELAY_MS": "40"})
            check(status == 130, f"interrupted: exit status {status}, not 130\n{out}{err}")
            sheet = sheet_holds_true(batch, record)
            check(sheet["state"] == "stopped", "the sheet says the batch stopped")
            got = outcomes(sheet)
            print(f"interrupted after the first client: {got}")
            # The interrupt lands in the second client, or between the two
            # (then no client is stopped, the rest are not run).
            check(got[0] == "sent" and got.count("stopped") <= 1 and "stopped" not in got[2:],
                  f"interrupted: at most the second client stopped: {got}")
            stopped = got.index("stopped") if "stopped" in got else -1
            for c in sheet["clients"][stopped + 1:]:
                if c["outcome"] == "not run":
                    check("stopped before" in c["message"], f"{c['company']}: not reached")
            if stopped >= 0:
                folder = os.path.join(batch.work, sheet["clients"][stopped]["folder"])
                left = [n for n in os.listdir(folder) if n.endswith((".zip", ".csv"))]
                check(not left, f"the stopped client leaves no archive or table: {left}")

            # --only, with --review: that client alone, its archive kept.
            status, out, err = batch.run(url, ["--only", "Vacant Ltd", "--review"])
            check(status == 0, f"--only --review: exit status {status}, not 0\n{out}{err}")
            sheet = sheet_holds_true(batch, record)
            vacant = batch.client(sheet, "Vacant Ltd")
            check(vacant["outcome"] == "kept" and vacant["records"] == 0,
                  f"the empty company is kept with no records: {vacant}")
            sent_before = len([n for n in os.listdir(record) if n.startswith("import-") and
                               n.endswith(".zip")])

            # The same list again: the sent skipped, the kept archive resent.
            status, out, err = batch.run(url)
            check(status == 5, f"resumed: exit status {status}, not 5\n{out}{err}")
            sheet = sheet_holds_true(batch, record)
            check(outcomes(sheet) == ["sent", "sent", "failed", "failed", "sent"],
                  f"resumed: {outcomes(sheet)}\n{out}{err}")
            vacant = batch.client(sheet, "Vacant Ltd")
            check(vacant["triage"] == "not needed", "the kept archive is sent without Sage")
            reports = [n for n in os.listdir(os.path.join(batch.work, vacant["folder"]))
                       if n.endswith(".report.json")]
            check(len(reports) == 1, f"the kept archive is not exported again: {reports}")
            kestrel = batch.client(sheet, "Kestrel Caf\u00e9 Co-operative")
            check(kestrel["errors"] > 0, "the cafe's report has errors in the sheet")
            hollis = batch.client(sheet, "Hollis Properties")
            check("login" in hollis["message"], f"the wrong password's message: {hollis}")
            received = len([n for n in os.listdir(record) if n.startswith("import-") and
                            n.endswith(".zip")])
            check(received == 3, f"the service received {received} archives, not 3 "
                  f"(sent before this run: {sent_before})")

            # The password and the login put right: --retry-failed.
            with open(os.path.join(batch.secrets, "hollis.pw"), "w") as f:
                f.write("hollis-pw\n")
            fcntl.flock(held, fcntl.LOCK_UN)
            held.close()
            status, out, err = batch.run(url, ["--retry-failed"])
            check(status == 0, f"--retry-failed: exit status {status}, not 0\n{out}{err}")
            sheet = sheet_holds_true(batch, record)
            check(outcomes(sheet) == ["sent"] * 5, f"after --retry-failed: {outcomes(sheet)}")
            received = len([n for n in os.listdir(record) if n.startswith("import-") and
                            n.endswith(".zip")])
            check(received == 5, f"each client sent once: {received} archives")
            status, out, err = batch.run(url)
            check(status == 0 and received == len(
                [n for n in os.listdir(record) if n.startswith("import-") and n.endswith(".zip")]),
                  f"a finished batch again sends nothing: {status}\n{out}{err}")
    finally:
        shutil.rmtree(top, ignore_errors=True)
    print("batch: " + ("as expected" if not FAILURES else f"{len(FAILURES)} failures"))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
