// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "tform.h"

#include <QCloseEvent>
#include <QShowEvent>

#include <algorithm>
#include <optional>
#include <utility>

#include "placement.h"
#include "placer.h"
#include "selectallonactivation.h"

namespace Platform {

namespace {

// The designed font does not exist here; Liberation Sans has its metrics closely
// enough that every designed text fits its control.
constexpr auto DesignFontFamily = "Liberation Sans";
constexpr int DesignFontPixelSize = 11;

} // namespace

TForm::TForm(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_placer(std::make_unique<Placer>(this))
{
    setFont(designFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

// Defined here because the header only forward-declares Placer, and the unique_ptr needs its full
// type to delete it.
TForm::~TForm() = default;

QFont TForm::designFont()
{
    QFont font(QString::fromLatin1(DesignFontFamily));
    font.setPixelSize(DesignFontPixelSize);
    return font;
}

void TForm::takeFrameQuestion(std::unique_ptr<X11::FrameQuestion> question)
{
    m_placer->takeFrameQuestion(std::move(question));
}

QRect TForm::outerBounds() const
{
    return m_closingBounds ? *m_closingBounds : m_placer->outerBounds();
}

// Each setter clamps first: QRect keeps corners, not sizes, and they would overflow.
void TForm::setLeft(int left)
{
    QRect bounds = outerBounds();
    bounds.moveLeft(std::clamp(left, Placement::CoordinateMin, Placement::CoordinateMax));
    m_placer->setOuterBounds(bounds);
}

void TForm::setTop(int top)
{
    QRect bounds = outerBounds();
    bounds.moveTop(std::clamp(top, Placement::CoordinateMin, Placement::CoordinateMax));
    m_placer->setOuterBounds(bounds);
}

void TForm::setWidth(int width)
{
    QRect bounds = outerBounds();
    bounds.setWidth(std::clamp(width, Placement::SizeMin, Placement::SizeMax));
    m_placer->setOuterBounds(bounds);
}

void TForm::setHeight(int height)
{
    QRect bounds = outerBounds();
    bounds.setHeight(std::clamp(height, Placement::SizeMin, Placement::SizeMax));
    m_placer->setOuterBounds(bounds);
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
    // At a scale of 1.5 a designed 21 gives 31.5, rounded to 32; windowSystemToDesigned() turns 32
    // into 21.33 and so back into 21.
    return qRound(value * m_placer->scale());
}

int TForm::windowSystemToDesigned(int value) const
{
    return qRound(value / m_placer->scale());
}

void TForm::setVisible(bool visible)
{
    // The base class sends the show event from here, so on a first show OnShow and
    // placeBeforeFirstMap() have run before afterMapRequest().
    QWidget::setVisible(visible);
    if (visible)
        m_placer->afterMapRequest();
}

// Puts an engaged but null value into m_handlerError; being engaged is what makes dispatch() store
// the handler's error there instead of reporting it. The previous value goes back afterwards, so a
// nested show or close leaves the outer handler's result alone.
template <typename Emit>
std::exception_ptr TForm::keepingHandlerError(Emit &&emitSignal)
{
    // A handler that shows or closes the form again from within keeps its own error.
    std::optional<std::exception_ptr> outer = std::exchange(m_handlerError, std::exception_ptr());
    emitSignal();
    return *std::exchange(m_handlerError, std::move(outer));
}

void TForm::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, as when a minimized window is restored, and
    // raises no OnShow.
    if (m_placer->step() == Placement::Step::Unplaced && !event->spontaneous()) {
        reportError(keepingHandlerError([this] { Q_EMIT OnShow(this); }));
        // The show handler may have made fields of its own.
        selectAllOnActivation(this);
        // Comes after the show handler, so that bounds it sets reach the placer before the window
        // is placed.
        m_placer->placeBeforeFirstMap();
    }
    QWidget::showEvent(event);
}

std::exception_ptr TForm::runCloseHandler()
{
    m_closingBounds = m_placer->outerBounds();
    TCloseAction action = TCloseAction::Hide;
    // The action is not read back, since Hide is its only value.
    std::exception_ptr error = keepingHandlerError([&] { Q_EMIT OnClose(this, action); });
    m_closingBounds.reset();
    return error;
}

void TForm::closeEvent(QCloseEvent *event)
{
    if (const std::exception_ptr error = runCloseHandler()) {
        // Events start out accepted, so without this the window would be hidden although its
        // handler raised.
        event->ignore();
        reportError(error);
        return;
    }
    event->accept();
    // Emitted while the window is still shown, as Qt hides it only after this method returns.
    Q_EMIT closed();
}

bool TForm::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    // The type is checked first, since message points to an XCB event only under this name;
    // returning true keeps the event from Qt's own handling.
    if (eventType == "xcb_generic_event_t" && m_placer->notice(message))
        return true;
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace Platform
