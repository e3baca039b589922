#!/usr/bin/env bash
# Installs a build tree into a fresh DESTDIR and checks what a user gets: the game, which
# plays as the built one does, its manual page, which renders cleanly, and the documents.
# Usage: install_test.sh BUILD_DIR GAME CLOCK_LIBRARY GAMES_DIR MAN_DIR DOC_DIR VERSION DATE,
# with the game and the suite's clock library as built, the directories as installed
# (absolute), and the release's version and date. Exits 77, which CTest counts as skipped,
# when groff is missing.
set -euo pipefail
build=$1 game=$2 clock=$3 gamesdir=$4 mandir=$5 docdir=$6 version=$7 released=$8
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

# Installing builds nothing, so this can run beside the tests that play the built game.
root=$work/root
DESTDIR=$root cmake --install "$build" >/dev/null
check "the install holds the game, its page and the documents, and nothing else" \
	same "$(cd "$root" && find . -type f | sort)" "$(sort <<EOF
.$gamesdir/guess-number
.$mandir/man6/guess-number.6
.$docdir/LICENSE
.$docdir/NEWS
.$docdir/README.md
EOF
)"
check "the installed game is executable by all" test "$(stat -c %a "$root$gamesdir/guess-number")" = 755

# Under a fixed clock the two games draw the same secret and so must play alike.
plays() {
	LD_PRELOAD=$clock STANDIN_TIME=1800000000 "$1" <<<"1 2 3"
	"$1" </dev/null
}
check "the installed game plays as the built one does" \
	same "$(plays "$root$gamesdir/guess-number")" "$(plays "$game")"

for document in LICENSE NEWS README.md; do
	check "$document is installed as it stands" cmp -s "$root$docdir/$document" "$source_dir/$document"
done

page=$root$mandir/man6/guess-number.6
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

echo "$passed passed, $failures failed"
((failures == 0))
