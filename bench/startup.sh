#!/usr/bin/env bash
# What the hardening costs at start-up: the instructions that callgrind counts for one
# piped game (three misses, so every build plays the same path), in a Release build
# without and with GUESS_HARDENING. Instruction counts repeat exactly; times would not.
# Usage: bench/startup.sh
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for hardening in OFF ON; do
	cmake -S "$source_dir" -B "$work/$hardening" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DGUESS_HARDENING=$hardening >/dev/null
	cmake --build "$work/$hardening" --target guess >/dev/null
	strip -o "$work/guess-$hardening" "$work/$hardening/guess"
	count=$(printf '9 9 9\n' | valgrind --tool=callgrind --callgrind-out-file=/dev/null \
		"$work/guess-$hardening" 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
	echo "hardening $hardening: $count instructions"
done
