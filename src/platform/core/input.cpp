/*
 * Answers axis queries from two tables: a held value wins over what was fed, until it is released.
 */
#include "platform/input.h"

#include <algorithm>

namespace engine {

float Input::axis(std::string_view name) const {
    if (auto it = held_.find(name); it != held_.end()) return it->second;
    if (auto it = fed_.find(name); it != fed_.end()) return std::clamp(it->second, -1.0f, 1.0f);
    return 0;
}

void Input::feedAxis(std::string_view name, float value) {
    auto it = fed_.find(name);
    if (it == fed_.end()) it = fed_.emplace(std::string(name), 0.0f).first;
    // The sum is kept unclamped and axis clamps it on reading: 0.8 and 0.8 read as 1, and a
    // further -1 gives 0.6.
    it->second += value;
}

void Input::holdAxis(std::string_view name, float value) {
    auto v = std::clamp(value, -1.0f, 1.0f);
    auto it = held_.find(name);
    if (it == held_.end())
        held_.emplace(std::string(name), v);
    else
        it->second = v;
}

void Input::releaseHold(std::string_view name) {
    if (auto it = held_.find(name); it != held_.end()) held_.erase(it);
}

}  // namespace engine
