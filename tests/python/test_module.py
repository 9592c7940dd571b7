"""The module surface: initialisation, arguments of validate() and their errors."""
import inspect
import json
import pathlib
import shutil
import subprocess

import pytest

import tramwise
from conftest import make_feed, run_python, sample_files

# An address-space limit leaves AddressSanitizer no room for its shadow memory.
SANITIZED = "libasan" in pathlib.Path("/proc/self/maps").read_text()
EMPTY = b""  # not an archive: every accepted call returns a "Fatal" text quickly
UNKNOWN_LANGUAGE = "unknown language '{}'; expected tr, en, ja or fr"


class IndexLike:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


def numpy_like_bool(name, truth=None):
    """An object whose type looks like NumPy's boolean scalar type."""
    namespace = {"__module__": "numpy"}
    if truth is not None:
        namespace["__bool__"] = lambda self: truth
    return type(name, (), namespace)()


class BytesSubclass(bytes):
    pass


class StrSubclass(str):
    pass


def test_module_surface():
    assert tramwise.__version__ == "0.16.0"
    functions = [name for name, value in vars(tramwise).items()
                 if inspect.isbuiltin(value) or inspect.isfunction(value)]
    assert functions == ["validate"]
    assert str(inspect.signature(tramwise.validate)) == \
        "(feed, today, config_json='{}', include_name_index=False, lang='en')"


def test_help_documents_arguments_result_and_exceptions():
    doc = tramwise.validate.__doc__
    assert doc.startswith("Validate one GTFS ZIP buffer using the shared validation pipeline.\n")
    sections = {title: doc.index(title + ":\n") for title in ("Arguments", "Returns", "Raises")}
    assert list(sections) == sorted(sections, key=sections.get)
    arguments = doc[sections["Arguments"]:sections["Returns"]]
    for name in inspect.signature(tramwise.validate).parameters:
        assert f"\n  {name}: " in arguments
    raises = doc[sections["Raises"]:]
    for error in ("TypeError", "OverflowError", "ValueError", "RuntimeError", "tramwise.InternalError"):
        assert f"\n  {error}: " in raises
    assert "BaseException" in raises
    assert "validate()" in tramwise.__doc__ and "GTFS_QUIET" in tramwise.__doc__


@pytest.mark.skipif(shutil.which("nm") is None, reason="needs nm from binutils")
def test_init_function_is_the_only_exported_symbol():
    listing = subprocess.run(["nm", "-D", "--defined-only", tramwise.__file__],
                             capture_output=True, text=True, check=True).stdout
    assert [line.split()[-1] for line in listing.splitlines()] == ["PyInit_tramwise"]


def test_internal_error_is_not_an_exception():
    assert issubclass(tramwise.InternalError, BaseException)
    assert not issubclass(tramwise.InternalError, Exception)


@pytest.mark.skipif(SANITIZED, reason="needs an address-space limit")
def test_escaping_cpp_failure_becomes_internal_error():
    # Memory runs out while the archive stage decodes a 64 MiB file: the C++
    # failure reaches Python as InternalError, which `except Exception` misses.
    code = """
import io, resource, zipfile, tramwise
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_STORED) as z:
    z.writestr("stops.txt", "stop_id,stop_name\\n" + "S,x\\n" * (16 * 1024 * 1024))
feed = buffer.getvalue()
status = [l for l in open("/proc/self/status") if l.startswith("VmSize")][0]
used = int(status.split()[1]) * 1024
resource.setrlimit(resource.RLIMIT_AS, (used + 48 * 1024 * 1024, resource.RLIM_INFINITY))
try:
    try:
        tramwise.validate(feed, 0)
        print("returned")
    except Exception as e:
        print("Exception", type(e).__name__)
except tramwise.InternalError as e:
    print("InternalError", e)
"""
    done = run_python(code)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("InternalError "), done.stdout


@pytest.mark.parametrize("preset", [None, "", "0"])
def test_import_sets_gtfs_quiet_only_when_absent(preset):
    code = """
import ctypes, os, tramwise
libc = ctypes.CDLL(None)
libc.getenv.restype = ctypes.c_char_p
print(repr(os.environ.get("GTFS_QUIET")), repr(libc.getenv(b"GTFS_QUIET")))
"""
    if preset is None:
        done = run_python(code, env_remove=["GTFS_QUIET"])
    else:
        done = run_python(code, env_update={"GTFS_QUIET": preset})
    assert done.returncode == 0, done.stderr
    expected = "1" if preset is None else preset
    assert done.stdout.split() == [repr(expected), repr(expected.encode())]


def test_defaults_are_settings_en_and_no_name_index():
    feed = make_feed(sample_files())
    text = tramwise.validate(feed, 20250601)
    assert text == tramwise.validate(feed, 20250601, "{}", False, "en")
    name_index = json.loads(text)["Ok"]["name_index"]
    assert name_index["map_data_deferred"] is False
    assert all(value == {} for key, value in name_index.items() if key != "map_data_deferred")
    assert len(name_index) == 14


@pytest.mark.parametrize("args, kwargs", [
    ((EMPTY, 0), {}),
    ((BytesSubclass(EMPTY), 2**32 - 1), {}),
    ((EMPTY, True), {}),
    ((EMPTY, IndexLike(20250601)), {}),
    ((EMPTY, 0, "{}", True, "tr"), {}),
    ((), {"lang": "fr", "today": 1, "include_name_index": False, "config_json": " {} ",
          "feed": EMPTY}),
    ((EMPTY,), {"today": 0, "lang": StrSubclass("ja")}),
    ((EMPTY, 0), {"config_json": StrSubclass("{}")}),
    ((EMPTY, 0), {"include_name_index": numpy_like_bool("bool_", True)}),
    ((EMPTY, 0), {"include_name_index": numpy_like_bool("bool", False)}),
])
def test_accepted_arguments(args, kwargs):
    assert json.loads(tramwise.validate(*args, **kwargs))["Fatal"]["code"] == "ZipUnreadable"


def test_numpy_booleans_are_accepted():
    numpy = pytest.importorskip("numpy")
    feed = make_feed(sample_files())
    assert tramwise.validate(feed, 0, include_name_index=numpy.bool_(True)) == \
        tramwise.validate(feed, 0, include_name_index=True)
    assert tramwise.validate(feed, 0, include_name_index=numpy.False_) == \
        tramwise.validate(feed, 0)


@pytest.mark.parametrize("args, kwargs, error, message, argument", [
    ((bytearray(), 0), {}, TypeError, None, "feed"),
    ((memoryview(EMPTY), 0), {}, TypeError, None, "feed"),
    ((None, 0), {}, TypeError, None, "feed"),
    ((EMPTY, 1.0), {}, TypeError, None, "today"),
    ((EMPTY, "20250601"), {}, TypeError, None, "today"),
    ((EMPTY, None), {}, TypeError, None, "today"),
    ((EMPTY, -1), {}, OverflowError, "number too small to fit in target type", "today"),
    ((EMPTY, 2**32), {}, OverflowError, "number too large to fit in target type", "today"),
    ((EMPTY, IndexLike(-5)), {}, OverflowError, "number too small to fit in target type", "today"),
    ((EMPTY, 2**64), {}, OverflowError, None, "today"),
    ((EMPTY, -2**63 - 1), {}, OverflowError, None, "today"),
    ((EMPTY, 0), {"config_json": None}, TypeError, None, "config_json"),
    ((EMPTY, 0), {"config_json": b"{}"}, TypeError, None, "config_json"),
    ((EMPTY, 0), {"config_json": "{\ud800}"}, UnicodeEncodeError, None, "config_json"),
    ((EMPTY, 0), {"include_name_index": None}, TypeError, None, "include_name_index"),
    ((EMPTY, 0), {"include_name_index": 1}, TypeError, None, "include_name_index"),
    ((EMPTY, 0), {"include_name_index": 0}, TypeError, None, "include_name_index"),
    ((EMPTY, 0), {"include_name_index": "yes"}, TypeError, None, "include_name_index"),
    ((EMPTY, 0), {"include_name_index": numpy_like_bool("bool_")}, TypeError,
     "object of type 'bool_' does not define a '__bool__' conversion", "include_name_index"),
    ((EMPTY, 0), {"lang": None}, TypeError, None, "lang"),
    ((EMPTY, 0), {"lang": b"en"}, TypeError, None, "lang"),
    ((EMPTY, 0), {"lang": "\udc80"}, UnicodeEncodeError, None, "lang"),
])
def test_conversion_errors_carry_a_note_naming_the_argument(args, kwargs, error, message, argument):
    with pytest.raises(error) as caught:
        tramwise.validate(*args, **kwargs)
    assert type(caught.value) is error
    if message is not None:
        assert str(caught.value) == message
    notes = getattr(caught.value, "__notes__", [])
    assert len(notes) == 1 and f"'{argument}'" in notes[0]


@pytest.mark.parametrize("lang", ["EN", "en ", "eng", "", "Tr", "e", "en\x00"])
def test_unknown_language(lang):
    with pytest.raises(ValueError) as caught:
        tramwise.validate(EMPTY, 0, lang=lang)
    assert str(caught.value) == UNKNOWN_LANGUAGE.format(lang)


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    ((EMPTY,), {}),
    ((EMPTY, 0, "{}", False, "en", None), {}),
    ((EMPTY, 0), {"unknown": 1}),
    ((EMPTY, 0), {"feed": EMPTY}),
    ((EMPTY,), {"today": 0, "config": "{}"}),
])
def test_binding_errors(args, kwargs):
    with pytest.raises(TypeError) as caught:
        tramwise.validate(*args, **kwargs)
    assert "validate()" in str(caught.value)


def test_order_of_checks():
    # Conversion follows the parameter order: the first bad argument is reported.
    with pytest.raises(TypeError) as caught:
        tramwise.validate(bytearray(), -1, None, None, None)
    assert "'feed'" in caught.value.__notes__[0]
    with pytest.raises(TypeError) as caught:
        tramwise.validate(EMPTY, 0, None, None, None)
    assert "'config_json'" in caught.value.__notes__[0]
    # A wrong type beats an unknown language, which beats bad settings.
    with pytest.raises(TypeError):
        tramwise.validate(EMPTY, 0, "{", 1, "xx")
    with pytest.raises(ValueError, match="^unknown language 'xx'"):
        tramwise.validate(EMPTY, 0, "{", False, "xx")
    # Bad settings are reported before the feed is looked at.
    with pytest.raises(ValueError) as caught:
        tramwise.validate(b"not a zip", 0, "[]")
    assert str(caught.value).startswith(
        "JSON parse hatası: invalid type: sequence, expected a map at line 1 column ")


@pytest.mark.parametrize("config, message", [
    ("", "JSON parse hatası: EOF while parsing a value at line 1 column 0"),
    ('{"Zeta": 1, "alpha": 2}', "Bilinmeyen config anahtarları: Zeta, alpha"),
    ('{"service_day_start_hour": 7}', "'service_day_start_hour' aralık dışı: 7 (beklenen 0-6)"),
])
def test_settings_errors_are_value_errors_with_the_merge_text(config, message):
    with pytest.raises(ValueError) as caught:
        tramwise.validate(EMPTY, 0, config)
    assert type(caught.value) is ValueError
    assert str(caught.value) == message


def test_unreadable_archive_is_a_fatal_result_not_an_exception():
    outcome = json.loads(tramwise.validate(b"not a zip", 0, lang="tr"))
    assert list(outcome) == ["Fatal"]
    fatal = outcome["Fatal"]
    assert list(fatal) == ["code", "message", "params"]
    assert fatal["code"] == "ZipUnreadable"
    assert fatal["params"]["variant"] == "archive"
    assert fatal["message"].startswith("ZIP arşivi açılamadı: ")


def with_unknown_columns(names):
    files = sample_files()
    files["stops.txt"] = files["stops.txt"].replace("\n", "," + ",".join(names) + "\n", 1)
    return make_feed(files)


@pytest.mark.parametrize("lang", ["tr", "en", "ja"])
def test_feed_text_of_every_character_width_comes_back_intact(lang):
    # The result string is as wide as its widest character: one, two or four bytes.
    names = ["c_é", "c_東京", "c_😀é"]
    notices = json.loads(tramwise.validate(with_unknown_columns(names), 20250601,
                                           lang=lang))["Ok"]["notices"]
    fields = [n["field"] for n in notices if n["rule_id"] == "ARC_017"]
    assert fields == names


def test_a_character_wider_than_the_rest_only_near_the_end_of_the_text():
    # The string's width is fixed before any of it is written: one character
    # above U+FFFF in the feed summary, the last member, still widens it.
    files = sample_files()
    files["feed_info.txt"] = files["feed_info.txt"].replace("2025.1", "2025.1\U0001F600")
    out = tramwise.validate(make_feed(files), 20250601)
    assert out.count("\U0001F600") == 1
    assert json.loads(out)["Ok"]["feed_summary"]["feed_info"]["feed_version"] == "2025.1\U0001F600"


def test_a_result_larger_than_one_written_chunk_is_whole():
    # About 40 MB of JSON: the text crosses the size at which the writer cuts it.
    names = [f"c{i}_東" for i in range(80_000)]
    result = json.loads(tramwise.validate(with_unknown_columns(names), 20250601))["Ok"]
    fields = [n["field"] for n in result["notices"] if n["rule_id"] == "ARC_017"]
    assert sorted(fields) == sorted(names)
    assert list(result)[-1] == "feed_summary"
