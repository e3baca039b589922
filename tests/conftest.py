"""The suite's options and fixtures: which game it plays and how, the tools it plays it
under, and a game started with a fixed clock.

    pytest-3 tests --game=build/guess-number --clock=build/tests/clock.so

CTest runs each file so, with the build's own game and options (tests/CMakeLists.txt).
"""

import math
import os
import re
import shutil
import sys
from pathlib import Path

import pytest

import play

TOOLS = Path(__file__).with_name("tools")


def pytest_addoption(parser):
    group = parser.getgroup("guess-number")
    group.addoption("--game", help="the game to play")
    group.addoption("--clock", help="the clock library built for that game")
    group.addoption("--emulator", default="", help="the words that run that game here")
    group.addoption("--sanitized", action="store_true", help="the game is sanitized")
    group.addoption("--require-tools", action="store_true",
                    help="fail, rather than skip, where a tool of tests/tools is missing")


@pytest.hookimpl(tryfirst=True)
def pytest_configure(config):
    patience = os.environ.get("GUESS_TEST_PATIENCE", "10")
    try:
        play.PATIENCE = float(patience)
    except ValueError:
        play.PATIENCE = math.nan
    if not 0 < play.PATIENCE < math.inf:
        raise pytest.UsageError(
            f"GUESS_TEST_PATIENCE={patience}: give the seconds that each wait may take, above 0")
    # The guard against a test that hangs in spite of every wait's patience.
    if config.pluginmanager.hasplugin("timeout"):
        if config.option.timeout is None:
            config.option.timeout = 30 * play.PATIENCE
    elif config.option.require_tools:
        raise pytest.UsageError(missing("pytest-timeout", "python3-pytest-timeout"))
    if not config.option.game and not config.option.help:
        raise pytest.UsageError("give the game to play: --game=PATH --clock=PATH")
    if config.option.game and not config.option.emulator and sys.maxsize > 2**32:
        with open(config.option.game, "rb") as elf:
            if elf.read(5)[4] == 1:  # ELFCLASS32
                play.COMPAT_READ = "3"


def package_of(tool):
    """The Debian package that brings a tool of tests/tools."""
    for line in TOOLS.read_text().splitlines():
        words = line.split()
        if words and not line.startswith("#") and tool in (words[0], words[1]):
            return words[1]
    raise KeyError(f"{tool} is not in tests/tools")


def missing(what, package):
    return f"{what} is not installed: install {package}"


@pytest.fixture(scope="session")
def setup(pytestconfig):
    return pytestconfig.option


@pytest.fixture
def tool(setup):
    """tool(NAME): the path of a command of tests/tools; a test without it skips, naming
    it, or fails where the run requires every tool."""
    def find(name, available=None):
        path = shutil.which(name)
        if path is None or (available is not None and not available):
            reason = missing(name, package_of(name))
            if setup.require_tools:
                pytest.fail(reason + ", which this run requires", pytrace=False)
            pytest.skip(reason)
        return path
    return find


@pytest.fixture
def pexpect(tool):
    try:
        import pexpect
    except ImportError:
        tool("python3-pexpect", available=False)
    return pexpect


@pytest.fixture
def strace(tool, setup):
    return tool("strace")


@pytest.fixture
def native_strace(strace, setup):
    """strace, where it sees the game's own calls rather than an emulator's."""
    if setup.emulator:
        pytest.skip("under an emulator, strace sees the emulator's calls, not the game's")
    return strace


@pytest.fixture
def valgrind(tool, setup):
    if setup.sanitized:
        pytest.skip("a sanitized game does not run under valgrind")
    if setup.emulator:
        pytest.skip("valgrind does not run a game under an emulator")
    return tool("valgrind")


@pytest.fixture(scope="session")
def game_words(setup):
    return setup.emulator.split() + [setup.game]


def clock_settings(setup, clock):
    return {"GUESS_CLOCK": str(clock), "LD_PRELOAD": setup.clock}


@pytest.fixture
def start(setup, game_words):
    """start(secret or clock=..., args, env, strace=(path, options), memcheck=valgrind,
    **streams): the game, started. Its environment is the test's own with env's entries,
    and the clock fixed to draw secret, or to clock."""
    games = []

    def start(secret=None, clock=None, args=(), env=None, strace=None, memcheck=None, **streams):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("LD_PRELOAD", "GUESS_CLOCK")}
        environment.update(env or {})
        fixed = clock_settings(setup, play.clock_for(secret) if clock is None else clock)
        command = game_words + list(args)
        if strace:
            # The clock for the game alone; a sanitized game's leak checker cannot run
            # under ptrace, the rest of it can.
            path, options = strace
            fixed["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
            command = [path, "-qq", "-xx", "-s", "65536", *options,
                       *(f"-E{k}={v}" for k, v in fixed.items()), "--", *command]
        else:
            environment.update(fixed)
        if memcheck:
            command = [memcheck, "-q", "--error-exitcode=99", "--leak-check=full",
                       "--show-leak-kinds=all", "--errors-for-leak-kinds=all",
                       "--track-origins=yes", *command]
        # A tracer's child is the game, or the emulator that runs it.
        program = game_words[0] if strace else None
        game = play.Game(command, environment, program=program, **streams)
        games.append(game)
        return game

    yield start
    for game in games:
        game.kill()


@pytest.fixture
def finish(setup):
    """finish(game): game.finish(), without the lines that an emulator or valgrind add of
    their own to standard error."""
    own = re.compile(r"qemu: uncaught target signal .*|ERROR: ld\.so: object '.*' from "
                     r"LD_PRELOAD cannot be preloaded \(wrong ELF class: ELFCLASS\d+\): ignored\.")

    def finish(game):
        out, err, status = game.finish()
        err = "".join(line for line in err.splitlines(True) if not own.fullmatch(line.rstrip("\n")))
        return out, err, status
    return finish


@pytest.fixture
def play_game(start, finish):
    """play_game(input, secret, **start's keywords): a whole game on pipes, its input
    written and closed at once."""
    def play_game(typed, secret, **keywords):
        game = start(secret, **keywords)
        game.type(typed)
        return finish(game)
    return play_game
