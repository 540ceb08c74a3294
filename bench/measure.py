#!/usr/bin/env python3
"""Runs one command and prints what it cost, as one JSON object:

  wall_s      wall time
  cpu_s       user + system time of the whole process tree (the command and
              every descendant it waited for, from wait4)
  server_cpu_s  (with --server PID) CPU time the database server spent
              meanwhile: the postmaster PID, its live children and the
              children it reaped
  peak_kb     peak resident memory of each process, by name (the largest
              when several processes share a name); a process that runs
              the same program as its parent is named NAME/child
  threads     CPU seconds of each thread, by process name and thread name

Peaks and thread times are read from /proc every few milliseconds while
the processes live (VmHWM is a high-water mark, so a sample misses only what
a process does in its last milliseconds).

  measure.py [--server PID] [--interval S] -- COMMAND [ARGS...]
"""
import json
import os
import subprocess
import sys
import time

TICK = os.sysconf("SC_CLK_TCK")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return None


def stat_fields(path):
    text = read(path)
    if text is None:
        return None
    # The name is in parentheses and may hold spaces.
    close = text.rfind(")")
    name = text[text.find("(") + 1:close]
    return name, text[close + 2:].split()


def children(pid):
    found = []
    for tid in os.listdir(f"/proc/{pid}/task") if os.path.isdir(f"/proc/{pid}/task") else []:
        text = read(f"/proc/{pid}/task/{tid}/children")
        if text:
            found.extend(int(c) for c in text.split())
    return found


def tree(root):
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children(pid))
    return pids


def server_cpu(pid):
    """CPU seconds of the postmaster, its live children and its reaped ones."""
    fields = stat_fields(f"/proc/{pid}/stat")
    if fields is None:
        return 0.0
    rest = fields[1]
    total = sum(int(x) for x in rest[11:15])  # utime stime cutime cstime
    for child in children(pid):
        cf = stat_fields(f"/proc/{child}/stat")
        if cf:
            total += int(cf[1][11]) + int(cf[1][12])
    return total / TICK


def main(argv):
    server, interval = None, 0.01
    while argv and argv[0] != "--":
        option = argv.pop(0)
        if option == "--server":
            server = int(argv.pop(0))
        elif option == "--interval":
            interval = float(argv.pop(0))
        else:
            sys.exit(f"measure.py: unknown option {option}")
    command = argv[1:]
    if not command:
        sys.exit("usage: measure.py [--server PID] [--interval S] -- COMMAND [ARGS...]")

    server_before = server_cpu(server) if server else 0.0
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    names = {}     # pid -> process name
    peaks = {}     # pid -> VmHWM kB
    threads = {}   # (pid, tid) -> (thread name, CPU ticks)
    status = None
    while status is None:
        for pid in tree(proc.pid):
            if pid not in names:
                fields = stat_fields(f"/proc/{pid}/stat")
                if fields is None:
                    continue
                parent = names.get(int(fields[1][1]))
                names[pid] = fields[0] + ("/child" if parent in (fields[0], fields[0] + "/child")
                                          else "")
            status_text = read(f"/proc/{pid}/status")
            if status_text:
                for line in status_text.splitlines():
                    if line.startswith("VmHWM:"):
                        peaks[pid] = max(peaks.get(pid, 0), int(line.split()[1]))
            try:
                tids = os.listdir(f"/proc/{pid}/task")
            except OSError:
                continue
            for tid in tids:
                fields = stat_fields(f"/proc/{pid}/task/{tid}/stat")
                if fields:
                    threads[(pid, int(tid))] = (fields[0],
                                                int(fields[1][11]) + int(fields[1][12]))
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid == 0:
            status = None
            time.sleep(interval)
    wall = time.monotonic() - start
    # Let the server reap the backend that served the command.
    time.sleep(0.1)
    result = {
        "exit": os.waitstatus_to_exitcode(status),
        "wall_s": round(wall, 3),
        "cpu_s": round(usage.ru_utime + usage.ru_stime, 3),
        "peak_kb": {},
        "threads": {},
    }
    if server:
        result["server_cpu_s"] = round(server_cpu(server) - server_before, 3)
    for pid, kb in peaks.items():
        name = names[pid]
        result["peak_kb"][name] = max(result["peak_kb"].get(name, 0), kb)
    for (pid, tid), (name, ticks) in threads.items():
        key = f"{names.get(pid, '?')}:{'main' if pid == tid else name}"
        result["threads"][key] = round(result["threads"].get(key, 0) + ticks / TICK, 3)
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
