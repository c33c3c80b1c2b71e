// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "MainModule.h"

#include "boundsfile.h"

namespace {

// In the current directory of the moment.
const QString BoundsFileName = QString::fromLatin1(BoundsFile::FileName);

} // namespace

TForm1::TForm1(QWidget *parent)
    : Platform::TForm(parent)
{
    ui.setupUi(this);
}

void TForm1::FormShow(QObject * /*Sender*/)
{
    dispatch([this] {
        const auto bounds = BoundsFile::read(BoundsFileName);
        if (!bounds)
            return;
        // Each a change of its own, in this order; the window system has the last word.
        setLeft(bounds->Left);
        setTop(bounds->Top);
        setWidth(bounds->Width);
        setHeight(bounds->Height);
    });
}

void TForm1::FormClose(QObject * /*Sender*/, Platform::TCloseAction & /*Action*/)
{
    dispatch([this] { BoundsFile::write(BoundsFileName, TFormBounds{Left(), Top(), Width(), Height()}); });
}
