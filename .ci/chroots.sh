# shellcheck shell=bash
# Debian chroots for CI, made with mmdebstrap: sourced by the scripts that build, test
# or follow the documents in one. The caller is root, as mmdebstrap's root mode needs.

# keep_logs: sets `logs` to where the steps' full logs go, outside any root: GUESS_CI_LOGS,
# which .ci/run sets for its whole run and keeps where a step failed, or else a directory
# of this script's own under TMPDIR, which goes at its end unless a step failed. Call it
# before setting the script's EXIT trap, which must call drop_logs first.
keep_logs() {
	if [ -n "${GUESS_CI_LOGS:-}" ]; then
		logs=$GUESS_CI_LOGS own_logs=
	else
		logs=$(mktemp -d -t guess-number-logs-XXXXXX) own_logs=1
	fi
}
drop_logs() { # the script's exit status
	if [ "$1" = 0 ] && [ -n "$own_logs" ]; then rm -rf "$logs"; fi
}

# show_failure LOG [TREE STAMP]: a failed step's failure, once: where CTest has written JUnit
# reports in TREE since the file STAMP was made, as the step began, each failing test's own
# output from them, or else LOG's last lines. Then where the whole of LOG is.
show_failure() {
	local shown=
	if [ -n "${2:-}" ]; then
		shown=$(find "$2" -name ctest-results.xml -newer "$3" -exec python3 -c '
import sys
import xml.etree.ElementTree as ET
for report in sys.argv[1:]:
    for case in ET.parse(report).iter("testcase"):
        if case.find("failure") is not None:
            print("---", case.get("name"), "failed, in", report + ":")
            print(case.findtext("system-out", "").rstrip())' {} +)
	fi
	if [ -n "$shown" ]; then
		echo "$shown"
	else
		echo "--- the log's last 100 lines:"
		tail -n 100 "$1"
	fi
	echo "--- the whole log: $1"
}

# new_root: a new directory for a root, under GUESS_CI_ROOTS, a directory that .ci/run
# gives each run so that it removes whatever a stopped step leaves there, or TMPDIR.
new_root() {
	mktemp -d -p "${GUESS_CI_ROOTS:-${TMPDIR:-/tmp}}" guess-number-root-XXXXXX
}

# make_root RELEASE DIR [MMDEBSTRAP-OPTION...]: a minimal root of RELEASE (bookworm,
# trixie, unstable, ...) in DIR, a new directory or a tarball's name, with apt able to fetch.
# It keeps the package indexes that mmdebstrap fetched, as an installed system does, so that
# the root's first apt-get update finds them current instead of fetching and parsing them again,
# and its apt fetches no translated package descriptions, which no one reads there. Of the
# archive's package indexes it takes those compressed with gzip, not xz: 40 % larger, and
# unpacked in half the time.
make_root() {
	local release=$1 dir=$2
	shift 2
	# Unstable's Release file here, of a frozen copy of the archive, has expired; every other
	# release's apt still holds to its date. A root lives for one run, so its dpkg need not
	# wait for each file to reach the disk, as Debian's build daemons do not.
	local stale_ok=()
	[ "$release" != unstable ] || stale_ok=(--aptopt='Acquire::Check-Valid-Until "false"')
	mmdebstrap --quiet --variant=minbase --skip=cleanup/apt/lists --aptopt='Acquire::Languages "none"' \
		--aptopt='Acquire::CompressionTypes::Order:: "gz"' "${stale_ok[@]}" --dpkgopt=force-unsafe-io \
		"$@" "$release" "$dir"
	[ ! -d "$dir" ] || cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

# NO_DOCS: mmdebstrap's option for a root where no one reads the system's documentation:
# dpkg's settings of .ci/no-docs.cfg, from the first package after the essential ones, which
# keep their documents. As --dpkgopt options, those settings would make mmdebstrap pipe each
# essential package through a tar filter written in Python: 2 CPU-s more a root.
# shellcheck disable=SC2034 # used by the scripts that source this one
NO_DOCS=(--essential-hook='upload .ci/no-docs.cfg /etc/dpkg/dpkg.cfg.d/no-docs')

# in_root DIR COMMAND...: runs COMMAND with DIR as its root, with its own /proc, /dev and
# /sys in a mount namespace of its own, which go again when it ends, and an environment of
# its own: none of the caller's variables, such as a TMPDIR that the root lacks. DIR is made a mount
# point, as a machine's root is, so that a mount namespace within it, such as a job's of
# .ci/run where CI itself runs in a chroot, can set its propagation.
in_root() {
	local dir=$1
	shift
	# shellcheck disable=SC2016 # the inner script's own words, for bash -c
	unshare --mount --pid --fork --kill-child -- bash -c '
		set -e
		root=$1
		shift
		mount --bind "$root" "$root"
		mount -t proc proc "$root/proc"
		mount --rbind /dev "$root/dev"
		mount --make-rslave "$root/dev"
		# Shared memory of its own, which goes with it: what a killed process leaves there,
		# such as faketime'"'"'s semaphore named by a PID that every namespace reuses, must
		# not meet another root.
		mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
		mount --rbind /sys "$root/sys"
		mount --make-rslave "$root/sys"
		# The shell stays the namespace'"'"'s init, which some commands (timeout) refuse to be:
		# it would exec a last command of its own accord.
		chroot "$root" env -i HOME=/root LANG=C.UTF-8 \
			PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
		true' in_root "$dir" "$@"
}

# remove_root DIR: removes DIR, which no mount may be left in.
remove_root() {
	[ -z "$1" ] || [ ! -d "$1" ] || rm -rf --one-file-system "$1"
}

# cpu_ticks: the CPU time, in clock ticks, of the calling shell and of the children it has
# waited for, which hold their own children's: a step's is the difference around it.
cpu_ticks() {
	local stat
	read -ra stat <"/proc/$$/stat"
	echo $((stat[13] + stat[14] + stat[15] + stat[16]))
}
