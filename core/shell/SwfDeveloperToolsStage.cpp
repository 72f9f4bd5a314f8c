// The developer tools' overlays over the stage: the redraw regions (what
// changed in the last movie frame) and the inspector (the object under the
// pointer). Both walk the display list with their own stack, bounded in count.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/TextEncoding.h"
#include "core/shell/SwfDeveloperTools.h"
#include "display/BitmapObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "display/TextFieldObject.h"

namespace Veltrane::Core {

using Types::TwipsRect;
using Types::Vector2;

namespace {

constexpr std::int32_t kMergeDistance = 40;
constexpr std::size_t kGridThreshold = 256;
constexpr std::size_t kLongestPath = 72;
constexpr std::size_t kPathTail = 69;

const char* const kBuiltInClasses[] = {"Shape",      "Video",      "Sprite",       "Bitmap",
                                       "Loader",     "Object",     "MovieClip",    "TextField",
                                       "StaticText", "MorphShape", "SimpleButton", "MainTimeline"};

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash;
}

std::uint64_t TextHash(const std::u16string& text) {
    std::uint64_t hash = 1469598103934665603ull;
    for (const char16_t unit : text) {
        hash ^= static_cast<std::uint64_t>(unit);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t Fingerprint(Display::DisplayObject& object) {
    if (auto* bitmap = dynamic_cast<Display::BitmapObject*>(&object)) {
        if (bitmap->surface) {
            return Mix(reinterpret_cast<std::uintptr_t>(bitmap->surface.get()),
                       static_cast<std::uint32_t>(bitmap->surface->version));
        }
        return reinterpret_cast<std::uintptr_t>(bitmap->bitmapCharacter.get());
    }
    if (auto* field = dynamic_cast<Display::TextFieldObject*>(&object)) return TextHash(field->text);
    return 0;
}

// Children the walks leave out, with everything below them.
bool Skipped(const Display::DisplayObject* child) {
    return child == nullptr || child->visible == 0 || child->IsClipLayer() || child->IsUsedAsMask();
}

TwipsRect UnionOf(const TwipsRect& a, const TwipsRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TwipsRect::Union(a, b);
}

bool HasMovieName(const Display::DisplayObject& object) {
    return object.name && !object.name->empty() && !Display::DisplayObject::IsAutoInstanceName(*object.name);
}

std::string AfterLastColon(const std::string& name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

bool IsBuiltInClass(const std::string& name) {
    for (const char* builtIn : kBuiltInClasses) {
        if (name == builtIn) return true;
    }
    return false;
}

}  // namespace

void SwfDeveloperTools::ResetRedrawRegions() {
    currentObjects_.clear();
    previousObjects_.clear();
    dirtyRects_.clear();
    havePrevious_ = false;
    inspectorLines_.reset();
}

void SwfDeveloperTools::Collect(Display::DisplayObject* stage) {
    Display::DisplayObjectContainer* top = stage ? stage->AsContainer() : nullptr;
    if (top == nullptr) return;
    struct Frame {
        Display::DisplayObjectContainer* container;
        std::size_t next;
    };
    std::vector<Frame> stack{{top, 0}};
    std::int32_t counter = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.container->children.size()) {
            stack.pop_back();
            continue;
        }
        Display::DisplayObject* child = frame.container->children[frame.next++];
        if (Skipped(child)) continue;
        if (counter++ >= kMaxWalkedObjects) continue;
        if (Display::DisplayObjectContainer* inner = child->AsContainer()) {
            stack.push_back({inner, 0});
            continue;
        }
        const TwipsRect bounds = child->GetVisibleBounds(nullptr);
        if (!bounds.IsEmpty()) currentObjects_[child] = {bounds, Fingerprint(*child)};
    }
}

void SwfDeveloperTools::UpdateRedrawRegions(Display::DisplayObject* stage) {
    if (stage == nullptr || !redrawRegions) return;
    currentObjects_.clear();
    currentObjects_.max_load_factor(1.0f);
    currentObjects_.reserve(previousObjects_.size() + 16);
    Collect(stage);
    dirtyRects_.clear();
    if (havePrevious_) {
        for (const auto& [object, now] : currentObjects_) {
            const auto before = previousObjects_.find(object);
            if (before == previousObjects_.end()) {
                dirtyRects_.push_back(now.bounds);
            } else if (!(before->second.bounds == now.bounds) || before->second.fingerprint != now.fingerprint) {
                dirtyRects_.push_back(UnionOf(before->second.bounds, now.bounds));
            }
        }
        for (const auto& [object, before] : previousObjects_) {
            if (currentObjects_.find(object) == currentObjects_.end()) dirtyRects_.push_back(before.bounds);
        }
    }
    previousObjects_.swap(currentObjects_);
    havePrevious_ = true;
    if (dirtyRects_.size() > kGridThreshold) CoalesceOnGrid(dirtyRects_, 16, 16);
    MergeNearby(dirtyRects_);
    if (dirtyRects_.size() > kMaxDrawnRegions) {
        CoalesceOnGrid(dirtyRects_, 8, 6);
        MergeNearby(dirtyRects_);
    }
}

void SwfDeveloperTools::CoalesceOnGrid(std::vector<TwipsRect>& rects, std::int32_t columns, std::int32_t rows) {
    TwipsRect all = TwipsRect::Empty;
    for (const TwipsRect& r : rects) all = UnionOf(all, r);
    if (all.IsEmpty() || columns <= 0 || rows <= 0) return;
    std::vector<TwipsRect> cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), TwipsRect::Empty);
    const double spanX = std::max(static_cast<double>(all.xMax) - all.xMin, 1.0);
    const double spanY = std::max(static_cast<double>(all.yMax) - all.yMin, 1.0);
    for (const TwipsRect& r : rects) {
        if (r.IsEmpty()) continue;
        const double cx = (static_cast<double>(r.xMin) + r.xMax) / 2.0;
        const double cy = (static_cast<double>(r.yMin) + r.yMax) / 2.0;
        const auto column = static_cast<std::int32_t>(
            std::clamp(std::floor((cx - all.xMin) / spanX * columns), 0.0, static_cast<double>(columns - 1)));
        const auto row = static_cast<std::int32_t>(
            std::clamp(std::floor((cy - all.yMin) / spanY * rows), 0.0, static_cast<double>(rows - 1)));
        TwipsRect& cell =
            cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(column)];
        cell = UnionOf(cell, r);
    }
    rects.clear();
    for (const TwipsRect& cell : cells) {
        if (!cell.IsEmpty()) rects.push_back(cell);
    }
}

void SwfDeveloperTools::MergeNearby(std::vector<TwipsRect>& rects) {
    auto near = [](const TwipsRect& i, const TwipsRect& j) {
        const std::int64_t d = kMergeDistance;
        return static_cast<std::int64_t>(j.xMax) >= static_cast<std::int64_t>(i.xMin) - d &&
               static_cast<std::int64_t>(i.xMax) + d >= j.xMin &&
               static_cast<std::int64_t>(j.yMax) >= static_cast<std::int64_t>(i.yMin) - d &&
               static_cast<std::int64_t>(i.yMax) + d >= j.yMin;
    };
    for (std::size_t i = 0; i < rects.size(); ++i) {
        std::size_t j = i + 1;
        while (j < rects.size()) {
            if (near(rects[i], rects[j])) {
                rects[i] = UnionOf(rects[i], rects[j]);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                j = i + 1;
            } else {
                ++j;
            }
        }
    }
}

std::string SwfDeveloperTools::NativeClassName(const Display::DisplayObject& object) {
    const std::string name = object.GetClassName();
    if (name == "ShapeObject") return "Shape";
    if (name == "ButtonObject") return "SimpleButton";
    if (name.size() >= 7 && name.compare(name.size() - 6, 6, "Object") == 0) return name.substr(0, name.size() - 6);
    return name;
}

std::string SwfDeveloperTools::ClassNameOf(Display::DisplayObject& object) const {
    if (scriptClassName) {
        std::string name = scriptClassName(object);
        if (!name.empty()) return name;
    }
    return NativeClassName(object);
}

std::string SwfDeveloperTools::FormatCoordinate(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.2f", value);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
    return text;
}

void SwfDeveloperTools::Inspect(Display::DisplayObject* stage, Display::DisplayObject* rootClip, Vector2 point,
                                bool valid) {
    inspectorLines_.reset();
    inspectPoint_ = point;
    inspectPointValid_ = valid;
    if (stage == nullptr || !inspector || !valid) return;
    Display::DisplayObjectContainer* top = stage->AsContainer();
    if (top == nullptr) return;

    // Pick: the topmost leaf under the point, searching containers top child first.
    Display::DisplayObject* hit = nullptr;
    {
        struct Frame {
            Display::DisplayObjectContainer* container;
            std::size_t remaining;
        };
        std::vector<Frame> stack{{top, top->children.size()}};
        std::int32_t counter = 0;
        while (!stack.empty() && hit == nullptr) {
            Frame& frame = stack.back();
            if (frame.remaining == 0 || frame.remaining > frame.container->children.size()) {
                stack.pop_back();
                continue;
            }
            Display::DisplayObject* child = frame.container->children[--frame.remaining];
            if (Skipped(child)) continue;
            if (counter++ >= kMaxWalkedObjects) continue;
            if (Display::DisplayObjectContainer* inner = child->AsContainer()) {
                stack.push_back({inner, inner->children.size()});
                continue;
            }
            if (child->HitTestPoint(true, point)) hit = child;
        }
    }
    if (hit == nullptr) return;

    // Climb to the nearest ancestor that means something to the movie's author.
    Display::DisplayObject* firstAncestor = nullptr;
    Display::DisplayObject* found = nullptr;
    for (Display::DisplayObject* up = hit->parent; up != nullptr && up != rootClip && up != stage; up = up->parent) {
        if (firstAncestor == nullptr) firstAncestor = up;
        if (HasMovieName(*up) || !IsBuiltInClass(AfterLastColon(ClassNameOf(*up)))) {
            found = up;
            break;
        }
    }
    Display::DisplayObject* inspected = found ? found : firstAncestor ? firstAncestor : hit;
    containerBounds_ = inspected->GetVisibleBounds(nullptr);
    hitBounds_ = hit != inspected ? hit->GetVisibleBounds(nullptr) : TwipsRect::Empty;

    std::vector<std::string> lines;
    std::string first = ClassNameOf(*inspected);
    if (inspected->name && !inspected->name->empty())
        first += "  \"" + TextEncoding::Utf16ToUtf8(*inspected->name) + "\"";
    Display::MovieClip* clip = inspected->AsMovieClip();
    if (clip != nullptr && inspected->characterId != 0) first += "  symbol " + std::to_string(inspected->characterId);
    lines.push_back(std::move(first));

    std::vector<std::string> parts;
    for (Display::DisplayObject* up = inspected; up != nullptr && up != stage; up = up->parent) {
        if (up == rootClip) {
            parts.emplace_back("root");
            break;
        }
        parts.push_back(up->name && !up->name->empty() ? TextEncoding::Utf16ToUtf8(*up->name) : "?");
        if (parts.size() > kMaxWalkedObjects) break;
    }
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!path.empty()) path += '.';
        path += *part;
    }
    if (path.size() > kLongestPath) path = "..." + path.substr(path.size() - kPathTail);
    lines.push_back(std::move(path));

    lines.push_back("x " + FormatCoordinate(inspected->matrix.tx / 20.0) + "   y " +
                    FormatCoordinate(inspected->matrix.ty / 20.0) + "   w " + FormatCoordinate(inspected->GetWidth()) +
                    "   h " + FormatCoordinate(inspected->GetHeight()));
    if (clip != nullptr && clip->FrameCount() > 1) {
        lines.push_back("frame " + std::to_string(clip->currentFrame + 1) + " of " +
                        std::to_string(clip->FrameCount()) + (clip->playing ? ", playing" : ", stopped"));
    }
    if (hit != inspected) {
        std::string last = "on " + NativeClassName(*hit);
        if (HasMovieName(*hit)) last += "  \"" + TextEncoding::Utf16ToUtf8(*hit->name) + "\"";
        lines.push_back(std::move(last));
    }
    inspectorLines_ = std::move(lines);
}

bool SwfDeveloperTools::HasStageOverlays() const {
    return (redrawRegions && !dirtyRects_.empty()) || (inspector && inspectorLines_.has_value());
}

void SwfDeveloperTools::DrawStageOverlays(SwfOverlayGui& overlay, const Display::Stage* stage, Vector2 origin,
                                          float uiScale) const {
    if (stage == nullptr || !HasStageOverlays()) return;
    const Vector2 size = stage->GetStageSize();
    overlay.BeginClip({origin.x, origin.y, size.x, size.y});
    const Gfx::Color none{0.0f, 0.0f, 0.0f, 0.0f};
    // Outlines sit on whole window pixels, one pixel outside the content, at least 4 x 4.
    auto screenRect = [&](const TwipsRect& r) {
        const Vector2 a = stage->TwipsToScreen({static_cast<float>(r.xMin), static_cast<float>(r.yMin)});
        const Vector2 b = stage->TwipsToScreen({static_cast<float>(r.xMax), static_cast<float>(r.yMax)});
        const float loX = std::floor(std::min(a.x, b.x) + origin.x) - 1.0f;
        const float hiX = std::ceil(std::max(a.x, b.x) + origin.x) + 1.0f;
        const float loY = std::floor(std::min(a.y, b.y) + origin.y) - 1.0f;
        const float hiY = std::ceil(std::max(a.y, b.y) + origin.y) + 1.0f;
        return SwfGuiRect{loX, loY, std::max(hiX - loX, 4.0f), std::max(hiY - loY, 4.0f)};
    };
    if (redrawRegions) {
        const std::size_t count = std::min(dirtyRects_.size(), kMaxDrawnRegions);
        for (std::size_t i = 0; i < count; ++i)
            overlay.DrawBox(screenRect(dirtyRects_[i]), none, {1.0f, 0.15f, 0.15f, 0.95f}, 0.0f, 2.0f);
    }
    if (inspector && inspectorLines_) {
        const Gfx::Color accent{0.2f, 0.85f, 1.0f, 1.0f};
        if (!hitBounds_.IsEmpty()) overlay.DrawBox(screenRect(hitBounds_), none, {1.0f, 1.0f, 1.0f, 0.7f}, 0.0f, 1.0f);
        if (!containerBounds_.IsEmpty()) overlay.DrawBox(screenRect(containerBounds_), none, accent, 0.0f, 2.0f);
        SwfGuiStyle style;
        style.fontSize =
            uiScale < 1.0f ? 12 : static_cast<std::int32_t>(std::nearbyint(12.0f * std::min(uiScale, 3.0f)));
        style.alignment = 3;
        style.clipping = 1;
        const float lineHeight = std::ceil(style.CalcSize(u"Wy").height) + 2.0f;
        float widest = 0.0f;
        for (const std::string& line : *inspectorLines_)
            widest = std::max(widest, style.CalcSize(TextEncoding::Utf8ToUtf16(line)).width);
        const auto n = static_cast<float>(inspectorLines_->size());
        const float w = widest + 14.0f;
        const float h = n * lineHeight + 12.0f;
        const Vector2 p = inspectPointValid_ ? stage->TwipsToScreen(inspectPoint_) : Vector2{0.0f, 0.0f};
        float x = p.x + 18.0f;
        float y = p.y + 18.0f;
        if (x + w > size.x) x = std::max(p.x - 12.0f - w, 0.0f);
        if (y + h > size.y) y = std::max(p.y - 12.0f - h, 0.0f);
        overlay.DrawBox({origin.x + x, origin.y + y, w, h}, {0.05f, 0.07f, 0.09f, 0.92f}, accent, 4.0f, 1.0f);
        for (std::size_t i = 0; i < inspectorLines_->size(); ++i) {
            SwfGuiStyle lineStyle = style;
            lineStyle.textColor = i == 0   ? accent
                                  : i == 1 ? Gfx::Color{0.75f, 0.8f, 0.85f, 1.0f}
                                           : Gfx::Color{0.95f, 0.95f, 0.95f, 1.0f};
            overlay.Label({origin.x + x + 6.0f, origin.y + y + 6.0f + static_cast<float>(i) * lineHeight, widest + 2.0f,
                           lineHeight},
                          (*inspectorLines_)[i], lineStyle);
        }
    }
    overlay.EndClip();
}

}  // namespace Veltrane::Core
