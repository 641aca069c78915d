"""Run reports from programs: every find, wait and tap of a block recorded on one HTML page."""

from __future__ import annotations

import os as _os
from typing import Any, Optional, Union

from . import _native as raw


class Report:
    """Records every find, wait and tap done inside the block (on screens and devices) into
    DIR/index.html, as ``vistrel run --report`` does: each step with its target, its match or
    its miss (the best candidate drawn and scored on the screenshot), its time.

    >>> with vistrel.Report("report"):
    ...     phone.tap(vistrel.Text("Buy"))
    """

    def __init__(self, directory: Union[str, "_os.PathLike[str]"], title: str = "vistrel report"):
        self._report = raw.Report(_os.fspath(directory), title)
        self._previous: Optional[Any] = None

    def section(self, title: str) -> None:
        """Steps from now on fall into a section of this title."""
        self._report.section(title)

    @property
    def page(self) -> str:
        return self._report.page()

    @property
    def steps(self) -> int:
        return self._report.requests

    @property
    def misses(self) -> int:
        return self._report.misses

    def write(self) -> str:
        """Writes the page (again, with every step so far); its path. OSError when it cannot."""
        if not self._report.write():
            raise OSError(f"cannot write the report {self.page}")
        return self.page

    def __enter__(self) -> "Report":
        self._previous = raw.set_recorder(self._report)
        return self

    def __exit__(self, *exc: Any) -> None:
        raw.set_recorder(self._previous)
        self.write()
