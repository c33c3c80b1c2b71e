// SPDX-FileCopyrightText: 2026 The window-trio developers
// SPDX-License-Identifier: MIT

#include "tapplication.h"

#include "Unit1.h"

int main(int argc, char *argv[])
{
    Platform::TApplication application(argc, argv, QStringLiteral("huepicker"));
    auto Form1 = std::make_unique<TForm1>();
    application.setMainForm(std::move(Form1));
    return application.run();
}
