#pragma once

#include <optional>

class QWindow;

namespace tavirin {

// Whether the window manager has iconified (minimised) a top-level window, as it says in the
// window's ICCCM WM_STATE property: true for IconicState, false for NormalState. Nothing when
// no window manager says (none runs, the window is not managed yet, not X11). Qt counts a
// window minimised as soon as the program asks, and a compositing window manager (mutter)
// leaves a minimised window mapped: only this tells what the window manager did.
std::optional<bool> iconifiedByWindowManager(const QWindow& window);

}  // namespace tavirin
