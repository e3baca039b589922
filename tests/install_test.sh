#!/usr/bin/env bash
# What an install gives a user, in two parts, each a test of its own:
# - files: the build under test installs the game, which plays as the built one does and as
#   the README's example shows, its page and the documents as they stand, each with its
#   mode, all under the prefix given; fresh builds show where the game goes by default and
#   with the README's option, and what the option for a 32-bit time_t does;
# - page: the page renders cleanly, carries the tree's version and the release's date, is
#   found by whatis, and plays its example.
# Every install lands in a directory of the test's own.
# Usage: install_test.sh files|page BUILD_DIR GAME CLOCK_LIBRARY CXX GENERATOR, with the
# game and the suite's clock library as built, and the compiler and generator to build
# again with.
set -euo pipefail
part=$1 build=$2 game=$3 clock=$4 cxx=$5 generator=$6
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
layout() { # the prefix, then the directory of the game in it
	sort <<EOF
$1$2/guess-number 755
$1share/doc/guess-number/LICENSE 644
$1share/doc/guess-number/NEWS 644
$1share/doc/guess-number/README.md 644
$1share/man/man6/guess-number.6 644
EOF
}

# A transcript as a terminal shows it, the player's guesses echoed after the prompts, is
# what the game writes for those guesses at one of the four secrets.
plays_as_shown() { # the game, then the transcript, less its command line
	local shown=$2 typed written seconds
	typed=$(sed -nE 's/^.*: ([-+]?[0-9]+)$/\1/p' <<<"$shown")
	written=$(sed -E 's/(: )[-+]?[0-9]+$/\1/' <<<"$shown" | awk '/: $/ {printf "%s", $0; next} {print}')
	# Among the first 64 clocks, each of the four secrets is drawn.
	for seconds in $(seq 1800000000 1800000063); do
		[ "$(LD_PRELOAD=$clock GUESS_CLOCK=$seconds "$1" <<<"$typed")" != "$written" ] || return 0
	done
	printf 'for the guesses %s the game writes no game as:\n%s\n' "$(paste -sd ' ' <<<"$typed")" "$written"
	false
}

# The build under test, whatever its configuration, installs under a prefix given now, in
# a DESTDIR of the test's own; this builds nothing, so it can run beside the tests that play
# the built game.
root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /given >/dev/null
installed=$root/$(cd "$root" && find . -type f -name guess-number -printf '%P')
page=$root/$(cd "$root" && find . -type f -name guess-number.6 -printf '%P')

if [ "$part" = page ]; then
	check "the page renders with no groff warning" silent groff -man -ww -z "$page"
	if command -v man >/dev/null; then
		check "the page passes man --warnings" silent env MANWIDTH=80 man --warnings -l "$page"
	fi
	if command -v mandoc >/dev/null; then
		check "the page passes mandoc -Tlint" silent mandoc -Tlint "$page"
	fi
	read -r _ released < <(sh "$source_dir/version" --release)
	check "the page carries the tree's version and the release's date" \
		same "$(awk '$1 == ".TH" {print $3, $4, $5, $6}' "$page")" \
		"6 $released \"guess-number $(sh "$source_dir/version")\""
	if command -v mandb >/dev/null; then
		man_dir=${page%/man6/*}
		mandb -q "$man_dir"
		check "whatis finds the page by its name" \
			grep -q '^guess-number (6) *- ' <<<"$(whatis -M "$man_dir" guess-number)"
	fi
	text=$(groff -man -Tascii -P-cbou "$page")
	check "the page's example game is what the game writes for the guesses shown" \
		plays_as_shown "$installed" "$(awk '/^[A-Z]/ {on = $0 == "EXAMPLES"; next} on' <<<"$text" |
			sed 's/^ *//' | awk '!done && $0 == "$ guess-number" {on = 1; next}
				on && $0 == "" {on = 0; done = 1} on')"
	echo "$passed passed, $failures failed"
	((failures == 0))
	exit
fi

check "the install holds the game, its page and three documents, each with its mode, under the prefix" \
	same "$(files "$root" | sed 's#^given/[^ ]*/guess-number #GAMES/guess-number #')" \
	"$(layout given/ bin | sed 's#^given/bin/#GAMES/#')"
# Under a fixed clock the two games draw the same secret and so must play alike.
plays() {
	LD_PRELOAD=$clock GUESS_CLOCK=1800000000 "$1" <<<"1 2 3"
	"$1" </dev/null
}
check "the installed game plays as the built one does" \
	same "$(plays "$installed")" "$(plays "$game")"
check "the README's example game is what the game writes for the guesses shown" \
	plays_as_shown "$installed" "$(awk '$0 == "    $ guess-number" {on = 1; next}
		on && !/^    / {exit} on {print substr($0, 5)}' "$source_dir/README.md")"
for document in LICENSE NEWS README.md; do
	check "$document is installed as it stands" \
		cmp -s "$root/given/share/doc/guess-number/$document" "$source_dir/$document"
done

# Fresh builds of the source, with the options that the README names, and nothing from the
# build under test but its compiler and generator.
configure() { # a directory, then cache options
	local dir=$1
	shift
	cmake -S "$source_dir" -B "$dir" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF \
		"$@" >"$dir.log" 2>&1 || { cat "$dir.log"; false; }
}
build_and_install() { # a directory, then cache options
	local dir=$1
	if configure "$@" -DCMAKE_INSTALL_PREFIX=/usr; then
		cmake --build "$dir" --target guess-number >>"$dir.log" 2>&1 || cat "$dir.log"
		DESTDIR=$dir-staged cmake --install "$dir" >/dev/null || true
	fi
}
build_and_install "$work/default"
check "by default the game goes in bin/ of the prefix" \
	same "$(files "$work/default-staged")" "$(layout usr/ bin)"
build_and_install "$work/games" -DCMAKE_INSTALL_BINDIR=games
check "-DCMAKE_INSTALL_BINDIR=games puts the game in games/ of the prefix" \
	same "$(files "$work/games-staged")" "$(layout usr/ games)"

# A target whose time_t stays 32 bits, as the check's result given beforehand makes it.
refused=$(configure "$work/time32" -DGUESS_HAS_64BIT_TIME=OFF || true)
check "configuring stops where time_t stays 32 bits, saying how to accept it" \
	grep -q 'GUESS_ALLOW_32BIT_TIME=ON' <<<"$refused"
check "and goes on with -DGUESS_ALLOW_32BIT_TIME=ON" \
	configure "$work/time32" -DGUESS_HAS_64BIT_TIME=OFF -DGUESS_ALLOW_32BIT_TIME=ON

echo "$passed passed, $failures failed"
((failures == 0))
