#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the C++ lines changed since BASE are formatted as .clang-format
# says, and prints what git clang-format would change in them; lines nobody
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
if ! command -v git-clang-format >/dev/null 2>&1; then
    echo "check-format: git clang-format is missing (scripts/bootstrap.sh installs clang-format)" >&2
    exit 2
fi

base=${1:-HEAD^1}
if ! commit=$(git rev-parse --quiet --verify "$base^{commit}"); then
    echo "check-format: no commit $base in this clone; nothing to compare"
    exit 0
fi

# git clang-format 14 exits 0 whether or not it would change something: its
# diff is what says so.
status=0
output=$(GIT_PAGER=cat git -c color.ui=never clang-format --diff --extensions h,cpp "$commit" -- \
         ':(exclude)tests/tst_*.cpp' 2>&1) || status=$?
if [ $status -ne 0 ]; then
    printf '%s\n' "$output" >&2
    echo "check-format: git clang-format failed ($status)" >&2
    exit 2
fi
case $output in
*"diff --git "*)
    printf '%s\n' "$output"
    echo "check-format: the lines changed since $base are not formatted as .clang-format says;" >&2
    echo "check-format: git clang-format $commit applies the changes above" >&2
    exit 1
    ;;
esac
echo "check-format: the lines changed since $base are formatted"
