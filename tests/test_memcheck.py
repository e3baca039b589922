"""Whole games under valgrind's memcheck: any memory error or leak fails them, also those
that leave the output as it should be."""

import os

import pytest

from play import HIT_AT_THIRD, THREE_MISSES


@pytest.fixture
def streams(request):
    """The game's standard streams, of the kind that request.param names, as subprocess's
    keywords."""
    if request.param == "output rejected":
        with open("/dev/full", "wb") as full:
            yield {"stdout": full}
    elif request.param == "streams closed":
        yield {"stdin": None, "stdout": None, "preexec_fn": lambda: (os.close(0), os.close(1))}
    else:
        yield {}


GAMES = {
    "hit at the third": ("1 2 3\n", 3, HIT_AT_THIRD, "pipes"),
    "input at its end": ("", 1, THREE_MISSES, "pipes"),
    "not a number": ("abc\n", 2, THREE_MISSES, "pipes"),
    "number too large": ("99999999999999999999\n", 4, THREE_MISSES, "pipes"),
    "sign alone": ("+\n", 1, THREE_MISSES, "pipes"),
    "smallest": ("-2147483648 0x1\n", 1, THREE_MISSES, "pipes"),
    "output rejected": ("1\n2\n3\n", 4, "", "output rejected"),
    "streams closed": ("", 4, "", "streams closed"),
}


@pytest.mark.parametrize("typed, secret, expected, streams", GAMES.values(), ids=GAMES.keys(),
                         indirect=["streams"])
def test_finds_no_error_and_no_leak(play_game, memcheck, typed, secret, expected, streams):
    assert play_game(typed, secret, under=memcheck, **streams) == (expected, "", 0)
