#pragma once

namespace Korvane::Kit {

// Gives every Quick button (anything derived from QQuickAbstractButton) an accessibility
// interface of the kit's own, so that screen readers and other assistive tools see it as it is:
//
// - name: `Accessible.name`, else the button's `ToolTip.text`, else its `text`;
//   description: `Accessible.description`, else the tool tip when the name came from elsewhere;
// - role: Button, or CheckBox for a checkable button (with the checkable and checked states);
// - states: disabled while the item is not enabled, invisible, offscreen, focusable, focused;
// - actions: "Press" (and "Toggle" when checkable) run the button's click once: a checkable
//   button changes its checked state, then `clicked` is emitted. Both are ignored while the
//   button is disabled or hidden. "SetFocus", offered by a button in the Tab chain, gives it
//   the keyboard focus.
//
// A button is a leaf of the accessibility tree; its parent is its nearest accessible ancestor
// item, or the window. Changes of the enabled and checked states and of the name are announced
// to assistive tools.
//
// Call it once the QGuiApplication exists and before any window is created; calling it again
// does nothing.
void InstallAccessibility();

} // namespace Korvane::Kit
