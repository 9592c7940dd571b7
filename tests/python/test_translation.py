"""Output languages: the embedded dictionaries and the translation of results."""
import json
import os
import re
from pathlib import Path

import pytest

import tramwise
from conftest import make_feed, validate_json

ROOT = Path(os.environ.get("TRAMWISE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
DICT_DIR = ROOT / "src" / "core" / "dictionaries"

SUFFIXED_MESSAGES = {
    "ARC_009.read_error", "STM_047.missing_arrival", "STM_047.missing_departure", "STM_047.missing_both",
    "CAL_015.future_only_jp", "JPN_006.v3", "JPN_006.v4", "JPN_006.auto", "JPN_008.v3",
    "JPN_008.v4", "JPN_008.auto", "JPN_009.v3", "JPN_009.v4", "JPN_009.auto", "JPN_010.v3",
    "JPN_010.v4", "JPN_010.auto", "JPN_026.v3.aggregate", "JPN_026.v4.aggregate",
    "JPN_027.v3.aggregate", "JPN_029.v4.aggregate", "JPN_028.v3.aggregate",
    "JPN_028.v3.aggregate_both", "JPN_030.v3.aggregate", "JPN_006.v4.missing_review",
    "JPN_006.v4.unusable", "JPN_006.v4.missing_rules",
}
SUFFIXED_REMEDIATIONS = {
    "ARC_009.read_error", "CAL_015.future_only_jp", "JPN_028.v3.aggregate", "JPN_028.v3.aggregate_both",
    "JPN_030.v3.aggregate", "JPN_026.v3.aggregate", "JPN_026.v4.aggregate",
    "JPN_027.v3.aggregate", "JPN_006.v4.missing_review", "STM_047.missing_arrival",
    "STM_047.missing_departure", "STM_047.missing_both",
}
JA_WITHOUT_MESSAGE = set(
    "ARC_026 ARC_027 ARC_028 ARS_002 BKR_023 BKR_024 CAL_025 FAR_013 FMD_004 FPD_007 FRQ_012 "
    "LOC_011 LOC_012 NET_004 PTH_025 PTH_029 PTH_030 RCT_008 SAR_003 SAR_004 STM_059 STP_039 "
    "STP_040 STP_041 STP_044 TFR_008 TRF_020 TRN_017 TRP_035 XFL_032 XFL_033 XFL_034".split())
JA_WITHOUT_REMEDIATION = (JA_WITHOUT_MESSAGE - {"BKR_023"}) | {"TRN_016"}
NOTICE_FIELDS = {"entity_id", "observed_value", "field", "expected_value", "file", "line"}
PLACEHOLDER = re.compile(r"\{(\w+)\}")


def load(lang):
    text = (DICT_DIR / f"{lang}.json").read_text(encoding="utf-8")
    return text, json.loads(text)


@pytest.fixture(scope="module")
def dictionaries():
    return {lang: load(lang) for lang in ("en", "ja", "fr")}


def test_documents_have_the_stated_form_and_counts(dictionaries):
    counts = {"en": (643, 628, 616, 18), "ja": (611, 596, 616, 18), "fr": (643, 628, 616, 18)}
    for lang, (text, doc) in dictionaries.items():
        assert list(doc) == ["messages", "remediations", "titles", "fatal_messages"]
        assert text.startswith('{\n  "messages": {\n    "') and text.endswith("}\n")
        got = tuple(len(doc[m]) for m in ("messages", "remediations", "titles", "fatal_messages"))
        assert got == counts[lang], lang


def test_key_sets_follow_the_rule_codes_and_japanese_gaps(dictionaries):
    codes = set(dictionaries["en"][1]["titles"])
    assert all(re.fullmatch(r"[A-Z]{2,3}_\d{3}[a-z]?", c) for c in codes)
    en = dictionaries["en"][1]
    assert set(en["messages"]) == codes | SUFFIXED_MESSAGES
    assert set(en["remediations"]) == codes | SUFFIXED_REMEDIATIONS
    for lang in ("ja", "fr"):
        doc = dictionaries[lang][1]
        assert set(doc["titles"]) == codes
        assert set(doc["fatal_messages"]) == set(en["fatal_messages"])
    assert set(dictionaries["fr"][1]["messages"]) == set(en["messages"])
    assert set(dictionaries["fr"][1]["remediations"]) == set(en["remediations"])
    ja = dictionaries["ja"][1]
    assert set(ja["messages"]) == set(en["messages"]) - JA_WITHOUT_MESSAGE
    assert set(ja["remediations"]) == set(en["remediations"]) - JA_WITHOUT_REMEDIATION


def test_placeholders_agree_across_languages_and_exist_on_the_notices(dictionaries):
    allowed = json.loads((ROOT / "tests" / "data" / "i18n" / "placeholder_sources.json").read_text())
    en = dictionaries["en"][1]
    for key, template in en["messages"].items():
        names = set(PLACEHOLDER.findall(template))
        for lang in ("ja", "fr"):
            other = dictionaries[lang][1]["messages"].get(key)
            if other is not None:
                assert set(PLACEHOLDER.findall(other)) == names, (lang, key)
        sources = allowed.get(key, {})
        for name in names:
            assert name in sources, (key, name)
            assert sources[name] == "details" or name in NOTICE_FIELDS, (key, name)
    for lang, (_, doc) in dictionaries.items():
        for section in ("titles", "remediations"):
            for key, text in doc[section].items():
                assert not PLACEHOLDER.search(text), (lang, section, key)


def test_english_texts_quoted_for_the_core_rules(dictionaries):
    en = dictionaries["en"][1]
    assert en["titles"]["ARC_001"] == "ZIP archive could not be opened"
    assert en["messages"]["ARC_001"] == "ZIP archive could not be opened."
    assert en["remediations"]["ARC_001"] == "Verify the feed ZIP file is not corrupted and can be opened."
    assert (en["messages"]["ARC_012"] ==
            "{observed_value} rows in '{entity_id}' have a column count that does not match the header.")
    assert (en["messages"]["STM_047.missing_arrival"] ==
            "Trip '{entity_id}': timepoint=1 (exact time point) but arrival_time is missing.")
    assert dictionaries["ja"][1]["titles"]["ARC_001"] == "ZIPアーカイブを開けません"
    assert dictionaries["fr"][1]["titles"]["ARC_001"] == "Impossible d’ouvrir l’archive ZIP"


def fatal(lang, **kw):
    out = json.loads(tramwise.validate(b"not a zip", 20260101, lang=lang, **kw))
    return out["Fatal"]


def test_fatal_messages_are_translated_from_code_and_variant():
    config = json.dumps({"disabled_rule_ids": ["XYZ_999"]})
    assert fatal("en", config_json=config)["message"] == (
        "Rule 'XYZ_999' in disabled_rule_ids is not a known rule id.")
    assert "XYZ_999" in fatal("ja", config_json=config)["message"]
    assert fatal("fr", config_json=config)["message"].startswith("La règle « XYZ_999 »")
    turkish = fatal("tr", config_json=config)["message"]
    assert turkish != fatal("en", config_json=config)["message"]


def test_notices_are_translated_in_every_language():
    feed = make_feed({"agency.txt": "agency_id,agency_name\n", "weird.txt": "a\n1\n"})
    en_doc = json.loads((DICT_DIR / "en.json").read_text(encoding="utf-8"))
    titles = {}
    for lang in ("tr", "en", "ja", "fr"):
        notices = validate_json(feed, lang=lang)["Ok"]["notices"]
        assert notices, lang
        titles[lang] = [n["title"] for n in notices]
        if lang == "en":
            for n in notices:
                assert n["title"] == en_doc["titles"][n["rule_id"]]
                assert n["remediation"] == en_doc["remediations"][n["rule_id"]]
    assert len({tuple(t) for t in titles.values()}) == 4
