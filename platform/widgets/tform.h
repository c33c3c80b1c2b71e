// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "guard.h"

namespace Platform {

class Placer;
class SessionClient;
class TApplication;
namespace X11 {
class FrameQuestion;
}

// What a close handler may do with the close. The one action there is lets the close
// go on; for the main window that ends the program.
enum class TCloseAction { Hide };

// The form: a top-level window whose Left, Top, Width and Height are its outer bounds,
// frame and title bar included, in the window system's pixels. The form description's
// bounds take their own way in: its properties DesignedLeft, DesignedTop, DesignedWidth and
// DesignedHeight are the same bounds at 96 dots per inch, read and written in that unit,
// and scale with the rest of the layout.
class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int DesignedLeft READ designedLeft WRITE setDesignedLeft)
    Q_PROPERTY(int DesignedTop READ designedTop WRITE setDesignedTop)
    Q_PROPERTY(int DesignedWidth READ designedWidth WRITE setDesignedWidth)
    Q_PROPERTY(int DesignedHeight READ designedHeight WRITE setDesignedHeight)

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
    // The handler boundary: runs a handler's work and reports what it raises in the error
    // box. The show and close handlers' errors are kept instead, and reported by the
    // event's dispatch once the handler has returned: a close whose handler raised does
    // not take place, and the session's save refuses the logout before the box comes.
    template <typename Work>
    void dispatch(Work &&work) noexcept
    {
        std::exception_ptr error = attempt(std::forward<Work>(work));
        if (m_handlerError)
            *m_handlerError = std::move(error);
        else
            reportError(error);
    }

    void setVisible(bool visible) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    friend class TApplication;
    friend class SessionClient;
    // Runs the close handler and hands back what it raised, if anything: the close is then
    // refused, and the caller reports it.
    std::exception_ptr runCloseHandler();
    // Emits the show or the close signal and hands back what its handler raised.
    template <typename Emit>
    std::exception_ptr keepingHandlerError(Emit &&emitSignal);
    // The question asked of the window manager about the frame before the form existed.
    void takeFrameQuestion(std::unique_ptr<X11::FrameQuestion> question);

    int designedLeft() const { return windowSystemToDesigned(Left()); }
    int designedTop() const { return windowSystemToDesigned(Top()); }
    int designedWidth() const { return windowSystemToDesigned(Width()); }
    int designedHeight() const { return windowSystemToDesigned(Height()); }
    void setDesignedLeft(int left);
    void setDesignedTop(int top);
    void setDesignedWidth(int width);
    void setDesignedHeight(int height);
    int designedToWindowSystem(int value) const;
    int windowSystemToDesigned(int value) const;

    std::unique_ptr<Placer> m_placer;
    // Read once as a close begins, for its handler.
    std::optional<QRect> m_closingBounds;
    // While the show or the close handler runs: what it raised, kept to be reported once it
    // has returned.
    std::optional<std::exception_ptr> m_handlerError;
};

} // namespace Platform
