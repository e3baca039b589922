#!/usr/bin/env bash
# What a user gets from an install, and what the build promises, judged from the source tree
# alone, never from the build's own values. In two parts, each a test of its own:
# - files: the build under test installs the game, which plays as the built one does and as
#   the README shows it, its manual page and the documents, each with its mode; fresh builds
#   of the source show the layout (the game in bin/ unless a games directory is asked for
#   at configure time, every file under a prefix given at install time), debug information
#   kept where the build type promises it, CXXFLAGS the whole of the compiler's flags with
#   no build type or None, and configuring stopped where time_t stays 32 bits unless that
#   is accepted;
# - page: the manual page, dated and numbered as NEWS says, rendering cleanly, and saying
#   what the game does and where it is installed. Exits 77, which CTest counts as skipped, when groff is missing.
# Every install lands in a directory of its own, whatever the build's destinations.
# Usage: install_test.sh files|page BUILD_DIR GAME STANDIN_LIBRARY CXX GENERATOR, with the
# game and the suite's stand-in library as built, and the compiler and generator to build
# again with.
set -euo pipefail
part=$1 build=$2 game=$3 standin=$4 cxx=$5 generator=$6
if [ "$part" = page ] && ! command -v groff >/dev/null; then
	echo "groff not found: the page's checks need it"
	exit 77
fi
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

# The release's date, and the tree's own version, that release or a snapshot after it.
read -r _ released < <(sh "$source_dir/version" --release)
version=$(sh "$source_dir/version")

# A transcript as a terminal shows it, with the player's guesses echoed after the prompts,
# each a number that ends its line, is what the game writes for those guesses at some
# secret, which one of the first clocks draws.
plays_as_shown() { # the game, then the transcript, less its command line
	local shown=$2 typed written clock
	typed=$(sed -nE 's/^.*: ([-+]?[0-9]+)$/\1/p' <<<"$shown")
	written=$(sed -E 's/(: )[-+]?[0-9]+$/\1/' <<<"$shown" | awk '/: $/ {printf "%s", $0; next} {print}')
	for clock in $(seq 1800000000 1800000031); do
		[ "$(LD_PRELOAD=$standin STANDIN_TIME=$clock "$1" <<<"$typed")" != "$written" ] || return 0
	done
	printf 'for the guesses %s the game writes none of its games as:\n%s\n' \
		"$(paste -sd ' ' <<<"$typed")" "$written"
	false
}

# The build under test, whatever its configuration, installs into a fresh DESTDIR; this
# builds nothing, so it can run beside the tests that play the built game.
root=$work/root
DESTDIR=$root cmake --install "$build" >/dev/null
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
	check "the page carries the version of the tree and the release date of NEWS" \
		same "$(awk '$1 == ".TH" {print $4, $5, $6}' "$page")" "$released \"guess-number $version\""
	# With lines too long to be filled, each paragraph is a line, and every double space is
	# one that groff chose to set.
	text=$(groff -man -Tascii -rLL=5000n -P-cbou "$page")
	section() { awk -v name="$1" '/^[A-Z]/ {on = $0 == name; next} on' <<<"$text"; }
	check "the page is one of section 6, the Games Manual" \
		same "$(sed -n '1s/  */ /gp' <<<"$text")" "GUESS-NUMBER(6) Games Manual GUESS-NUMBER(6)"
	check "the page has its sections" \
		same "$(grep -E '^[A-Z]' <<<"$text" | sed 's/  .*//')" "GUESS-NUMBER(6)
NAME
SYNOPSIS
DESCRIPTION
EXIT STATUS
FILES
EXAMPLES"
	check "the page names the game where it is installed" \
		same "$(section FILES | sed -n '1s/^ *//p')" "${installed#"$root"}"
	check "the synopsis shows the game's name and no option, as it takes none" \
		same "$(section SYNOPSIS | sed 's/^ *//; /^$/d')" "guess-number"
	check "the page sets one space after the quoted texts that end in !" \
		same "$(grep -oE '"[^"]*!" +[a-z]+' <<<"$text")" '"you win!" and
"Game over!" and'
	check "the page names no exit status but the 0 that the game returns" \
		same "$(section 'EXIT STATUS' | grep -oE 'status [0-9]+' | sort -u)" "status 0"
	check "the page's example game is what the game writes for the guesses shown" \
		plays_as_shown "$installed" "$(section EXAMPLES | sed 's/^ *//' |
			awk '!done && $0 == "$ guess-number" {on = 1; next} on && $0 == "" {on = 0; done = 1} on')"
	echo "$passed passed, $failures failed"
	((failures == 0))
	exit
fi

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
	same "$(plays "$installed")" "$(plays "$game")"
check "the README's example game is what the game writes for the guesses shown" \
	plays_as_shown "$installed" "$(awk '$0 == "    $ guess-number" {on = 1; next}
		on && !/^    / {exit} on {print substr($0, 5)}' "$source_dir/README.md")"
statuses=()
for streams in '</dev/null >/dev/full' '</dev/null >&-' '<&- >&-'; do
	status=0
	eval '"$installed"' "$streams" || status=$?
	statuses+=("$streams: $status")
done
check "the game exits with status 0 at the end of its input and where its output fails" \
	same "${statuses[*]}" "</dev/null >/dev/full: 0 </dev/null >&-: 0 <&- >&-: 0"

for document in LICENSE NEWS README.md; do
	check "$document is installed as it stands" \
		cmp -s "$(find "$root" -type f -name "$document")" "$source_dir/$document"
done

# Fresh builds of the source, configured as a user or a distribution would, with nothing
# from the build under test but its compiler and generator; CMake would take a build type
# from the environment too.
configure() { # a directory, then cache options
	local dir=$1
	shift
	env -u CMAKE_BUILD_TYPE cmake -S "$source_dir" -B "$dir" -G "$generator" \
		-DCMAKE_CXX_COMPILER="$cxx" -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" \
		>"$dir.log" 2>&1 || { cat "$dir.log"; false; }
}
fresh() { # a directory, then cache options: configured and the game built
	configure "$@" || return
	cmake --build "$1" --target guess-number >>"$1.log" 2>&1 || { cat "$1.log"; false; }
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
compiler_flags() { # of the game, from a build's compile commands: those a build type sets
	grep -o '"command": "[^"]*src/main.cpp"' "$1/compile_commands.json" | tr ' ' '\n' |
		grep -xE -- '-(O[0-9s]?|g[0-9]?|DNDEBUG|f[a-z-]+|D_FORTIFY_SOURCE=[0-9])' | paste -sd ' '
}

(
	unset CXXFLAGS CPPFLAGS LDFLAGS # as a distribution's build may have set them
	fresh "$work/plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo
)
# The default prefix, /usr/local, is the machine's own: the install goes to a prefix given
# now, and DESTDIR keeps even a build that ignores it inside the test's own directory.
DESTDIR=$work/plain-staged cmake --install "$work/plain" --prefix /given-at-install >/dev/null
check "with no games directory asked for, the game goes to bin/ of a prefix given at install time" \
	same "$(files "$work/plain-staged")" "$(layout given-at-install/ bin)"
check "a build type that promises debug information installs a game that keeps it" \
	same "$(readelf -S --wide "$work/plain-staged/given-at-install/bin/guess-number" |
		grep -oE '\.(symtab|debug_info) ' | sort)" ".debug_info 
.symtab "

flags="-O1 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fno-plt"
CXXFLAGS=$flags fresh "$work/games" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	-DGUESS_INSTALL_GAMESDIR=games
DESTDIR=$work/games-staged cmake --install "$work/games" >/dev/null
check "a games directory asked for at configure time wins, under the configured prefix" \
	same "$(files "$work/games-staged")" "$(layout usr/ games)"
check "with build type None, CXXFLAGS are the whole of the compiler's flags" \
	same "$(compiler_flags "$work/games")" "$flags"
CXXFLAGS=$flags configure "$work/untyped"
check "with no build type at all, CXXFLAGS are the whole of the compiler's flags" \
	same "$(compiler_flags "$work/untyped")" "$flags"

# A target whose time_t stays 32 bits, as the check's result given beforehand makes it.
refused=$(configure "$work/time32" -DGUESS_HAS_64BIT_TIME=OFF || true)
check "configuring stops where time_t stays 32 bits, saying how to accept it" \
	grep -q 'GUESS_ALLOW_32BIT_TIME=ON' <<<"$refused"
check "and goes on where that is accepted" \
	configure "$work/time32" -DGUESS_HAS_64BIT_TIME=OFF -DGUESS_ALLOW_32BIT_TIME=ON

echo "$passed passed, $failures failed"
((failures == 0))
