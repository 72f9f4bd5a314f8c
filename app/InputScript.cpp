#include "app/InputScript.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace Veltrane {

namespace InputScriptDetail {

using Platform::Event;
using Platform::EventKind;

// The key's step of a sweep: one move every 4 ms of its duration.
constexpr double kSweepStep = 0.004;

Event KeyEvent(EventKind kind, const std::string& name) {
    Event event;
    event.type = kind;
    event.code = name;
    event.keyCode = KeyCodeOfScriptName(name);
    const bool arrow = name.rfind("Arrow", 0) == 0;
    if (!arrow && name.find("Right") != std::string::npos) {
        event.keyLocation = 2;
    } else if (!arrow && name.find("Left") != std::string::npos) {
        event.keyLocation = 1;
    }
    return event;
}

Event PointerEvent(EventKind kind, float x, float y, int32_t button) {
    Event event;
    event.type = kind;
    event.x = x;
    event.y = y;
    event.button = button;
    return event;
}

float Number(const std::string& text) { return static_cast<float>(std::atof(text.c_str())); }

std::vector<std::string> SplitFields(const std::string& statement) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t colon = statement.find(':', start);
        fields.push_back(statement.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return fields;
}

void AddStatement(const std::string& statement, std::vector<ScriptEvent>& out) {
    const std::vector<std::string> fields = SplitFields(statement);
    if (fields.size() < 3) return;
    const double t = std::atof(fields[0].c_str());
    const std::string& verb = fields[1];
    auto add = [&out](double time, const Event& event) { out.push_back(ScriptEvent{time, event}); };

    if (verb == "down") {
        add(t, KeyEvent(EventKind::KeyDown, fields[2]));
    } else if (verb == "up") {
        add(t, KeyEvent(EventKind::KeyUp, fields[2]));
    } else if (verb == "tap") {
        add(t, KeyEvent(EventKind::KeyDown, fields[2]));
        add(t + 0.1, KeyEvent(EventKind::KeyUp, fields[2]));
    } else if (verb == "quit") {
        add(t, Event{});
    } else if (verb == "drop") {
        Event event;
        event.type = EventKind::FileDropped;
        // The path is everything after the second colon: it may hold colons itself.
        const size_t first = statement.find(':');
        const size_t second = statement.find(':', first + 1);
        event.path = statement.substr(second + 1);
        add(t, event);
    } else if (fields.size() >= 4 &&
               (verb == "move" || verb == "mdown" || verb == "mup" || verb == "click" || verb == "rclick")) {
        const float x = Number(fields[2]);
        const float y = Number(fields[3]);
        add(t, PointerEvent(EventKind::PointerMoved, x, y, 0));
        if (verb == "mdown") {
            add(t + 0.02, PointerEvent(EventKind::PointerDown, x, y, 0));
        } else if (verb == "mup") {
            add(t + 0.02, PointerEvent(EventKind::PointerUp, x, y, 0));
        } else if (verb == "click" || verb == "rclick") {
            const int32_t button = verb == "rclick" ? 1 : 0;
            add(t + 0.02, PointerEvent(EventKind::PointerDown, x, y, button));
            add(t + 0.1, PointerEvent(EventKind::PointerUp, x, y, button));
        }
    } else if (verb == "sweep" && fields.size() >= 7) {
        const float x0 = Number(fields[2]), y0 = Number(fields[3]);
        const float x1 = Number(fields[4]), y1 = Number(fields[5]);
        double duration = std::atof(fields[6].c_str());
        if (!(duration > kSweepStep)) duration = kSweepStep;
        // Bounded by the double's range of an int: a huge duration cannot make
        // billions of events.
        const double steps = std::min(duration / kSweepStep, 100000.0);
        const int n = std::max(1, static_cast<int>(steps));
        for (int i = 0; i <= n; ++i) {
            const float f = static_cast<float>(i) / static_cast<float>(n);
            add(t + f * duration, PointerEvent(EventKind::PointerMoved, x0 + f * (x1 - x0), y0 + f * (y1 - y0), 0));
        }
    }
}

}  // namespace InputScriptDetail

int KeyCodeOfScriptName(const std::string& name) {
    struct Named {
        const char* name;
        int code;
    };
    static const Named kNamed[] = {
        {"Space", 32},        {"Enter", 13},        {"Escape", 27},        {"Tab", 9},         {"Backspace", 8},
        {"ArrowLeft", 37},    {"ArrowUp", 38},      {"ArrowRight", 39},    {"ArrowDown", 40},  {"ControlLeft", 17},
        {"ControlRight", 17}, {"AltLeft", 18},      {"Delete", 46},        {"Home", 36},       {"End", 35},
        {"PageUp", 33},       {"PageDown", 34},     {"ShiftLeft", 16},     {"ShiftRight", 16}, {"Comma", 188},
        {"Period", 190},      {"Slash", 191},       {"Minus", 189},        {"Equal", 187},     {"Semicolon", 186},
        {"Quote", 222},       {"BracketLeft", 219}, {"BracketRight", 221}, {"Backslash", 220}, {"Backquote", 192}};
    if (name.size() == 6 && name.rfind("Digit", 0) == 0 && name[5] >= '0' && name[5] <= '9') return name[5];
    if (name.size() == 4 && name.rfind("Key", 0) == 0 && name[3] >= 'A' && name[3] <= 'Z') return name[3];
    for (const Named& entry : kNamed) {
        if (name == entry.name) return entry.code;
    }
    if (name.size() >= 2 && name[0] == 'F' && name[1] >= '0' && name[1] <= '9') {
        return 111 + std::atoi(name.c_str() + 1);
    }
    return 0;
}

std::vector<ScriptEvent> InputScript::Parse(const std::string& text) {
    std::vector<ScriptEvent> entries;
    std::string statement;
    const std::string source = text + ";";
    for (const char c : source) {
        if (c == ' ' || c == '\t') continue;
        if (c == '\n' || c == '\r' || c == ';') {
            if (!statement.empty()) InputScriptDetail::AddStatement(statement, entries);
            statement.clear();
            continue;
        }
        statement += c;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.time < b.time; });
    return entries;
}

std::string InputScript::ReadSource(const std::string& value) {
    if (value.empty() || value[0] != '@') return value;
    std::ifstream file(value.substr(1), std::ios::binary);
    if (!file) return {};
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace Veltrane
