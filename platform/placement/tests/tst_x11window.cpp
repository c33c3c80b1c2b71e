// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "atoms.h"
#include "x11window.h"

namespace Placement = Platform::Placement;
namespace X11 = Platform::X11;

namespace {

// A frame window at 100,100 holding the client under its title bar, as a window manager
// lays them out; on the server in DISPLAY, which nobody else manages.
const QRect FrameRect(100, 100, 320, 250);
const QRect ClientInFrame(2, 22, 316, 224);
const QMargins Frame(2, 22, 2, 4);
const QRect ClientOnRootRect(102, 122, 316, 224);
// A virtual root as a window manager with virtual desktops has one: the screen's size.
const QRect VirtualRootRect(0, 0, 1280, 1024);

// Who the client's and the frame's parents are.
enum class Tree {
    FrameOnRoot, // root, frame, client
    FrameInVirtualRoot, // root, virtual root, frame, client
    ClientInVirtualRoot, // root, virtual root, client: no frame at all
};

struct TreeRow
{
    Tree tree = Tree::FrameOnRoot;
    // The virtual root is listed in the root's _NET_VIRTUAL_ROOTS.
    bool listed = true;
    QMargins frame = Frame;
};

} // namespace

Q_DECLARE_METATYPE(TreeRow)

namespace {

// _NET_FRAME_EXTENTS as a window manager wrote it on the client: left, right, top, bottom.
struct ExtentsRow
{
    bool cardinal = true;
    uint8_t format = 32;
    std::vector<uint32_t> values{3, 3, 30, 3};
    // Read from the property, else worked out from the frame window.
    bool told = true;
};

// A ConfigureNotify about a client made on the root at ClientOnRoot, and what happened
// to the client after the server made it.
struct NoticeRow
{
    // The window manager has taken the client into a frame at FrameRect since.
    bool framed = false;
    // The window manager sent it (ICCCM 4.1.5), in root coordinates.
    bool sent = false;
    // About another window.
    bool other = false;
    QRect told = ClientOnRootRect;
    bool outdated = false;
};

} // namespace

Q_DECLARE_METATYPE(ExtentsRow)
Q_DECLARE_METATYPE(NoticeRow)

class TestX11Window : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void frameFromAncestor_data();
    void frameFromAncestor();
    void frameExtents_data();
    void frameExtents();
    void outdatedNotice_data();
    void outdatedNotice();

private:
    xcb_window_t window(xcb_window_t parent, const QRect &rect);
    void sync();

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    std::vector<xcb_window_t> m_made;
};

void TestX11Window::initTestCase()
{
    m_c = xcb_connect(nullptr, nullptr);
    QVERIFY2(m_c && !xcb_connection_has_error(m_c), "no X server in DISPLAY");
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

void TestX11Window::cleanupTestCase()
{
    if (m_c)
        xcb_disconnect(m_c);
}

xcb_window_t TestX11Window::window(xcb_window_t parent, const QRect &rect)
{
    const xcb_window_t id = xcb_generate_id(m_c);
    xcb_create_window(m_c, XCB_COPY_FROM_PARENT, id, parent, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(m_c, id);
    m_made.push_back(id);
    return id;
}

void TestX11Window::sync()
{
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

void TestX11Window::frameFromAncestor_data()
{
    QTest::addColumn<TreeRow>("row");

    QTest::newRow("a frame on the root") << TreeRow{};
    QTest::newRow("a frame in a virtual root") << TreeRow{.tree = Tree::FrameInVirtualRoot};
    QTest::newRow("a virtual root nobody lists holds the window as a frame would") << TreeRow{
        .tree = Tree::FrameInVirtualRoot, .listed = false, .frame = QMargins(102, 122, 1280 - 418, 1024 - 346)};
    QTest::newRow("the client right in a virtual root: its own border, none")
        << TreeRow{.tree = Tree::ClientInVirtualRoot, .frame = QMargins()};
}

// The ancestor walk stops below a virtual root as it stops below the root (EWMH).
void TestX11Window::frameFromAncestor()
{
    QFETCH(TreeRow, row);
    const X11::Atoms atoms = X11::internAtoms(m_c);
    xcb_window_t top = m_root;
    if (row.tree != Tree::FrameOnRoot) {
        top = window(m_root, VirtualRootRect);
        if (row.listed)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atoms.virtualRoots, XCB_ATOM_WINDOW, 32, 1, &top);
    }
    const xcb_window_t client =
        row.tree == Tree::ClientInVirtualRoot ? window(top, FrameRect) : window(window(top, FrameRect), ClientInFrame);
    sync();

    const Placement::Seen seen = X11::Window(m_c, atoms, client).look(Placement::FrameSource::Ancestor);

    xcb_delete_property(m_c, m_root, atoms.virtualRoots);
    // Children before their parents, which would take them along.
    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
        xcb_destroy_window(m_c, *made);
    m_made.clear();
    sync();
    QVERIFY(seen.viewable);
    QVERIFY(seen.frameFromWindows);
    QVERIFY(seen.frame);
    QCOMPARE(*seen.frame, row.frame);
}

void TestX11Window::frameExtents_data()
{
    QTest::addColumn<ExtentsRow>("row");

    QTest::newRow("told") << ExtentsRow{};
    QTest::newRow("longer than four: the first four") << ExtentsRow{.values = {3, 3, 30, 3, 9}};
    QTest::newRow("three values") << ExtentsRow{.values = {3, 3, 30}, .told = false};
    QTest::newRow("not cardinals") << ExtentsRow{.cardinal = false, .told = false};
    QTest::newRow("sixteen bytes, not four values") << ExtentsRow{.format = 8, .told = false};
}

// A property of another shape than EWMH gives it is one the window manager has not set.
void TestX11Window::frameExtents()
{
    QFETCH(ExtentsRow, row);
    const X11::Atoms atoms = X11::internAtoms(m_c);
    const xcb_window_t client = window(window(m_root, FrameRect), ClientInFrame);
    const uint32_t bytes = uint32_t(row.values.size() * sizeof(uint32_t));
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, client, atoms.frameExtents,
                        row.cardinal ? XCB_ATOM_CARDINAL : XCB_ATOM_ATOM, row.format,
                        row.format == 32 ? uint32_t(row.values.size()) : bytes, row.values.data());
    sync();

    const Placement::Seen seen = X11::Window(m_c, atoms, client).look(Placement::FrameSource::Extents);

    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
        xcb_destroy_window(m_c, *made);
    m_made.clear();
    sync();
    QVERIFY(seen.frame);
    QCOMPARE(*seen.frame, row.told ? QMargins(3, 30, 3, 3) : Frame);
    QCOMPARE(seen.frameFromWindows, !row.told);
}

void TestX11Window::outdatedNotice_data()
{
    QTest::addColumn<NoticeRow>("row");

    QTest::newRow("where the client is") << NoticeRow{};
    QTest::newRow("from before the client went into its frame") << NoticeRow{.framed = true, .outdated = true};
    QTest::newRow("where the client is in its frame") << NoticeRow{.framed = true, .told = ClientInFrame};
    QTest::newRow("sent by the window manager") << NoticeRow{.framed = true, .sent = true};
    QTest::newRow("from before a resize") << NoticeRow{.told = ClientOnRootRect.adjusted(0, 0, 0, 1), .outdated = true};
    QTest::newRow("about another window") << NoticeRow{.framed = true, .other = true};
}

// Qt asks where the window is when it reads a notice: one made before a later change
// would pair the size of then with the place of now.
void TestX11Window::outdatedNotice()
{
    QFETCH(NoticeRow, row);
    const xcb_window_t client = window(m_root, ClientOnRootRect);
    if (row.framed)
        xcb_reparent_window(m_c, client, window(m_root, FrameRect), int16_t(ClientInFrame.x()),
                            int16_t(ClientInFrame.y()));
    sync();
    xcb_configure_notify_event_t notify = {};
    notify.response_type = uint8_t(XCB_CONFIGURE_NOTIFY | (row.sent ? 0x80 : 0));
    notify.event = notify.window = row.other ? m_root : client;
    notify.x = int16_t(row.told.x());
    notify.y = int16_t(row.told.y());
    notify.width = uint16_t(row.told.width());
    notify.height = uint16_t(row.told.height());

    const bool outdated = X11::Window(m_c, X11::internAtoms(m_c), client).outdated(&notify);

    for (auto made = m_made.rbegin(); made != m_made.rend(); ++made)
        xcb_destroy_window(m_c, *made);
    m_made.clear();
    sync();
    QCOMPARE(outdated, row.outdated);
}

QTEST_APPLESS_MAIN(TestX11Window)

#include "tst_x11window.moc"
