#!/usr/bin/env bash
# Export benchmark. The command-line program as users run it
# (quillmere-export --no-upload: the archive, the migration report, the
# summary), on a large company in the Sage stand-in (bench/data/
# large-company.sql: 5,000 accounts per ledger, 200,000 splits of three
# journal lines, 50,000 allocations) through a data source that streams
# (a server cursor, 10,000 rows a fetch, so the driver gives no row count),
# timed against:
#   anchor  psql \copy of the same eight queries to CSV, then zip -6 of the
#           eight files: what a database person would do by hand;
#   floor   the program's eight queries through the same data source, every
#           record fetched and thrown away (export_bench --floor): what the
#           driver and the data source cost alone;
#   lab     the program through the driver lab with narrow SQL and no row
#           count (the counts and sums the program adds cannot be asked, as
#           with Sage's own driver), beside the lab's floor;
#   rev     with REV: the same program built from that commit.
# The runs are interleaved: every round runs each once, the order turning
# from round to round. Figures are medians of the rounds with their spread
# (min..max), never the best run: wall time, CPU time of the whole process
# tree, the database server's CPU time, the peak memory of each process, and
# the CPU time of each thread of the program. Ratios are taken round by
# round, then their median. After the rounds: peak memory on a company a
# quarter the size (memory must not grow with the company), and what a
# driver without block cursors costs (one row per fetch), on the quarter
# company, in three interleaved rounds.
#   bench/export.sh BUILD_DIR [REV]     (ROUNDS=N in the environment, default 5)
set -euo pipefail
build=$(cd "${1:?usage: bench/export.sh BUILD_DIR [REV]}" && pwd)
rev=${2:-}
rounds=${ROUNDS:-5}
root=$(cd "$(dirname "$0")/.." && pwd)
program="$build/app/quillmere-export"
bench="$build/bench/export_bench"
harness="$root/tests/harness/sage-harness"
measure="$root/bench/measure.py"
for target in quillmere-export export_bench driverlab; do
    cmake --build "$build" --target "$target" >/dev/null
done

# The program of another commit, built once into build-bench/COMMIT.
rev_program=
if [[ -n $rev ]]; then
    commit=$(git -C "$root" rev-parse --verify "$rev^{commit}")
    rev_dir="$root/build-bench/$commit"
    if [[ ! -x $rev_dir/build/app/quillmere-export ]]; then
        echo "building $rev ($commit) into $rev_dir" >&2
        rm -rf "$rev_dir/src" && mkdir -p "$rev_dir/src"
        git -C "$root" archive "$commit" | tar -x -C "$rev_dir/src"
        cmake -S "$rev_dir/src" -B "$rev_dir/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            >/dev/null
        cmake --build "$rev_dir/build" --target quillmere-export >/dev/null
    fi
    rev_program="$rev_dir/build/app/quillmere-export"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/export-bench-XXXXXX")
chmod 0755 "$work"
cleanup() {
    "$harness" stop "$work/large" >/dev/null 2>&1 || true
    "$harness" stop "$work/quarter" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

{ echo '\set divisor 4'; cat "$root/bench/data/large-company.sql"; } >"$work/quarter.sql"
export DRIVERLAB_DIR="$build/driverlab"
"$harness" start "$work/large" "$root/bench/data/large-company.sql" >/dev/null
"$harness" start "$work/quarter" "$work/quarter.sql" >/dev/null
postmaster() { head -1 "$(cat "$1/cluster")/data/postmaster.pid"; }

# A Sage home that lists one company, the bench company.
mkdir -p "$work/Sage Data/Bench/ACCDATA" "$work/home"
printf '\x01\x02\x03Bench Company Ltd%86s' '' >"$work/Sage Data/Bench/ACCDATA/SETUP.DTA"
printf '%s\r\n' "$work/Sage Data/Bench" >"$work/home/COMPANY"
printf 'letmein\n' >"$work/secret"
chmod 600 "$work/secret"

# The anchor: psql \copy of the program's eight queries, then zip -6.
transactions="SELECT a.tran_number, a.type, a.date, a.account_ref,a.inv_ref, b.nominal_code, \
a.details, a.date + 30 as due_date, a.paid_flag,a.paid_status, b.amount, a.net_amount,\
a.tax_amount, a.gross_amount,a.amount_paid, a.payment, a.outstanding, a.date_entered FROM \
audit_split a INNER JOIN audit_journal b on a.tran_number = b.tran_number WHERE \
a.deleted_flag = 0 AND"
allocations="SELECT a.tran_number, a.date, a.bank_code, b.reference, b.details, b.amount FROM \
audit_split a INNER JOIN audit_usage b on a.split_number = b.split_number WHERE a.type IN"
queries=(
    "Sales Ledger Codes.csv|SELECT s.* FROM sales_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY ACCOUNT_REF"
    "Sales Ledger Transactions.csv|$transactions type IN ('SI', 'SC', 'SA') ORDER BY TRAN_NUMBER"
    "Purchase Ledger Codes.csv|SELECT s.* FROM purchase_ledger s INNER JOIN currency c ON s.currency = c.number ORDER BY ACCOUNT_REF"
    "Purchase Ledger Transactions.csv|$transactions type IN ('PI', 'PC', 'PA', 'PR') ORDER BY TRAN_NUMBER"
    "Nominal Ledger Codes.csv|SELECT account_ref, name, account_type, balance from nominal_ledger ORDER BY ACCOUNT_REF"
    "Nominal Ledger Transactions.csv|$transactions type NOT IN ('PI', 'PC','PP','PA', 'PR', 'SI', 'SC', 'SR', 'SA') ORDER BY TRAN_NUMBER"
    "Payments.csv|$allocations ('PP', 'PA') AND a.deleted_flag = 0 ORDER BY tran_number"
    "Receipts.csv|$allocations ('SR', 'SA') AND a.deleted_flag = 0 ORDER BY tran_number"
)
printf '%s\n' "${queries[@]}" >"$work/queries"
cat >"$work/anchor.sh" <<'ANCHOR'
set -e
out=$1 queries=$2 socket=$3 port=$4
rm -rf "$out" && mkdir -p "$out"
while IFS='|' read -r name sql; do
    PGPASSWORD=letmein psql -X -q -h "$socket" -p "$port" -U manager -d sage \
        -c "\\copy ($sql) to '$out/$name' csv"
done <"$queries"
cd "$out" && zip -q -6 archive.zip -- *.csv && rm -f -- *.csv
ANCHOR

results="$work/results.jsonl"
# run NAME ROUND STATE [ENV=VALUE...] -- COMMAND...: one measured run, its
# figures appended to the results; a run that fails stops the bench.
run() {
    local name=$1 round=$2 state=$3
    shift 3
    local settings=()
    while [[ $1 != -- ]]; do settings+=("$1"); shift; done
    shift
    local figures
    figures=$(. "$state/env" && env "${settings[@]}" \
        python3 "$measure" --server "$(postmaster "$state")" -- "$@" 2>"$work/stderr") || true
    if [[ -z $figures ]] || [[ $(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["exit"])' "$figures") != 0 ]]; then
        echo "the $name run failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    python3 -c 'import json,sys; d=json.loads(sys.argv[1]); d.update(name=sys.argv[2], round=int(sys.argv[3])); print(json.dumps(d))' \
        "$figures" "$name" "$round" >>"$results"
}
lab=(ODBCSYSINI="$work/large/lab" ODBCINI="$work/large/lab/odbc.ini")
cli() { # cli PROGRAM: the command line of a run, its files in $work/out
    echo "$1" --sage-version 17 --home "$work/home" --user manager --chart 1 \
        --work-dir "$work/out" --password-file "$work/secret" --no-upload
}
one() { # one NAME ROUND: the run of that name
    local state="$work/large"
    rm -rf "$work/out" && mkdir -p "$work/out"
    case $1 in
        anchor) run anchor "$2" "$state" -- bash "$work/anchor.sh" "$work/out" "$work/queries" \
            "$(sed -n 's/^socket=//p' "$state/info")" "$(sed -n 's/^port=//p' "$state/info")" ;;
        program)
            run program "$2" "$state" -- $(cli "$program")
            stat -c %s "$work"/out/*.zip >"$work/archive-bytes"
            ;;
        floor) run floor "$2" "$state" -- "$bench" --floor "$work/out" ;;
        rev) run rev "$2" "$state" -- $(cli "$rev_program") ;;
        lab) run lab "$2" "$state" "${lab[@]}" DRIVERLAB_BEHAVIOURS=narrow,norowcount \
            -- $(cli "$program") ;;
        lab-floor) run lab-floor "$2" "$state" "${lab[@]}" DRIVERLAB_BEHAVIOURS=narrow,norowcount \
            -- "$bench" --floor "$work/out" ;;
    esac
}
# The work directory's path holds no spaces (mktemp), so cli's words split
# as they should.
names=(anchor program floor lab lab-floor)
[[ -n $rev_program ]] && names+=(rev)
for round in $(seq "$rounds"); do
    count=${#names[@]}
    for i in $(seq 0 $((count - 1))); do
        one "${names[$(((i + round) % count))]}" "$round"
    done
    echo "round $round of $rounds done" >&2
done

# Memory on a quarter of the company, and the cost of one row per fetch.
quarter_lab=(ODBCSYSINI="$work/quarter/lab" ODBCINI="$work/quarter/lab/odbc.ini")
rm -rf "$work/out" && mkdir -p "$work/out"
run quarter 0 "$work/quarter" -- $(cli "$program")
rm -rf "$work/out" && mkdir -p "$work/out"
run quarter-lab 0 "$work/quarter" "${quarter_lab[@]}" DRIVERLAB_BEHAVIOURS=narrow,norowcount \
    -- $(cli "$program")
for round in 1 2 3; do
    for behaviours in narrow,norowcount narrow,norowcount,noblock; do
        rm -rf "$work/out" && mkdir -p "$work/out"
        run "quarter-lab:$behaviours" "$round" "$work/quarter" "${quarter_lab[@]}" \
            DRIVERLAB_BEHAVIOURS="$behaviours" -- $(cli "$program")
    done
done

python3 "$root/bench/export-figures.py" "$results" "$(cat "$work/archive-bytes")"
