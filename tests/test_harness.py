"""The suite's own code, where it must fail: the look at /proc that tells a process blocked
reading its input, the wait that gives up, the reading of strace's reports, and the clock
library's mock of the C library."""

import os
import signal
import subprocess
import sys

import pytest

import play


@pytest.fixture
def started():
    """started(command): a program of known behaviour, on pipes."""
    programs = []

    def started(command):
        programs.append(subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE))
        return programs[-1]

    yield started
    for program in programs:
        program.kill()
        program.wait()
        program.stdin.close()
        program.stdout.close()


def test_a_program_blocked_reading_its_input_is_seen_so(started):
    reader = started(["cat"])
    play.wait_until("cat to read", lambda: play.blocked_reading(reader.pid))
    reader.stdin.write(b"typed\n")
    reader.stdin.flush()
    assert reader.stdout.readline() == b"typed\n"
    play.wait_until("cat to read again", lambda: play.blocked_reading(reader.pid))
    # Stopped in its read, by a signal or a tracer, it waits for nothing.
    reader.send_signal(signal.SIGSTOP)
    play.wait_until("cat to stop", lambda: state(reader.pid) == "T")
    assert not play.blocked_reading(reader.pid)


def state(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rpartition(")")[2].split()[0]


@pytest.mark.parametrize("command", [
    ["sleep", "1000"],  # in clock_nanosleep, whose first argument is 0 as read's is
    [sys.executable, "-c", "import os; reading, _ = os.pipe(); os.read(reading, 1)"],
], ids=["asleep", "reading a pipe of its own"])
def test_a_program_that_waits_otherwise_is_not_seen_reading(started, command):
    program = started(command)

    def waiting():
        with open(f"/proc/{program.pid}/syscall") as syscall:
            in_a_call = syscall.read().split()[0] not in ("running", "-1")
        return state(program.pid) == "S" and in_a_call
    play.wait_until("the program to wait", waiting)
    assert not play.blocked_reading(program.pid)


def test_a_program_that_ended_is_not_seen_reading(started):
    ended = started(["true"])
    ended.wait(timeout=play.TIMEOUT)
    assert not play.blocked_reading(ended.pid)


def test_a_wait_gives_up_after_its_timeout(monkeypatch):
    monkeypatch.setattr(play, "TIMEOUT", 0.2)
    with pytest.raises(pytest.fail.Exception,
                       match=r"gave up after 0\.2 s \(GUESS_TEST_TIMEOUT\) waiting for the game"):
        play.wait_until("the game", lambda: False)


def test_a_trace_is_read_write_by_write(tmp_path):
    log = tmp_path / "writes.trace"
    log.write_text('write(1, "\\x59\\x6f", 2) = 2\n--- SIGPIPE {si_signo=SIGPIPE} ---\n'
                   'write(1, "\\x0a", 1) = -1 ENOSPC (No space left on device) (INJECTED)\n'
                   'write(5, "\\x00", 1) = 1\n+++ exited with 0 +++\n')
    assert play.writes_in(log) == [
        (b"Yo", "2"), (b"\n", "-1 ENOSPC (No space left on device) (INJECTED)")]


@pytest.mark.parametrize("line", [
    'write(2, "\\x59", 1) = 1',  # the game's standard error
    'writev(1, [{iov_base="\\x59", iov_len=1}], 1) = 1',  # a call that it cannot read
], ids=["standard error", "not a write"])
def test_a_trace_with_what_is_not_a_write_of_the_output_fails(tmp_path, line):
    log = tmp_path / "writes.trace"
    log.write_text(line + "\n")
    with pytest.raises(AssertionError):
        play.writes_in(log)


@pytest.mark.parametrize("clock", ["", "abc", "12x", "99999999999999999999"])
def test_the_clock_refuses_what_is_no_time(play_game, clock):
    """A clock that the library cannot read aborts the game, rather than seed it with 0."""
    assert play_game("", clock=clock) == ("", "", -signal.SIGABRT)


def again(call):
    return ("", f"clock.so: the game called {call} a second time\n", -signal.SIGABRT)


@pytest.mark.parametrize("calls, ending", [
    (["time", "srand", "rand"], ("", "", 0)),
    (["time", "srand", "time"], again("time()")),
    (["time", "srand", "srand"], again("srand()")),
    (["srand", "rand", "rand"], again("rand()")),
], ids=["each once", "time again", "srand again", "rand again"])
def test_the_clock_library_aborts_a_second_call(play_game, setup, calls, ending):
    """As a game that read the clock, seeded or drew again would abort."""
    caller = os.path.join(os.path.dirname(setup.clock), "caller")
    assert play_game("", clock=1, program=caller, args=calls) == ending
