// Private to the UI: a text drawn smaller to fit its box.
#pragma once

#include "platform/ui.h"

namespace engine::ui {

// Lowers a "fit" text's line height until its widest line fits its box across (and its
// lines its box down); unchanged without a measure or when it fits already.
void fitText(DrawItem& item, const TextInk& ink);

}  // namespace engine::ui
