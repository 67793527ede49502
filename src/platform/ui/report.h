// Private to the UI: a text drawn smaller to fit its box.
#pragma once

#include "platform/ui.h"

namespace engine::ui {

// Breaks a "fit" text's lines at spaces to its box's width, and lowers its line height
// while the lines are taller than the box; unchanged without a measure or when it fits.
void fitText(DrawItem& item, const TextInk& ink);

}  // namespace engine::ui
