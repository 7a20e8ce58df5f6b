#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (skips apt when all are present).
# Usage: tools/install-deps.sh build|test
set -euo pipefail
build_packages="cmake g++ make libgtest-dev libgaviotatb-dev"
test_packages="$build_packages stockfish gaviotatb gnuchess-book zlib1g-dev python3-numpy python3-matplotlib"
case "${1:-test}" in
  build) wanted=$build_packages ;;
  *) wanted=$test_packages ;;
esac
missing=""
for p in $wanted; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq $missing
