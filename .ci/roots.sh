# Clean Debian roots for CI, made with mmdebstrap: sourced by the scripts that build, test
# or follow the README in one. The caller is root, as mmdebstrap's root mode needs.

# The lines of a step's output that CI counts: a whole suite's closing line, a .deb built
# and an RPM build (the source package that each build writes).
counted='tests passed, [0-9]+ tests failed out of|^dpkg-deb: building package|^Wrote: .*\.src\.rpm$'

# make_root RELEASE DIR [MMDEBSTRAP-OPTION...]: a minimal root of RELEASE (bookworm,
# trixie, unstable, ...) in the new directory DIR, with git and with apt able to fetch.
make_root() {
	local release=$1 dir=$2
	shift 2
	# The unstable archive here is a frozen copy whose Release file has expired. A root
	# lives for one run, so its dpkg need not wait for each file to reach the disk, as
	# Debian's build daemons do not.
	mmdebstrap --quiet --variant=minbase --include=git,ca-certificates \
		--aptopt='Acquire::Check-Valid-Until "false"' --dpkgopt=force-unsafe-io "$@" "$release" "$dir"
	cp /etc/resolv.conf "$dir/etc/resolv.conf"
}

# in_root DIR COMMAND...: runs COMMAND with DIR as its root, with its own /proc, /dev and
# /sys, which go again when it ends. DIR becomes the root of a mount namespace of its own,
# not only a chroot, as the root of a machine is: the kernel lets no chrooted process make
# a user namespace, which autopkgtest's unshare runner does in the roots within.
in_root() {
	local dir=$1
	shift
	unshare --mount --pid --fork --kill-child -- bash -c '
		set -e
		root=$1
		shift
		mount --bind "$root" "$root"
		mount -t proc proc "$root/proc"
		mount --rbind /dev "$root/dev"
		mount --make-rslave "$root/dev"
		mount --rbind /sys "$root/sys"
		mount --make-rslave "$root/sys"
		mkdir -p "$root/.host"
		cd "$root"
		pivot_root . .host
		umount -l /.host
		rmdir /.host
		# The shell stays the namespace'"'"'s init, which some commands (timeout) refuse to be:
		# it would exec a last command of its own accord.
		chroot / "$@"
		true' in_root "$dir" "$@"
}

# remove_root DIR: removes DIR, which no mount may be left in.
remove_root() {
	[ -z "$1" ] || [ ! -d "$1" ] || rm -rf --one-file-system "$1"
}
