// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "Unit1.h"

TForm1::TForm1(QWidget *parent)
    : Platform::TForm(parent)
{
    ui.setupUi(this);
}

void TForm1::ListBox1Click()
{
    // The list raises this only for a change the user made, so an entry is selected.
    dispatch([this] {
        const int index = ui.ListBox1->ItemIndex();
        ui.Edit1->setText(ui.ListBox1->item(index)->text());
    });
}
