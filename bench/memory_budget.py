"""The bound on the rise of peak memory during one validate() call, shared by the benchmarks.

    rise <= SLACK + PER_INPUT x the archive's entries + PER_RESULT x the returned str

The entries are the uncompressed sizes the archive's central directory lists, added up (the
records of every table are held, not only the largest entry's), and the returned str is counted in
characters: both are known to the caller, the first before the call. The str alone takes two bytes
a character once one character lies above U+00FF, so PER_RESULT stays at 2 or more.
bench/memory_bound.py checks the bound on every input the benchmarks have; the constants are round
values that kept a tenth to spare there on every input over repeated runs.
"""
import io
import pathlib
import zipfile

MB = 1 << 20

SLACK = 300 * MB
PER_INPUT = 3
PER_RESULT = 3


def entries_size(archive: pathlib.Path | bytes) -> int:
    """The uncompressed sizes of the archive's entries, added up, from its central directory."""
    source = io.BytesIO(archive) if isinstance(archive, bytes) else archive
    with zipfile.ZipFile(source) as opened:
        return sum(info.file_size for info in opened.infolist())


def bound(entries: int, result_chars: int) -> float:
    """The largest rise of peak memory allowed for a call on those entries returning that str."""
    return SLACK + PER_INPUT * entries + PER_RESULT * result_chars


def formula() -> str:
    return f"{SLACK // MB} MB + {PER_INPUT} x entries + {PER_RESULT} x result chars"
