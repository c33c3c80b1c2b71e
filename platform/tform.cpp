#include "tform.h"

#include <QCloseEvent>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "x11frame.h"

namespace Platform {

namespace {

// A window manager that lists the frame request but never answers must not stall start-up.
constexpr std::chrono::milliseconds FrameRequestTimeout(100);

constexpr int CoordinateMin = -32768;
constexpr int CoordinateMax = 32767;
constexpr int SizeMin = 1;
constexpr int SizeMax = 32767;

QRect scaled(const QRect &rect, qreal factor)
{
    return QRect(qRound(rect.x() * factor), qRound(rect.y() * factor), qRound(rect.width() * factor),
                 qRound(rect.height() * factor));
}

} // namespace

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

TForm::~TForm() = default;

QRect TForm::clampedToWindowSystem(const QRect &bounds)
{
    return QRect(std::clamp(bounds.x(), CoordinateMin, CoordinateMax),
                 std::clamp(bounds.y(), CoordinateMin, CoordinateMax),
                 std::clamp(bounds.width(), SizeMin, SizeMax),
                 std::clamp(bounds.height(), SizeMin, SizeMax));
}

QRect TForm::outerBounds() const
{
    if (!m_placed)
        return m_bounds;
    if (X11::available() && testAttribute(Qt::WA_WState_Created)) {
        // Qt's frameGeometry() goes stale while maximised; the server's answer does not.
        if (const auto client = X11::clientRect(winId()))
            return client->marginsAdded(X11::frameExtents(winId()).value_or(QMargins()));
    }
    return scaled(frameGeometry(), devicePixelRatio());
}

void TForm::setOuterBounds(const QRect &bounds)
{
    if (!m_placed) {
        m_bounds = bounds;
        return;
    }
    applyOuterBounds(bounds, currentFrame());
}

// Each setter clamps first: QRect keeps corners, not sizes, and they would overflow.
void TForm::setLeft(int left)
{
    QRect bounds = outerBounds();
    bounds.moveLeft(std::clamp(left, CoordinateMin, CoordinateMax));
    setOuterBounds(bounds);
}

void TForm::setTop(int top)
{
    QRect bounds = outerBounds();
    bounds.moveTop(std::clamp(top, CoordinateMin, CoordinateMax));
    setOuterBounds(bounds);
}

void TForm::setWidth(int width)
{
    QRect bounds = outerBounds();
    bounds.setWidth(std::clamp(width, SizeMin, SizeMax));
    setOuterBounds(bounds);
}

void TForm::setHeight(int height)
{
    QRect bounds = outerBounds();
    bounds.setHeight(std::clamp(height, SizeMin, SizeMax));
    setOuterBounds(bounds);
}

QMargins TForm::currentFrame() const
{
    if (X11::available() && testAttribute(Qt::WA_WState_Created))
        return X11::frameExtents(winId()).value_or(m_frame);
    const QWindow *window = windowHandle();
    return window ? window->frameMargins() * devicePixelRatio() : QMargins();
}

void TForm::applyOuterBounds(const QRect &bounds, const QMargins &frame)
{
    // Once the native window exists, Qt places the client area; the frame is the window
    // manager's. Bounds and frame are in the window system's pixels, Qt's geometry in its
    // own: converting back and forth must not let a value wander from run to run.
    const QRect client = clampedToWindowSystem(
        QRect(bounds.x() + frame.left(), bounds.y() + frame.top(), bounds.width() - frame.left() - frame.right(),
              bounds.height() - frame.top() - frame.bottom()));
    const qreal scale = devicePixelRatio();
    const auto toQt = [scale](int value, int low, int high) {
        return std::clamp(qRound(value / scale), int(std::ceil(low / scale)), int(std::floor(high / scale)));
    };
    setGeometry(toQt(client.x(), CoordinateMin, CoordinateMax), toQt(client.y(), CoordinateMin, CoordinateMax),
                toQt(client.width(), SizeMin, SizeMax), toQt(client.height(), SizeMin, SizeMax));
}

void TForm::placeBeforeFirstMap()
{
    m_placed = true;
    m_frame = QMargins();
    if (!X11::available()) {
        m_frame = currentFrame();
    } else if (testAttribute(Qt::WA_WState_Created)) {
        if (X11::wmAnswersFrameRequest()) {
            if (const auto frame = X11::requestFrameExtents(winId(), FrameRequestTimeout))
                m_frame = *frame;
            else
                m_correctionPending = true;
        } else if (X11::wmRunning()) {
            m_correctionPending = true;
        }
    }
    applyOuterBounds(m_bounds, m_frame);
}

void TForm::showEvent(QShowEvent *event)
{
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        m_handlerFailed = false;
        // The form description is laid out at 96 dpi; the show handler already sees the
        // designed bounds in the screen's pixels.
        m_bounds = scaled(m_bounds, devicePixelRatio());
        Q_EMIT OnShow(this);
        placeBeforeFirstMap();
    }
    QWidget::showEvent(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    m_handlerFailed = false;
    TCloseAction action = TCloseAction::Hide;
    Q_EMIT OnClose(this, action);
    if (m_handlerFailed || action == TCloseAction::None) {
        event->ignore();
        return;
    }
    if (action == TCloseAction::Minimize) {
        event->ignore();
        showMinimized();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

bool TForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // Without an early answer the window was mapped with no frame allowed for; put the
    // frame where it belongs once, as soon as the window manager tells its size.
    if (m_correctionPending && eventType == "xcb_generic_event_t" && X11::isFrameExtentsChange(message, winId())) {
        if (const auto frame = X11::frameExtents(winId())) {
            m_correctionPending = false;
            m_frame = *frame;
            applyOuterBounds(m_bounds, m_frame);
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace Platform
