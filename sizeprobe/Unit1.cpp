// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "Unit1.h"

#include "sizelookup.h"

TForm1::TForm1(QWidget *parent)
    : Platform::TForm(parent)
{
    ui.setupUi(this);
}

void TForm1::Button1Click()
{
    dispatch([this] {
        // A miss leaves the result field as it is.
        if (const auto size = lookupSize(ui.Edit1->text()))
            ui.Edit2->setText(*size);
    });
}
