"""The suite's settings, where they must hold: the timeout of every wait, refused by name
where it is no number of seconds; the game and clock library that every run needs, and the
game that --game names being the one played; a missing tool's skip, naming it and its
package; a run whose every test skipped ending as CTest counts a skip; and the timeout guard
of every test. The runs of a suite within the suite go through pytest's pytester."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

pytest_plugins = ["pytester"]


def collect(options, timeout="10"):
    """pytest's collection of this file with options and GUESS_TEST_TIMEOUT as given."""
    command = [sys.executable, "-m", "pytest", "--collect-only", "-q", *options, __file__]
    return subprocess.run(command, env={**os.environ, "GUESS_TEST_TIMEOUT": timeout},
                          capture_output=True, text=True, timeout=60)


@pytest.mark.parametrize("value", ["abc", "0", "-1", "inf", "nan", ""])
def test_a_timeout_that_is_no_number_of_seconds_is_refused_by_name(setup, value):
    run = collect([f"--game={setup.game}", f"--clock={setup.clock}"], timeout=value)
    assert run.returncode == pytest.ExitCode.USAGE_ERROR, run.stdout + run.stderr
    assert f"GUESS_TEST_TIMEOUT={value}: " in run.stderr


@pytest.mark.parametrize("given, missing", [
    (["--clock=C"], "--game=PATH is missing"),
    (["--game=G"], "--clock=PATH is missing"),
    ([], "--game=PATH --clock=PATH is missing"),
], ids=["no game", "no clock", "neither"])
def test_a_run_without_the_game_or_its_clock_is_a_usage_error(given, missing):
    run = collect(given)
    assert run.returncode == pytest.ExitCode.USAGE_ERROR, run.stdout + run.stderr
    assert missing in run.stderr


def test_every_test_runs_under_the_timeout_guard(request):
    """pytest-timeout stops a test that hangs beyond every wait's timeout, and names it,
    rather than leave the whole run to CTest's timeout."""
    assert request.config.pluginmanager.hasplugin("timeout")
    assert float(request.config.getini("timeout") or 0) > 0
    assert request.node.get_closest_marker("timeout") is None


@pytest.fixture
def suite(pytester, setup):
    """suite(test, *options): a run of the test file test, with the suite's own conftest.py
    and play.py, against the game and clock library of this run unless options name others;
    its RunResult."""
    for module in "conftest.py", "play.py":
        shutil.copy(Path(__file__).with_name(module), pytester.path)

    def suite(test, *options):
        pytester.makepyfile(test_inner=test)
        given = {option.split("=")[0] for option in options}
        defaults = [f"--game={setup.game}", f"--clock={setup.clock}",
                    f"--emulator={setup.emulator}"]
        return pytester.runpytest_subprocess(
            "-p", "no:cacheprovider", "-rs",
            *[d for d in defaults if d.split("=")[0] not in given], *options, timeout=120)
    return suite


NEEDS_STRACE = "def test_needs_strace(strace):\n    pass\n"


def test_a_missing_tool_skips_naming_it_and_its_package(suite):
    ran = suite(NEEDS_STRACE + "def test_plain():\n    pass\n", "--missing=strace=strace-pkg")
    ran.assert_outcomes(passed=1, skipped=1)
    ran.stdout.fnmatch_lines(["SKIPPED * strace is not installed: install strace-pkg"])


def test_a_run_whose_every_test_skipped_ends_as_ctest_counts_a_skip(suite):
    ran = suite(NEEDS_STRACE, "--missing=strace=strace")
    ran.assert_outcomes(skipped=1)
    assert ran.ret == 77  # tests/CMakeLists.txt's SKIP_RETURN_CODE


def test_the_game_that_game_names_is_played(suite, tmp_path):
    stand_in = tmp_path / "stand-in"
    stand_in.write_text("#!/bin/sh\necho 'a stand-in for the game'\n")
    stand_in.chmod(0o755)
    # Played on this machine, with no emulator; the clock library may be another machine's.
    ran = suite("def test_plays(play_game):\n"
                "    output, _, status = play_game('1\\n', 1)\n"
                "    assert (output, status) == ('a stand-in for the game\\n', 0)\n",
                f"--game={stand_in}", "--emulator=")
    ran.assert_outcomes(passed=1)
