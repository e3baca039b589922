"""How typed bytes become guesses, seen through the game: each case types its bytes into an
open standard input, or closes it after them, and looks at which turn hits, and whether the
game then waits for more or has played its remaining turns. A read that fails makes every
later read fail at once, so three misses after a single line show that the first read
failed, or left a byte that the next one fails on."""

import os

import pytest

from play import HIT_AT_FIRST, HIT_AT_SECOND, THREE_MISSES, waiting_at

OPEN, CLOSES = "stays open", "closes"

CASES = {
    # A number and what ends it.
    "whole number": ("42\n", OPEN, 2, waiting_at(2)),
    "blanks around a number": ("  42  \n", OPEN, 2, waiting_at(2)),
    "empty line before a number": ("\n3\n", OPEN, 3, HIT_AT_FIRST),
    "plus sign": ("+3\n", OPEN, 3, HIT_AT_FIRST),
    "minus sign": ("-3\n", OPEN, 3, waiting_at(2)),
    "leading zeros": ("003\n", OPEN, 3, HIT_AT_FIRST),
    "no hexadecimal": ("0x3\n", OPEN, 3, THREE_MISSES),
    "no fraction": ("3.7\n", OPEN, 4, THREE_MISSES),
    "letters stay for the next read": ("1abc\n", OPEN, 2, THREE_MISSES),
    "number before letters": ("1abc\n", OPEN, 1, HIT_AT_FIRST),
    "no digit grouping": ("1,000\n", OPEN, 1, HIT_AT_FIRST),
    "two numbers on a line": ("1 2\n", OPEN, 2, HIT_AT_SECOND),
    "carriage return is white space": ("1\r\n2\n", OPEN, 2, HIT_AT_SECOND),
    "all six white-space bytes": (" \t\n\v\f\r3\n", OPEN, 3, HIT_AT_FIRST),
    "digits wait for the byte after them": ("3", OPEN, 3, waiting_at(1)),
    "a hit ends the game mid-line": ("3 4", OPEN, 3, HIT_AT_FIRST),
    # No number.
    "letters": ("abc\n", OPEN, 1, THREE_MISSES),
    "plus sign alone": ("+\n3\n", OPEN, 3, THREE_MISSES),
    "minus sign alone": ("-\n3\n", OPEN, 3, THREE_MISSES),
    "blank after the sign": ("- 3\n", OPEN, 3, THREE_MISSES),
    "two signs": ("+-3\n", OPEN, 3, THREE_MISSES),
    # The 32-bit limits.
    "largest": ("2147483647\n", OPEN, 1, waiting_at(2)),
    "above largest": ("2147483648\n", OPEN, 1, THREE_MISSES),
    "smallest": ("-2147483648\n", OPEN, 1, waiting_at(2)),
    "below smallest": ("-2147483649\n", OPEN, 1, THREE_MISSES),
    "no wrap at 32 bits": ("4294967299\n", OPEN, 3, THREE_MISSES),
    "no wrap at 64 bits": ("18446744073709551619\n", OPEN, 3, THREE_MISSES),
    "minus twenty nines": ("-" + "9" * 20 + "\n", OPEN, 1, THREE_MISSES),
    # The end of the input, at each point of a read.
    "end at once": ("", CLOSES, 1, THREE_MISSES),
    "end after blanks": ("   ", CLOSES, 1, THREE_MISSES),
    "end after the sign": ("+", CLOSES, 1, THREE_MISSES),
    "end after a hit": ("3", CLOSES, 3, HIT_AT_FIRST),
    "end after a miss": ("1", CLOSES, 3, THREE_MISSES),
    "end after a number too large": ("2147483648", CLOSES, 1, THREE_MISSES),
}
# Bytes that only look like white space, or are no text at all, are not passed over.
for byte in 0x00, 0x1C, 0x1D, 0x1E, 0x1F, 0x7F, 0x80, 0x85, 0xA0, 0xFF:
    CASES[f"byte {byte:02X} is no white space"] = (chr(byte) + "3\n", OPEN, 3, THREE_MISSES)


@pytest.mark.parametrize("typed, then, secret, expected", CASES.values(), ids=CASES.keys())
def test_typed(spawn, typed, then, secret, expected):
    game = spawn(secret)
    game.type(typed)
    if then == CLOSES:
        game.close_input()
    if game.waits():
        assert game.written() == expected
        assert not expected.endswith("Game over!\n"), "the game waits for more input"
    else:
        assert game.finish() == (expected, "", 0)


@pytest.mark.parametrize("typed, position", [
    ("1 3 4 2\n", 3),  # just past the winning number
    ("1 x 3\n", 2),  # the x that failed the second read stays
    ("1\n2\n4\n3\n", 5),  # and the line end after a third miss
])
def test_an_input_file_stands_just_past_what_the_reads_took(play_game, tmp_path, typed, position):
    """The game keeps no input of its own: a file that it was given stands just past the
    last byte a read took, for whoever reads it next."""
    path = tmp_path / "input"
    path.write_text(typed + "\n" * 10000)
    with open(path, "rb") as given:
        out, err, status = play_game(None, 3, stdin=given)
        assert (err, status) == ("", 0)
        assert os.lseek(given.fileno(), 0, os.SEEK_CUR) == position
