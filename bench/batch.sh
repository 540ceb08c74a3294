#!/usr/bin/env bash
# Batch benchmark. A practice's twenty small clients (the demo company's
# books, each client through a login and password of its own, listed in one
# Sage home) exported by one run of quillmere-export --batch, against twenty
# single quillmere-export runs of the same companies with the same options
# (--no-upload: the archive, the migration report and the summary), one
# after the other. The batch also runs its triage of every client first;
# the goal is a batch that takes at most 1.1 times the twenty single runs.
# The rounds are interleaved (the order turns from round to round); figures
# are medians of the rounds with their spread (min..max), never the best
# run: wall time, CPU time of the whole process tree, the database server's
# CPU time and the peak memory of each process. The ratio is taken round by
# round, then its median.
#   bench/batch.sh BUILD_DIR     (ROUNDS=N in the environment, default 5, at least 3)
set -euo pipefail
build=$(cd "${1:?usage: bench/batch.sh BUILD_DIR}" && pwd)
rounds=${ROUNDS:-5}
((rounds >= 3)) || { echo "bench/batch.sh: ROUNDS must be 3 or more" >&2; exit 2; }
clients=20
root=$(cd "$(dirname "$0")/.." && pwd)
program="$build/app/quillmere-export"
harness="$root/tests/harness/sage-harness"
measure="$root/bench/measure.py"
for target in quillmere-export driverlab; do
    cmake --build "$build" --target "$target" >/dev/null
done

work=$(mktemp -d "${TMPDIR:-/tmp}/batch-bench-XXXXXX")
chmod 0755 "$work"
cleanup() {
    "$harness" stop "$work/state" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# The data: the demo company, and a login per client that reads it.
python3 "$root/demo/make-demo.py" sql >"$work/demo.sql"
for i in $(seq -w 1 "$clients"); do
    echo "CREATE ROLE client$i LOGIN PASSWORD 'pw-$i' IN ROLE sage_reader;"
done >"$work/logins.sql"
export DRIVERLAB_DIR="$build/driverlab"
"$harness" start "$work/state" "$work/demo.sql" "$work/logins.sql" >/dev/null
postmaster="$(head -1 "$(cat "$work/state/cluster")/data/postmaster.pid")"

# The Sage home listing the twenty companies, a password file per client,
# the client list, and the single runs' command lines.
mkdir -p "$work/home" "$work/secrets"
echo "company,sage version,user,password file,chart,note" >"$work/clients.csv"
: >"$work/singles.sh"
for i in $(seq -w 1 "$clients"); do
    name="Client $i Ltd"
    mkdir -p "$work/Sage Data/Client$i/ACCDATA"
    printf '\x01\x02\x03%-100s' "$name" >"$work/Sage Data/Client$i/ACCDATA/SETUP.DTA"
    printf '%s\r\n' "$work/Sage Data/Client$i" >>"$work/home/COMPANY"
    printf 'pw-%s\n' "$i" >"$work/secrets/client$i.pw"
    chmod 600 "$work/secrets/client$i.pw"
    echo "$name,17,client$i,$work/secrets/client$i.pw,1," >>"$work/clients.csv"
    # Each single run in a folder of its own, as the batch gives each client.
    printf '%q ' "$program" --sage-version 17 --home "$work/home" --company "$name" \
        --user "client$i" --password-file "$work/secrets/client$i.pw" --chart 1 \
        --work-dir "$work/out/Client$i" --no-upload >>"$work/singles.sh"
    printf '&& ' >>"$work/singles.sh"
done
echo true >>"$work/singles.sh"
for i in $(seq -w 1 "$clients"); do
    echo "mkdir -p $(printf '%q' "$work/out/Client$i")"
done >"$work/folders.sh"

results="$work/results.jsonl"
# run NAME ROUND -- COMMAND...: one measured run into a fresh $work/out, its
# figures appended to the results; a run that fails stops the bench.
run() {
    local name=$1 round=$2
    shift 3
    rm -rf "$work/out" && mkdir -p "$work/out"
    # A single run needs its work directory; the batch makes its folders.
    [[ $name == singles ]] && bash "$work/folders.sh"
    local figures
    figures=$(. "$work/state/env" &&
        python3 "$measure" --server "$postmaster" -- "$@" 2>"$work/stderr") || true
    if [[ -z $figures ]] ||
        [[ $(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["exit"])' "$figures") != 0 ]]; then
        echo "the $name run failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    local archives
    archives=$(find "$work/out" -name '*.zip' | wc -l)
    if ((archives != clients)); then
        echo "the $name run left $archives archives, not $clients" >&2
        exit 1
    fi
    python3 -c 'import json,sys; d=json.loads(sys.argv[1]); d.update(name=sys.argv[2], round=int(sys.argv[3])); print(json.dumps(d))' \
        "$figures" "$name" "$round" >>"$results"
}
one() { # one NAME ROUND
    case $1 in
        batch) run batch "$2" -- "$program" --batch "$work/clients.csv" --home "$work/home" \
            --work-dir "$work/out" --no-upload ;;
        singles) run singles "$2" -- bash "$work/singles.sh" ;;
    esac
}
for round in $(seq "$rounds"); do
    if ((round % 2)); then
        one batch "$round"
        one singles "$round"
    else
        one singles "$round"
        one batch "$round"
    fi
    echo "round $round of $rounds done" >&2
done

python3 - "$results" "$clients" <<'FIGURES'
import json
import statistics
import sys

runs = [json.loads(line) for line in open(sys.argv[1])]
clients = int(sys.argv[2])
by = {name: [r for r in runs if r["name"] == name] for name in ("batch", "singles")}


def spread(values, unit, digits=2):
    return (f"{statistics.median(values):.{digits}f}{unit} "
            f"({min(values):.{digits}f}..{max(values):.{digits}f})")


print(f"{clients} clients, {len(by['batch'])} interleaved rounds; median (min..max)")
print(f"{'':36}{'batch':>26}{'sum of single runs':>28}")
for key, label in (("wall_s", "wall"), ("cpu_s", "CPU, process tree"),
                   ("server_cpu_s", "CPU, database server")):
    print(f"{label:36}{spread([r[key] for r in by['batch']], ' s'):>26}"
          f"{spread([r[key] for r in by['singles']], ' s'):>28}")
# A program that bash forks and execs may first be seen under bash's name.
for name in sorted({n for r in runs for n in r["peak_kb"]}):
    if name.startswith("bash"):
        continue
    cells = [spread([r["peak_kb"].get(name, 0) / 1024 for r in by[k]], " MiB", 1)
             for k in ("batch", "singles")]
    print(f"{'peak memory, ' + name:36}{cells[0]:>26}{cells[1]:>28}")
rounds = sorted({r["round"] for r in runs})
for key, label in (("wall_s", "wall"), ("cpu_s", "CPU")):
    ratios = []
    for n in rounds:
        b = next(r[key] for r in by["batch"] if r["round"] == n)
        s = next(r[key] for r in by["singles"] if r["round"] == n)
        ratios.append(b / s)
    verdict = "within" if statistics.median(ratios) <= 1.1 else "OVER"
    print(f"batch / sum of singles, {label}: {spread(ratios, '', 3)}"
          + (f"  ({verdict} the goal of 1.1)" if key == "wall_s" else ""))
FIGURES
