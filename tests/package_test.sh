#!/usr/bin/env bash
# Installs the game from a build tree, packs it with CPack, and checks what a user gets:
# the files, the manual page, the copyright and changelog, the package metadata, and that
# the installed and packaged games play as the built one does.
# Usage: package_test.sh BUILD_DIR VERSION SUMMARY GAMES_DIR MAN_DIR DOC_DIR
# (the last three relative to the prefix, as the build was configured).
set -euo pipefail
build=$1 version=$2 summary=$3 gamesdir=$4 mandir=$5 docdir=$6
for tool in cpack gzip od groff man dpkg dpkg-deb dpkg-parsechangelog; do
	command -v "$tool" >/dev/null || { echo "$tool not found: the package check needs it"; exit 1; }
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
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
silent() { # a command that succeeds and says nothing on standard error
	local said
	said=$("$@" 2>&1 >/dev/null) && same "$said" ""
}

# The game as built is what the suite checks; installed and packaged, it must play alike.
built_game=$("$build/guess" </dev/null)
files="./$gamesdir/guess
./$mandir/man6/guess.6.gz
./$docdir/changelog.gz
./$docdir/copyright"

# The install tree.
cmake --install "$build" --prefix "$work/usr" >/dev/null
check "the install tree holds the game, its page, copyright and changelog" \
	same "$(cd "$work/usr" && find . -type f | sort)" "$(sort <<<"$files")"
check "the installed game plays" same "$("$work/usr/$gamesdir/guess" </dev/null)" "$built_game"

# gzip -9n: deflate, no name, no time stamp, and the flag of the best compression.
gzip_header() { od -An -tx1 -N10 "$1" | tr -s ' ' | sed 's/^ //'; }
for compressed in "$mandir/man6/guess.6.gz" "$docdir/changelog.gz"; do
	check "$compressed is compressed as by gzip -9n" \
		same "$(gzip_header "$work/usr/$compressed")" "1f 8b 08 00 00 00 00 00 02 03"
done

# The manual page.
page=$work/guess.6
zcat "$work/usr/$mandir/man6/guess.6.gz" >"$page"
check "the page renders with no groff warning" silent groff -man -ww -z "$page"
check "the page passes man --warnings" silent env MANWIDTH=80 man --warnings -l "$page"
if command -v mandoc >/dev/null; then
	check "the page passes mandoc -Tlint" silent mandoc -Tlint "$page"
fi
check "the page carries the project's version" \
	same "$(awk '$1 == ".TH" {print $5, $6}' "$page")" "\"guess $version\""
rendered=$(MANWIDTH=80 LC_ALL=C man -l "$page" 2>&1)
check "the page has its sections" \
	same "$(grep -E '^[A-Z]' <<<"$rendered" | sed 's/  .*//')" "GUESS(6)
NAME
SYNOPSIS
DESCRIPTION
EXIT STATUS
EXAMPLES"
# With lines too long to be filled, every double space is one that groff chose to set.
check "the page sets one space after the quoted texts that end in !" \
	same "$(groff -man -Tascii -rLL=5000n -P-cbou "$page" | grep -oE '"[^"]*!" +[a-z]+')" \
	'"you win!" and
"Game over!" and'

# The copyright file: Debian's machine-readable format, holding the licence as it stands.
copyright=$work/usr/$docdir/copyright
licence=$source_dir/LICENSE
check "the copyright file is in Debian's copyright format" \
	same "$(grep -E '^(Format|Upstream-Name|Files|Copyright|License):' "$copyright")" \
	"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: guess
Files: *
Copyright: $(sed -n 's/^Copyright (c) //p' "$licence")
License: Expat"
check "the copyright file holds the licence text" \
	same "$(sed -n '/^License:/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')" \
	"$(sed -n '/^Permission/,$p' "$licence")"

# The changelog, made from NEWS.
changelog=$work/changelog
zcat "$work/usr/$docdir/changelog.gz" >"$changelog"
check "the changelog is a Debian changelog of this version" \
	same "$(dpkg-parsechangelog -l "$changelog" | grep -E '^(Source|Version):')" "Source: guess
Version: $version"

# The packages.
(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/packages" -G "TGZ;DEB" \
	>"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$work/packages/guess_${version}_$(dpkg --print-architecture).deb
tgz=$(echo "$work"/packages/guess-"$version"-*.tar.gz)
check "the Debian package holds what the install tree holds, under /usr" \
	same "$(dpkg-deb -c "$deb" | awk '!/^d/ {print $NF}' | sort)" \
	"$(sed 's|^\./|./usr/|' <<<"$files" | sort)"
check "the Debian package names itself" \
	same "$(dpkg-deb -f "$deb" Package Version Section)" "Package: guess
Version: $version
Section: games"
check "the Debian package has a maintainer" grep -qE '^.+ <.+@.+>$' \
	<(dpkg-deb -f "$deb" Maintainer)
description=$(dpkg-deb -f "$deb" Description)
check "the Debian package's summary is the project's" same "$(head -n 1 <<<"$description")" "$summary"
check "the Debian package describes the game below its summary" \
	grep -q 'number from 1 to 4' <(tail -n +2 <<<"$description")
check "the Debian package depends on the C and C++ libraries" \
	grep -qE 'libc6.*libstdc\+\+6' <(dpkg-deb -f "$deb" Depends)
check "the tarball holds what the install tree holds" \
	same "$(tar -tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/|./|' | sort)" "$(sort <<<"$files")"
if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
	(cd "$work" && cpack --config "$build/CPackSourceConfig.cmake" -B "$work/source" \
		>"$work/cpack-source.log" 2>&1) || { cat "$work/cpack-source.log"; exit 1; }
	check "the source tarball holds the files that git tracks, and no others" \
		same "$(tar -tzf "$work"/source/guess-"$version"-Source.tar.gz | grep -v '/$' |
			sed 's|^[^/]*/||' | sort)" "$(git -C "$source_dir" ls-files | sort)"
fi
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
check "the packaged game plays" same "$("$work/unpacked/usr/$gamesdir/guess" </dev/null)" "$built_game"

echo "$passed passed, $failures failed"
((failures == 0))
