// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include "tform.h"
#include "ui_MainModule.h"

// The window that keeps its bounds: restored from the bounds file when shown, stored
// there when closed.
class TForm1 : public Platform::TForm
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);

private Q_SLOTS:
    void FormShow(QObject *Sender);
    void FormClose(QObject *Sender, Platform::TCloseAction &Action);

private:
    Ui::TForm1 ui;
};
