"""The suite's own machinery, on programs of known behaviour, where it must fail: the wait
for a program to read, the guard against one that never ends, and the clock stand-in."""

import os
import signal
import subprocess
import sys

import pytest

import play

NEVER_READS = ["sleep", "1000"]


@pytest.fixture
def impatient(monkeypatch):
    monkeypatch.setattr(play, "PATIENCE", 0.2)


@pytest.fixture
def program():
    programs = []

    def program(command):
        programs.append(play.Game(command, dict(os.environ)))
        return programs[-1]

    yield program
    for started in programs:
        started.kill()


def test_a_program_that_reads_is_seen_to_wait_and_one_that_ends_is_not(program):
    reader = program(["cat"])
    assert reader.waits_for_input()
    reader.type("typed\n")
    assert reader.waits_for_input()
    assert reader.finish() == ("typed\n", "", 0)
    assert not program(["true"]).waits_for_input()


@pytest.mark.parametrize("wait", [
    lambda game: game.waits_for_input(),
    lambda game: game.type(b"x" * (1 << 20)),  # more than the pipe holds
    lambda game: game.finish(),
], ids=["waiting for a read", "typing", "finishing"])
def test_each_wait_gives_up_on_a_program_that_never_reads_nor_ends(program, impatient, wait):
    game = program(NEVER_READS)
    gave_up = r"gave up after 0\.2 s \(GUESS_TEST_PATIENCE\)"
    with pytest.raises(pytest.fail.Exception, match=gave_up):
        wait(game)


@pytest.mark.parametrize("clock", ["", "abc", "12x", "99999999999999999999"])
def test_the_clock_refuses_what_is_no_time(start, finish, clock):
    """A clock that the stand-in cannot read aborts the game, rather than seed it with 0."""
    assert finish(start(clock=clock)) == ("", "", -signal.SIGABRT)


@pytest.mark.parametrize("patience", ["abc", "0", "-1", "inf", "nan", ""])
def test_a_patience_that_is_no_number_of_seconds_is_refused_by_name(setup, patience):
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "-p", "no:cacheprovider", "--collect-only", "-q",
         f"--game={setup.game}", f"--clock={setup.clock}", __file__],
        env={**os.environ, "GUESS_TEST_PATIENCE": patience}, capture_output=True, text=True,
        timeout=60)
    assert run.returncode == pytest.ExitCode.USAGE_ERROR, run.stdout + run.stderr
    assert f"GUESS_TEST_PATIENCE={patience}: " in run.stderr
