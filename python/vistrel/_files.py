"""Text files read and written a line at a time, and the settings store."""

from __future__ import annotations

import json as _json
from typing import Any, Optional, Sequence, Union

import os as _os
from typing import Iterator

from . import _native as raw
from ._checks import integer as _integer
from ._checks import number as _number
from ._checks import parsed as _parse
from ._checks import region as _region
from ._checks import text as _text
from ._checks import type_error as _type_error

from ._services import protocol_result as _protocol_result


class TextReader:
    """The lines of a text file, read in chunks: iterate it, use it as a context manager."""

    def __init__(self, path: Union[str, "_os.PathLike[str]"], delimiter: str = "\n", chunk_size: int = 4096):
        self._stream = raw.TextFileStreamReader(_os.fspath(path), _text("delimiter", delimiter),
                                                _integer("chunk_size", chunk_size))

    def __iter__(self) -> Iterator[str]:
        return self

    def __next__(self) -> str:
        line = self._stream.next_line()
        if line is None:
            raise StopIteration
        return line

    def next_line(self) -> Optional[str]:
        return self._stream.next_line()

    def rewind(self) -> None:
        self._stream.rewind()

    @property
    def offset(self) -> int:
        return self._stream.offset()

    def seek(self, offset: int) -> None:
        self._stream.seek(_integer("offset", offset))

    def close(self) -> None:
        self._stream.close()

    def __enter__(self) -> "TextReader":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


class TextWriter:
    """Writes lines to a text file (never truncating it; ``append`` starts at its end)."""

    def __init__(self, path: Union[str, "_os.PathLike[str]"], delimiter: str = "\n", append: bool = False):
        self._stream = raw.TextFileStreamWriter(_os.fspath(path), _text("delimiter", delimiter), bool(append))

    def write(self, line: str, delimiter: bool = True) -> bool:
        return self._stream.write(_text("line", line), bool(delimiter))

    def synchronize(self) -> None:
        self._stream.synchronize()

    @property
    def offset(self) -> int:
        return self._stream.offset()

    def close(self) -> None:
        self._stream.close()

    def __enter__(self) -> "TextWriter":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()


def save_config(key: str, value: Any) -> None:
    """Stores any JSON value under the key in the settings store."""
    _json.dumps(value)  # TypeError for a value JSON cannot hold
    _protocol_result("FileUtil.saveConfig", _text("key", key), value)


def get_config(key: str) -> Optional[str]:
    """The stored value as text (numbers and booleans too); None when missing."""
    return _protocol_result("FileUtil.getConfig", _text("key", key))


def remove_config(key: str) -> None:
    _protocol_result("FileUtil.removeConfig", _text("key", key))


