#!/usr/bin/env python3
"""Prints the export benchmark's figures from its measured runs (one JSON
object per line, as bench/measure.py prints them, with the run's name and
round): medians of the rounds with their spread, ratios taken round by round,
the goals and whether they are met.

  export-figures.py RESULTS.jsonl ARCHIVE_BYTES
"""
import json
import statistics
import sys
from collections import defaultdict

# The goals: CPU and wall time against psql \copy + zip -6, the peak memory
# of every process, the floor ratio through a narrow driver, and memory that
# does not grow with the company.
CPU_GOAL, WALL_GOAL, PEAK_GOAL_MIB, LAB_FLOOR_GOAL, FLAT_GOAL = 1.5, 1.15, 48, 1.15, 1.25

LABELS = {
    "program": "the program (quillmere-export --no-upload)",
    "anchor": "psql \\copy + zip -6",
    "floor": "driver floor (records fetched and dropped)",
    "lab": "the program, narrow driver, no row count",
    "lab-floor": "driver floor, narrow driver, no row count",
    "rev": "the program at REV",
}


def spread(values, digits=2):
    values = sorted(values)
    return (f"{statistics.median(values):.{digits}f} "
            f"({values[0]:.{digits}f}..{values[-1]:.{digits}f})")


def mark(ok):
    return "met" if ok else "NOT met"


def main(path, archive_bytes):
    runs = [json.loads(line) for line in open(path)]
    by_name = defaultdict(dict)  # name -> round -> run
    for run in runs:
        by_name[run["name"]][run["round"]] = run
    rounds = sorted(by_name["program"])

    def ratio(a, b, key):
        return [by_name[a][r][key] / by_name[b][r][key] for r in rounds
                if r in by_name[a] and r in by_name[b]]

    print("company: 200000 splits x 3 journal lines, 50000 allocations, "
          "5000 accounts per ledger; "
          f"archive {int(archive_bytes)} bytes; {len(rounds)} interleaved rounds, "
          "medians (min..max)")
    print()
    print(f"{'run':<46} {'wall s':>18} {'CPU s':>18} {'server CPU s':>18}  peak MiB by process")
    for name in ("anchor", "program", "floor", "lab", "lab-floor", "rev"):
        if name not in by_name:
            continue
        rs = [by_name[name][r] for r in rounds if r in by_name[name]]
        peaks = defaultdict(int)
        for r in rs:
            for process, kb in r["peak_kb"].items():
                # The anchor's shell and its file tools are not what it measures.
                if process.split("/")[0] not in ("bash", "mkdir", "rm"):
                    peaks[process] = max(peaks[process], kb)
        peak_text = ", ".join(f"{p} {kb / 1024:.1f}" for p, kb in sorted(peaks.items()))
        print(f"{LABELS[name]:<46} {spread([r['wall_s'] for r in rs]):>18} "
              f"{spread([r['cpu_s'] for r in rs]):>18} "
              f"{spread([r.get('server_cpu_s', 0) for r in rs]):>18}  {peak_text}")
    print()
    print("CPU s by thread of the program (medians):")
    threads = defaultdict(list)
    for r in rounds:
        for thread, seconds in by_name["program"][r]["threads"].items():
            threads[thread].append(seconds)
    for thread, seconds in sorted(threads.items(), key=lambda t: -statistics.median(t[1])):
        if statistics.median(seconds) >= 0.005:
            print(f"  {thread:<40} {spread(seconds)}")
    print()

    cpu = ratio("program", "anchor", "cpu_s")
    wall = ratio("program", "anchor", "wall_s")
    floor = ratio("program", "floor", "wall_s")
    lab_floor = ratio("lab", "lab-floor", "wall_s")
    peak = max(kb for r in rounds for kb in by_name["program"][r]["peak_kb"].values()) / 1024
    print(f"CPU, the program / the anchor: {spread(cpu, 3)} "
          f"(goal at most {CPU_GOAL}: {mark(statistics.median(cpu) <= CPU_GOAL)})")
    print(f"wall, the program / the anchor: {spread(wall, 3)} "
          f"(goal at most {WALL_GOAL}: {mark(statistics.median(wall) <= WALL_GOAL)})")
    print(f"peak memory of a process of the program: {peak:.1f} MiB "
          f"(goal at most {PEAK_GOAL_MIB}: {mark(peak <= PEAK_GOAL_MIB)})")
    print(f"floor ratio, the program / its floor: {spread(floor, 3)}")
    print(f"floor ratio through the narrow driver with no row count: {spread(lab_floor, 3)} "
          f"(goal at most {LAB_FLOOR_GOAL}: "
          f"{mark(statistics.median(lab_floor) <= LAB_FLOOR_GOAL)})")
    for big, small in (("program", "quarter"), ("lab", "quarter-lab")):
        large_peak = max(kb for r in rounds for kb in by_name[big][r]["peak_kb"].values())
        quarter_peak = max(by_name[small][0]["peak_kb"].values())
        print(f"peak memory, {LABELS[big]}: {large_peak / 1024:.1f} MiB on the company, "
              f"{quarter_peak / 1024:.1f} MiB on a quarter of it "
              f"(flat, at most {FLAT_GOAL} times: "
              f"{mark(large_peak <= FLAT_GOAL * quarter_peak)})")
    plain = by_name["quarter-lab:narrow,norowcount"]
    noblock = by_name["quarter-lab:narrow,norowcount,noblock"]
    costs = [noblock[r]["wall_s"] / plain[r]["wall_s"] for r in plain if r in noblock]
    print(f"one row per fetch (a driver without block cursors), quarter company: "
          f"{spread([noblock[r]['wall_s'] for r in noblock])} s against "
          f"{spread([plain[r]['wall_s'] for r in plain])} s, {spread(costs, 2)} times as long")
    if "rev" in by_name:
        print(f"the program / the program at REV: wall {spread(ratio('program', 'rev', 'wall_s'), 3)}, "
              f"CPU {spread(ratio('program', 'rev', 'cpu_s'), 3)}")
    print(f"ratio: {statistics.median(wall):.3f}")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
