#!/usr/bin/env bash
# tools/install-deps run against stand-ins for dpkg-query, apt-get, sudo and
# id that record what they are asked, on a PATH of nothing else: the machine
# is never touched and no root is needed.
#
#   install_deps_test.sh SCRIPT CASE
#
# The stand-in dpkg-query reports every package as installed except those
# listed in $work/missing ("name state", the state "unknown" for a package
# dpkg has never heard of).
set -euo pipefail

script=$1
case=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/bin
mkdir "$stubs"
: >"$work/log"
: >"$work/missing"
echo 1000 >"$work/uid"

stub() {
  printf '#!/bin/bash\nwork=%q\n%s\n' "$work" "$2" >"$stubs/$1"
  chmod +x "$stubs/$1"
}
stub dpkg-query '
declare -A missing=()
while read -r name state; do missing[$name]=$state; done <"$work/missing"
status=0
for argument; do
  [[ $argument == -* ]] && continue
  case ${missing[$argument]-installed} in
    unknown) echo "dpkg-query: no packages found matching $argument" >&2; status=1 ;;
    *) echo "$argument ${missing[$argument]-installed}" ;;
  esac
done
exit $status'
stub apt-get '
echo "apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND-})" >>"$work/log"
[[ $1 == install && -e $work/install-fails ]] && exit 100
exit 0'
stub sudo 'echo sudo >>"$work/log"; exec "$@"'
stub id '[[ $1 == -u ]] && read -r uid <"$work/uid" && echo "$uid"'
ln -s "$(command -v env)" "$stubs/env"

# Runs the script; its status, standard error and the log are left behind.
run() {
  set +e
  PATH=$stubs "$BASH" "$script" "$@" 2>"$work/stderr"
  status=$?
  set -e
}

fail() {
  echo "FAILED: $*" >&2
  echo "--- status $status; log:" >&2
  cat "$work/log" >&2
  echo "--- standard error:" >&2
  cat "$work/stderr" >&2
  exit 1
}

expect_status() { [[ $status == "$1" ]] || fail "status $status, expected $1"; }
expect_log() {
  local expected
  expected=$(printf '%s\n' "$@")
  [[ $(<"$work/log") == "$expected" ]] || fail "log differs; expected:"$'\n'"$expected"
}
expect_stderr() { grep -qF -- "$1" "$work/stderr" || fail "standard error lacks: $1"; }

install_line='apt-get install -y --no-install-recommends'
update_line='apt-get update (DEBIAN_FRONTEND=noninteractive)'

case $case in
  NothingMissingRunsNothing)
    stub sudo 'echo sudo >>"$work/log"; exit 1'
    for list in build tests; do
      run "$list"
      expect_status 0
      expect_log
    done
    ;;
  RootInstallsWhatIsMissingAfterAnUpdate)
    # cmake was never installed, tmux was removed and left its configuration.
    echo 0 >"$work/uid"
    printf '%s\n' "cmake unknown" "tmux config-files" >"$work/missing"
    run tests
    expect_status 0
    expect_log "$update_line" "$install_line cmake tmux (DEBIAN_FRONTEND=noninteractive)"
    expect_stderr "installing cmake tmux"
    ;;
  OthersGoThroughSudo)
    echo "tmux unknown" >"$work/missing"
    run tests
    expect_status 0
    expect_log sudo "$update_line" sudo "$install_line tmux (DEBIAN_FRONTEND=noninteractive)"
    ;;
  OthersWithoutSudoFailNamingThePackages)
    rm "$stubs/sudo"
    echo "tmux unknown" >"$work/missing"
    run tests
    expect_status 1
    expect_log
    expect_stderr "missing packages: tmux"
    expect_stderr "needs root or sudo"
    ;;
  WithoutAptGetFailsNamingThePackages)
    echo 0 >"$work/uid"
    rm "$stubs/apt-get"
    echo "tmux unknown" >"$work/missing"
    run tests
    expect_status 1
    expect_stderr "missing packages: tmux"
    expect_stderr "no apt-get"
    ;;
  BuildListLeavesTheTestPackagesOut)
    echo 0 >"$work/uid"
    printf '%s\n' "cmake unknown" "tmux unknown" >"$work/missing"
    run build
    expect_status 0
    expect_log "$update_line" "$install_line cmake (DEBIAN_FRONTEND=noninteractive)"
    ;;
  FailedInstallFails)
    echo 0 >"$work/uid"
    echo "tmux unknown" >"$work/missing"
    touch "$work/install-fails"
    run tests
    [[ $status != 0 ]] || fail "a failed apt-get install was reported as success"
    ;;
  UnknownListIsRefused)
    for arguments in "" "everything"; do
      run $arguments
      expect_status 2
      expect_log
      expect_stderr "usage: tools/install-deps build|tests"
    done
    ;;
  *)
    echo "no such case: $case" >&2
    exit 2
    ;;
esac
