#include "tform.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QShowEvent>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <chrono>

#include "reach.h"
#include "x11frame.h"

namespace Platform {

namespace {

// A window manager that lists the frame request but never answers must not stall start-up.
constexpr std::chrono::milliseconds FrameRequestTimeout(100);

// The designed font does not exist here; Liberation Sans has its metrics closely
// enough that every designed text fits its control.
constexpr auto DesignFontFamily = "Liberation Sans";
constexpr int DesignFontPixelSize = 11;

constexpr int CoordinateMin = -32768;
constexpr int CoordinateMax = 32767;
constexpr int SizeMin = 1;
constexpr int SizeMax = 32767;

// Screen readers take a top-level window by its role; a plain widget would be a filler.
QAccessibleInterface *formAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(TForm::staticMetaObject.className()) && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    return nullptr;
}

QRect scaled(const QRect &rect, qreal factor)
{
    if (factor == 1.0)
        return rect;
    return QRect(qRound(rect.x() * factor), qRound(rect.y() * factor), qRound(rect.width() * factor),
                 qRound(rect.height() * factor));
}

} // namespace

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    QFont font(QString::fromLatin1(DesignFontFamily));
    font.setPixelSize(DesignFontPixelSize);
    setFont(font);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    static const bool accessibleInstalled = (QAccessible::installFactory(formAccessible), true);
    Q_UNUSED(accessibleInstalled);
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
        const QMargins frame = X11::frameExtents(winId()).value_or(QMargins());
        // A minimised window may still be on its way to its icon, frame and all; the
        // restored rectangle is where the window manager last placed the client.
        if (isMinimized())
            return toWindowSystem(geometry()).marginsAdded(frame);
        // Qt's frameGeometry() goes stale while maximised; the server's answer does not.
        if (const auto client = X11::clientRect(winId()))
            return client->marginsAdded(frame);
    }
    return toWindowSystem(frameGeometry());
}

void TForm::setOuterBounds(const QRect &bounds)
{
    place(QRect(inWindowSystemPixels(bounds.x()), inWindowSystemPixels(bounds.y()),
                inWindowSystemPixels(bounds.width()), inWindowSystemPixels(bounds.height())));
}

// Each setter clamps first: QRect keeps corners, not sizes, and they would overflow.
void TForm::setLeft(int left)
{
    QRect bounds = outerBounds();
    bounds.moveLeft(std::clamp(inWindowSystemPixels(left), CoordinateMin, CoordinateMax));
    place(bounds);
}

void TForm::setTop(int top)
{
    QRect bounds = outerBounds();
    bounds.moveTop(std::clamp(inWindowSystemPixels(top), CoordinateMin, CoordinateMax));
    place(bounds);
}

void TForm::setWidth(int width)
{
    QRect bounds = outerBounds();
    bounds.setWidth(std::clamp(inWindowSystemPixels(width), SizeMin, SizeMax));
    place(bounds);
}

void TForm::setHeight(int height)
{
    QRect bounds = outerBounds();
    bounds.setHeight(std::clamp(inWindowSystemPixels(height), SizeMin, SizeMax));
    place(bounds);
}

int TForm::inWindowSystemPixels(int value) const
{
    // Until the native window exists the bounds come from the form description, which is
    // laid out at 96 dots per inch and scales with the rest of the layout.
    return testAttribute(Qt::WA_WState_Created) ? value : qRound(value * scale());
}

void TForm::place(const QRect &bounds)
{
    if (m_placed)
        applyOuterBounds(bounds, currentFrame());
    else
        m_bounds = bounds;
}

qreal TForm::scale() const
{
    const QWindow *window = windowHandle();
    if (window)
        return window->devicePixelRatio();
    return screen() ? screen()->devicePixelRatio() : 1.0;
}

QRect TForm::toWindowSystem(const QRect &rect) const
{
    return scaled(rect, scale());
}

QRect TForm::fromWindowSystem(const QRect &rect) const
{
    return scaled(rect, 1.0 / scale());
}

QMargins TForm::currentFrame() const
{
    if (X11::available() && testAttribute(Qt::WA_WState_Created))
        return X11::frameExtents(winId()).value_or(m_frame);
    const QWindow *window = windowHandle();
    return window ? window->frameMargins() * scale() : QMargins();
}

void TForm::applyOuterBounds(const QRect &bounds, const QMargins &frame)
{
    // Once the native window exists, Qt places the client area; the frame is the window
    // manager's.
    QRect client(bounds.x() + frame.left(), bounds.y() + frame.top(),
                 bounds.width() - frame.left() - frame.right(), bounds.height() - frame.top() - frame.bottom());
    setGeometry(fromWindowSystem(clampedToWindowSystem(client)));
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
    QList<QRect> availableAreas;
    for (const QScreen *each : QGuiApplication::screens())
        availableAreas.append(scaled(each->availableGeometry(), each->devicePixelRatio()));
    m_bounds = withinReach(m_bounds, availableAreas, m_frame.top());
    applyOuterBounds(m_bounds, m_frame);
}

void TForm::showEvent(QShowEvent *event)
{
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        m_handlerFailed = false;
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
