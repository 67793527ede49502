// Private to the UI: how the widgets' enum and key fields read from scene files.
#pragma once

#include <fmt/format.h>

#include <array>
#include <utility>

#include "platform/ui.h"

namespace engine {

namespace ui {

// Reads and prints the widgets' enum and key fields as names in scene JSON. An EnumTable pairs
// each enum value with its name, and both directions walk that one table, so a name that loads
// prints back unchanged. The FieldTraits specialisations for the enums only forward to their
// tables, while the one for keys goes through keyFromName and keyName and takes null as no key. An
// unknown name throws LoadError before the field is assigned.
template <class E, size_t N>
struct EnumTable {
    // Names the kind of value in error messages, so it has to read well after "is not a".
    const char* what;
    // N must equal the number of rows: a larger N would leave pairs with a null name, which load
    // would compare with a string. Row order is the order in which errors list the names.
    std::array<std::pair<E, const char*>, N> values;

    void load(E& v, const nlohmann::json& j, const std::string& path) const {
        if (!j.is_string()) detail::wrongType(path, what, j);
        const std::string s = j.get<std::string>();
        std::string all;
        for (const auto& [e, n] : values) {
            // The match is exact, including case: "Horizontal" is not "horizontal".
            if (s == n) {
                v = e;
                return;
            }
            // Names are gathered during the search, so the list is complete when nothing matched:
            // "'diagonal' is not a fill method (one of: horizontal, vertical, radial360)".
            all += all.empty() ? n : std::string(", ") + n;
        }
        throw LoadError(path, fmt::format("'{}' is not a {} (one of: {})", s, what, all));
    }
    nlohmann::json print(E v) const {
        for (const auto& [e, n] : values)
            if (e == v) return n;
        // A value without a row prints as null, which load would not accept back.
        return nullptr;
    }
};

// These names are what scenes contain, so renaming one breaks scenes that use it. A new enum value
// needs a row here and a larger count.
inline constexpr EnumTable<FillMethod, 3> kFillMethods{"fill method",
                                                       {{{FillMethod::Horizontal, "horizontal"},
                                                         {FillMethod::Vertical, "vertical"},
                                                         {FillMethod::Radial360, "radial360"}}}};

inline constexpr EnumTable<TextAlign, 9> kTextAligns{"text alignment",
                                                     {{{TextAlign::UpperLeft, "upperLeft"},
                                                       {TextAlign::UpperCenter, "upperCenter"},
                                                       {TextAlign::UpperRight, "upperRight"},
                                                       {TextAlign::MiddleLeft, "middleLeft"},
                                                       {TextAlign::MiddleCenter, "middleCenter"},
                                                       {TextAlign::MiddleRight, "middleRight"},
                                                       {TextAlign::LowerLeft, "lowerLeft"},
                                                       {TextAlign::LowerCenter, "lowerCenter"},
                                                       {TextAlign::LowerRight, "lowerRight"}}}};

inline constexpr EnumTable<SliderDirection, 4> kSliderDirections{
    "slider direction",
    {{{SliderDirection::LeftToRight, "leftToRight"},
      {SliderDirection::RightToLeft, "rightToLeft"},
      {SliderDirection::BottomToTop, "bottomToTop"},
      {SliderDirection::TopToBottom, "topToBottom"}}}};

}  // namespace ui

// Must be visible before a FillMethod field is declared, which is why components.cpp includes this
// header. The load context goes unnamed because a name from a fixed table needs no lookup in the
// world.
template <>
struct FieldTraits<FillMethod> {
    static constexpr const char* name = "fill method";
    static void load(FillMethod& v, const nlohmann::json& j, LoadContext&, const std::string& p) {
        ui::kFillMethods.load(v, j, p);
    }
    static nlohmann::json print(const FillMethod& v) { return ui::kFillMethods.print(v); }
};

template <>
struct FieldTraits<TextAlign> {
    static constexpr const char* name = "text alignment";
    static void load(TextAlign& v, const nlohmann::json& j, LoadContext&, const std::string& p) {
        ui::kTextAligns.load(v, j, p);
    }
    static nlohmann::json print(const TextAlign& v) { return ui::kTextAligns.print(v); }
};

template <>
struct FieldTraits<SliderDirection> {
    static constexpr const char* name = "slider direction";
    static void load(SliderDirection& v, const nlohmann::json& j, LoadContext&,
                     const std::string& p) {
        ui::kSliderDirections.load(v, j, p);
    }
    static nlohmann::json print(const SliderDirection& v) { return ui::kSliderDirections.print(v); }
};

// A key by name ("Space", "Escape", "A", ...), or null for none.
template <>
struct FieldTraits<std::optional<Key>> {
    static constexpr const char* name = "key";
    static void load(std::optional<Key>& v, const nlohmann::json& j, LoadContext&,
                     const std::string& path) {
        // Null clears the key explicitly, so a scene can remove one that the field already holds.
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!j.is_string()) detail::wrongType(path, "key name", j);
        auto k = keyFromName(j.get<std::string>());
        // A misspelt key is an error and not treated as none, so the scene does not quietly lose
        // its key.
        if (!k) throw LoadError(path, fmt::format("no key named '{}'", j.get<std::string>()));
        v = *k;
    }
    static nlohmann::json print(const std::optional<Key>& v) {
        // Both arms are built as json because the conditional needs one common type; null here is
        // what load reads back as no key.
        return v ? nlohmann::json(std::string(keyName(*v))) : nlohmann::json(nullptr);
    }
};

}  // namespace engine
