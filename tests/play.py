"""What the suite knows of the game, and a game running on pipes.

The texts that the game writes, each once, and the whole games made of them; the rule by
which the game draws its secret from the clock; and Game, the real game as its own process,
typed to and read from as it plays, and watched for the moments at which it waits for a
guess. Every wait gives up after PATIENCE seconds, failing with what it waited for and what
the game had written by then.
"""

import contextlib
import ctypes
import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time
from pathlib import Path

import pytest

PROMPT = "Guess a number between 1 and 4 (inclusive): "
WIN = "you win!\n"
AGAIN = "Guess again\n"
OVER = "Game over!\n"

# Seconds that any wait may take; GUESS_TEST_PATIENCE, which conftest.py reads.
PATIENCE = 10.0
# Whether the game runs here as a 32-bit process on a 64-bit kernel, which then numbers its
# system calls as the 32-bit kernel would: read is 3 on x86, ARM, PowerPC and s390.
# conftest.py tells.
COMPAT_READ = None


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


def draws(clock, count):
    """The first count values that the C library's generator draws once the game has
    seeded it at clock, with the clock's low 32 bits."""
    _libc.srand(clock & 0xFFFFFFFF)
    return [_libc.rand() for _ in range(count)]


def secret_at(clock):
    return draws(clock, 1)[0] % 4 + 1


def clock_for(secret):
    """A clock value, seconds since the epoch, at which the game draws secret."""
    return next(c for c in range(1_800_000_000, 1_800_001_000) if secret_at(c) == secret)


def other_than(secret, skip=0):
    """A number from 1 to 4 other than secret, the next after it, or skip further."""
    return (secret + skip) % 4 + 1


class Game:
    """The game as a process of its own, started at once, on pipes unless the keywords
    of subprocess.Popen give it other streams. Where a tracer starts it, the game is the
    tracer's child that runs program."""

    def __init__(self, command, env, program=None, **streams):
        streams = {"stdin": subprocess.PIPE, "stdout": subprocess.PIPE, **streams}
        self.process = subprocess.Popen(command, env=env, stderr=subprocess.PIPE, **streams)
        self.program = program
        self.out = b""
        self.err = b""
        self._pid = None if program else self.process.pid
        for pipe in self.process.stdout, self.process.stderr:
            if pipe:
                os.set_blocking(pipe.fileno(), False)

    @property
    def pid(self):
        """The game's process id, once it runs."""
        if self._pid is None:
            self._pid = child_running(self.process.pid, self.program, self.process.poll)
        return self._pid

    def output(self):
        """Standard output so far, as text, read without waiting."""
        self._drain()
        return self.out.decode("latin-1")

    def type(self, data):
        """Writes data to the game's input, as fast as the game takes it."""
        data = memoryview(data.encode("latin-1") if isinstance(data, str) else data)
        if not data:
            return
        pipe = self.process.stdin.fileno()

        def written():
            nonlocal data
            self._drain()
            if not data:
                return True
            select.select([], [pipe], [], 0.016)
            try:
                os.set_blocking(pipe, False)
                data = data[os.write(pipe, data):]
            except BlockingIOError:
                pass
            except BrokenPipeError:
                data = data[:0]  # the game has gone, as the test will see
            return not data

        self._await("the game to take what was typed", written)

    def unread_input(self):
        """Bytes in the input pipe that the game has not read; 0 where we hold none."""
        if self.process.stdin is None or self.process.stdin.closed:
            return 0
        return unread(self.process.stdin.fileno())

    def waits_for_input(self):
        """Waits until the game either sleeps reading a guess, with all that was typed
        taken (True), or has ended (False)."""
        return self._await_state(
            "the game to wait for input or end",
            lambda: self.unread_input() == 0
            and sleeps_reading_input(self.pid),
        )

    def peak_memory_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))

    def send_signal(self, number):
        os.kill(self.pid, number)

    def close_input(self):
        if self.process.stdin and not self.process.stdin.closed:
            self.process.stdin.close()

    def finish(self):
        """Closes the input, waits for the end, and returns (output, error, status)."""
        self.close_input()
        self._await("the game to end", lambda: self._drain() and self.process.poll() is not None)
        return self.out.decode("latin-1"), self.err.decode("latin-1"), self.process.returncode

    def play_turn_by_turn(self, guesses):
        """Types each guess once the game waits for it, and finishes."""
        for guess in guesses:
            assert self.waits_for_input(), f"the game ended before the guess {guess!r}"
            self.type(guess)
        assert not self.waits_for_input(), f"the game waits for more than {len(guesses)} guesses"
        return self.finish()

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for pipe in self.process.stdin, self.process.stdout, self.process.stderr:
            if pipe:
                pipe.close()

    def _drain(self):
        """Reads what output there is; True once both pipes are at their end."""
        ended = True
        for pipe, name in (self.process.stdout, "out"), (self.process.stderr, "err"):
            if pipe is None or pipe.closed:
                continue
            while True:
                try:
                    chunk = os.read(pipe.fileno(), 65536)
                except BlockingIOError:
                    ended = False
                    break
                if not chunk:
                    break
                setattr(self, name, getattr(self, name) + chunk)
        return ended

    def _await_state(self, what, in_state):
        reached = False

        def done():
            nonlocal reached
            self._drain()
            if self.process.poll() is not None:
                return True
            reached = in_state()
            return reached

        self._await(what, done)
        return reached

    def _await(self, what, done):
        def seen():
            state = "still runs" if self.process.poll() is None else "has ended"
            return f"the game {state}, and its output so far is:\n{self.out.decode('latin-1')}"
        pipes = [p for p in (self.process.stdout, self.process.stderr) if p and not p.closed]
        wait_until(what, done, pipes, seen)


def unread(pipe):
    """The bytes that pipe, either of its ends, holds unread."""
    return struct.unpack("i", fcntl.ioctl(pipe, termios.FIONREAD, b"\0" * 4))[0]


def wait_until(what, done, pipes=(), seen=lambda: ""):
    """Waits until done() holds, looking again as pipes have output, or after a pause that
    grows from 1 to 16 ms, as no event tells that a process waits; fails after PATIENCE
    seconds, saying what it waited for and what seen() says."""
    deadline = time.monotonic() + PATIENCE
    pause = 0.001
    while not done():
        if time.monotonic() > deadline:
            pytest.fail(f"gave up after {PATIENCE:g} s (GUESS_TEST_PATIENCE) waiting for {what};"
                        f" {seen()}", pytrace=False)
        select.select(pipes, [], [], pause)
        pause = min(pause * 2, 0.016)


def child_running(parent, program, ended=lambda: None):
    """The child of parent that runs program, once there is one, or parent itself once
    ended() says that it has ended."""
    found = []

    def running():
        for child in _children(parent):
            with contextlib.suppress(FileNotFoundError):
                if os.readlink(f"/proc/{child}/exe") == os.path.realpath(program):
                    found.append(child)
        return found or ended() is not None

    wait_until(f"{program} to start", running)
    return found[0] if found else parent


def _children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as children:
            return [int(child) for child in children.read().split()]
    except FileNotFoundError:
        return []


def _state(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rpartition(")")[2].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return "gone"


def _system_call(pid):
    """The number and first argument of the system call that pid sleeps in, or None."""
    try:
        with open(f"/proc/{pid}/syscall") as syscall:
            words = syscall.read().split()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return (words[0], words[1]) if len(words) > 1 else None


def _read_system_call():
    """This machine's number of read(2), as /proc shows it of a process that reads."""
    reader = subprocess.Popen(
        [sys.executable, "-c", "import os; os.write(1, b'.'); os.read(0, 1)"],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
    )
    try:
        reader.stdout.read(1)
        wait_until("a process to read",
                   lambda: _state(reader.pid) == "S" and _system_call(reader.pid))
        return _system_call(reader.pid)[0]
    finally:
        reader.kill()
        reader.wait()
        reader.stdin.close()
        reader.stdout.close()


_reads = []


def sleeps_reading_input(pid):
    """Whether pid sleeps in a read of its standard input. A traced process that its
    tracer holds at the end of a read shows the same system call, but not as sleeping."""
    if not _reads:
        _reads.extend([_read_system_call(), COMPAT_READ])
    call = _system_call(pid)
    return call is not None and call[0] in _reads and call[1] == "0x0" and _state(pid) == "S"


def is_stopped(pid):
    return _state(pid) == "T"


def writes_in(log):
    """The writes of a trace made with -e trace=write, as (bytes, result), each to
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
    """The paths of the files that a trace made with -e trace=open,openat,... shows."""
    return [bytes.fromhex(m.replace("\\x", "")).decode("latin-1")
            for m in re.findall(r'^[a-z0-9]+\((?:[A-Z_]+, )?"((?:\\x[0-9a-f]{2})*)"',
                                Path(log).read_text(), re.M)]
