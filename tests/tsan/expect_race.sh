#!/usr/bin/env bash
# Runs tests/tsan/planted_race under the program's suppressions and passes
# only if the sanitizer reports the race planted in it.
#
#   tests/tsan/expect_race.sh <planted_race program> <suppressions file>
set -u
out=$(TSAN_OPTIONS="suppressions=$2 exitcode=66 halt_on_error=0" "$1" 2>&1)
rc=$?
if [ $rc -ne 66 ]; then
  printf '%s\n' "$out"
  echo "the planted race ended with $rc, not with the sanitizer's 66: the suppressions hide our own code" >&2
  exit 1
fi
if ! printf '%s\n' "$out" | grep -q 'ThreadSanitizer: data race' ||
   ! printf '%s\n' "$out" | grep -q 'Bump'; then
  printf '%s\n' "$out"
  echo "no report of the race in Bump" >&2
  exit 1
fi
echo "the planted race in our own code was reported"
