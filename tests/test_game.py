"""Whole games as a player sees them: the exact bytes on standard output, nothing on
standard error, exit status 0, and the moments at which the game waits for a guess."""

import pytest

from play import HIT_AT_FIRST, HIT_AT_SECOND, HIT_AT_THIRD, THREE_MISSES, other_than, waiting_at


def games():
    """Each game's guesses, made of the secret (hit) and two numbers other than it."""
    return {
        "hit at the first": ("{hit}\n", HIT_AT_FIRST),
        "hit at the second": ("{other}\n{hit}\n", HIT_AT_SECOND),
        "hit at the third": ("{other}\n{another}\n{hit}\n", HIT_AT_THIRD),
        "three misses": ("{other}\n{another}\n{other}\n", THREE_MISSES),
        # Numbers outside the range are ordinary misses.
        "0, below and above the range": ("0\n-{hit}\n{above}\n", THREE_MISSES),
        "below and above, then a hit": ("-1\n5\n{hit}\n", HIT_AT_THIRD),
    }


@pytest.mark.parametrize("secret", [1, 2, 3, 4], ids="secret {}".format)
@pytest.mark.parametrize("guesses, expected", games().values(), ids=games().keys())
def test_whole_games(play_game, secret, guesses, expected):
    typed = guesses.format(hit=secret, other=other_than(secret), another=other_than(secret, 1),
                           above=secret + 4)
    assert play_game(typed, secret) == (expected, "", 0)


def test_each_turn_shows_its_count_and_prompt_before_the_game_waits(spawn):
    game = spawn(4)
    assert game.waits() and game.written() == waiting_at(1)
    game.type("1\n")
    assert game.waits() and game.written() == waiting_at(2)
    game.type("\n   \n")  # blank lines are passed over, with no new prompt
    assert game.waits() and game.written() == waiting_at(2)
    game.type("2\n")
    assert game.waits() and game.written() == waiting_at(3)
    game.type("4\n")
    assert not game.waits()
    assert game.finish() == (HIT_AT_THIRD, "", 0)


# Every call that waits for time to pass or arms a timer, on any architecture.
TIMED_WAITS = (
    "nanosleep clock_nanosleep clock_nanosleep_time64 select pselect6 pselect6_time64 poll"
    " ppoll ppoll_time64 epoll_wait epoll_pwait epoll_pwait2 alarm setitimer timer_create"
    " timer_settime timer_settime64 timerfd_create timerfd_settime timerfd_settime64 pause"
    " rt_sigsuspend rt_sigtimedwait rt_sigtimedwait_time64 futex futex_time64 futex_waitv"
    " sched_yield"
).split()


def test_waits_only_for_the_input(play_game, native_strace, tmp_path):
    """Reading standard input is the game's only wait: it asks the kernel for no sleep, no
    timer and no timed wait of any kind."""
    log = tmp_path / "waits.trace"
    calls = ",".join("?" + name for name in TIMED_WAITS)
    trace = native_strace("-o", log, f"-etrace={calls}")
    assert play_game("1\n3\n2\n", 2, under=trace) == (HIT_AT_THIRD, "", 0)
    waited = [c for c in log.read_text().splitlines() if "FUTEX_WAKE" not in c]
    assert waited == [], "the C++ library's FUTEX_WAKE aside, the game waited so"
