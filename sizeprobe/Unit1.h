// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "tform.h"
#include "ui_Unit1.h"

// The lookup window: a name in Edit1, its size in Edit2 when "Найти" is pressed.
class TForm1 : public Platform::TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

private Q_SLOTS:
    void Button1Click();

private:
    Ui::TForm1 ui;
};
