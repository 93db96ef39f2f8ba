#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs scripts/check-format.sh and scripts/check-subjects.sh in a repository
# of their own, with the tree's .clang-format, through commits a CI clone
# meets: the first commit, a formatted change, a badly formatted one, one in a
# QtTest program, a merged branch, uncommitted lines, a long subject, a
# moved file and a shallow clone.
set -u
SOURCE="$1"
WORK="$2"
failures=0

rm -rf "$WORK"
mkdir -p "$WORK/repo/scripts" "$WORK/repo/tests"
cp "$SOURCE/.clang-format" "$WORK/repo/"
cp "$SOURCE/scripts/check-format.sh" "$SOURCE/scripts/check-subjects.sh" "$WORK/repo/scripts/"
cd "$WORK/repo" || exit 1
git init -q -b main .
commit() {
    git add -A && git -c user.name=Test -c user.email=test@127.0.0.1 commit -q -m "$1"
}

# expect NAME STATUS [BASE]: what check-format.sh gives
expect() {
    expect_of check-format "$@"
}
# expect_of SCRIPT NAME STATUS [BASE]
expect_of() {
    script=$1 name=$2 want=$3
    shift 3
    sh "scripts/$script.sh" "$@" > "$WORK/out" 2>&1
    got=$?
    # A failure says why, with the changes it wants.
    said=yes
    if [ "$want" -eq 1 ] && ! grep -q "^check-[a-z]*: .*\(not formatted\|longer than 72\)" "$WORK/out"; then
        said=no
    fi
    if [ "$got" -ne "$want" ] || [ "$said" = no ]; then
        echo "FAIL $name: status $got, expected $want"
        sed 's/^/    /' "$WORK/out"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

printf 'int answer()\n{\n    return 42;\n}\n' > answer.cpp
commit "First"
expect "the first commit has nothing to compare with" 0

printf '\nint twice(int n)\n{\n    return 2 * n;\n}\n' >> answer.cpp
commit "A formatted change"
expect "a formatted change passes" 0

printf '\nint   thrice( int n ){return 3*n;}\n' >> answer.cpp
commit "A badly formatted change"
expect "a badly formatted change fails" 1

printf '\nint fourfold(int n)\n{\n    return 4 * n;\n}\n' >> answer.cpp
commit "A formatted change after a bad one"
expect "only the last commit's lines are judged" 0
expect "a base before the bad commit judges its lines too" 1 HEAD~2

printf 'void tst_x_data()\n{\n    QTest::newRow("a") << "1" << "2";\n}\n' > tests/tst_x.cpp
commit "A test table"
expect "a QtTest program is left out" 0

git checkout -q -b work
printf '\nint   fivefold( int n ){return 5*n;}\n' >> answer.cpp
commit "A bad line on a branch"
printf '\nint sixfold(int n)\n{\n    return 6 * n;\n}\n' >> answer.cpp
commit "A good line on a branch"
git checkout -q main
git -c user.name=Test -c user.email=test@127.0.0.1 merge -q --no-ff -m "Merge work" work
expect "a merge is judged by all the lines it brings" 1

git reset -q --hard HEAD~1
printf 'int   sevenfold( int n ){return 7*n;}\n' >> answer.cpp
expect "uncommitted lines are judged" 1
git checkout -q answer.cpp

printf '\n' >> answer.cpp
commit "$(printf '%072d' 0)"
expect_of check-subjects "a subject of 72 characters passes" 0
git -c user.name=Test -c user.email=test@127.0.0.1 commit -q --amend -m "$(printf '%073d' 0)"
expect_of check-subjects "a subject of 73 characters fails" 1
git reset -q --hard HEAD~1

# answer.cpp still holds the badly formatted line committed above.
mkdir -p src
git mv answer.cpp src/answer.cpp
commit "A move"
expect "a moved file is judged only on what changed in it" 0

git clone -q --depth 1 "file://$WORK/repo" "$WORK/shallow"
cd "$WORK/shallow" || exit 1
expect "a shallow clone without the parent passes, saying so" 0
expect_of check-subjects "a shallow clone has no subjects to check" 0

[ "$failures" -eq 0 ] || exit 1
