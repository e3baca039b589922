"""Whole games under valgrind's memcheck: any memory error or leak fails them, also those
that leave the output as it should be."""

import os

import pytest

from play import HIT_AT_THIRD, THREE_MISSES


def close_input_and_output():
    os.close(0)
    os.close(1)


GAMES = {
    "hit at the third": ("1 2 3\n", 3, HIT_AT_THIRD, {}),
    "input at its end": ("", 1, THREE_MISSES, {}),
    "not a number": ("abc\n", 2, THREE_MISSES, {}),
    "number too large": ("99999999999999999999\n", 4, THREE_MISSES, {}),
    "sign alone": ("+\n", 1, THREE_MISSES, {}),
    "smallest": ("-2147483648 0x1\n", 1, THREE_MISSES, {}),
    "output rejected": ("1\n2\n3\n", 4, "", {"stdout": "/dev/full"}),
    "streams closed":
        ("", 4, "", {"stdin": None, "stdout": None, "preexec_fn": close_input_and_output}),
}


@pytest.mark.parametrize("typed, secret, expected, streams", GAMES.values(), ids=GAMES.keys())
def test_finds_no_error_and_no_leak(play_game, valgrind, typed, secret, expected, streams):
    if streams.get("stdout") == "/dev/full":
        with open("/dev/full", "wb") as full:
            assert play_game(typed, secret, memcheck=valgrind, stdout=full) == (expected, "", 0)
    else:
        assert play_game(typed, secret, memcheck=valgrind, **streams) == (expected, "", 0)
