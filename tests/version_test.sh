#!/usr/bin/env bash
# ./version in a scratch repository whose history it makes: a release, commits to debian/
# alone and to the rest, uncommitted changes, staged or not, an unreleased section in NEWS,
# the next release and a fix to its date, a NEWS that opens with neither, a shallow clone
# and an unpacked tarball. Each tree has the version that ./version's header promises, names
# the commit its tarball is made of, and makes a tarball of exactly that commit's tree, less
# debian/, with a VERSION file and its guess-number.spec set to the version; and, by dpkg
# where it is installed, as on every Debian system, each version sorts after the ones
# before it. Last, a build tree kept across a commit makes the manual page of the version
# at each build, and a build again with nothing changed runs no git, nor fails or names the
# tree clean where a tracked file is gone. Needs git.
# Usage: version_test.sh
set -euo pipefail
sorts_after() { dpkg --compare-versions "$1" gt "$2"; }
if ! command -v dpkg >/dev/null; then
	echo "dpkg not found: the order of the versions is not checked"
	sorts_after() { true; }
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails() { echo "FAILED: $*"; exit 1; }

repo=$work/repo
mkdir "$repo" "$repo/debian"
cp "$source_dir/version" "$source_dir/.gitattributes" "$repo/"
echo "guess-number 0.9.0 (2026-12-01)" >"$repo/NEWS"
echo "rules" >"$repo/debian/rules"
echo "readme" >"$repo/README.md"
printf '%s\n' "%{!?upstream_version:%{error:no version}}" "Release:        3%{?dist}" "%changelog" \
	"* Mon Dec 21 2026 A Packager <packager@example.org> - 1.0.0-3" "- Packaged" >"$repo/guess-number.spec"
cd "$repo"
git -c init.defaultBranch=main init --quiet
export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org GIT_COMMITTER_NAME=test \
	GIT_COMMITTER_EMAIL=test@example.org
commit() { # FILE LINE: appends LINE to FILE, or for NEWS puts it on top, and commits
	if [ "$1" = NEWS ]; then sed -i "1i $2" NEWS; else echo "$2" >>"$1"; fi
	git add -A && git commit --quiet -m "Change $1"
}
retitle() { # LINE: makes LINE the first line of NEWS in its stead, and commits
	sed -i "1c $1" NEWS
	git add -A && git commit --quiet -m "Retitle NEWS"
}
git add -A && git commit --quiet -m "Start"
commit NEWS "guess-number 1.0.0 (2026-12-21)"
release=$(git rev-parse HEAD)

seen=()
expect() { # VERSION COMMIT: this tree's version, its tarball's commit, and the tarball
	local version=$1 named=$2 tarball=$work/$1.tar.gz earlier
	[ "$(./version)" = "$version" ] ||
		fails "after \"$(git log -1 --format=%s)\", the version is $(./version), not $version"
	[ "$(./version --commit)" = "$named" ] || fails "$version names $(./version --commit), not $named"
	./version --tarball "$tarball"
	rm -rf "$work/unpacked" "$work/expected" && mkdir "$work/unpacked" "$work/expected"
	tar -xzf "$tarball" -C "$work/unpacked"
	# The commit's whole tree, as no archive's attributes filter it.
	GIT_INDEX_FILE=$work/index git read-tree "$named"
	GIT_INDEX_FILE=$work/index git checkout-index -a --prefix="$work/expected/guess-number-$version/"
	rm -r "$work/expected/guess-number-$version/debian"
	printf '%s' "$version" >"$work/expected/guess-number-$version/VERSION"
	# guess-number.spec says the version, and a snapshot's has an entry of it atop %changelog.
	local rpm_file=$work/unpacked/guess-number-$version/guess-number.spec entry
	grep -qx "%global upstream_version $version" "$rpm_file" || fails "$tarball's guess-number.spec does not set $version"
	if [[ $version == *+* ]]; then
		entry="* $(git log -1 --format=%cd --date=format:'%a %b %d %Y' "$named") A Packager <packager@example.org> - ${version/+/^}-3"
		[ "$(sed -n '/^%changelog$/{n;p;}' "$rpm_file")" = "$entry" ] ||
			fails "$tarball's guess-number.spec has no %changelog entry of ${version/+/^}-3 first: $(sed -n '/^%changelog$/,$p' "$rpm_file")"
	fi
	cp "$rpm_file" "$work/expected/guess-number-$version/"
	diff -r "$work/expected" "$work/unpacked" || fails "$tarball is not the tree of $named"
	for earlier in "${seen[@]}"; do
		sorts_after "$version" "$earlier" || fails "$version sorts no later than $earlier"
	done
	seen+=("$version")
}

expect 1.0.0 "$release"
cp "$work/1.0.0.tar.gz" "$work/first.tar.gz"
commit debian/rules "more rules"
unset 'seen[-1]' # the same version again
expect 1.0.0 "$release"
cmp -s "$work/first.tar.gz" "$work/1.0.0.tar.gz" || fails "the same version made other bytes"
echo "ok: a release, and a commit to debian/ alone, which leaves it so"

commit README.md "more"
expect "1.0.0+1.g$(git rev-parse --short=7 HEAD)" "$(git rev-parse HEAD)"
commit README.md "more still"
expect "1.0.0+2.g$(git rev-parse --short=7 HEAD)" "$(git rev-parse HEAD)"
snapshot=$(./version) changed=$(git rev-parse HEAD)
commit debian/rules "yet more rules"
unset 'seen[-1]'
expect "$snapshot" "$changed"
echo "ok: snapshots, counted and sorting after the release, and not moved by debian/"

echo "edited" >>README.md
for edit in unstaged staged; do
	[ "$edit" = unstaged ] || git add README.md
	[ "$(./version)" = "$snapshot.dirty" ] || fails "a tree with an $edit edit calls itself $(./version)"
	if ./version --tarball "$work/dirty.tar.gz" 2>/dev/null; then fails "a tree with an $edit edit made a tarball"; fi
done
git reset --quiet README.md
git checkout --quiet README.md
echo "edited" >>debian/rules
echo "new" >untracked
[ "$(./version)" = "$snapshot" ] || fails "a tree edited in debian/ alone calls itself $(./version)"
git checkout --quiet debian/rules
rm untracked
echo "ok: a tree with uncommitted changes says so and makes no tarball; debian/ and new files aside"

commit NEWS "guess-number 1.0.1 (unreleased)"
expect "1.0.0+3.g$(git rev-parse --short=7 HEAD)" "$(git rev-parse HEAD)"
[ "$(./version --release)" = "1.0.0 2026-12-21" ] || fails "under an unreleased section, the release is $(./version --release)"
echo "ok: a section of the next release, unreleased, is a snapshot of the last"

retitle "guess-number 1.0.1 (2026-12-25)"
expect 1.0.1 "$(git rev-parse HEAD)"
echo "edited" >>README.md
[ "$(./version)" = "1.0.1+dirty" ] || fails "an edited release calls itself $(./version)"
git checkout --quiet README.md
retitle "guess-number 1.0.1 (2026-12-26)"
expect "1.0.1+1.g$(git rev-parse --short=7 HEAD)" "$(git rev-parse HEAD)"
echo "ok: the next release, dated, and a later fix to its date, a snapshot after it"

for first in "guess-number 1.0.2" "guess-number 1.0.2 (soon)" "the next release"; do
	cp NEWS "$work/NEWS.kept" && sed -i "1c $first" NEWS
	if ./version >/dev/null 2>&1; then fails "./version took a NEWS that opens with: $first"; fi
	cp "$work/NEWS.kept" NEWS
done
echo "ok: a NEWS that opens with no release, dated or unreleased, is refused"

# The release is two commits back: a clone of two reaches it, but not its parent.
for depth in 1 2; do
	git clone --quiet --depth "$depth" "file://$repo" "$work/shallow-$depth"
	shallow=$(cd "$work/shallow-$depth" && ./version)
	[ "$shallow" = "1.0.1+unknown" ] || fails "a clone $depth deep calls itself $shallow"
	refused=$(cd "$work/shallow-$depth" && ./version --tarball "$work/shallow.tar.gz" 2>&1) &&
		fails "a clone $depth deep made a tarball"
	[[ $refused == *"git fetch --unshallow"* ]] || fails "a clone $depth deep refused its tarball thus: $refused"
done
git clone --quiet --depth 3 "file://$repo" "$work/shallow-3"
[ "$(cd "$work/shallow-3" && ./version)" = "$(./version)" ] || fails "a clone 3 deep calls itself otherwise"
echo "ok: a shallow clone's version is unknown where the release's parent is out of reach"

unpacked=$work/unpacked/guess-number-$(./version)
[ "$(cd "$unpacked" && ./version)" = "$(./version)" ] || fails "an unpacked tarball calls itself otherwise"
rm "$unpacked/VERSION"
[ "$(cd "$unpacked" && ./version)" = 1.0.1 ] || fails "a tree without git or VERSION calls itself otherwise"
echo "ok: outside git, the VERSION file, or else the release"

# A build kept across a commit, as a developer keeps one: its page names the version that
# the tree has at each build, with CMake's and the compiler's defaults.
kept=$work/kept
mkdir "$kept"
cp -r "$source_dir"/{CMakeLists.txt,cmake,src,version,LICENSE,README.md,.gitignore} "$kept/"
echo "guess-number 0.9.0 (2026-12-01)" >"$kept/NEWS"
cd "$kept"
git -c init.defaultBranch=main init --quiet
git add -A && git commit --quiet -m "Start"
commit NEWS "guess-number 1.0.0 (2026-12-21)"
cmake -S . -B build -DBUILD_TESTING=OFF >"$work/kept.log" 2>&1 || { cat "$work/kept.log"; exit 1; }
for change in first second; do
	[ "$change" = first ] || commit README.md "a change"
	cmake --build build --target guess-number >"$work/kept.log" 2>&1 || { cat "$work/kept.log"; exit 1; }
	grep -qF "\"guess-number $(./version)\"" build/guess-number.6 ||
		fails "after the $change commit, the kept build's page says $(grep '^\.TH' build/guess-number.6)"
done
echo "ok: a kept build's page names the version of each commit it is built at"
# A build again, with nothing changed, runs no git: a git that logs each call stands in.
mkdir "$work/logging-git"
printf '#!/bin/sh\necho "git $*" >>"%s"\nexit 1\n' "$work/git-calls" >"$work/logging-git/git"
chmod +x "$work/logging-git/git"
PATH=$work/logging-git:$PATH cmake --build build --target guess-number >"$work/kept.log" 2>&1 ||
	{ cat "$work/kept.log"; exit 1; }
[ ! -e "$work/git-calls" ] || fails "a build that changed nothing ran: $(cat "$work/git-calls")"
echo "ok: a build again, with nothing changed, runs no git"
rm README.md
cmake --build build --target guess-number >"$work/kept.log" 2>&1 || { cat "$work/kept.log"; fails "a build without a tracked file failed"; }
if [[ $(./version) != *dirty ]] || ! grep -qF "\"guess-number $(./version)\"" build/guess-number.6; then
	fails "with a tracked file removed, the kept build's page says $(grep '^\.TH' build/guess-number.6)"
fi
echo "ok: a build with a tracked file removed names the tree dirty"
