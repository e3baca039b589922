"""The suite's options and fixtures: the game under test, started with its clock fixed, played
at once through subprocess or turn by turn through pexpect, and the tools it runs under.

    pytest-3 tests --game=build/guess-number --clock=build/tests/clock.so

CTest runs each test file so, with the build's own game and options (tests/CMakeLists.txt);
pytest.ini holds the settings of every run.
"""

import math
import os
import re
import shutil
import subprocess

import pexpect.fdpexpect
import pytest

import play

# CTest's SKIP_RETURN_CODE for a test file: a run whose every test skipped.
EVERY_TEST_SKIPPED = 77


def pytest_addoption(parser):
    group = parser.getgroup("guess-number")
    group.addoption("--game", help="the game to play")
    group.addoption("--clock", help="the clock library built for that game, beside the program"
                    " that tests it, caller")
    group.addoption("--emulator", default="", help="the emulator that runs the game on this"
                    " machine, with its options, such as qemu-s390x -L /usr/s390x-linux-gnu")
    group.addoption("--sanitized", action="store_true", help="the game is sanitized")
    group.addoption("--readelf", default="", help="the readelf of the game's toolchain")
    group.addoption("--tool", action="append", default=[], metavar="TOOL=PATH",
                    help="where a tool of tests/tools is, as CMake found it")
    group.addoption("--missing", action="append", default=[], metavar="TOOL=PACKAGE",
                    help="a tool of tests/tools that is missing, and the package that brings it")


def pytest_configure(config):
    timeout = os.environ.get("GUESS_TEST_TIMEOUT", "10")
    try:
        play.TIMEOUT = float(timeout)
    except ValueError:
        play.TIMEOUT = math.nan
    if not 0 < play.TIMEOUT < math.inf:
        raise pytest.UsageError(
            f"GUESS_TEST_TIMEOUT={timeout}: give the seconds that each wait may take, above 0")
    missing = [f"--{name}=PATH" for name in ("game", "clock") if not getattr(config.option, name)]
    if missing and not config.option.help:
        raise pytest.UsageError(f"give the game to play and the clock library built for it: "
                                f"{' '.join(missing)} is missing")


def pytest_sessionfinish(session, exitstatus):
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    stats = reporter.stats if reporter else {}
    if exitstatus == pytest.ExitCode.OK and stats.get("skipped") and not stats.get("passed"):
        session.exitstatus = EVERY_TEST_SKIPPED


def installed(config, tool):
    """The path of a tool of tests/tools, a command or a file by its whole path, as CMake
    found it (--tool), or else on this machine; or a skip that names it, and its package where
    CMake names that (--missing)."""
    found = dict(option.split("=", 1) for option in config.option.tool)
    missing = dict(option.split("=", 1) for option in config.option.missing)
    if tool in missing:
        pytest.skip(f"{tool} is not installed: install {missing[tool]}")
    if tool in found:
        return found[tool]
    path = (tool if os.path.exists(tool) else None) if os.path.isabs(tool) else shutil.which(tool)
    return path or pytest.skip(f"{tool} is not installed")


@pytest.fixture(scope="session")
def setup(pytestconfig):
    return pytestconfig.option


@pytest.fixture(scope="session")
def strace(pytestconfig):
    """strace(OPTION...): the command prefix that runs a game under strace, with options such as
    -o LOG -e trace=write. A sanitized game's leak checker cannot run under ptrace; the rest
    of it can."""
    path = installed(pytestconfig, "strace")
    asan = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"

    def under(*options):
        return [path, "-qq", "-xx", "-s", "65536", *map(str, options), f"-EASAN_OPTIONS={asan}",
                "--"]
    return under


@pytest.fixture(scope="session")
def native_strace(strace, setup):
    """strace, where it sees the game's own calls rather than an emulator's."""
    if setup.emulator:
        pytest.skip("under an emulator, strace sees the emulator's calls, not the game's")
    return strace


@pytest.fixture(scope="session")
def readelf(setup, pytestconfig):
    """The readelf of the game's toolchain, which reads a program of any architecture."""
    return setup.readelf or installed(pytestconfig, "readelf")


@pytest.fixture(scope="session")
def locale_sources(pytestconfig):
    """The source of a German locale, from which localedef, a part of the C library, builds
    it."""
    return installed(pytestconfig, "/usr/share/i18n/locales/de_DE")


@pytest.fixture(scope="session")
def memcheck(setup, pytestconfig):
    """The command prefix that runs a game under valgrind's memcheck, which fails it on any
    error or leak. An error names the file and line where it happens, in the function that
    holds it once compiled. By hand, valgrind's --read-inline-info=yes also names the
    functions inlined there, and --track-origins=yes tells whence an uninitialised value
    came, at an eighth and a quarter more time a game."""
    if setup.sanitized:
        pytest.skip("a sanitized game does not run under valgrind")
    if setup.emulator:
        pytest.skip("valgrind does not run a game under an emulator")
    return [installed(pytestconfig, "valgrind"), "-q", "--error-exitcode=99", "--leak-check=full",
            "--show-leak-kinds=all", "--errors-for-leak-kinds=all", "--read-inline-info=no"]


@pytest.fixture(scope="session")
def game_command(setup):
    """game_command(clock, args=(), under=(), env=None, program=None): the command that starts
    the game, or another program built for its architecture, under the words of under, and the
    environment that fixes its clock, as (argv, env). Under strace the clock is set for the
    game alone, and under an emulator for the game and not the emulator."""
    def game_command(clock, args=(), under=(), env=None, program=None):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("LD_PRELOAD", "GUESS_CLOCK")}
        environment.update(env or {})
        fixed = {"GUESS_CLOCK": str(clock)}
        emulator = setup.emulator.split()
        if emulator:
            emulator += ["-E", f"LD_PRELOAD={setup.clock}"]
        else:
            fixed["LD_PRELOAD"] = setup.clock
        words = list(under)
        # strace's -E sets a variable for the traced program and not for strace itself.
        if words and os.path.basename(words[0]) == "strace":
            words[1:1] = [f"-E{k}={v}" for k, v in fixed.items()]
        else:
            environment.update(fixed)
        return [*words, *emulator, program or setup.game, *args], environment
    return game_command


def own_errors(errors):
    """What the game wrote on standard error, less the lines that others add of their own:
    qemu-user's where the game dies of a signal, and the loader's of a 64-bit valgrind
    launcher, which passes over the clock library of a 32-bit game."""
    return re.sub(r"(?m)^(qemu: uncaught target signal .*|ERROR: ld\.so: object '.*' from "
                  r"LD_PRELOAD cannot be preloaded \(wrong ELF class: ELFCLASS\d+\): ignored\.)\n",
                  "", errors)


@pytest.fixture
def play_game(game_command):
    """play_game(typed, secret, clock=, args=, under=, env=, program=, **streams): a whole
    game, its input typed at once, as (output, errors, status). streams are subprocess's,
    such as stdin=FILE, which then stands for typed, or stdout=FILE, which leaves output
    empty."""
    def play_game(typed, secret=None, clock=None, args=(), under=(), env=None, program=None,
                  **streams):
        argv, environment = game_command(play.clock_for(secret) if clock is None else clock,
                                         args, under, env, program)
        given = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **streams}
        if "stdin" not in streams:
            given["input"] = typed.encode("latin-1")
        ended = subprocess.run(argv, env=environment, timeout=play.TIMEOUT, **given)
        output = (ended.stdout or b"").decode("latin-1")
        return output, own_errors(ended.stderr.decode("latin-1")), ended.returncode
    return play_game


class PipedGame:
    """The game on pipes, typed to turn by turn: pexpect reads what it writes, waiting
    TIMEOUT seconds at most, and /proc tells when it waits for a guess."""

    def __init__(self, argv, env, errors):
        self._errors = errors
        self.process = subprocess.Popen(argv, env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=errors)
        self.reader = pexpect.fdpexpect.fdspawn(self.process.stdout, timeout=play.TIMEOUT)
        self.output = b""

    def type(self, text):
        self.process.stdin.write(text.encode("latin-1") if isinstance(text, str) else text)
        self.process.stdin.flush()

    def close_input(self):
        self.process.stdin.close()

    def waits(self):
        """Whether the game waits for a guess, having taken all that was typed, once it
        either does or has ended."""
        def unread():
            return 0 if self.process.stdin.closed else play.unread(self.process.stdin.fileno())
        play.wait_until("the game to wait for a guess or end",
                        lambda: self.process.poll() is not None
                        or (unread() == 0 and play.blocked_reading(self.process.pid)))
        return self.process.poll() is None

    def written(self):
        """All that the game has written so far."""
        try:
            while True:
                self.output += self.reader.read_nonblocking(65536, timeout=0)
        except (pexpect.TIMEOUT, pexpect.EOF):
            pass
        return self.output.decode("latin-1")

    def finish(self):
        """Closes the input, reads to the end, and returns (output, errors, status)."""
        if not self.process.stdin.closed:
            self.close_input()
        self.reader.expect(pexpect.EOF)
        self.output += self.reader.before
        status = self.process.wait(timeout=play.TIMEOUT)
        self._errors.seek(0)
        return self.written(), own_errors(self._errors.read().decode("latin-1")), status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for pipe in self.process.stdin, self.process.stdout:
            pipe.close()


@pytest.fixture
def spawn(game_command, tmp_path):
    """spawn(secret, args=, env=): the game, started on pipes, to be typed to turn by turn."""
    games = []

    def spawn(secret, **keywords):
        errors = open(tmp_path / f"errors-{len(games)}", "w+b")
        games.append(PipedGame(*game_command(play.clock_for(secret), **keywords), errors))
        return games[-1]

    yield spawn
    for game in games:
        game.kill()
        game._errors.close()
