"""What the suite knows of the game, and what no tool tells of it.

The texts that the game writes, each once, and the whole games made of them; the rule by
which the game draws its secret from the clock; whether a process is blocked reading its
standard input, which only /proc tells; and what strace's and readelf's reports say.
"""

import ctypes
import fcntl
import os
import re
import struct
import termios
import time
from pathlib import Path

import pytest

PROMPT = "Guess a number between 1 and 4 (inclusive): "
WIN = "you win!\n"
AGAIN = "Guess again\n"
OVER = "Game over!\n"

# Seconds that any wait may take: GUESS_TEST_TIMEOUT, which conftest.py reads.
TIMEOUT = 10.0


def count_line(left):
    return f"You have {left} left\n"


def whole_game(hit_turn):
    """A game hit at the turn hit_turn (1 to 3), or at none for 0, as a pipe holds it."""
    game = ""
    for turn in (1, 2, 3):
        game += count_line(4 - turn) + PROMPT
        if turn == hit_turn:
            return game + WIN + OVER
        game += AGAIN
    return game + OVER


HIT_AT_FIRST = whole_game(1)  # 80 bytes
HIT_AT_SECOND = whole_game(2)  # 152 bytes
HIT_AT_THIRD = whole_game(3)  # 224 bytes
THREE_MISSES = whole_game(0)  # 227 bytes; also what a failed read leads to


def waiting_at(turn):
    """What the game has written when it waits for the guess of turn (1 to 3), every
    earlier guess having missed."""
    line = count_line(4 - turn)
    return THREE_MISSES[: THREE_MISSES.index(line) + len(line) + len(PROMPT)]


def as_terminal_shows(output, typed=()):
    """output as a terminal shows it: what was typed at each prompt echoed after it, and
    every line end as a carriage return and a line feed."""
    pieces = output.split(PROMPT)
    screen = pieces[0]
    for turn, piece in enumerate(pieces[1:]):
        screen += PROMPT + (typed[turn] + "\n" if turn < len(typed) else "") + piece
    return screen.replace("\n", "\r\n")


def flushes_of(output, prompts_before_reads):
    """The writes of output on a pipe, one a flush: one after every line end, and one after
    each of the first prompts_before_reads prompts, which the game flushes as it reads."""
    writes = [""]
    prompts = 0
    for char in output:
        writes[-1] += char
        if char == "\n" or (writes[-1].endswith(PROMPT) and prompts < prompts_before_reads):
            prompts += writes[-1].endswith(PROMPT)
            writes.append("")
    return [write.encode() for write in writes[:-1]]


# The C library's generator, which the game seeds from the clock: the same seed draws the
# same values here, whichever architecture the game is built for.
_libc = ctypes.CDLL(None)
_libc.srand.argtypes = [ctypes.c_uint]


def secret_at(clock):
    """The secret that the game draws at clock, seeding with the clock's low 32 bits."""
    _libc.srand(clock & 0xFFFFFFFF)
    return _libc.rand() % 4 + 1


def clock_for(secret):
    """A clock value, seconds since the epoch, at which the game draws secret."""
    return next(c for c in range(1_800_000_000, 1_800_001_000) if secret_at(c) == secret)


def other_than(secret, skip=0):
    """A number from 1 to 4 other than secret, the next after it, or skip further."""
    return (secret + skip) % 4 + 1


def wait_until(what, done):
    """Polls done() until it holds, as no event tells that a process has gone to sleep,
    after pauses that grow from 1 to 16 ms; fails after TIMEOUT seconds."""
    deadline = time.monotonic() + TIMEOUT
    pause = 0.001
    while not done():
        if time.monotonic() > deadline:
            pytest.fail(f"gave up after {TIMEOUT:g} s (GUESS_TEST_TIMEOUT) waiting for {what}",
                        pytrace=False)
        time.sleep(pause)
        pause = min(pause * 2, 0.016)


# read(2)'s number on this machine's kernel, in its own ABI and in the 32-bit ABI that it
# also runs, such as an i386 game on amd64 (the kernels' unistd.h tables).
READ_SYSTEM_CALLS = {
    "x86_64": {0, 3}, "i686": {3}, "aarch64": {63, 3}, "armv7l": {3}, "armv8l": {3},
    "s390x": {3}, "ppc64le": {3}, "ppc64": {3}, "riscv64": {63}, "loongarch64": {63},
    "mips64": {5000, 6000, 4003}, "mips": {4003},
}


def _system_call(pid):
    """The number and first argument of the system call that pid is in, if it is in one."""
    with open(f"/proc/{pid}/syscall") as syscall:
        words = syscall.read().split()
    return (int(words[0]), int(words[1], 16)) if len(words) > 2 else None


def blocked_reading(pid):
    """Whether pid sleeps in a read(2) of its standard input, file descriptor 0, as /proc
    shows it twice around its state, so that no change between the looks goes unseen. A
    traced process that its tracer holds at the end of a read is stopped, not asleep."""
    try:
        call = _system_call(pid)
        with open(f"/proc/{pid}/stat") as stat:
            state = stat.read().rpartition(")")[2].split()[0]
        again = _system_call(pid)
    except (FileNotFoundError, ProcessLookupError):
        return False
    reads = READ_SYSTEM_CALLS[os.uname().machine]
    return state == "S" and call == again and call is not None and call[0] in reads and call[1] == 0


def unread(pipe):
    """The bytes that pipe, either of its ends, holds unread."""
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def writes_in(log):
    """The writes of a trace made with strace -e trace=write -xx, as (bytes, result), each to
    standard output; a write to standard error fails the test."""
    writes = []
    for line in Path(log).read_text().splitlines():
        if line.startswith(("--- ", "+++ ")):
            continue  # a signal, or the end
        match = re.fullmatch(r'write\((\d+), "((?:\\x[0-9a-f]{2})*)", \d+\) = (.*)', line)
        assert match, f"not a write in {log}: {line}"
        fd, data, result = int(match[1]), bytes.fromhex(match[2].replace("\\x", "")), match[3]
        if fd > 2:
            continue  # a sanitizer runtime writes to a pipe of its own
        assert fd == 1, f"a write to another standard stream: {data!r}"
        writes.append((data, result))
    return writes


def opens_in(log):
    """The paths of the files that a trace made with strace -e trace=open,openat,... -xx
    shows."""
    return [bytes.fromhex(m.replace("\\x", "")).decode("latin-1")
            for m in re.findall(r'^[a-z0-9]+\((?:[A-Z_]+, )?"((?:\\x[0-9a-f]{2})*)"',
                                Path(log).read_text(), re.M)]


def imported_symbols(readelf_report):
    """The names of the symbols that a program imports, from readelf -W --dyn-syms: those
    undefined in it, without their versions."""
    names = set()
    for line in readelf_report.splitlines():
        words = line.split()
        if len(words) >= 8 and words[0].endswith(":") and words[6] == "UND":
            names.add(words[7].split("@")[0])
    return names
