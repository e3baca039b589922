"""Console faults. A failing output stops the output and nothing else; a failing input ends
the input and nothing else; neither shows on standard error or in the exit status."""

import os
import signal

import pytest

from play import HIT_AT_FIRST, HIT_AT_THIRD, THREE_MISSES, flushes_of, unread, writes_in

# The game's first write: its first line, which it flushes at once.
FIRST_FLUSH = flushes_of(THREE_MISSES, 3)[0]


def closed(fd):
    return lambda: os.close(fd)


def ignoring_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


@pytest.fixture
def full():
    with open("/dev/full", "wb") as device:
        yield device


@pytest.fixture
def gone_reader():
    """The writing end of a pipe whose reading end is closed."""
    reading, writing = os.pipe()
    os.close(reading)
    yield writing
    os.close(writing)


@pytest.mark.parametrize("rejecting, error", [
    ("/dev/full", "-1 ENOSPC"),
    ("closed", "-1 EBADF"),
    ("gone reader, SIGPIPE ignored", "-1 EPIPE"),
])
def test_rejected_output_stops_while_the_game_reads_every_guess(
        start, strace, tmp_path, full, gone_reader, rejecting, error):
    log = tmp_path / "writes.trace"
    streams = {
        "/dev/full": {"stdout": full},
        "closed": {"stdout": None, "preexec_fn": closed(1)},
        "gone reader, SIGPIPE ignored": {"stdout": gone_reader, "preexec_fn": ignoring_sigpipe},
    }[rejecting]
    game = start(4, strace=(strace, ["-o", log, "-etrace=write"]), **streams)
    assert game.play_turn_by_turn(["1\n", "2\n", "3\n"]) == ("", "", 0)
    # The first flush is the first write, and after its failure the game tries no other.
    [(data, result)] = writes_in(log)
    assert data == FIRST_FLUSH
    assert result.startswith(error)


FLUSHES_OF_A_WIN_AT_THE_THIRD = flushes_of(HIT_AT_THIRD, 3)


@pytest.mark.parametrize("failing", range(1, len(FLUSHES_OF_A_WIN_AT_THE_THIRD) + 1))
def test_output_stops_at_a_failed_write_while_the_game_plays_on(start, strace, tmp_path, failing):
    destination = tmp_path / "output"
    log = tmp_path / "writes.trace"
    inject = ["-P", destination, f"-einject=write:error=ENOSPC:when={failing}"]
    with open(destination, "wb") as output:
        game = start(2, stdout=output, strace=(strace, ["-o", log, "-etrace=write", *inject]))
        assert game.play_turn_by_turn(["1\n", "3\n", "2\n"]) == ("", "", 0)
    assert destination.read_bytes() == b"".join(FLUSHES_OF_A_WIN_AT_THE_THIRD[:failing - 1])
    writes = writes_in(log)
    assert len(writes) == failing, "no write may follow the failed one"
    assert writes[-1][0] == FLUSHES_OF_A_WIN_AT_THE_THIRD[failing - 1]
    assert writes[-1][1].startswith("-1 ENOSPC")


def test_sigpipe_ends_the_game_at_its_first_line_before_any_read(start, finish, gone_reader):
    # The guesses wait in the pipe before the game starts, so that it could read them all.
    guesses, typing = os.pipe()
    os.write(typing, b"1\n2\n3\n")
    try:
        game = start(1, stdin=guesses, stdout=gone_reader)
        assert finish(game) == ("", "", -signal.SIGPIPE)
        assert unread(guesses) == 6, "the game read its input"
    finally:
        os.close(guesses)
        os.close(typing)


def test_sigpipe_comes_at_the_first_write(start, strace, tmp_path, gone_reader):
    log = tmp_path / "writes.trace"
    game = start(1, stdout=gone_reader, strace=(strace, ["-o", log, "-etrace=write"]))
    assert game.finish()[2] == -signal.SIGPIPE
    [(data, result)] = writes_in(log)
    assert data == FIRST_FLUSH
    assert result.startswith("-1 EPIPE")


@pytest.mark.parametrize("unreadable", ["closed", "/", "/dev/null"])
def test_unreadable_input_counts_as_its_end_without_waiting(start, finish, unreadable):
    """Whatever the secret: no value that the failed reads leave behind may hit it."""
    for secret in 1, 2, 3, 4:
        if unreadable == "closed":
            game = start(secret, stdin=None, preexec_fn=closed(0))
        else:
            given = os.open(unreadable, os.O_RDONLY)
            game = start(secret, stdin=given)
            os.close(given)
        assert not game.waits_for_input(), f"secret {secret}"
        assert finish(game) == (THREE_MISSES, "", 0), f"secret {secret}"


@pytest.mark.parametrize("filler, tail, expected", [
    (b" ", "3\n", HIT_AT_FIRST),
    (b"0", "3\n", HIT_AT_FIRST),  # leading zeros are ordinary digits
    (b"9", "\n", THREE_MISSES),  # a number beyond the range fails the read
], ids=["blanks", "zeros", "nines"])
def test_huge_input_is_consumed_in_bounded_memory(start, finish, filler, tail, expected):
    """Megabytes in a single read: all of it is consumed, in memory that does not grow
    with it. A sound game's peak grows by a page at most, so the bound is 1 MiB; a game
    that keeps what it reads grows by the whole input, eight times that."""
    game = start(3)
    assert game.waits_for_input()
    at_first_prompt = game.peak_memory_kib()
    for _ in range(128):
        game.type(filler * 65536)
    assert game.waits_for_input(), "the game waits for the byte after them"
    assert game.peak_memory_kib() < at_first_prompt + 1024
    game.type(tail)
    assert finish(game) == (expected, "", 0)
