#!/usr/bin/env bash
# Times the program's own code paths on an inventory of ITEMS items (default
# 100000) against floors measured in the same run: open against cp, save
# against cp + sync, each first screen and the editor against sqlite3 running
# the same SQL with one screen's LIMIT, the list report against sqlite3
# reading its rows, and the list report in the preview (no floor). Prints
# medians of RUNS runs (default 3). A time of a few milliseconds is one
# sample of the machine's noise: the first screen of the many-row term is
# the median of 9 keystrokes a run, its floor the mean of 5 runs of sqlite3
# right after each (the machine in the same state), and another statement's
# floor of a few milliseconds the mean of 40 more runs, as sqlite3's timer
# counts whole milliseconds.
#
#   scripts/bench.sh [ITEMS]
#   RUNS=5 scripts/bench.sh 1000000
#   REPORT=0 scripts/bench.sh 1000000      # leave out the list report to PDF and its preview
#   PICTURES=100 PICTURE_BYTES=60000 scripts/bench.sh   # a picture on every 100th item
#
# Not part of the test command: timings on a shared machine are figures to
# read, never to assert.
set -euo pipefail
cd "$(dirname "$0")/.."

ITEMS=${1:-100000}
RUNS=${RUNS:-3}
REPORT=${REPORT:-1}
PICTURES=${PICTURES:-0}
PICTURE_BYTES=${PICTURE_BYTES:-60000}
BUILD=${BUILD_DIR:-build}

command -v sqlite3 >/dev/null || { echo "bench.sh needs the sqlite3 tool (apt-get install sqlite3)" >&2; exit 1; }

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" -j4 --target hoardwell_bench >/dev/null
DRIVER="$BUILD/tests/bench/hoardwell_bench"

# The inventory, made once per size and kept: its tables by the program's
# own code, its rows by plain SQL.
CACHE="$BUILD/bench"
mkdir -p "$CACHE"
FIXTURE="$CACHE/inventory-$ITEMS-p$PICTURES.hwd"
if [[ ! -f "$FIXTURE" ]]; then
    echo "making $FIXTURE ..." >&2
    rm -f "$FIXTURE.part"
    "$DRIVER" create "$FIXTURE.part"
    picture="NULL"
    if (( PICTURES > 0 )); then
        picture="CASE WHEN i % $PICTURES = 0 THEN randomblob($PICTURE_BYTES) ELSE NULL END"
    fi
    sqlite3 "$FIXTURE.part" <<SQL
BEGIN;
WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 41)
INSERT INTO locations (id, location) SELECT i, printf('Room %02d', i) FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $ITEMS)
INSERT INTO items (id, itemName, locationId, description, manufacturer, modelName, serialNumber, category,
 purchasedFrom, purchaseDate, purchasedCondition, purchasedPrice, quantity, totalPrice, companyName, address,
 city, state, zipCode, phoneNumber, websiteUrl, emailAddress, policyNumber, warrantyTerm, expirationDate,
 currentCondition, assessmentDate, appraisedBy, phoneNumber2, emailAddress2, currentValue, descriptionPicture,
 datePicture, notes, picture)
SELECT i,
 printf('Item %07d %s', i, substr('lamp  chair table clock radio', 1 + (i % 5) * 6, 5)),
 1 + i % 41, printf('Description of item %d, bought for the house', i),
 printf('Maker %d', i % 500), printf('Model %d', i % 2000), printf('SN-%09d', i),
 printf('Category %d', i % 40), printf('Shop %d', i % 300),
 printf('20%02d-%02d-%02d', 10 + i % 15, 1 + i % 12, 1 + i % 28), printf('Condition %d', i % 5),
 printf('%d', 10 + i % 9000), printf('%d', 1 + i % 4), printf('%d', 10 + i % 36000),
 printf('Company %d', i % 700), printf('%d High Street', i % 900), printf('City %d', i % 400),
 printf('State %d', i % 50), printf('%05d', i % 99999), printf('555-%07d', i % 1000000),
 printf('www.shop%d.example', i % 300), printf('shop%d@example.org', i % 300),
 printf('POL-%08d', i), printf('%d years', 1 + i % 5),
 printf('20%02d-%02d-%02d', 20 + i % 10, 1 + i % 12, 1 + i % 28), printf('Condition %d', i % 7),
 printf('20%02d-%02d-%02d', 15 + i % 10, 1 + i % 12, 1 + i % 28), printf('Appraiser %d', i % 60),
 printf('555-%07d', (i * 7) % 1000000), printf('owner%d@example.org', i % 1000),
 printf('%d', 5 + i % 30000), printf('Front view %d', i),
 printf('20%02d-%02d-%02d', 15 + i % 10, 1 + i % 12, 1 + i % 28),
 printf('Notes on item %d: kept in its box, receipt in the folder.', i),
 $picture
FROM n;
COMMIT;
SQL
    mv "$FIXTURE.part" "$FIXTURE"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cp "$FIXTURE" "$WORK/inventory.hwd" # the program saves over the file it opened

now_ns() { date +%s%N; }
ms_since() { echo $(( ($(now_ns) - $1) / 1000 )) | awk '{ printf "%.1f", $1 / 1000 }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "running the program $RUNS times on $ITEMS items ..." >&2
for run in $(seq 1 "$RUNS"); do
    extra=""
    [[ "$REPORT" == 1 && "$run" == 1 ]] && extra="report"
    "$DRIVER" "$WORK/inventory.hwd" "$ITEMS" $extra > "$WORK/run-$run.txt" 2> "$WORK/run-$run.err" || {
        echo "the driver failed; its output:" >&2
        cat "$WORK/run-$run.txt" "$WORK/run-$run.err" >&2
        exit 1
    }
done
grep -h '^error' "$WORK"/run-*.txt >&2 || true

# Floors, each measured RUNS times: the copies by the clock, the statements by sqlite3.
floor_times() { # name command...
    local name=$1; shift
    for run in $(seq 1 "$RUNS"); do
        local start; start=$(now_ns)
        "$@" > /dev/null
        echo "$name $(ms_since "$start")"
    done
}
# sqlite3's own timer: the statements' run time without the tool's start-up.
sql_time() { # statement
    printf '.timer on\n%s;\n' "$1" | sqlite3 "$FIXTURE" | awk '/^Run Time: real/ { s += $4 } END { printf "%.1f\n", s * 1000 }'
}
# The timer counts whole milliseconds: a statement that takes only a few is
# run 40 times more, and its floor is the mean of all the runs.
sql_times() { # name statement
    local times=() run
    for run in $(seq 1 "$RUNS"); do times+=("$(sql_time "$2")"); done
    if [[ $(printf '%s\n' "${times[@]}" | median | awk '{ print ($1 < 10) }') == 1 ]]; then
        for run in $(seq 1 40); do times+=("$(sql_time "$2")"); done
        printf '%s\n' "${times[@]}" | awk -v n="$1" '{ s += $1 } END { printf "%s %.2f\n", n, s / NR }'
    else
        printf "$1 %s\n" "${times[@]}"
    fi
}
sql_of() { grep -h "^sql $1 " "$WORK/run-1.txt" | head -1 | cut -d' ' -f3- || true; }
copy() { cp "$FIXTURE" "$WORK/copy.hwd"; }
copy_sync() { cp "$FIXTURE" "$WORK/copy.hwd" && sync; }
screen=$(grep -h '^screen ' "$WORK/run-1.txt" | head -1 | cut -d' ' -f2)
editor_sql="SELECT * FROM items WHERE id = $(( ITEMS / 2 + 1 )); SELECT DISTINCT location FROM locations LIMIT $screen;"
for column in manufacturer category purchasedFrom purchasedCondition companyName address city zipCode phoneNumber \
              websiteUrl emailAddress policyNumber warrantyTerm currentCondition appraisedBy phoneNumber2 emailAddress2; do
    editor_sql+=" SELECT DISTINCT $column FROM items LIMIT $screen;"
done
{
    floor_times open copy
    floor_times save copy_sync
    for op in filter_one filter_many sort move_last report; do
        statement=$(sql_of "$op")
        if grep -qh "^floor $op " "$WORK"/run-*.txt; then
            # Measured by the driver right after each of its times.
            grep -h "^floor $op " "$WORK"/run-*.txt | awk -v n="$op" '$3 >= 0 { s += $3; k++ } END { if (k) printf "%s %.2f\n", n, s / k }'
        elif [[ -n "$statement" ]]; then
            sql_times "$op" "$statement"
        fi
    done
    sql_times editor "$editor_sql"
} > "$WORK/floors.txt"

empty_kb=$(grep -h '^rss empty_window ' "$WORK"/run-*.txt | awk '{ print $3 }' | median)
printf '# %s items, medians of %s runs (the report: one run); memory in MB, "above" = above an empty window (%s MB)\n' \
    "$ITEMS" "$RUNS" "$(awk -v k="$empty_kb" 'BEGIN { printf "%.0f", k / 1024 }')"
printf '%-12s %11s %9s %7s %14s %9s %11s\n' name program_ms floor_ms ratio longest_block peak_MB peak_above
for op in open filter_one filter_many sort move_last editor save report preview scroll; do
    lines=$(grep -h "^op $op " "$WORK"/run-*.txt || true)
    program=$(echo "$lines" | awk 'NF { print $3 }' | median)
    [[ "$program" == "-" ]] && continue
    block=$(echo "$lines" | awk '{ print $4 }' | median)
    peak=$(echo "$lines" | awk '{ print $5 }' | median)
    floor=$( (grep "^$op " "$WORK/floors.txt" || true) | awk '{ print $2 }' | median)
    ratio=$(awk -v p="$program" -v f="$floor" 'BEGIN { if (f == "-" || f <= 0) print "-"; else printf "%.2f", p / f }')
    printf '%-12s %11s %9s %7s %14s %9.0f %11.0f\n' "$op" "$program" "$floor" "$ratio" "$block" \
        "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$(awk -v k="$peak" -v e="$empty_kb" 'BEGIN { print (k - e) / 1024 }')"
done
(grep -h '^reached ' "$WORK/run-1.txt" || true) | awk '{ printf "# %s reached row %s of '"$ITEMS"'\n", $2, $3 }'
(grep -h '^scroll_steps ' "$WORK/run-1.txt" || true) | awk '{ printf "# scroll: %s drags of the bar, each painted\n", $2 }'
(grep -h '^report_bytes ' "$WORK/run-1.txt" || true) | awk '{ printf "# report PDF: %.1f MB\n", $2 / 1048576 }'
(grep -h '^preview_pages ' "$WORK/run-1.txt" || true) | awk '{ printf "# preview: %s pages\n", $2 }'
