"""A game on a pseudo-terminal, typed as a person types: digits and the Enter key, which
the terminal sends as a carriage return. The terminal echoes what is typed and turns each
line end into a carriage return and a line feed; the screen is all of that."""

import io
import os
import shlex
import signal

import pexpect
import pytest

from play import (AGAIN, HIT_AT_SECOND, HIT_AT_THIRD, OVER, PROMPT, THREE_MISSES, WIN,
                  as_terminal_shows, blocked_reading, clock_for, count_line, wait_until,
                  waiting_at)
import play


@pytest.fixture
def on_terminal(game_command):
    """on_terminal(secret): the command that starts the game with its clock fixed to draw
    secret, for a terminal's command line, which is no place for the clock itself."""
    def on_terminal(secret):
        argv, env = game_command(clock_for(secret))
        return ["env", *(f"{k}={env[k]}" for k in ("GUESS_CLOCK", "LD_PRELOAD") if k in env),
                *argv]
    return on_terminal


@pytest.fixture
def terminal():
    """terminal(command): a pexpect session of the command on a new terminal; its screen
    holds all it showed. Each of its waits ends at an event, or gives up after TIMEOUT."""
    sessions = []

    def terminal(command):
        env = {"TERM": "dumb", "PATH": os.environ["PATH"]}
        session = pexpect.spawn(command[0], command[1:], env=env, timeout=play.TIMEOUT)
        session.delaybeforesend = None
        session.logfile_read = session.screen = io.BytesIO()
        sessions.append(session)
        return session

    yield terminal
    for session in sessions:
        session.close(force=True)


def stopped(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rpartition(")")[2].split()[0] == "T"


def screen(session):
    return session.screen.getvalue().decode("latin-1")


def waits_for_input(session, game):
    wait_until(f"the game to wait for input; the screen shows:\n{screen(session)}",
               lambda: blocked_reading(game))


def expect_last_screen(session, expected):
    session.expect(pexpect.EOF)
    session.close()
    assert (screen(session), session.exitstatus) == (expected, 0)


def test_the_prompt_shows_and_the_echo_stays_on_its_line(terminal, on_terminal):
    session = terminal(on_terminal(4))
    session.expect_exact(as_terminal_shows(waiting_at(1)))
    waits_for_input(session, session.pid)
    session.send("1\r")
    session.expect_exact(as_terminal_shows(waiting_at(2), ["1"])[len(screen(session)):])
    waits_for_input(session, session.pid)
    session.send("4\r")
    expect_last_screen(session, as_terminal_shows(HIT_AT_SECOND, ["1", "4"]))


def test_guesses_typed_ahead_each_count_for_their_own_turn(terminal, on_terminal):
    """Typed before the game reads anything, the terminal echoes them first; each must then
    count for its own turn, with none thrown away by the game. A shell takes the line "go"
    and starts the game, with the three guesses behind it still unread."""
    session = terminal(["sh", "-c", 'read go; exec "$@"', "sh", *on_terminal(3)])
    session.send("go\r1\r2\r3\r")
    expect_last_screen(session, "go\r\n1\r\n2\r\n3\r\n" + as_terminal_shows(HIT_AT_THIRD))


def test_the_end_of_input_key_plays_out_the_remaining_turns(terminal, on_terminal):
    session = terminal(on_terminal(4))
    session.expect_exact(PROMPT)
    waits_for_input(session, session.pid)
    session.sendeof()  # Ctrl-D on an empty line
    expect_last_screen(session, as_terminal_shows(THREE_MISSES))


def test_stop_signals_stop_the_game_until_fg_resumes_the_same_turn(terminal, on_terminal):
    """Job control is the shell's and the terminal's: Ctrl-Z, or any stop signal, stops the
    game where it waits for a guess, and once `fg` lets it go on, the guess typed then
    counts for that same turn."""
    session = terminal(["bash", "--norc", "--noprofile", "--noediting", "-i"])
    session.sendline("PS1='$ '")
    # The game runs as the child of a shell that says its process id, then becomes it.
    session.sendline(shlex.join(["sh", "-c", 'echo "game $$"; exec "$@"', "sh", *on_terminal(4)]))
    session.expect(r"game (\d+)\r\n")
    game = int(session.match[1])
    session.expect_exact(as_terminal_shows(waiting_at(1)))
    stops = [
        ("the Ctrl-Z key", lambda: session.sendcontrol("z")),
        ("SIGTTIN", lambda: os.kill(game, signal.SIGTTIN)),
        ("SIGTTOU", lambda: os.kill(game, signal.SIGTTOU)),
    ]
    # What each guess is answered with, right after its echo: a miss, a miss, the hit.
    answers = [as_terminal_shows(AGAIN + count_line(left) + PROMPT) for left in (2, 1)]
    answers.append(as_terminal_shows(WIN + OVER))
    for (how, stop), guess, answer in zip(stops, "114", answers):
        waits_for_input(session, game)
        stop()
        wait_until(f"the game to stop at {how}", lambda: stopped(game))
        session.sendline("fg")
        waits_for_input(session, game)
        session.send(guess + "\r")
        session.expect_exact(guess + "\r\n" + answer)
        before = session.before.decode("latin-1")
        assert "Guess again" not in before and PROMPT not in before, \
            f"after {how}, the game went on before the guess was typed: {before!r}"
    session.sendline("echo status $?")
    session.expect_exact("status 0")
