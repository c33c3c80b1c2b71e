// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QWidget>

#include <exception>
#include <memory>
#include <utility>

#include "tapplication.h"
#include "x11frame.h"

namespace Platform {

// What a close handler may do with the close. The one action there is lets the close
// go on; for the main window that ends the program.
enum class TCloseAction { Hide };

// The form: a top-level window whose Left, Top, Width and Height are its outer bounds,
// frame and title bar included, in the window system's pixels. The form description's
// bounds take their own way in: its properties of the same names are at 96 dots per
// inch and scale with the rest of the layout.
class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE setDesignedLeft)
    Q_PROPERTY(int Top READ Top WRITE setDesignedTop)
    Q_PROPERTY(int Width READ Width WRITE setDesignedWidth)
    Q_PROPERTY(int Height READ Height WRITE setDesignedHeight)

public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    int Left() const { return outerBounds().x(); }
    int Top() const { return outerBounds().y(); }
    int Width() const { return outerBounds().width(); }
    int Height() const { return outerBounds().height(); }
    void setLeft(int left);
    void setTop(int top);
    void setWidth(int width);
    void setHeight(int height);

    QRect outerBounds() const;

    // The window system keeps positions and sizes in 16 bits and refuses an empty window.
    static QRect clampedToWindowSystem(const QRect &bounds);
    // The font the forms were designed in, or the installed one nearest to it.
    static QFont designFont();

Q_SIGNALS:
    // Bound to handlers by the form description. Handlers run their work through
    // dispatch(), so that no exception reaches the emitting Qt code.
    void OnShow(QObject *Sender);
    void OnClose(QObject *Sender, Platform::TCloseAction &Action);
    // After a close that took place.
    void closed();

protected:
    // The handler boundary: runs a handler's work, reports what it raises in the error
    // box. A close whose handler raised does not take place.
    template <typename Work>
    void dispatch(Work &&work) noexcept
    {
        if (!guard(std::forward<Work>(work)))
            m_handlerFailed = true;
    }

    void setVisible(bool visible) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void setDesignedLeft(int left);
    void setDesignedTop(int top);
    void setDesignedWidth(int width);
    void setDesignedHeight(int height);
    int designedToWindowSystem(int value) const;

    void place(const QRect &bounds);
    void placeBeforeFirstMap();
    void correctAfterMap();
    void applyOuterBounds(const QMargins &frame);
    QMargins currentFrame() const;
    QRect placedClient() const;
    qreal scale() const;

    // The outer bounds the form was told last, in the window system's pixels.
    QRect m_bounds;
    // Asked as soon as the native window exists, collected at the first map.
    std::unique_ptr<X11::FrameQuestion> m_frameQuestion;
    X11::FrameSource m_frameSource = X11::FrameSource::None;
    // The frame the client was last placed inside, in the window system's pixels.
    QMargins m_frame;
    // Placements left to bring the outer frame to m_bounds after the first map; once the
    // window was there, only a change of frame moves it again.
    int m_placementsLeft = 0;
    bool m_inPlace = false;
    bool m_placed = false;
    bool m_handlerFailed = false;
};

} // namespace Platform
