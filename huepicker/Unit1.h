// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "tform.h"
#include "ui_Unit1.h"

// The colour list: whenever the user selects an entry, its text goes into Edit1.
class TForm1 : public Platform::TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

private Q_SLOTS:
    void ListBox1Click();

private:
    Ui::TForm1 ui;
};
