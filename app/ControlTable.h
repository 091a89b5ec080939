#pragma once

#include "core/AlarmTime.h"

#include <array>
#include <string_view>

enum class ControlKind { Label, Button, TextBox, Frame };

struct TextColour {
    int red;
    int green;
    int blue;
};

// One control of the main window, placed in twips within its parent.
struct ControlItem {
    std::string_view name;
    ControlKind kind;
    std::string_view text; // caption, title or contents
    int left;
    int top;
    int width;
    int height;
    std::string_view parent; // "client", or the frame that holds it
    bool visible;            // at creation
    // Labels only: a label that does not size itself wraps its text.
    TextColour textColour{0, 0, 0};
    bool transparent = false;
    bool autoSize = false;
};

inline constexpr std::string_view kClientName = "client";

// In creation order: a frame before what it holds, and cmdAlarmStop last so
// that, once shown over the whole window, it lies on top.
// clang-format off
inline constexpr std::array<ControlItem, 11> kControls{{
    {"lblAMPM",         ControlKind::Label,   "AM/PM",               360,    0, 1110, 345, kClientName, true,  {192, 192, 255}, true,  true},
    {"lblTime",         ControlKind::Label,   "00:00:00",            480,  360, 1965, 555, kClientName, true,  {128, 255, 255}, false, true},
    {"lblLanguage",     ControlKind::Label,   "language",            840,  960, 1215, 255, kClientName, true,  {192, 192, 255}, false, false},
    {"lblTimeInterval", ControlKind::Label,   "Time Interval  1min", 840, 1200, 1215, 495, kClientName, true,  {255, 192, 192}, true,  false},
    {"cmdNowTime",      ControlKind::Button,  "Time",                  0, 1440,  645, 330, kClientName, true},
    {"lblAlarmTime",    ControlKind::Label,   "alarm",              2280, 1200,  615, 495, kClientName, false, {255, 255, 0},   false, false},
    {"fraAlarmSet",     ControlKind::Frame,   "24hors Style",       1440,    0, 1455, 975, kClientName, false},
    {"txtAlarmTime",    ControlKind::TextBox, kAlarmBoxStartText,    120,  240,  975, 285, "fraAlarmSet", true},
    {"cmdAlrmOK",       ControlKind::Button,  "O.K.",                120,  600,  495, 255, "fraAlarmSet", true},
    {"cmdAlarmTest",    ControlKind::Button,  "AlarmTest",          1800, 1080,  975, 255, kClientName, false},
    {"cmdAlarmStop",    ControlKind::Button,  "Stop",               2280, 1440,  615, 405, kClientName, false},
}};
// clang-format on
