#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <exception>
#include <utility>

#include "tapplication.h"

namespace Platform {

// What a close handler may do with the close; the main window's close ends the program.
enum class TCloseAction { None, Hide, Free, Minimize };

// The form: a top-level window whose Left, Top, Width and Height are its outer bounds,
// frame and title bar included, in the window system's pixels. The form description's
// bounds are at 96 dots per inch and scale with the rest of the layout.
class TForm : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Height READ Height WRITE setHeight)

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
    void setOuterBounds(const QRect &bounds);

    // The window system keeps positions and sizes in 16 bits and refuses an empty window.
    static QRect clampedToWindowSystem(const QRect &bounds);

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

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    int inWindowSystemPixels(int value) const;
    void place(const QRect &bounds);
    void placeBeforeFirstMap();
    void applyOuterBounds(const QRect &bounds, const QMargins &frame);
    QMargins currentFrame() const;
    qreal scale() const;
    QRect toWindowSystem(const QRect &rect) const;
    QRect fromWindowSystem(const QRect &rect) const;

    // The outer bounds the form was told, before the window system knows the window.
    QRect m_bounds;
    QMargins m_frame;
    bool m_shown = false;
    bool m_placed = false;
    bool m_correctionPending = false;
    bool m_handlerFailed = false;
};

} // namespace Platform
