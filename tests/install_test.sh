#!/usr/bin/env bash
# What a user gets from an install, and what the build and the documents promise, judged
# from the source tree alone, never from the build's own values. In two parts, each a test
# of its own:
# - files: the build under test installs the game, which plays as the built one does and as
#   the README shows it, its manual page and the documents, each with its mode; fresh builds
#   of the source, with the options as the README gives them, show the layout (the game in
#   bin/ of /usr/local with no options, of a prefix given at install time, or in a games
#   directory asked for at configure time, with the page naming that place), debug
#   information kept where the build type promises it, the build type's flags after
#   CXXFLAGS, which are the whole of them with no build type or None, and configuring
#   stopped where time_t stays 32 bits unless that is accepted; what the README and the
#   package's descriptions state of the range, the guesses and the texts is what the game
#   writes, and every option and variable that the README and CONTRIBUTING name is read;
# - page: the manual page, dated and numbered as NEWS says, rendering cleanly, found by
#   whatis and apropos, and saying what the game does, each sentence on reading a guess
#   with games that show it, and where it is installed. Exits 77, which CTest counts as
#   skipped, when groff is missing.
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
none() { (($# == 0)) || { printf '%s\n' "$@"; false; }; } # of the faults found

# The release's date, and the tree's own version, that release or a snapshot after it.
read -r _ released < <(sh "$source_dir/version" --release)
version=$(sh "$source_dir/version")

# A transcript as a terminal shows it, with the player's guesses echoed after the prompts,
# each a number that ends its line, is what the game writes for those guesses at some
# secret (learn_clocks, below).
plays_as_shown() { # the game, then the transcript, less its command line
	local shown=$2 typed written clock
	typed=$(sed -nE 's/^.*: ([-+]?[0-9]+)$/\1/p' <<<"$shown")
	written=$(sed -E 's/(: )[-+]?[0-9]+$/\1/' <<<"$shown" | awk '/: $/ {printf "%s", $0; next} {print}')
	for clock in "${clock_of[@]}"; do
		[ "$(LD_PRELOAD=$standin STANDIN_TIME=$clock "$1" <<<"$typed")" != "$written" ] || return 0
	done
	printf 'for the guesses %s the game writes none of its games as:\n%s\n' \
		"$(paste -sd ' ' <<<"$typed")" "$written"
	false
}

# What the game says of play, learnt by playing it: the secret that each of the first clocks
# draws, the verdicts of a game, and from a game of three misses and one won, the range
# that its prompt names, its number of guesses and every text it writes.
declare -A clock_of
learn_clocks() {
	local clock verdicts
	for clock in $(seq 1800000000 1800000063); do
		verdicts=$(LD_PRELOAD=$standin STANDIN_TIME=$clock "$installed" <<<"1 2 3" |
			{ grep -oE 'you win!|Guess again' || true; } | paste -sd ' ')
		case $verdicts in
		"you win!") clock_of[1]=$clock ;;
		"Guess again you win!") clock_of[2]=$clock ;;
		"Guess again Guess again you win!") clock_of[3]=$clock ;;
		*) clock_of[4]=$clock ;;
		esac
		((${#clock_of[@]} < 4)) || return 0
	done
	((${#clock_of[@]} == 4)) || { echo "the first clocks draw only the secrets ${!clock_of[*]}"; false; }
}
verdicts() { # the guesses typed, the secret: "win", "again" and "over", in the order written
	printf '%b\n' "$1" | LD_PRELOAD=$standin STANDIN_TIME=${clock_of[$2]} "$installed" |
		{ grep -oE 'you win!|Guess again|Game over!' || true; } |
		sed 's/you win!/win/; s/Guess again/again/; s/Game over!/over/' | paste -sd ' '
}
learn_play() {
	learn_clocks || return
	local missed won line
	missed=$("$installed" <<<"0 0 0")
	won=$(LD_PRELOAD=$standin STANDIN_TIME=${clock_of[1]} "$installed" <<<"1")
	[[ $missed =~ (Guess a number between ([0-9]+) and ([0-9]+)[^:]*: ) ]] || { echo "no prompt in: $missed"; false; }
	prompt=${BASH_REMATCH[1]} range="${BASH_REMATCH[2]} to ${BASH_REMATCH[3]}"
	[[ $missed =~ ^You\ have\ ([0-9]+)\ left ]] || { echo "no count of guesses in: $missed"; false; }
	guesses=${BASH_REMATCH[1]}
	texts=$(while read -r line; do echo "${line#"$prompt"}"; done <<<"$missed
$won"; echo "${prompt% }")
}
# states_play TEXT: every range, number of guesses and quoted text that TEXT states of play
# agrees with what the game writes.
numbers=(zero one two three four five six seven eight nine ten)
ordinals=(zeroth first second third fourth fifth sixth seventh eighth ninth tenth)
states_play() {
	local text said n wrong=()
	text=$(tr -s ' \n' '  ' <<<"$1")
	while read -r said; do
		[ -z "$said" ] || [ "$said" = "$range" ] || wrong+=("\"${said/ and / to }\" where the prompt says $range")
	done < <(grep -oE '(^|[^0-9.])[0-9]+ (to|and) [0-9]+($|[^0-9.])' <<<"$text" | grep -oE '[0-9]+ (to|and) [0-9]+' |
		sed 's/ and / to /' || true)
	while read -r said; do
		[ -n "$said" ] || continue
		n=${said%% *} n=${n,,}
		for i in "${!numbers[@]}"; do [ "$n" != "${numbers[$i]}" ] && [ "$n" != "${ordinals[$i]}" ] || n=$i; done
		[ "$n" = "$guesses" ] || wrong+=("\"$said\" where the game gives $guesses guesses")
	done < <(grep -oiE "\b([0-9]+|$(IFS='|'; echo "${numbers[*]}")) (guesses|tries|turns)\b|\b($(IFS='|'; echo "${ordinals[*]}")) wrong\b" <<<"$text" || true)
	while read -r said; do
		[ -z "$said" ] || grep -xF -- "$said" <<<"$texts" >/dev/null || wrong+=("\"$said\", which the game never writes")
	done < <(grep -oE '"[^"]+"' <<<"$text" | tr -d '"' || true)
	((${#wrong[@]} == 0)) || { printf 'it says %s\n' "${wrong[@]}"; false; }
}

# The build under test, whatever its configuration, installs into a fresh DESTDIR; this
# builds nothing, so it can run beside the tests that play the built game.
root=$work/root
DESTDIR=$root cmake --install "$build" >/dev/null
installed=$root/$(cd "$root" && find . -type f -name guess-number -printf '%P')
page=$root/$(cd "$root" && find . -type f -name guess-number.6 -printf '%P')
learn_play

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
	check "what the page states of the range, the number of guesses and the game's texts is so" \
		states_play "$(section DESCRIPTION; section NAME)"
	# Sentences of the page on reading a guess, each with the games that show it at every
	# secret: the guesses typed (S the secret, M a number that misses it), and the verdicts.
	paragraphs=$(section DESCRIPTION | tr -s ' ' ' ')
	while IFS='|' read -r sentence games expected; do
		shown=()
		IFS=';' read -ra typed <<<"$games"
		for secret in 1 2 3 4; do
			for guesses in "${typed[@]}"; do
				guesses=${guesses//S/$secret} guesses=${guesses//M/$((secret % 4 + 1))}
				got=$(verdicts "$guesses" "$secret")
				[ "$got" = "$expected" ] || shown+=("at secret $secret, \"$guesses\" gives \"$got\"")
			done
		done
		[[ $paragraphs == *"$sentence"* ]] || shown+=("but the page no longer says so")
		check "the page says \"$sentence\", and the game does so" \
			none "${shown[@]}"
	done <<'SENTENCES'
A right guess is answered with "you win!" and ends the game|S S S|win over
a wrong one is answered with "Guess again" and uses up the guess|M S|again win over
A number outside 1 to 4 is simply a wrong guess.|0 5 -1 S|again again again over
Blanks and empty lines before it are passed over|\n\n \t S|win over
with an optional + or - sign.|+S|win over
several numbers typed on one line are taken as one guess per turn.|M M S|again again win over
the next turn meets the full stop or the letters, which are not a number.|M. S S;Mabc S S|again again again over
such as a word, a sign without digits, or a number too large for the game, counts as a wrong guess|word S S;+ S S;99999999999 S S|again again again over
and so does the end of the input||again again again over
After that the game reads nothing more: the guesses you have left are spent at once, each as a wrong guess, and the game ends.|word\nS\nS|again again again over
SENTENCES
	if command -v mandb >/dev/null; then
		man_dir=${page%/man6/*}
		mandb -q "$man_dir"
		check "whatis and apropos find the page by its name and by what it is" \
			same "$(whatis -M "$man_dir" guess-number; apropos -M "$man_dir" number)" \
			"$(printf '%-20s - %s\n' "guess-number (6)" "$(section NAME | sed 's/^ *guess-number - //')" |
				sed p)"
	fi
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

check "what the README and the package's descriptions state of the range, the number of guesses and the texts is so" \
	states_play "$(awk '/^```/ {fenced = !fenced; next} !fenced' "$source_dir/README.md"
		sed -n 's/^\tDESCRIPTION "\(.*\)"$/\1/p' "$source_dir/CMakeLists.txt"
		awk '/^%description/ {on = 1; next} on && /^$/ {on = 0} on' "$source_dir/guess-number.spec")"

# Every option of the build and variable of the suite or CI that the README and CONTRIBUTING
# name is one that they read: CMake's own by its documentation.
unknown=()
while read -r name; do
	if [[ $name == CMAKE_* ]]; then
		cmake --help-variable "$name" >/dev/null 2>&1 || unknown+=("$name")
	else
		grep -rqw --exclude=install_test.sh -- "$name" "$source_dir"/{CMakeLists.txt,cmake,src,tests,.ci} ||
			unknown+=("$name")
	fi
done < <(cat "$source_dir/README.md" "$source_dir/CONTRIBUTING.md" |
	grep -oE -- '-D[A-Z][A-Z0-9_]*=|\bGUESS_[A-Z0-9_]+' | sed 's/^-D//; s/=$//' | sort -u)
check "every option and variable that the README and CONTRIBUTING name is one that is read" \
	none "${unknown[@]}"
# The options as the README gives them, so that each is checked to do what it says there.
documented() { # NAME: the one -DNAME=VALUE that the README gives
	local given
	given=$(grep -oE -- "-D$1=[^ \`]+" "$source_dir/README.md" | sort -u)
	if [ -z "$given" ] || [ "$(wc -l <<<"$given")" != 1 ]; then
		echo "the README gives -D$1 as: ${given:-nothing}" >&2
		return 1
	fi
	echo "$given"
}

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
# The place that the page installed with a build names for the game, from its source.
named_place() { sed -n '/^\.SH FILES/,/^\.SH [^F]/{/^\.TP/{n;s/^\.I //;s/\\-/-/g;p}}' "$(find "$1" -name guess-number.6)"; }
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
	unset CPPFLAGS LDFLAGS # as a distribution's build may have set them
	CXXFLAGS=-O3 fresh "$work/plain" "$(documented CMAKE_BUILD_TYPE)"
)
# The default prefix, /usr/local, is the machine's own: the install goes to a prefix given
# now, and DESTDIR keeps even a build that ignores it inside the test's own directory.
DESTDIR=$work/plain-staged cmake --install "$work/plain" --prefix /given-at-install >/dev/null
check "with no games directory asked for, the game goes to bin/ of a prefix given at install time" \
	same "$(files "$work/plain-staged")" "$(layout given-at-install/ bin)"
check "and the page names it there" same "$(named_place "$work/plain-staged")" /given-at-install/bin/guess-number
check "the build type's flags come after CXXFLAGS, and win" \
	same "$(compiler_flags "$work/plain")" "-O3 -O2 -g -DNDEBUG"
check "a build type that promises debug information installs a game that keeps it" \
	same "$(readelf -S --wide "$work/plain-staged/given-at-install/bin/guess-number" |
		grep -oE '\.(symtab|debug_info) ' | sort)" ".debug_info 
.symtab "

flags="-O1 -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fno-plt"
CXXFLAGS=$flags fresh "$work/games" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
	"$(documented GUESS_INSTALL_GAMESDIR)"
DESTDIR=$work/games-staged cmake --install "$work/games" >/dev/null
check "a games directory asked for at configure time wins, under the configured prefix" \
	same "$(files "$work/games-staged")" "$(layout usr/ games)"
check "and the page names it there" same "$(named_place "$work/games-staged")" /usr/games/guess-number
check "with build type None, CXXFLAGS are the whole of the compiler's flags" \
	same "$(compiler_flags "$work/games")" "$flags"
CXXFLAGS=$flags fresh "$work/untyped"
check "with no build type at all, CXXFLAGS are the whole of the compiler's flags" \
	same "$(compiler_flags "$work/untyped")" "$flags"
DESTDIR=$work/untyped-staged cmake --install "$work/untyped" >/dev/null
check "with no options at all, the game goes to bin/ of /usr/local, and the page names it there" \
	same "$(files "$work/untyped-staged"; named_place "$work/untyped-staged")" \
	"$(layout usr/local/ bin; echo /usr/local/bin/guess-number)"

# A target whose time_t stays 32 bits, as the check's result given beforehand makes it.
refused=$(configure "$work/time32" -DGUESS_HAS_64BIT_TIME=OFF || true)
check "configuring stops where time_t stays 32 bits, saying how to accept it" \
	grep -q 'GUESS_ALLOW_32BIT_TIME=ON' <<<"$refused"
check "and goes on where that is accepted" \
	configure "$work/time32" -DGUESS_HAS_64BIT_TIME=OFF "$(documented GUESS_ALLOW_32BIT_TIME)"

echo "$passed passed, $failures failed"
((failures == 0))
