// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QListWidget>

#include <optional>

namespace Platform {

// The list box: single selection, and OnClick whenever the user changes the selection,
// by mouse, by keyboard or through an assistive technology. A change the program makes
// raises nothing.
class TListBox : public QListWidget
{
    Q_OBJECT
    Q_PROPERTY(int ItemIndex READ ItemIndex)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE setItemHeight)

public:
    explicit TListBox(QWidget *parent = nullptr);
    ~TListBox() override;

    // The selected entry's index, or -1 while none is selected.
    int ItemIndex() const;
    // Every entry's height in pixels, whatever its font asks for; 0 leaves it to the font.
    int ItemHeight() const;
    void setItemHeight(int height);

Q_SIGNALS:
    void OnClick(QObject *Sender);

protected:
    bool event(QEvent *event) override;
    // The mouse reaches the list through its viewport.
    bool viewportEvent(QEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    template <typename Delivery>
    bool asUser(Delivery &&delivery);
    void settle(int selectedBefore);
    void beginAssistiveCall();
    void endAssistiveCall();
    void paintFocusFrame();

    // Only a change made while the user's input is being delivered is a click: true while
    // the user's events are delivered, and while an assistive technology's call is, the
    // entry selected before that call.
    bool m_userInput = false;
    std::optional<int> m_selectedBeforeCall;
    class ItemDelegate;
    ItemDelegate *m_delegate;
};

} // namespace Platform
