#!/usr/bin/env bash
# Runs one test command for CTest: run-test.sh RECORD COMMAND...
#
# Qt Test ends with 0 when a function skipped, so CTest would show the test as
# "Passed". A run that passed and printed a skip ends with 77 instead (the
# tests' SKIP_RETURN_CODE: CTest shows "Skipped"), and its skip lines go to
# RECORD for the test command's summary. Matching the skip in CTest itself
# would be no good: a skip there wins over a failure of another function.
#
# A sanitizer report in the output fails the test even when the process ended
# with 0 (a child's report, say). Every other status stays as it is.
set -u
record=$1
shift
rm -f "$record"
output=$(mktemp)
trap 'rm -f "$output"' EXIT

"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}

if grep -qE '^(WARNING|ERROR): (ThreadSanitizer|AddressSanitizer|LeakSanitizer):|: runtime error: ' "$output"; then
    echo "run-test.sh: a sanitizer reported in the output above (exit status was $status)"
    exit 1
fi
if (( status == 77 )); then
    exit 1 # 77 failed functions are still failures, not a skip
fi
if (( status == 0 )) && grep -q '^SKIP   : ' "$output"; then
    mkdir -p "$(dirname "$record")"
    sed -n 's/^SKIP   : //p' "$output" >"$record"
    exit 77
fi
exit "$status"
