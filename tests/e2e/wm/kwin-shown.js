// SPDX-FileCopyrightText: 2026 The window-trio developers
//
// SPDX-License-Identifier: MIT

// What kwin shows, for the tests to read from its stderr: one line for each window as it
// comes, on each change of its frame, when kwin first shows it and when it lets it go,
//   kwin-shown EVENT MS WINDOW X Y WIDTH HEIGHT
// with kwin's frame geometry, the outer rectangle with the title bar. WINDOW is the X
// window's id where kwin tells it (5.27), else kwin's own id of the window (6).

function report(window, event) {
    var frame = window.frameGeometry;
    var id = window.windowId !== undefined ? window.windowId : window.internalId;
    print(["kwin-shown", event, Date.now(), id, frame.x, frame.y, frame.width, frame.height].join(" "));
}

function watch(window) {
    report(window, "added");
    window.frameGeometryChanged.connect(function () { report(window, "geometry"); });
    // kwin 6 shows a window once it is ready for painting, and tells windowShown as it maps
    // the frame on the X server; 5.27 tells windowShown when the window is ready.
    var shown = window.readyForPaintingChanged || window.windowShown;
    shown.connect(function () { report(window, "shown"); });
    if (window.readyForPainting === true)
        report(window, "shown");
}

// kwin 6 names the workspace's signals after windows, 5.27 after clients.
(workspace.windowAdded || workspace.clientAdded).connect(watch);
(workspace.windowRemoved || workspace.clientRemoved).connect(function (window) { report(window, "removed"); });
print("kwin-shown started");
