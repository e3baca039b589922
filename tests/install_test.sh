#!/usr/bin/env bash
# What a user gets from an install, judged from the source tree alone, never from the
# build's own values: the build under test installs the game, which plays as the built one
# does, its manual page, dated and numbered as NEWS says and rendering cleanly, and the
# documents, each with its mode. Two fresh builds of the source show the layout: the game in
# bin/ unless a games directory is asked for at configure time, every file under a prefix
# given at install time, debug information kept where the build type promises it, and
# CXXFLAGS the whole of the compiler's flags with build type None.
# Usage: install_test.sh BUILD_DIR GAME STANDIN_LIBRARY CXX GENERATOR, with the game and the
# suite's stand-in library as built, and the compiler and generator to build again with.
# Exits 77, which CTest counts as skipped, when groff is missing.
set -euo pipefail
build=$1 game=$2 standin=$3 cxx=$4 generator=$5
command -v groff >/dev/null || { echo "groff not found: the page check needs it"; exit 77; }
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
files() { (cd "$1" && find . -type f -printf '%P %m\n' | sort); }

# The release as NEWS, the source of truth, says it: "guess-number 1.0.0 (2026-12-20)".
read -r _ version released < <(sed -n '1s/[()]//gp' "$source_dir/NEWS")

# The build under test, whatever its configuration, installs into a fresh DESTDIR; this
# builds nothing, so it can run beside the tests that play the built game.
root=$work/root
DESTDIR=$root cmake --install "$build" >/dev/null
installed=$(cd "$root" && find . -type f -name guess-number)
page=$(cd "$root" && find . -type f -name guess-number.6)
check "the install holds one game, its page and three documents, and nothing else" \
	same "$(files "$root" | sed 's#^.*/##' | sort)" "$(sort <<EOF
LICENSE 644
NEWS 644
README.md 644
guess-number 755
guess-number.6 644
EOF
)"

# Under a fixed clock the two games draw the same secret and so must play alike.
plays() {
	LD_PRELOAD=$standin STANDIN_TIME=1800000000 "$1" <<<"1 2 3"
	"$1" </dev/null
}
check "the installed game plays as the built one does" \
	same "$(plays "$root/$installed")" "$(plays "$game")"

for document in LICENSE NEWS README.md; do
	check "$document is installed as it stands" \
		cmp -s "$(find "$root" -type f -name "$document")" "$source_dir/$document"
done

page=$root/$page
check "the page renders with no groff warning" silent groff -man -ww -z "$page"
if command -v man >/dev/null; then
	check "the page passes man --warnings" silent env MANWIDTH=80 man --warnings -l "$page"
fi
if command -v mandoc >/dev/null; then
	check "the page passes mandoc -Tlint" silent mandoc -Tlint "$page"
fi
check "the page carries the version and the release date of NEWS" \
	same "$(awk '$1 == ".TH" {print $4, $5, $6}' "$page")" "$released \"guess-number $version\""
check "the page has its sections" \
	same "$(groff -man -Tascii -P-cbou "$page" | grep -E '^[A-Z]' | sed 's/  .*//')" "GUESS-NUMBER(6)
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

# Fresh builds of the source, configured as a user or a distribution would, with nothing
# from the build under test but its compiler and generator.
fresh() { # a directory, then cache options
	local dir=$1
	shift
	cmake -S "$source_dir" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" \
		-DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >"$dir.log" 2>&1 &&
		cmake --build "$dir" --target guess-number >>"$dir.log" 2>&1 ||
		{ cat "$dir.log"; false; }
}
layout() { # the prefix, then the directory of the game in it
	sort <<EOF
$1$2/guess-number 755
$1share/doc/guess-number/LICENSE 644
$1share/doc/guess-number/NEWS 644
$1share/doc/guess-number/README.md 644
$1share/man/man6/guess-number.6 644
EOF
}

(
	unset CXXFLAGS CPPFLAGS LDFLAGS # as a distribution's build may have set them
	fresh "$work/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo
)
cmake --install "$work/plain" --prefix "$work/prefix" >/dev/null
check "with no games directory asked for, the game goes to bin/ of a prefix given at install time" \
	same "$(files "$work/prefix")" "$(layout "" bin)"
check "a build type that promises debug information installs a game that keeps it" \
	same "$(readelf -S --wide "$work/prefix/bin/guess-number" | grep -oE '\.(symtab|debug_info) ' | sort)" \
	".debug_info 
.symtab "

flags="-O1 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fno-plt"
CXXFLAGS=$flags fresh "$work/games" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	-DGUESS_INSTALL_GAMESDIR=games
DESTDIR=$work/staged cmake --install "$work/games" >/dev/null
check "a games directory asked for at configure time wins, under the configured prefix" \
	same "$(files "$work/staged")" "$(layout usr/ games)"
compiled=$(grep -o '"command": "[^"]*src/main.cpp"' "$work/games/compile_commands.json")
check "with build type None, CXXFLAGS are the whole of the compiler's flags" \
	same "$(tr ' ' '\n' <<<"$compiled" | grep -xE -- '-(O[0-9s]?|g[0-9]?|DNDEBUG|f[a-z-]+|D_FORTIFY_SOURCE=[0-9])' |
		paste -sd ' ')" "$flags"

echo "$passed passed, $failures failed"
((failures == 0))
