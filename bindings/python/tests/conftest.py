"""Shared settings of the package's tests.

Hypothesis profiles (VLAUTH_HYPOTHESIS_PROFILE): "full" (the default) runs each property
often enough that the suite tries well over 10,000 examples; "emulated" runs few, for an
interpreter under an emulator.
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

from hypothesis import HealthCheck, settings

sys.path.insert(0, str(Path(__file__).resolve().parent))

settings.register_profile(
    "full", max_examples=2500, deadline=None, suppress_health_check=[HealthCheck.too_slow]
)
settings.register_profile(
    "emulated", max_examples=60, deadline=None, suppress_health_check=list(HealthCheck)
)
settings.load_profile(os.environ.get("VLAUTH_HYPOTHESIS_PROFILE", "full"))


def vectors_file() -> Path:
    """The shared answers: $VLAUTH_VECTORS, else the repository's copy seen from here."""
    named = os.environ.get("VLAUTH_VECTORS")
    if named:
        return Path(named)
    return Path(__file__).resolve().parents[3] / "tests" / "vectors" / "answers.json"
