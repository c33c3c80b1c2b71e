# SPDX-FileCopyrightText: 2026 The window-trio developers
#
# SPDX-License-Identifier: MIT

"""The three programs as the tests meet them: captions, designed outer frames, where
their controls lie, their texts. One place, so that a change to a form changes one line
here. Points are inside a control, in its window's client coordinates."""

# The unprivileged user that cases about permission bits run as; CI runs as root.
NOBODY = (65534, 65534)
# The sizes at which every window publishes its icon (_NET_WM_ICON), from the theme or
# compiled in.
ICON_SIZES = {16, 32, 64, 128}


class sizeprobe:
    CAPTION = "Form1"
    FRAME = (298, 130, 343, 162)
    EDIT1 = (136 + 90, 16 + 10)
    EDIT2 = (136 + 90, 56 + 10)
    BUTTON1 = (136 + 37, 96 + 12)


class huepicker:
    CAPTION = "Form1"
    FRAME = (560, 316, 267, 202)
    ENTRIES = ["Белый", "Красный", "Жёлтый", "Зелёный", "Чёрный", "Оранжевый", "Фиолетовый",
               "Бирюзовый", "Салатневый", "Голубой", "Вибирай себе любой :)"]
    # Their names for a screen reader.
    LIST_NAME = "Цвета"
    FIELD_NAME = "Выбранный цвет"
    EDIT1 = (8 + 120, 144 + 10)


class placekeeper:
    CAPTION = "Пример работы с структурами"
    BOX_TITLE = "Placekeeper"
    FRAME = (372, 218, 316, 243)
    FRAME_BYTES = bytes.fromhex("74010000da0000003c010000f3000000")
    RECORD_SIZE = 16
