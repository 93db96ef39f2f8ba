#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the C++ lines changed since BASE are formatted as .clang-format
# says, and prints what clang-format would change in them; lines nobody
# changed are never judged.
#
#   scripts/check-format.sh [BASE]
#
# BASE defaults to HEAD's first parent: the lines the last commit landed on
# the branch. A merge's first parent is the branch before it, so a merged
# branch is checked whole; on a work branch, give the branch it leaves from
# (scripts/check-format.sh main). With no such commit (the first commit, or a
# clone too shallow to hold it) there is nothing to compare and the check
# passes, saying so. Uncommitted changes count as changed lines too.
#
# The QtTest programs (tests/tst_*.cpp) are left out: their tables keep one
# row per line, which clang-format 14 breaks after every string literal.
set -eu
cd "$(dirname "$0")/.."

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check-format: not a git checkout; nothing to compare"
    exit 0
fi
if ! command -v clang-format >/dev/null 2>&1; then
    echo "check-format: clang-format is missing (scripts/bootstrap.sh installs it)" >&2
    exit 2
fi

base=${1:-HEAD^1}
if ! commit=$(git rev-parse --quiet --verify "$base^{commit}"); then
    echo "check-format: no commit $base in this clone; nothing to compare"
    exit 0
fi

# The changed lines, "file<TAB> --lines=FIRST:LAST..." a file. Moves are
# followed (-M), so a moved file is judged only on the lines that changed in
# it, which git clang-format, blind to moves, would not do.
tab=$(printf '\t')
ranges=$(git diff --no-color --no-ext-diff -M -U0 "$commit" -- '*.h' '*.cpp' ':(exclude)tests/tst_*.cpp' | awk '
    /^\+\+\+ / { file = ($2 == "/dev/null") ? "" : substr($0, 7); next }
    /^@@ / {
        split($3, added, ",")
        first = substr(added[1], 2)
        count = (added[2] == "") ? 1 : added[2]
        if (file != "" && count > 0)
            lines[file] = lines[file] " --lines=" first ":" (first + count - 1)
    }
    END { for (file in lines) print file "\t" lines[file] }')

report=$(mktemp)
trap 'rm -f "$report"' EXIT
if [ -n "$ranges" ]; then
    printf '%s\n' "$ranges" | sort | while IFS="$tab" read -r file lines; do
        # shellcheck disable=SC2086 # one --lines argument per range
        clang-format --style=file $lines "$file" | diff -u --label "a/$file" --label "b/$file" "$file" - >> "$report" || true
    done
fi
if [ -s "$report" ]; then
    cat "$report"
    echo "check-format: the lines changed since $base are not formatted as .clang-format says;" >&2
    echo "check-format: the changes above would format them" >&2
    exit 1
fi
echo "check-format: the lines changed since $base are formatted"
