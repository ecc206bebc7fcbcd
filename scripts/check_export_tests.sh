#!/usr/bin/env bash
# Fails when an export the host calls is not called by an end-to-end test
# through the loaded library: each name of cmake/scanlib_host_calls.txt and
# cmake/proclib_host_calls.txt must be bound in a test of tests/e2e, as
# CALL(name, ...), EXPORT(name), PROC(name) or Export<...>("name"). The
# guard test does not count: it calls exports only to see them refuse before
# the start. Prints each name without a test and exits 1 on any.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t tests < <(git ls-files 'tests/e2e/*.cpp' 'tests/e2e/*.h' |
                     grep -v -x tests/e2e/proclib_guard_test.cpp)

# Every bound name: CALL(name, EXPORT(name, PROC(name or a quoted export name.
called=$(perl -ne 'print "$1\n" while /(?:\b(?:CALL|EXPORT|PROC)\(\s*|")(dl_\w+|ap_\w+)\b/g' "${tests[@]}" | sort -u)

missing=0
for list in cmake/scanlib_host_calls.txt cmake/proclib_host_calls.txt; do
  while read -r name; do
    [[ -z "$name" || "$name" == \#* ]] && continue
    if ! grep -qx -F "$name" <<<"$called"; then
      echo "${list}: ${name} has no end-to-end test"
      missing=$((missing + 1))
    fi
  done <"$list"
done
if ((missing > 0)); then
  echo "${missing} exports without an end-to-end test" >&2
  exit 1
fi
