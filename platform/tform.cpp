// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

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

namespace Platform {

namespace {

// How long the first map waits for the window manager's answer about the frame, beyond
// the form's own set-up, which the question overlaps. One that lists the request but
// never answers must not stall start-up; one that answers later is corrected after the map.
constexpr std::chrono::milliseconds FrameAnswerWait(4);
// Placements after the first map: as the window manager tells or changes the frame, and
// again while it is still placing the window; one that refuses the place keeps it.
constexpr int PlacementsAfterMap = 6;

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
    setFont(designFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    static const bool accessibleInstalled = (QAccessible::installFactory(formAccessible), true);
    Q_UNUSED(accessibleInstalled);
    if (X11::available()) {
        m_frameQuestion = X11::FrameQuestion::takeAskedAhead();
        // Else the native window now, so that the window manager works out the frame
        // while the form description is laid out.
        if (!m_frameQuestion)
            m_frameQuestion = std::make_unique<X11::FrameQuestion>(winId());
    }
}

TForm::~TForm() = default;

QFont TForm::designFont()
{
    QFont font(QString::fromLatin1(DesignFontFamily));
    font.setPixelSize(DesignFontPixelSize);
    return font;
}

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
    if (X11::available()) {
        const QMargins frame = X11::frame(winId(), m_frameSource).value_or(QMargins());
        // A minimised window may still be on its way to its icon, frame and all; the
        // restored rectangle is where the window manager last placed the client.
        if (isMinimized())
            return scaled(geometry(), scale()).marginsAdded(frame);
        // Qt's frameGeometry() goes stale while maximised, and is in its own units.
        if (const auto client = X11::clientRect(winId()))
            return client->marginsAdded(frame);
    }
    return scaled(frameGeometry(), scale());
}

// Each setter clamps first: QRect keeps corners, not sizes, and they would overflow.
void TForm::setLeft(int left)
{
    QRect bounds = outerBounds();
    bounds.moveLeft(std::clamp(left, CoordinateMin, CoordinateMax));
    place(bounds);
}

void TForm::setTop(int top)
{
    QRect bounds = outerBounds();
    bounds.moveTop(std::clamp(top, CoordinateMin, CoordinateMax));
    place(bounds);
}

void TForm::setWidth(int width)
{
    QRect bounds = outerBounds();
    bounds.setWidth(std::clamp(width, SizeMin, SizeMax));
    place(bounds);
}

void TForm::setHeight(int height)
{
    QRect bounds = outerBounds();
    bounds.setHeight(std::clamp(height, SizeMin, SizeMax));
    place(bounds);
}

void TForm::setDesignedLeft(int left)
{
    setLeft(designedToWindowSystem(left));
}

void TForm::setDesignedTop(int top)
{
    setTop(designedToWindowSystem(top));
}

void TForm::setDesignedWidth(int width)
{
    setWidth(designedToWindowSystem(width));
}

void TForm::setDesignedHeight(int height)
{
    setHeight(designedToWindowSystem(height));
}

int TForm::designedToWindowSystem(int value) const
{
    return qRound(value * scale());
}

void TForm::place(const QRect &bounds)
{
    m_bounds = bounds;
    if (m_placed)
        applyOuterBounds(currentFrame());
}

qreal TForm::scale() const
{
    const QWindow *window = windowHandle();
    if (window)
        return window->devicePixelRatio();
    return screen() ? screen()->devicePixelRatio() : 1.0;
}

QMargins TForm::currentFrame() const
{
    if (X11::available())
        return X11::frame(winId(), m_frameSource).value_or(QMargins());
    const QWindow *window = windowHandle();
    return window ? window->frameMargins() * scale() : QMargins();
}

// The client area is ours to place; the frame is the window manager's.
QRect TForm::placedClient() const
{
    return clampedToWindowSystem(m_bounds.marginsRemoved(m_frame));
}

void TForm::applyOuterBounds(const QMargins &frame)
{
    m_frame = frame;
    const QRect client = placedClient();
    // Qt keeps the geometry in its own units, which cannot name every pixel at a
    // fractional or doubled scale: the window system gets the exact one. Before the map
    // Qt is told too, so that it shows the window there and says it was placed.
    if (!windowHandle() || !windowHandle()->isVisible() || !X11::available())
        setGeometry(scaled(client, 1.0 / scale()));
    if (X11::available())
        X11::placeClient(winId(), client);
}

void TForm::placeBeforeFirstMap()
{
    m_placed = true;
    QMargins frame;
    if (m_frameQuestion) {
        const X11::FramePlan plan = m_frameQuestion->collect(std::chrono::steady_clock::now() + FrameAnswerWait);
        m_frameSource = plan.source;
        // Where the frame was known, the look after the map finds the window in place,
        // unless the window manager read Qt's size steps before ours.
        m_placementsLeft = plan.source == X11::FrameSource::None ? 0 : PlacementsAfterMap;
        frame = plan.frame.value_or(QMargins());
    } else {
        frame = currentFrame();
    }
    QList<QRect> availableAreas;
    for (const QScreen *each : QGuiApplication::screens())
        availableAreas.append(scaled(each->availableGeometry(), each->devicePixelRatio()));
    m_bounds = withinReach(m_bounds, availableAreas, frame.top());
    applyOuterBounds(frame);
}

void TForm::correctAfterMap()
{
    const X11::Shown shown { .frame = X11::frame(winId(), m_frameSource), .client = X11::clientRect(winId()),
                             .viewable = X11::isViewable(winId()) };
    const X11::Placed placed { .bounds = m_bounds, .frame = m_frame, .client = placedClient(),
                               .inPlace = m_inPlace, .scale = scale() };
    switch (X11::afterMap(placed, shown)) {
    case X11::AfterMap::Wait:
        return;
    case X11::AfterMap::InPlace:
        m_inPlace = true;
        return;
    case X11::AfterMap::Stop:
        m_placementsLeft = 0;
        return;
    case X11::AfterMap::Place:
        break;
    }
    --m_placementsLeft;
    // Where the window manager read Qt's size steps late, ours again first.
    if (scale() != 1.0)
        X11::allowEverySize(winId(), placedClient());
    applyOuterBounds(*shown.frame);
}

void TForm::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    // Qt has just told the window manager its size steps on the way to the map.
    if (visible && m_placed && X11::available() && scale() != 1.0)
        X11::allowEverySize(winId(), placedClient());
}

void TForm::showEvent(QShowEvent *event)
{
    if (!m_placed && !event->spontaneous()) {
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
    if (m_handlerFailed) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

bool TForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // Mapped, the window is the window manager's: the question, and its stand-in, go.
    if (m_placed && m_frameQuestion && eventType == "xcb_generic_event_t" && X11::isMapNotice(message, winId()))
        m_frameQuestion.reset();
    // The window was mapped with its frame unknown: as the window manager tells the frame
    // and places the window, bring the outer frame to the bounds, a bounded number of times.
    if (m_placementsLeft > 0 && eventType == "xcb_generic_event_t" && X11::isFrameNotice(message, winId()))
        correctAfterMap();
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace Platform
