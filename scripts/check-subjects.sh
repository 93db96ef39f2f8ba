#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that every commit since BASE has a subject of at most 72 characters
# (CONTRIBUTING.md), so that git log --oneline and shortlogs stay whole.
#
#   scripts/check-subjects.sh [BASE]
#
# BASE defaults to HEAD's first parent, as for scripts/check-format.sh: the
# commits the last landing brought. Without that commit in the clone, there
# is nothing to check.
set -eu
cd "$(dirname "$0")/.."

if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check-subjects: not a git checkout; nothing to check"
    exit 0
fi
base=${1:-HEAD^1}
if ! commit=$(git rev-parse --quiet --verify "$base^{commit}"); then
    echo "check-subjects: no commit $base in this clone; nothing to check"
    exit 0
fi

long=$(git log --format='%h %s' "$commit..HEAD" | awk 'length($0) - index($0, " ") > 72')
if [ -n "$long" ]; then
    printf '%s\n' "$long"
    echo "check-subjects: these subjects are longer than 72 characters" >&2
    exit 1
fi
echo "check-subjects: every subject since $base is at most 72 characters"
