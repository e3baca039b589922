"""When output is flushed. On a pipe the C library holds output until it is flushed, so
each write(2) that strace shows is one flush: one after every line end, and one before each
read of a guess while standard input is still good."""

import pytest

from play import HIT_AT_THIRD, THREE_MISSES, flushes_of, writes_in


@pytest.mark.parametrize("typed, secret, flushes", [
    ("1\n3\n2\n", 2, flushes_of(HIT_AT_THIRD, 3)),
    ("", 3, flushes_of(THREE_MISSES, 1)),  # once input is at its end, no prompt's own flush
], ids=["every line end and every prompt before a read", "input at its end"])
def test_flushes(play_game, strace, tmp_path, typed, secret, flushes):
    log = tmp_path / "writes.trace"
    out, err, status = play_game(typed, secret, under=strace("-o", log, "-etrace=write"))
    assert (err, status) == ("", 0)
    writes = writes_in(log)
    assert [data for data, _ in writes] == flushes
    assert [result for _, result in writes] == [str(len(data)) for data in flushes]
    assert out.encode("latin-1") == b"".join(flushes)
