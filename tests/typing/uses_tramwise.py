"""A small typed user of tramwise: mypy --strict must accept it (see test_typing.py)."""
import json
from typing import Any

import tramwise


def rule_counts(feed: bytes, today: int) -> dict[str, int]:
    try:
        text: str = tramwise.validate(feed, today, config_json='{"service_day_start_hour": 0}',
                                      include_name_index=False, lang="fr")
    except tramwise.InternalError as error:
        raise RuntimeError(str(error)) from None
    outcome: dict[str, Any] = json.loads(text)
    counts: dict[str, int] = {}
    for notice in outcome.get("Ok", {}).get("notices", []):
        counts[notice["rule_id"]] = counts.get(notice["rule_id"], 0) + 1
    return counts


version: str = tramwise.__version__
print(version, rule_counts(b"", 0))
