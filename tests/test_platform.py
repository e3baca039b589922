"""What the game takes from the platform: one look at the clock, one seed, one draw, which
the suite's clock library checks in every test; nothing from its arguments, its
environment or its locale; and signals that end it as they end any program."""

import locale
import re
import signal
import subprocess

import pytest

from play import HIT_AT_FIRST, HIT_AT_SECOND, imported_symbols, opens_in, secret_at, waiting_at

# The clock seeds the generator with its low 32 bits, whatever its value: past 2038, when a
# 32-bit time_t has run out, and past 2106, when 32 bits have; -1, what time() gives when it
# fails, seeds it like any other value.
READINGS = {
    "in 2026": 1_797_000_000,
    "bit 31 set, in 2038": 2**31,
    "in 2040": 2_208_988_800,
    "past 32 bits, in 2163": 2**32 + 1_800_000_123,
    "failed": -1,
}


def distinguishing_clock(base):
    """base, or the first clock after it, at which a game that seeded with fewer bits, or
    whose 32-bit time_t failed, would draw another secret; and that secret."""
    for clock in range(base, base + 1000) if base >= 0 else [base]:
        wrong_seeds = {clock & 0x7FFF_FFFF, clock % 0x7FFF_FFFF, -1} - {clock & 0xFFFF_FFFF}
        if all(secret_at(seed) != secret_at(clock) for seed in wrong_seeds) or base < 0:
            return clock, secret_at(clock)
    raise AssertionError(f"no distinguishing clock after {base}")


@pytest.mark.parametrize("base", READINGS.values(), ids=READINGS.keys())
def test_the_clock_seeds_the_secret_with_its_low_32_bits(play_game, base):
    clock, secret = distinguishing_clock(base)
    assert play_game(f"{secret}\n", clock=clock) == (HIT_AT_FIRST, "", 0)


# The C library's ways to the environment, by the names that a program imports them by.
ENVIRONMENT = {"getenv", "secure_getenv", "__secure_getenv", "__libc_secure_getenv", "environ",
               "__environ", "_environ", "clearenv", "putenv", "setenv", "unsetenv"}


def test_looks_up_no_environment_variable_whatever_its_name(setup, readelf):
    """The game imports none of the C library's ways to its environment, and so cannot look
    up a variable by any name: a secret or a setting that the tests never set among them."""
    if setup.sanitized:
        pytest.skip("a sanitizer's runtime, linked into the game, reads its options from the"
                    " environment")
    report = subprocess.run([readelf, "-W", "--dyn-syms", setup.game], capture_output=True,
                            text=True, check=True, timeout=60)
    imported = imported_symbols(report.stdout)
    assert imported & {"time", "__time64"}, f"readelf shows no clock among {sorted(imported)}"
    assert imported & ENVIRONMENT == set()


ARGUMENTS = {
    "help": ["--help"],
    "version": ["--version"],
    "short options": ["-h", "-V", "-v", "-?", "-n"],
    "options with values": ["--secret=4", "--guesses", "1", "-s4"],
    "numbers": ["4", "-1", "0"],
    "end of options and a dash": ["--", "-"],
    "empty": [""],
    "long": ["x" * 100_000],
    "not ascii": [b"\xff\xfe", b"\xc3\xa9", b"\x1b[2J"],
    "many": ["--help"] * 1000,
}


@pytest.mark.parametrize("args", ARGUMENTS.values(), ids=ARGUMENTS.keys())
def test_arguments_change_nothing(play_game, args):
    """Arguments of any shape, such as a program's usual options or ones that seem to name
    a secret, change nothing: each game plays as one without them."""
    assert play_game("4\n1\n", 1, args=args) == (HIT_AT_SECOND, "", 0)


def test_the_environment_changes_nothing(play_game):
    env = {"POSIXLY_CORRECT": "1", "COLUMNS": "10", "TERM": "dumb", "LINES": "1"}
    assert play_game("1,000 4\n", 1, env=env) == (HIT_AT_FIRST, "", 0)


# Its digit grouping is the locale's, whatever its character set: Latin-1's is built in a
# fifth of the time that UTF-8's takes.
GERMAN = "de_DE.ISO-8859-1"


@pytest.fixture(scope="session")
def german_locale(locale_sources, tmp_path_factory):
    """The settings of a German locale, which groups digits with "." and writes a decimal
    comma, built from the machine's locale sources into a directory of the suite's own."""
    directory = tmp_path_factory.mktemp("locales")
    subprocess.run(["localedef", "-i", "de_DE", "-f", "ISO-8859-1", directory / GERMAN],
                   check=True, capture_output=True, timeout=60)
    return {"LOCPATH": str(directory), "LANG": GERMAN, "LC_ALL": GERMAN}


def test_takes_no_locale_from_the_environment(play_game, german_locale, monkeypatch):
    monkeypatch.setenv("LOCPATH", german_locale["LOCPATH"])
    locale.setlocale(locale.LC_NUMERIC, GERMAN)
    try:
        assert locale.atoi("1.000") == 1000, "the locale groups digits"
    finally:
        locale.setlocale(locale.LC_NUMERIC, "C")
    assert play_game("1.000\n", 1, env=german_locale) == (HIT_AT_FIRST, "", 0), \
        "1.000 is read as 1, as in the C locale"


SHARED_LIBRARY = re.compile(r"/etc/ld\.so\.cache|.*/lib[^/]*\.so(\.[0-9]+)*")


def test_opens_no_locale_file(play_game, german_locale, native_strace, setup, tmp_path):
    """Nor does it look for one: the only files it opens are the shared libraries it runs
    with, the suite's clock among them, and a sanitizer's runtime its own process's files."""
    log = tmp_path / "opens.trace"
    trace = native_strace("-o", log, "-etrace=open,openat,openat2,creat")
    assert play_game("1.000\n", 1, env=german_locale, under=trace) == (HIT_AT_FIRST, "", 0)
    opened = [path for path in opens_in(log)
              if path != setup.clock and not (setup.sanitized and path.startswith("/proc/"))]
    assert opened and [path for path in opened if not SHARED_LIBRARY.fullmatch(path)] == []


@pytest.mark.parametrize("number", [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGTERM],
                         ids=lambda number: number.name)
def test_signals_end_the_game_as_they_end_any_program(spawn, number):
    """The game installs no handler: a signal that ends a program ends it while it waits
    for a guess, with nothing more written."""
    game = spawn(1)
    assert game.waits()
    game.process.send_signal(number)
    assert game.finish() == (waiting_at(1), "", -number)
