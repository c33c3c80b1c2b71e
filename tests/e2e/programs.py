# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The three programs as the tests meet them: captions, designed outer frames, where
their controls lie, their texts, in one place. Points are inside a control, in its
window's client coordinates.

What the build holds, the icon's sizes and each form description's caption, designed
frame and controls' rectangles, comes from the build's programs.json ($PROGRAMS_JSON, else the one in build/
beside the sources), so that each is written once."""

import json
import os
import struct


def _built():
    path = os.environ.get("PROGRAMS_JSON") or os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "tests", "programs.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        raise RuntimeError(f"set PROGRAMS_JSON to the build's tests/programs.json: {e}") from e


_BUILT = _built()
_FORMS = {p["name"]: p for p in _BUILT["programs"]}

# The unprivileged user that cases about permission bits run as; CI runs as root.
NOBODY = (65534, 65534)
# The sizes at which every window publishes its icon (_NET_WM_ICON), from the theme or
# compiled in.
ICON_SIZES = set(_BUILT["icon_sides"])
# (program, caption, AppStream id) of every delivered program, in the build's order.
DELIVERED = [(p["name"], p["caption"], p["appstream_id"]) for p in _BUILT["programs"]]


def _inside(program, control, dx, dy):
    """A point `dx`, `dy` into the control's designed rectangle."""
    x, y, _, _ = _FORMS[program]["controls"][control]
    return (x + dx, y + dy)


class sizeprobe:
    CAPTION = _FORMS["sizeprobe"]["caption"]
    FRAME = tuple(_FORMS["sizeprobe"]["bounds"])
    EDIT1 = _inside("sizeprobe", "Edit1", 90, 10)
    EDIT2 = _inside("sizeprobe", "Edit2", 90, 10)
    BUTTON1 = _inside("sizeprobe", "Button1", 37, 12)
    # Just inside a field's left border, before its first character.
    EDIT1_START = _inside("sizeprobe", "Edit1", 3, 10)
    EDIT2_START = _inside("sizeprobe", "Edit2", 3, 10)


class huepicker:
    CAPTION = _FORMS["huepicker"]["caption"]
    FRAME = tuple(_FORMS["huepicker"]["bounds"])
    ENTRIES = ["Белый", "Красный", "Жёлтый", "Зелёный", "Чёрный", "Оранжевый", "Фиолетовый",
               "Бирюзовый", "Салатневый", "Голубой", "Вибирай себе любой :)"]
    # Their names for a screen reader.
    LIST_NAME = "Цвета"
    FIELD_NAME = "Выбранный цвет"
    EDIT1 = _inside("huepicker", "Edit1", 120, 10)
    # The whole list in the client area, frame and scroll bar included, in designed pixels.
    LIST = tuple(_FORMS["huepicker"]["controls"]["ListBox1"])


class placekeeper:
    CAPTION = _FORMS["placekeeper"]["caption"]
    BOX_TITLE = "Placekeeper"
    FRAME = tuple(_FORMS["placekeeper"]["bounds"])
    # The record of the designed frame: left, top, width, height, little-endian.
    FRAME_BYTES = struct.pack("<4i", *FRAME)
    RECORD_SIZE = 16
