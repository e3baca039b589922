"""Console faults. A failing output stops the output and nothing else; a failing input ends
the input and nothing else; neither shows on standard error or in the exit status.

Where the guesses come from a file, the file's position at the end tells how far the game
read: the C library puts an input file back just past the last byte a read took as the game
exits normally, and leaves it where its own reads took it where a signal ends the game."""

import os
import signal

import pytest

from play import HIT_AT_FIRST, HIT_AT_THIRD, THREE_MISSES, flushes_of, peak_memory_kib, writes_in

# The game's first write: its first line, which it flushes at once.
FIRST_FLUSH = flushes_of(THREE_MISSES, 3)[0]


@pytest.fixture
def guesses(tmp_path):
    """guesses(typed): a file of typed guesses, open for the game to read, followed by
    blank lines that no game of three turns reaches."""
    files = []

    def guesses(typed):
        path = tmp_path / f"guesses-{len(files)}"
        path.write_text(typed + "\n" * 100)
        files.append(open(path, "rb"))
        return files[-1]

    yield guesses
    for given in files:
        given.close()


def position(given):
    return os.lseek(given.fileno(), 0, os.SEEK_CUR)


def ignoring_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


@pytest.fixture
def gone_reader():
    """The writing end of a pipe whose reading end is closed."""
    reading, writing = os.pipe()
    os.close(reading)
    yield writing
    os.close(writing)


@pytest.fixture
def rejecting(request):
    """The game's standard output, of the kind that request.param names, which rejects every
    write, as subprocess's keywords."""
    if request.param == "/dev/full":
        with open("/dev/full", "wb") as full:
            yield {"stdout": full}
    elif request.param == "closed":
        yield {"stdout": None, "preexec_fn": lambda: os.close(1)}
    else:
        yield {"stdout": request.getfixturevalue("gone_reader"), "preexec_fn": ignoring_sigpipe}


@pytest.mark.parametrize("rejecting, error", [
    ("/dev/full", "-1 ENOSPC"),
    ("closed", "-1 EBADF"),
    ("gone reader, SIGPIPE ignored", "-1 EPIPE"),
], indirect=["rejecting"])
def test_rejected_output_stops_while_the_game_reads_every_guess(
        play_game, strace, tmp_path, guesses, rejecting, error):
    log = tmp_path / "writes.trace"
    given = guesses("1\n2\n3\n")
    trace = strace("-o", log, "-etrace=write")
    assert play_game(None, 4, under=trace, stdin=given, **rejecting) == ("", "", 0)
    assert position(given) == 5, "the game read three guesses"
    # The first flush is the first write, and after its failure the game tries no other.
    [(data, result)] = writes_in(log)
    assert data == FIRST_FLUSH
    assert result.startswith(error)


FLUSHES_OF_A_WIN_AT_THE_THIRD = flushes_of(HIT_AT_THIRD, 3)


@pytest.mark.parametrize("failing", range(1, len(FLUSHES_OF_A_WIN_AT_THE_THIRD) + 1))
def test_output_stops_at_a_failed_write_while_the_game_plays_on(
        play_game, strace, tmp_path, guesses, failing):
    destination = tmp_path / "output"
    log = tmp_path / "writes.trace"
    given = guesses("1\n3\n2\n")
    trace = strace("-o", log, "-etrace=write", "-P", destination,
                   f"-einject=write:error=ENOSPC:when={failing}")
    with open(destination, "wb") as output:
        assert play_game(None, 2, under=trace, stdin=given, stdout=output) == ("", "", 0)
    assert position(given) == 5, "the game read three guesses"
    assert destination.read_bytes() == b"".join(FLUSHES_OF_A_WIN_AT_THE_THIRD[:failing - 1])
    writes = writes_in(log)
    assert len(writes) == failing, "no write may follow the failed one"
    assert writes[-1][0] == FLUSHES_OF_A_WIN_AT_THE_THIRD[failing - 1]
    assert writes[-1][1].startswith("-1 ENOSPC")


def test_sigpipe_ends_the_game_at_its_first_line_before_any_read(play_game, guesses, gone_reader):
    given = guesses("1\n2\n3\n")
    assert play_game(None, 1, stdin=given, stdout=gone_reader) == ("", "", -signal.SIGPIPE)
    assert position(given) == 0, "the game read its input"


def test_sigpipe_comes_at_the_first_write(play_game, strace, tmp_path, gone_reader):
    log = tmp_path / "writes.trace"
    trace = strace("-o", log, "-etrace=write")
    assert play_game("", 1, under=trace, stdout=gone_reader)[2] == -signal.SIGPIPE
    [(data, result)] = writes_in(log)
    assert data == FIRST_FLUSH
    assert result.startswith("-1 EPIPE")


@pytest.fixture
def unreadable(request):
    """The game's standard input, of the kind that request.param names, which gives no
    byte, as subprocess's keywords."""
    if request.param == "closed":
        yield {"stdin": None, "preexec_fn": lambda: os.close(0)}
    else:
        given = os.open(request.param, os.O_RDONLY)  # a directory too, which read(2) refuses
        yield {"stdin": given}
        os.close(given)


@pytest.mark.parametrize("secret", [1, 2, 3, 4], ids="secret {}".format)
@pytest.mark.parametrize("unreadable", ["closed", "/", "/dev/null"], indirect=True)
def test_unreadable_input_counts_as_its_end_without_waiting(play_game, unreadable, secret):
    """Whatever the secret: no value that the failed reads leave behind may hit it."""
    assert play_game(None, secret, **unreadable) == (THREE_MISSES, "", 0)


@pytest.mark.parametrize("filler, tail, expected", [
    (b" ", "3\n", HIT_AT_FIRST),
    (b"0", "3\n", HIT_AT_FIRST),  # leading zeros are ordinary digits
    (b"9", "\n", THREE_MISSES),  # a number beyond the range fails the read
], ids=["blanks", "zeros", "nines"])
def test_huge_input_is_consumed_in_bounded_memory(spawn, filler, tail, expected):
    """Megabytes in a single read: all of it is consumed, in memory that does not grow
    with it. A sound game's peak grows by a page at most, so the bound is 1 MiB; a game
    that keeps what it reads grows by the whole input, twice that. (Emulated, as on
    Debian 13's qemu-user, each megabyte takes seconds.)"""
    game = spawn(3)
    assert game.waits()
    at_first_prompt = peak_memory_kib(game.process.pid)
    for _ in range(32):
        game.type(filler * 65536)
    assert game.waits(), "the game waits for the byte after them"
    assert peak_memory_kib(game.process.pid) < at_first_prompt + 1024
    game.type(tail)
    assert game.finish() == (expected, "", 0)
