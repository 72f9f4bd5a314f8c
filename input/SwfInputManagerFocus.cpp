#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "input/SwfInputManager.h"

namespace Veltrane::Input {

namespace FocusDetail {

bool IsTextField(DisplayObject* object) { return dynamic_cast<Display::TextFieldObject*>(object) != nullptr; }

}  // namespace FocusDetail

void SwfInputManager::CollectTabCandidates(DisplayObject* object, int32_t& order, bool& anyTabIndex, bool include) {
    if (object == nullptr || !include || !object->visible) return;
    // Deep display lists are walked with an explicit stack.
    struct Frame {
        DisplayObject* object;
        size_t next;
    };
    std::vector<Frame> stack;
    const auto visit = [&](DisplayObject* node) -> bool {
        const bool hasIndex = node->tabIndex.has_value() && *node->tabIndex != -1;
        bool byDefault = false;
        if (node->IsInteractive()) {
            auto* field = dynamic_cast<Display::TextFieldObject*>(node);
            Display::MovieClip* clip = node->AsMovieClip();
            const bool isRoot = clip != nullptr && clip->isMovieRoot != 0;
            if (field != nullptr) {
                byDefault = field->isInput;
            } else if (node->AsButton() != nullptr) {
                byDefault = true;
            } else {
                if (clip != nullptr && !isRoot && stage->buttonClipPredicate)
                    byDefault = stage->buttonClipPredicate(clip);
                if (!byDefault && hasIndex) byDefault = node->AsContainer() != nullptr && node != stage && !isRoot;
            }
        }
        std::optional<bool> tabEnabled = node->tabEnabled;
        if (!tabEnabled && scriptFlagQuery) tabEnabled = scriptFlagQuery(node, u"tabEnabled");
        bool included = byDefault;
        if (tabEnabled.has_value() && !*tabEnabled) {
            included = false;
        } else if (tabEnabled.has_value() && node->IsInteractive() && node != stage &&
                   !FocusDetail::IsTextField(node)) {
            Display::MovieClip* clip = node->AsMovieClip();
            included = !(clip != nullptr && clip->isMovieRoot != 0 && !byDefault);
        }
        if (included) {
            if (hasIndex) anyTabIndex = true;
            tabCandidates.push_back(
                TabCandidate{node, node->tabIndex.value_or(-1), node->tabIndex.has_value(), order++});
        }
        if (node->AsContainer() == nullptr) return false;
        std::optional<bool> tabChildren = node->tabChildren;
        if (!tabChildren && scriptFlagQuery) tabChildren = scriptFlagQuery(node, u"tabChildren");
        return tabChildren.value_or(true);
    };
    if (visit(object)) stack.push_back(Frame{object, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const auto& children = frame.object->AsContainer()->children;
        if (frame.next >= children.size()) {
            stack.pop_back();
            continue;
        }
        DisplayObject* child = children[frame.next++];
        if (child == nullptr || !child->visible) continue;
        if (visit(child)) stack.push_back(Frame{child, 0});
    }
}

void SwfInputManager::SortTabCandidatesByPosition() {
    // Reading order: top to bottom, then left to right, then walk order. Nothing is dropped:
    // candidates at the same spot all stay reachable.
    struct Keyed {
        int64_t y, x;
        TabCandidate candidate;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(tabCandidates.size());
    for (const TabCandidate& candidate : tabCandidates) {
        const TwipsRect b = candidate.object->GetStageBounds();
        int64_t x = b.xMin, y = b.yMin;
        if (b.IsEmpty()) {
            const Types::Matrix2D& m = candidate.object->GetRenderMatrix();
            x = static_cast<int64_t>(std::llround(std::isfinite(m.tx) ? m.tx : 0.0));
            y = static_cast<int64_t>(std::llround(std::isfinite(m.ty) ? m.ty : 0.0));
        }
        keyed.push_back(Keyed{y, x, candidate});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.y != b.y) return a.y < b.y;
        if (a.x != b.x) return a.x < b.x;
        return a.candidate.order < b.candidate.order;
    });
    for (size_t i = 0; i < keyed.size(); ++i) tabCandidates[i] = keyed[i].candidate;
}

TabCandidate* SwfInputManager::FindCandidate(DisplayObject* object) {
    for (TabCandidate& candidate : tabCandidates) {
        if (candidate.object == object) return &candidate;
    }
    return nullptr;
}

void SwfInputManager::MoveFocusTo(DisplayObject* target) {
    stage->SetFocus(target, 1);
    if (stage->focusedObject == target && keyboardFocusChanged) keyboardFocusChanged(target);
}

bool SwfInputManager::TabFocus(bool shift) {
    if (disposed) return false;
    tabCandidates.clear();
    int32_t order = 0;
    bool anyTabIndex = false;
    CollectTabCandidates(stage, order, anyTabIndex, true);
    if (tabCandidates.empty()) return false;
    if (anyTabIndex) {
        std::erase_if(tabCandidates, [](const TabCandidate& c) { return !c.hasTabIndex || c.tabIndex == -1; });
        std::stable_sort(tabCandidates.begin(), tabCandidates.end(), [](const TabCandidate& a, const TabCandidate& b) {
            return a.tabIndex != b.tabIndex ? a.tabIndex < b.tabIndex : a.order < b.order;
        });
    } else {
        SortTabCandidatesByPosition();
    }
    if (tabCandidates.empty()) return false;
    const auto count = static_cast<int64_t>(tabCandidates.size());
    DisplayObject* current = stage->focusedObject;
    int64_t index = -1;
    for (int64_t i = 0; i < count; ++i) {
        if (tabCandidates[static_cast<size_t>(i)].object == current) index = i;
    }
    int64_t next = 0;
    if (index < 0) {
        next = shift ? count - 1 : 0;
    } else if (shift) {
        next = index == 0 ? count - 1 : index - 1;
    } else {
        next = index + 1 >= count ? 0 : index + 1;
    }
    DisplayObject* target = tabCandidates[static_cast<size_t>(next)].object;
    if (focusTraversalHook && focusTraversalHook(current, target, shift)) return true;
    MoveFocusTo(target);
    return true;
}

bool SwfInputManager::ArrowFocus(int32_t keyCode) {
    if (keyCode < 37 || keyCode > 40 || disposed) return false;
    DisplayObject* focus = stage->focusedObject;
    if (focus == nullptr || focus == stage || FocusDetail::IsTextField(focus)) return false;
    tabCandidates.clear();
    int32_t order = 0;
    bool anyTabIndex = false;
    CollectTabCandidates(stage, order, anyTabIndex, true);
    if (tabCandidates.empty()) return false;
    const TwipsRect c = focus->GetStageBounds();
    DisplayObject* best = nullptr;
    int32_t bestTier = 3;
    double bestDistance = 0.0;
    for (const TabCandidate& candidate : tabCandidates) {
        if (candidate.object == focus) continue;
        const TwipsRect b = candidate.object->GetStageBounds();
        const bool vertical = b.yMax >= c.yMin && b.yMin <= c.yMax;
        const bool horizontal = b.xMax >= c.xMin && b.xMin <= c.xMax;
        int32_t tier = 2;
        double distance = 0.0;
        bool accepted = false;
        switch (keyCode) {
        case 37:
            accepted = b.xMin < c.xMin;
            if (accepted && vertical) tier = 0, distance = static_cast<double>(int64_t{c.xMax} - b.xMax);
            break;
        case 38:
            accepted = b.yMax < c.yMax;
            if (accepted && horizontal) tier = 0, distance = static_cast<double>(int64_t{c.yMax} - b.yMax);
            break;
        case 39:
            accepted = b.xMax > c.xMax;
            if (accepted && vertical) tier = 0, distance = static_cast<double>(int64_t{b.xMin} - c.xMin);
            break;
        default:
            accepted = b.yMax > c.yMax;
            if (accepted && horizontal) {
                tier = 0, distance = static_cast<double>(int64_t{b.yMin} - c.yMin);
            } else if (accepted && b.yMin <= c.yMax) {
                tier = 1, distance = static_cast<double>(std::max(int64_t{c.xMax} - b.xMin, int64_t{b.xMax} - c.xMin));
            }
            break;
        }
        if (!accepted) continue;
        if (tier == 2) {
            const int64_t dx = std::max(int64_t{c.xMax} - b.xMin, int64_t{b.xMax} - c.xMin);
            const int64_t dy = std::max(int64_t{c.yMax} - b.yMin, int64_t{b.yMax} - c.yMin);
            distance =
                static_cast<double>(dx) * static_cast<double>(dx) + static_cast<double>(dy) * static_cast<double>(dy);
        }
        if (best == nullptr || tier < bestTier || (tier == bestTier && distance < bestDistance)) {
            best = candidate.object;
            bestTier = tier;
            bestDistance = distance;
        }
    }
    if (best == nullptr) return false;
    bool vetoed = false;
    if (focusTraversalHook) {
        struct Restore {
            int32_t& code;
            ~Restore() { code = 9; }
        } restore{focusTraversalKeyCode};
        focusTraversalKeyCode = keyCode;
        vetoed = focusTraversalHook(focus, best, false);
    }
    if (vetoed) return true;
    MoveFocusTo(best);
    return true;
}

}  // namespace Veltrane::Input
