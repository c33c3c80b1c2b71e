// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include "lineeditaccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTextLayout>
#include <QValidator>

#include <algorithm>

#include "textsegment.h"

namespace Platform {

namespace {

// Answers an assistive client's questions about a QLineEdit and carries out its edits, keeping no
// state of its own: each call reads the widget anew. The three boundary queries meet in
// textSegment(), which has TextSegment find a range in the shown text and cuts the answer out of
// it; insertText() and deleteText() both end in replaceText(). Edits, caret moves and selections
// bring their offsets within the text first, while characterRect() turns down an offset outside
// it. Reading goes by the displayed text and editing by the real one, so a field that masks its
// input answers with the mask.
class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit LineEditAccessible(QLineEdit *lineEdit)
        : QAccessibleWidget(lineEdit, QAccessible::EditableText)
    {
        // Objects connected to these signals are reported as controlled by the field.
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QString text(QAccessible::Text t) const override
    {
        // Only the value is taken from the field, as displayed. The other texts, and the value of
        // an empty field, come from the base class.
        QString str = t == QAccessible::Value ? lineEdit()->displayText() : QString();
        if (str.isEmpty())
            str = QAccessibleWidget::text(t);
        // Tried last, so that a description set on the widget wins over the placeholder.
        if (str.isEmpty() && t == QAccessible::Description)
            str = lineEdit()->placeholderText();
        return str;
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, text);
            return;
        }
        QString newText = text;
        // The validator takes the text by reference and may change it, hence the copy; what it
        // leaves there is what gets set. An intermediate result is refused like an invalid one,
        // and the field then keeps its old text.
        if (const QValidator *validator = lineEdit()->validator()) {
            int position = 0;
            if (validator->validate(newText, position) != QValidator::Acceptable)
                return;
        }
        lineEdit()->setText(newText);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.readOnly = lineEdit()->isReadOnly();
        // Any echo mode but the normal one counts, the one that shows nothing included.
        state.passwordEdit = lineEdit()->echoMode() != QLineEdit::Normal;
        state.selectableText = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Each base class lies at its own address within the object, and the caller casts the void
        // pointer straight back to the interface it asked for. Without these casts it would get
        // the wrong address.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A line edit has one selection at most, with index 0; any other index gets an empty range
        // at 0. With nothing selected, index 0 gives -1 and -1, since selectionStart() is -1 then.
        if (selectionIndex != 0)
            return;
        *startOffset = lineEdit()->selectionStart();
        *endOffset = *startOffset + int(lineEdit()->selectedText().size());
    }

    int selectionCount() const override { return lineEdit()->hasSelectedText() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            lineEdit()->deselect();
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        // QLineEdit wants a start and a length. With "Edit1", -3 and 100 become 0 and 5, the whole
        // text. An end before the start makes the length negative, which QLineEdit takes as a
        // selection made backwards.
        const int start = clamped(startOffset);
        lineEdit()->setSelection(start, clamped(endOffset) - start);
    }

    int cursorPosition() const override { return lineEdit()->cursorPosition(); }

    void setCursorPosition(int position) override { lineEdit()->setCursorPosition(clamped(position)); }

    QString text(int startOffset, int endOffset) const override
    {
        const int start = clamped(startOffset);
        const int end = clamped(endOffset);
        // The end is exclusive, and a reversed range gives nothing: 3 to 1 is empty, not turned
        // round.
        return start < end ? lineEdit()->displayText().mid(start, end - start) : QString();
    }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override
    {
        return textSegment(offset, boundaryType, TextSegment::Side::Before, startOffset, endOffset);
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override
    {
        return textSegment(offset, boundaryType, TextSegment::Side::At, startOffset, endOffset);
    }

    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override
    {
        return textSegment(offset, boundaryType, TextSegment::Side::After, startOffset, endOffset);
    }

    int characterCount() const override { return int(lineEdit()->displayText().size()); }

    // As Qt places it: the character's place on the laid-out text, from the field's
    // top-left corner, the top text margin down.
    QRect characterRect(int offset) const override
    {
        // Asked first and cheaply: Qt's bridge asks for every offset up to the end of the
        // range a client names, however far past the text.
        if (offset < 0 || offset >= lineEdit()->displayText().size())
            return {};
        const QString ch = text(offset, offset + 1);
        QTextLayout layout(lineEdit()->displayText(), lineEdit()->font());
        QTextOption option = layout.textOption();
        // The layout knows nothing of the widget, so its direction is handed over like its font;
        // otherwise the places of right-to-left text would not be the field's.
        option.setTextDirection(lineEdit()->layoutDirection());
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        // Lines can be made only between beginLayout() and endLayout(), and a single-line field
        // needs just one.
        const QTextLine line = layout.createLine();
        layout.endLayout();
        const QFontMetrics metrics(lineEdit()->font());
        QRect rect(int(line.cursorToX(offset)), lineEdit()->textMargins().top(), metrics.horizontalAdvance(ch),
                   metrics.height());
        // Up to here the place is the field's own; clients count from the screen's corner. Moving
        // the rectangle keeps its size.
        rect.moveTo(lineEdit()->mapToGlobal(rect.topLeft()));
        return rect;
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        lineEdit()->setCursorPosition(clamped(endIndex));
        // The caret comes to rest at the start of the range, and that is the place the field is
        // left showing. In the other order it would rest at the end.
        lineEdit()->setCursorPosition(clamped(startIndex));
    }

    // A line edit's text has no attributes.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, QString()); }

    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

    // Offsets past the ends edit at the ends: QString would fill the gap with blanks.
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const int start = clamped(startOffset);
        // A reversed range becomes an empty one at its start: deleting 4 to 2 gives 4 to 4 and
        // removes nothing.
        const int end = std::max(start, clamped(endOffset));
        // setText() drops the selection and the undo history and puts the caret at the end,
        // wherever the edit was made.
        lineEdit()->setText(lineEdit()->text().replace(start, end - start, text));
    }

private:
    // The cast holds because the constructor accepts nothing but a QLineEdit.
    QLineEdit *lineEdit() const { return static_cast<QLineEdit *>(widget()); }

    // The text's length is itself allowed, as it is the place after the last character: "Edit1"
    // takes 0 to 5.
    int clamped(int offset) const { return std::clamp(offset, 0, int(lineEdit()->text().size())); }

    // Offset -2 is the caret, by the interface's convention.
    QString textSegment(int offset, QAccessible::TextBoundaryType boundaryType, TextSegment::Side side,
                        int *startOffset, int *endOffset) const
    {
        const QString shown = lineEdit()->displayText();
        // Only the caret has to be looked up in the widget; -1 goes on to TextSegment as it is.
        const auto found = TextSegment::segment(shown, offset == -2 ? cursorPosition() : offset, boundaryType, side);
        *startOffset = found.start;
        *endOffset = found.end;
        // A negative start means that there is no such segment. The client then gets the offsets
        // as found, with an empty text.
        return found.start < 0 ? QString() : shown.mid(found.start, found.end - found.start);
    }
};

} // namespace

QAccessibleInterface *lineEditAccessible(const QString &className, QObject *object)
{
    // A spin box's own line edit is read through the spin box, as Qt has it.
    if (className == QLatin1String(QLineEdit::staticMetaObject.className()) && object->isWidgetType()
        && object->objectName() != QLatin1String("qt_spinbox_lineedit"))
        return new LineEditAccessible(static_cast<QLineEdit *>(object));
    // Null makes Qt go on to its other factories and to its own interfaces.
    return nullptr;
}

} // namespace Platform
