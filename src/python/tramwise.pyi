"""Validation and analysis of GTFS public-transport feeds."""

from typing import Final, SupportsIndex

__version__: Final[str]

class InternalError(BaseException):
    """A fault inside the validator (a broken invariant, memory running out); no result."""

def validate(
    feed: bytes,
    today: SupportsIndex,
    config_json: str = "{}",
    include_name_index: bool = False,
    lang: str = "en",
) -> str:
    """Validate one GTFS ZIP buffer; returns {"Ok": result} or {"Fatal": ...} as JSON text."""
