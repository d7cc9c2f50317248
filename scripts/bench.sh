#!/usr/bin/env bash
# Times the program's own code paths on an inventory of ITEMS items (default
# 100000), each time against its floor: the same work done without the
# program, measured right after it on the same file (hoardwell_floor: SQLite
# running the statements the program ran, a copy, an atomic write). Prints
# per step the median of the program's times, of the floors, and of the
# ratios of each pair. docs/benchmark.md says what each line measures.
#
#   scripts/bench.sh [ITEMS]
#   RUNS=5 scripts/bench.sh 1000000
#   REPORT=0 scripts/bench.sh 1000000      # leave out the list report to PDF and its preview
#   COLD=1 scripts/bench.sh 1000000        # the file's pages dropped from the cache before each open
#   PICTURES=100 PICTURE_BYTES=60000 scripts/bench.sh   # a picture on every 100th item
#   SQL=1 scripts/bench.sh                 # also the statements the floors ran
#   RAW=dir scripts/bench.sh               # keeps the driver's lines of each run in dir
#
# Not part of the test command: timings on a shared machine are figures to
# read, never to assert.
set -euo pipefail
cd "$(dirname "$0")/.."

ITEMS=${1:-100000}
RUNS=${RUNS:-3}
REPORT=${REPORT:-1}
COLD=${COLD:-0}
SQL=${SQL:-0}
RAW=${RAW:-}
PICTURES=${PICTURES:-0}
PICTURE_BYTES=${PICTURE_BYTES:-60000}
BUILD=${BUILD_DIR:-build}

command -v sqlite3 >/dev/null || { echo "bench.sh needs the sqlite3 tool (apt-get install sqlite3)" >&2; exit 1; }

if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! log=$(cmake --build "$BUILD" -j4 --target hoardwell_bench hoardwell_floor 2>&1); then
    echo "$log" >&2
    exit 1
fi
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

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "running the program $RUNS times on $ITEMS items ..." >&2
for run in $(seq 1 "$RUNS"); do
    options=()
    [[ "$REPORT" == 1 && "$run" == 1 ]] && options+=(report)
    if [[ "$COLD" == 1 ]]; then
        # Written just now, as the twin the floor's copy reads will be; the
        # driver flushes it and drops it from the cache.
        cp "$WORK/inventory.hwd" "$WORK/fresh.hwd"
        mv "$WORK/fresh.hwd" "$WORK/inventory.hwd"
        options+=(cold)
    fi
    "$DRIVER" "$WORK/inventory.hwd" "$ITEMS" "${options[@]}" > "$WORK/run-$run.txt" 2> "$WORK/run-$run.err" || {
        echo "the driver failed; its output:" >&2
        cat "$WORK/run-$run.txt" "$WORK/run-$run.err" >&2
        exit 1
    }
done
grep -h '^error' "$WORK"/run-*.txt >&2 || true
if [[ -n "$RAW" ]]; then
    mkdir -p "$RAW"
    cp "$WORK"/run-*.txt "$RAW"/
fi

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# A time with its precision: tenths from 10 ms, hundredths below.
ms() { awk -v t="$1" 'BEGIN { if (t == "-") print "-"; else if (t < 10) printf "%.2f", t; else printf "%.1f", t }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

empty_kb=$(grep -h '^rss empty_window ' "$WORK"/run-*.txt | awk '{ print $3 }' | median)
mode="warm cache"
[[ "$COLD" == 1 ]] && mode="cold cache: the file's pages dropped before each open"
printf '# %s items, %s runs, %s; %s cores, load %s at the start\n' "$ITEMS" "$RUNS" "$mode" "$(nproc)" "$load"
printf '# medians; ratio = median of program/floor over the pairs; memory in MB, "above" = above an empty window (%s MB)\n' \
    "$(mb "$empty_kb")"
printf '%-18s %11s %9s %7s %14s %8s %11s %15s\n' name program_ms floor_ms ratio longest_block peak_MB peak_above step_growth_MB
for op in open open_ready filter_one filter_many filter_many_count sort move_last editor save report preview scroll; do
    lines=$(grep -h "^op $op " "$WORK"/run-*.txt || true)
    [[ -z "$lines" ]] && continue
    program=$(echo "$lines" | awk '{ print $3 }' | median)
    block=$(echo "$lines" | awk '{ print $4 }' | median)
    peak=$(echo "$lines" | awk '{ print $5 }' | median)
    growth=$(echo "$lines" | awk '{ print $6 }' | median)
    floor=$(echo "$lines" | awk '$7 > 0 { print $7 }' | median)
    ratio=$(echo "$lines" | awk '$7 > 0 { print $3 / $7 }' | median)
    [[ "$ratio" != "-" ]] && ratio=$(awk -v r="$ratio" 'BEGIN { printf "%.2f", r }')
    printf '%-18s %11s %9s %7s %14s %8s %11s %15s\n' "$op" "$(ms "$program")" "$(ms "$floor")" "$ratio" \
        "$(awk -v b="$block" 'BEGIN { printf "%.1f", b }')" "$(mb "$peak")" "$(mb "$(awk -v p="$peak" -v e="$empty_kb" 'BEGIN { print p - e }')")" "$(mb "$growth")"
done
first_program=$(for f in "$WORK"/run-*.txt; do grep -m1 '^op filter_one ' "$f" | awk '{ print $3 }'; done | median)
first_floor=$(for f in "$WORK"/run-*.txt; do grep -m1 '^op filter_one ' "$f" | awk '$7 > 0 { print $7 }'; done | median)
[[ "$first_program" != "-" ]] && printf '# the first filter after the open: %s ms, its floor %s ms (medians)\n' "$(ms "$first_program")" "$(ms "$first_floor")"
(grep -h '^reached ' "$WORK/run-1.txt" || true) | awk '{ printf "# %s reached row %s of '"$ITEMS"'\n", $2, $3 }'
shown=$( (grep -h '^editor_shown ' "$WORK"/run-*.txt || true) | awk '{ print $2 }' | median)
[[ "$shown" != "-" ]] && printf '# editor: shown after %s ms (median), then each list opened\n' "$(ms "$shown")"
(grep -h '^editor_lists ' "$WORK/run-1.txt" || true) | awk '{ printf "# editor: %s lists of stored values\n", $2 }'
(grep -h '^scroll_steps ' "$WORK/run-1.txt" || true) | awk '{ printf "# scroll: %s drags of the bar, each painted\n", $2 }'
(grep -h '^report_bytes ' "$WORK/run-1.txt" || true) | awk '{ printf "# report PDF: %.1f MB\n", $2 / 1048576 }'
(grep -h '^preview_pages ' "$WORK/run-1.txt" || true) | awk '{ printf "# preview: %s pages\n", $2 }'
(grep -h '^cold_resident' "$WORK"/run-*.txt || true) | awk '{ n++; if ($2 > most) most = $2; total = $3 } END { if (n) printf "# cold: at most %d of %d pages of the file still cached after each eviction\n", most, total }'
if [[ "$SQL" == 1 ]]; then
    (grep -h '^sql ' "$WORK/run-1.txt" || true) | awk '!seen[$0]++ { sub(/^sql /, "# floor of "); print }'
fi
