#!/usr/bin/env bash
# Installs the game from a build tree, packs it with CPack, and checks what a user gets:
# the files, the manual page, the package metadata, and that the installed game plays.
# Usage: package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failures=0

check() { # description, then a command that must succeed
	local what=$1
	shift
	if "$@"; then
		echo "ok: $what"
		passed=$((passed + 1))
	else
		echo "FAILED: $what"
		failures=$((failures + 1))
	fi
}
same() { [ "$1" = "$2" ] || { printf 'expected:\n%s\nactual:\n%s\n' "$2" "$1"; false; }; }

three_misses='You have 3 left
Guess a number between 1 and 4 (inclusive): Guess again
You have 2 left
Guess a number between 1 and 4 (inclusive): Guess again
You have 1 left
Guess a number between 1 and 4 (inclusive): Guess again
Game over!'

# The install tree.
cmake --install "$build" --prefix "$work/usr" >/dev/null
check "the install tree holds the game and its page" \
	same "$(cd "$work/usr" && find . -type f | sort)" "./bin/guess
./share/man/man6/guess.6"
check "the installed game plays" same "$("$work/usr/bin/guess" </dev/null)" "$three_misses"

# The manual page.
page=$work/usr/share/man/man6/guess.6
check "the page renders with no warning" \
	same "$(groff -man -ww -z "$page" 2>&1)" ""
rendered=$(MANWIDTH=80 man -l "$page" 2>&1)
check "the page has its sections" \
	same "$(grep -E '^[A-Z]' <<<"$rendered" | sed 's/  .*//')" "GUESS(6)
NAME
SYNOPSIS
DESCRIPTION
EXIT STATUS
EXAMPLES"

# The packages.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/packages" -G "TGZ;DEB" \
	>"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$work/packages/guess_${version}_$(dpkg --print-architecture).deb
tgz=$(echo "$work"/packages/guess-"$version"-*.tar.gz)
check "the Debian package holds the game and its page" \
	same "$(dpkg-deb -c "$deb" | awk '!/^d/ {print $NF}')" "./usr/bin/guess
./usr/share/man/man6/guess.6"
check "the Debian package names itself" \
	same "$(dpkg-deb -f "$deb" Package Version Section)" "Package: guess
Version: $version
Section: games"
check "the Debian package has a maintainer and a summary" \
	grep -qE '^Maintainer: .+' <(dpkg-deb -f "$deb" Maintainer Description)
check "the Debian package depends on the C and C++ libraries" \
	grep -qE 'libc6.*libstdc\+\+6' <(dpkg-deb -f "$deb" Depends)
check "the tarball holds the game and its page" \
	same "$(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||' | sort)" "bin/guess
share/man/man6/guess.6"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
check "the packaged game plays" same "$("$work/unpacked/usr/bin/guess" </dev/null)" "$three_misses"

echo "$passed passed, $failures failed"
((failures == 0))
