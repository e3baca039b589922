"""The suite's settings, where they must hold: the patience of every wait, refused by name
where it is no number of seconds, and the timeout guard of every test."""

import os
import subprocess
import sys

import pytest


@pytest.mark.parametrize("patience", ["abc", "0", "-1", "inf", "nan", ""])
def test_a_patience_that_is_no_number_of_seconds_is_refused_by_name(setup, patience):
    run = subprocess.run(
        [sys.executable, "-m", "pytest", "--collect-only", "-q", f"--game={setup.game}",
         f"--clock={setup.clock}", __file__],
        env={**os.environ, "GUESS_TEST_PATIENCE": patience}, capture_output=True, text=True,
        timeout=60)
    assert run.returncode == pytest.ExitCode.USAGE_ERROR, run.stdout + run.stderr
    assert f"GUESS_TEST_PATIENCE={patience}: " in run.stderr


def test_every_test_runs_under_the_timeout_guard(request):
    """pytest-timeout stops a test that hangs beyond every wait's patience, and names it,
    rather than leave the whole run to CTest's timeout."""
    assert request.config.pluginmanager.hasplugin("timeout")
    assert float(request.config.getini("timeout") or 0) > 0
    assert request.node.get_closest_marker("timeout") is None
