#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs scripts/bootstrap.sh against stand-ins for id, dpkg-query, apt-get and
# sudo on a PATH of its own, and checks who it asks to install what:
#   root never goes through sudo, another user only when something is missing,
#   and apt-get runs non-interactive either way.
set -u
BOOTSTRAP="$1"
WORK="$2"
failures=0

# run NAME UID MISSING WITH_SUDO EXPECTED_STATUS EXPECTED_LOG
run() {
    name=$1 uid=$2 missing=$3 with_sudo=$4 want_status=$5 want_log=$6
    bin="$WORK/$name/bin"
    log="$WORK/$name/log"
    rm -rf "$WORK/$name"
    mkdir -p "$bin"
    : > "$log"
    for tool in grep env cat; do
        ln -s "$(command -v $tool)" "$bin/$tool"
    done
    cat > "$bin/id" <<EOS
#!/bin/sh
echo $uid
EOS
    cat > "$bin/dpkg-query" <<EOS
#!/bin/sh
for last; do :; done
[ "\$last" = "$missing" ] || echo "install ok installed"
EOS
    cat > "$bin/apt-get" <<EOS
#!/bin/sh
echo "apt-get \$* (DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-})" >> "$log"
EOS
    if [ "$with_sudo" = yes ]; then
        # Like sudo: the caller's environment does not come along.
        cat > "$bin/sudo" <<EOS
#!/bin/sh
echo "sudo" >> "$log"
exec env -i PATH="$bin" "\$@"
EOS
    fi
    chmod +x "$bin"/*
    env -i PATH="$bin" /bin/sh "$BOOTSTRAP" > "$WORK/$name/out" 2>&1
    status=$?
    got_log=$(cat "$log" | tr '\n' '|')
    if [ "$status" != "$want_status" ] || [ "$got_log" != "$want_log" ]; then
        echo "FAIL $name: status $status (want $want_status), calls '$got_log' (want '$want_log')"
        sed 's/^/    /' "$WORK/$name/out"
        failures=$((failures + 1))
    else
        echo "PASS $name"
    fi
}

run root-complete       0    none  no  0 ""
run root-missing        0    xauth no  0 "apt-get update (DEBIAN_FRONTEND=noninteractive)|apt-get install -y --no-install-recommends xauth (DEBIAN_FRONTEND=noninteractive)|"
run root-missing-sudo   0    xauth yes 0 "apt-get update (DEBIAN_FRONTEND=noninteractive)|apt-get install -y --no-install-recommends xauth (DEBIAN_FRONTEND=noninteractive)|"
run user-complete       1000 none  no  0 ""
run user-missing-sudo   1000 xauth yes 0 "sudo|apt-get update (DEBIAN_FRONTEND=noninteractive)|sudo|apt-get install -y --no-install-recommends xauth (DEBIAN_FRONTEND=noninteractive)|"
run user-missing-nosudo 1000 xauth no  1 ""

[ "$failures" -eq 0 ]
