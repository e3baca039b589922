"""The suite's settings, where they must hold: the timeout of every wait, refused by name
where it is no number of seconds; the game and clock library that every run needs; and the
timeout guard of every test."""

import os
import subprocess
import sys

import pytest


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
