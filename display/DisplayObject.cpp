#include "display/DisplayObject.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "base/DefaultHash.h"
#include "base/Dictionary.h"
#include "base/GcTracer.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"

namespace Veltrane::Display {

namespace DisplayObjectDetail {

std::atomic<std::uint64_t> instanceIdCounter{0};

bool MatricesDiffer(const Matrix2D& x, const Matrix2D& y) {
    // Written out so that NaN components count as different.
    return x.a != y.a || x.b != y.b || x.c != y.c || x.d != y.d || x.tx != y.tx || x.ty != y.ty;
}

bool ColorTransformsDiffer(const ColorTransform& x, const ColorTransform& y) {
    return x.redMultiplier != y.redMultiplier || x.greenMultiplier != y.greenMultiplier ||
           x.blueMultiplier != y.blueMultiplier || x.alphaMultiplier != y.alphaMultiplier ||
           x.redOffset != y.redOffset || x.greenOffset != y.greenOffset || x.blueOffset != y.blueOffset ||
           x.alphaOffset != y.alphaOffset;
}

// Names that may name objects and names whose first use someone waits for.
// Process-wide; the bitmaps are read without the mutex.
struct NameWatchRegistry {
    static constexpr std::size_t kWords = 4096;
    // Script-made names could otherwise grow the registry without bound; past
    // this many watched names new names are simply not watched.
    static constexpr std::int32_t kMaxWatchedNames = 65536;

    std::mutex mutex;
    Dictionary<std::u16string, std::unique_ptr<std::uint8_t>> flags;
    std::atomic<std::uint64_t> inUse[kWords] = {};
    std::atomic<std::uint64_t> watched[kWords] = {};

    static NameWatchRegistry& Instance() {
        static NameWatchRegistry* registry = new NameWatchRegistry();
        return *registry;
    }

    static void BitOf(const std::u16string& s, std::size_t& word, std::uint64_t& bit) {
        const std::uint64_t h = HashUtf16(s.data(), s.size());
        const std::uint64_t g = h ^ (h >> 32);
        word = static_cast<std::size_t>((g >> 6) & 4095);
        bit = std::uint64_t{1} << (g & 63);
    }
};

std::uint8_t LoadFlag(std::uint8_t* flag) {
    return std::atomic_ref<std::uint8_t>(*flag).load(std::memory_order_acquire);
}

float SaturateTranslation(double pixels) {
    const double t = pixels * 20.0;
    if (std::isnan(t)) return 0.0f;
    if (t >= 2147483647.0) return 2147483648.0f;
    if (t <= -2147483648.0) return -2147483648.0f;
    return static_cast<float>(static_cast<std::int32_t>(t));
}

float WrapToFixedPoint(double v) {
    if (!std::isfinite(v)) return 0.0f;
    if (std::fabs(v) < 32768.0) return static_cast<float>(v);
    double w = std::trunc(v * 65536.0);
    w = w - std::trunc(w * (1.0 / 4294967296.0)) * 4294967296.0;
    const auto low = static_cast<std::uint32_t>(static_cast<std::int64_t>(w));
    return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(low)) * (1.0 / 65536.0));
}

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kRadiansToDegrees = 57.29577951308232;

}  // namespace DisplayObjectDetail

// ---------------------------------------------------------------------------
// Process-wide frame stamps

void DisplayList::AdvanceFrameStamp(bool full) {
    if (full) {
        previousFrameStamp = frameStamp;
        movedLastFrame = movedThisFrame;
        frameStamp += 1;
        movedThisFrame = 0;
        NoteFrameAdvanced();
    } else {
        frameStamp += 1;
        movedThisFrame = 0;
    }
}

// ---------------------------------------------------------------------------
// Construction and virtual defaults

DisplayObject::DisplayObject() {
    instanceId = DisplayObjectDetail::instanceIdCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    placementStamp = DisplayList::frameStamp;
    transformInvalidatedAt = ++DisplayList::transformClock;
}

DisplayObject::~DisplayObject() {
    if (mask != nullptr && mask != this) DisplayList::activeMaskCount.fetch_sub(1, std::memory_order_relaxed);
}

void DisplayObject::Trace(GcTracer& tracer) {
    tracer.Mark(parent);
    tracer.Mark(mask);
    tracer.Mark(maskOwner);
    tracer.Mark(bindingOwner);
    tracer.Mark(blendShader);
    tracer.Mark(scriptState);
    // Filter records hold their script-side values as plain data, not as
    // collected references, so there is nothing more to mark.
}

std::uint16_t DisplayObject::GetRatio() const { return ratio; }
bool DisplayObject::IsInteractive() const { return false; }
DisplayObjectContainer* DisplayObject::AsContainer() { return nullptr; }
MovieClip* DisplayObject::AsMovieClip() { return nullptr; }
ButtonObject* DisplayObject::AsButton() { return nullptr; }
void DisplayObject::SetRatio(std::uint16_t) {}

void DisplayObject::InvalidateTransform() {
    transformDirty = 1;
    transformInvalidatedAt = ++DisplayList::transformClock;
}

TwipsRect DisplayObject::GetLocalEdgeBounds() { return GetLocalBounds(); }
TwipsRect DisplayObject::GetLocalRenderBounds() { return GetLocalBounds(); }
bool DisplayObject::HitTestPointer(bool shapeFlag, Vector2 stagePoint) { return HitTestContent(shapeFlag, stagePoint); }
bool DisplayObject::HitTestMask(bool shapeFlag, Vector2 stagePoint) { return HitTestContent(shapeFlag, stagePoint); }
void DisplayObject::AdvanceFrame() {}
bool DisplayObject::HasTimeline() const { return false; }
void DisplayObject::OnRemoved() {}

// ---------------------------------------------------------------------------
// Transform

void DisplayObject::ComputeDecomposition() {
    const double a = matrix.a;
    const double b = matrix.b;
    const double c = matrix.c;
    const double d = matrix.d;
    rotationDegrees = std::atan2(b, a) * DisplayObjectDetail::kRadiansToDegrees;
    scaleXPercent = std::sqrt(a * a + b * b) * 100.0;
    scaleYPercent = std::sqrt(c * c + d * d) * 100.0;
    skewRadians = std::atan2(-c, d) - std::atan2(b, a);
    decompositionValid = 1;
}

void DisplayObject::MatrixChanged(const Matrix2D& oldMatrix) {
    if (DisplayList::smoothMotion && DisplayObjectDetail::MatricesDiffer(oldMatrix, matrix))
        RecordMatrixHistory(oldMatrix);
    InvalidateTransform();
}

void DisplayObject::SetMatrix(const Matrix2D& m) {
    const Matrix2D old = matrix;
    matrix = m;
    decompositionValid = 0;
    rawMatrix = 0;
    MatrixChanged(old);
}

void DisplayObject::SetMatrixKeepDecomposition(const Matrix2D& m) {
    if (!decompositionValid) ComputeDecomposition();
    const Matrix2D old = matrix;
    matrix = m;
    rawMatrix = 1;
    MatrixChanged(old);
}

void DisplayObject::SetMatrix3D(std::shared_ptr<Gfx::Matrix4x4> m) {
    matrix3D = std::move(m);
    InvalidateTransform();
}

void DisplayObject::WrapMatrixToFixedPoint() {
    if (!decompositionValid) ComputeDecomposition();
    const Matrix2D old = matrix;
    double va = matrix.a;
    double vd = matrix.d;
    if (matrix.b == 0.0f && matrix.c == 0.0f) {
        // A pure scale keeps the magnitude scripts set, not the float32 one.
        if (std::fabs(va) >= 32768.0) va = std::fabs(scaleXPercent / 100.0) * (matrix.a < 0 ? -1.0 : 1.0);
        if (std::fabs(vd) >= 32768.0) vd = std::fabs(scaleYPercent / 100.0) * (matrix.d < 0 ? -1.0 : 1.0);
    }
    matrix.a = DisplayObjectDetail::WrapToFixedPoint(va);
    matrix.b = DisplayObjectDetail::WrapToFixedPoint(matrix.b);
    matrix.c = DisplayObjectDetail::WrapToFixedPoint(matrix.c);
    matrix.d = DisplayObjectDetail::WrapToFixedPoint(vd);
    MatrixChanged(old);
}

void DisplayObject::SetX(double x) {
    scriptTransformed = 1;
    const Matrix2D old = matrix;
    matrix.tx = DisplayObjectDetail::SaturateTranslation(x);
    MatrixChanged(old);
}

void DisplayObject::SetY(double y) {
    scriptTransformed = 1;
    const Matrix2D old = matrix;
    matrix.ty = DisplayObjectDetail::SaturateTranslation(y);
    MatrixChanged(old);
}

double DisplayObject::GetScaleX() {
    if (!decompositionValid) ComputeDecomposition();
    return scaleXPercent / 100.0;
}

double DisplayObject::GetScaleY() {
    if (!decompositionValid) ComputeDecomposition();
    return scaleYPercent / 100.0;
}

double DisplayObject::GetScaleXPercent() {
    if (!decompositionValid) ComputeDecomposition();
    return scaleXPercent;
}

double DisplayObject::GetScaleYPercent() {
    if (!decompositionValid) ComputeDecomposition();
    return scaleYPercent;
}

double DisplayObject::GetRotation() {
    if (!decompositionValid) ComputeDecomposition();
    return rotationDegrees;
}

void DisplayObject::SetScaleXPercent(double percent) {
    scriptTransformed = 1;
    if (!decompositionValid) ComputeDecomposition();
    scaleXPercent = percent;
    const double f = std::isnan(percent) ? 0.0 : percent / 100.0;
    double r = rotationDegrees * DisplayObjectDetail::kDegreesToRadians;
    if (std::isnan(r)) r = 0.0;
    const Matrix2D old = matrix;
    matrix.a = static_cast<float>(f * std::cos(r));
    matrix.b = static_cast<float>(f * std::sin(r));
    rawMatrix = 0;
    MatrixChanged(old);
}

void DisplayObject::SetScaleYPercent(double percent) {
    scriptTransformed = 1;
    if (!decompositionValid) ComputeDecomposition();
    scaleYPercent = percent;
    const double f = std::isnan(percent) ? 0.0 : percent / 100.0;
    double r = rotationDegrees * DisplayObjectDetail::kDegreesToRadians;
    if (std::isnan(r)) r = 0.0;
    const Matrix2D old = matrix;
    matrix.c = static_cast<float>(-f * std::sin(r + skewRadians));
    matrix.d = static_cast<float>(f * std::cos(r + skewRadians));
    rawMatrix = 0;
    MatrixChanged(old);
}

void DisplayObject::SetRotation(double degrees) {
    scriptTransformed = 1;
    if (!decompositionValid) ComputeDecomposition();
    rotationDegrees = degrees;
    const double r = degrees * DisplayObjectDetail::kDegreesToRadians;
    if (std::isnan(r)) return;
    const double sx = std::isnan(scaleXPercent) ? 0.0 : scaleXPercent / 100.0;
    const double sy = std::isnan(scaleYPercent) ? 0.0 : scaleYPercent / 100.0;
    const Matrix2D old = matrix;
    matrix.a = static_cast<float>(sx * std::cos(r));
    matrix.b = static_cast<float>(sx * std::sin(r));
    matrix.c = static_cast<float>(-sy * std::sin(r + skewRadians));
    matrix.d = static_cast<float>(sy * std::cos(r + skewRadians));
    rawMatrix = 0;
    MatrixChanged(old);
}

void DisplayObject::SetColorTransform(const ColorTransform& ct) {
    if (DisplayList::smoothMotion && DisplayObjectDetail::ColorTransformsDiffer(colorTransform, ct))
        RecordColorHistory(colorTransform);
    colorTransform = ct;
    InvalidateTransform();
}

void DisplayObject::SetAlpha(float multiplier) {
    scriptTransformed = 1;
    ColorTransform ct = colorTransform;
    ct.alphaMultiplier = multiplier;
    SetColorTransform(ct);
}

void DisplayObject::UpdateConcatenatedTransform() {
    // Up to date unless this object or an ancestor was invalidated after the
    // caches were computed. Iterative, so deep trees cost no native stack.
    std::uint64_t latest = 0;
    for (DisplayObject* node = this; node != nullptr; node = node->parent)
        latest = std::max(latest, node->transformInvalidatedAt);
    if (latest < transformComputedAt) return;

    thread_local std::vector<DisplayObject*> chain;
    chain.clear();
    for (DisplayObject* node = this; node != nullptr; node = node->parent) chain.push_back(node);

    std::uint64_t running = 0;
    for (std::size_t i = chain.size(); i-- > 0;) {
        DisplayObject* node = chain[i];
        running = std::max(running, node->transformInvalidatedAt);
        if (running < node->transformComputedAt) continue;
        if (node->parent != nullptr) {
            node->concatenatedMatrix = Matrix2D::Concat(node->parent->renderMatrix, node->matrix);
            node->concatenatedColorTransform =
                ColorTransform::Concat(node->parent->concatenatedColorTransform, node->colorTransform);
        } else {
            node->concatenatedMatrix = node->matrix;
            node->concatenatedColorTransform = node->colorTransform;
        }
        node->renderMatrix = node->concatenatedMatrix;
        if (node->hasScrollRect) {
            const float sx = -20.0f * node->scrollRect.x;
            const float sy = -20.0f * node->scrollRect.y;
            Matrix2D& r = node->renderMatrix;
            r.tx += r.a * sx + r.c * sy;
            r.ty += r.b * sx + r.d * sy;
        }
        node->transformDirty = 0;
        node->transformComputedAt = ++DisplayList::transformClock;
    }
}

const Matrix2D& DisplayObject::GetRenderMatrix() {
    UpdateConcatenatedTransform();
    return renderMatrix;
}

const Matrix2D& DisplayObject::GetConcatenatedMatrix() {
    UpdateConcatenatedTransform();
    return concatenatedMatrix;
}

const ColorTransform& DisplayObject::GetConcatenatedColorTransform() {
    UpdateConcatenatedTransform();
    return concatenatedColorTransform;
}

// ---------------------------------------------------------------------------
// Names

bool DisplayObject::IsAutoInstanceName(const std::u16string& s) {
    static constexpr char16_t kPrefix[] = u"instance";
    if (s.size() < 9) return false;
    for (std::size_t i = 0; i < 8; ++i)
        if (s[i] != kPrefix[i]) return false;
    for (std::size_t i = 8; i < s.size(); ++i)
        if (s[i] < u'0' || s[i] > u'9') return false;
    return true;
}

std::uint8_t* DisplayObject::WatchName(const std::u16string& s) {
    if (s.empty() || IsAutoInstanceName(s)) return nullptr;
    DisplayObjectDetail::NameWatchRegistry& registry = DisplayObjectDetail::NameWatchRegistry::Instance();
    std::size_t word = 0;
    std::uint64_t bit = 0;
    DisplayObjectDetail::NameWatchRegistry::BitOf(s, word, bit);
    if (registry.inUse[word].load(std::memory_order_acquire) & bit) return nullptr;

    std::lock_guard<std::mutex> lock(registry.mutex);
    if (std::unique_ptr<std::uint8_t>* existing = registry.flags.Find(s)) {
        std::uint8_t* flag = existing->get();
        return DisplayObjectDetail::LoadFlag(flag) ? nullptr : flag;
    }
    if (registry.flags.Count() >= DisplayObjectDetail::NameWatchRegistry::kMaxWatchedNames) return nullptr;
    auto owned = std::make_unique<std::uint8_t>(0);
    std::uint8_t* flag = owned.get();
    registry.flags.Set(s, std::move(owned));
    registry.watched[word].fetch_or(bit, std::memory_order_acq_rel);
    if (registry.inUse[word].load(std::memory_order_acquire) & bit)
        std::atomic_ref<std::uint8_t>(*flag).store(1, std::memory_order_release);
    return DisplayObjectDetail::LoadFlag(flag) ? nullptr : flag;
}

void DisplayObject::SetName(const std::optional<std::u16string>& newName) {
    if (name.has_value() == newName.has_value() && (!name || *name == *newName)) return;
    if (newName && !newName->empty() && !IsAutoInstanceName(*newName)) {
        DisplayObjectDetail::NameWatchRegistry& registry = DisplayObjectDetail::NameWatchRegistry::Instance();
        std::size_t word = 0;
        std::uint64_t bit = 0;
        DisplayObjectDetail::NameWatchRegistry::BitOf(*newName, word, bit);
        registry.inUse[word].fetch_or(bit, std::memory_order_acq_rel);
        if (registry.watched[word].load(std::memory_order_acquire) & bit) {
            std::lock_guard<std::mutex> lock(registry.mutex);
            if (std::unique_ptr<std::uint8_t>* existing = registry.flags.Find(*newName))
                std::atomic_ref<std::uint8_t>(**existing).exchange(1, std::memory_order_acq_rel);
        }
    }
    name = newName;
    nameGivenAsString = 0;
    if (parent != nullptr) parent->OnChildrenChanged();
}

void DisplayObject::SetNameString(const std::u16string& newName) {
    SetName(std::optional<std::u16string>(newName));
    nameGivenAsString = 1;
}

// ---------------------------------------------------------------------------
// Masks, scroll rectangle, grid, background, visibility

void DisplayObject::SetMask(DisplayObject* m) {
    if (m == mask) return;
    if (mask != nullptr) {
        if (mask->maskOwner == this) mask->maskOwner = nullptr;
        if (mask != this) DisplayList::activeMaskCount.fetch_sub(1, std::memory_order_relaxed);
    }
    if (m == nullptr || m == this) {
        mask = m;
        return;
    }
    DisplayObject* other = m->maskOwner;
    if (other != nullptr && other != this && other->mask == m) {
        other->mask = nullptr;
        DisplayList::activeMaskCount.fetch_sub(1, std::memory_order_relaxed);
    }
    DisplayList::activeMaskCount.fetch_add(1, std::memory_order_relaxed);
    mask = m;
    m->maskOwner = this;
}

void DisplayObject::SetScrollRect(const std::optional<Rect>& r) {
    const bool had = hasScrollRect != 0;
    if (!had && !r) return;
    if (had && r && scrollRect == *r) return;
    if (DisplayList::smoothMotion && had && r && (scrollRect.x != r->x || scrollRect.y != r->y)) {
        RecordScrollHistory(Vector2{scrollRect.x, scrollRect.y});
    } else if (scrollHistory && !(had && r)) {
        scrollHistory->stamp = 0;
        scrollHistory->previousStamp = 0;
    }
    if (r) {
        scrollRect = *r;
        hasScrollRect = 1;
    } else {
        hasScrollRect = 0;
    }
    InvalidateTransform();
}

void DisplayObject::SetScale9Grid(const std::optional<Rect>& g) {
    const bool had = hasScale9Grid != 0;
    if (!had && !g) return;
    if (had && g && scale9Grid == *g) return;
    if (g) {
        scale9Grid = *g;
        hasScale9Grid = 1;
    } else {
        hasScale9Grid = 0;
    }
    InvalidateTransform();
}

void DisplayObject::SetOpaqueBackground(const std::optional<Color32>& c) {
    if (c) {
        opaqueBackground = *c;
        opaqueBackground.a = 255;
        hasOpaqueBackground = 1;
    } else {
        hasOpaqueBackground = 0;
    }
}

void DisplayObject::SetBlendShaderProgram(std::shared_ptr<void> program) {
    if (program) DisplayList::blendShaderInUse = 1;
    blendShaderProgram = std::move(program);
}

void DisplayObject::SetVisible(bool v) {
    const bool was = visible != 0;
    visible = v ? 1 : 0;
    if (v && !was) placementStamp = DisplayList::frameStamp;
    if (!v && was) {
        Stage* stage = GetStage();
        if (stage != nullptr && stage->focusedObject == this) stage->SetFocus(nullptr, 0);
    }
}

DisplayObject* DisplayObject::GetRoot() {
    DisplayObject* node = this;
    while (node->parent != nullptr) node = node->parent;
    return node;
}

Stage* DisplayObject::GetStage() { return dynamic_cast<Stage*>(GetRoot()); }

void DisplayObject::MarkTreeChanged(DisplayObject* object) {
    if (object == nullptr) return;
    DisplayObject* root = object->GetRoot();
    if (root->registeredRoot) return;
    root->changeStamp = ++DisplayList::treeChangeCounter;
}

bool DisplayObject::TakesFrameAdvance() { return AsContainer() != nullptr || HasTimeline(); }

std::u16string DisplayObject::GetTargetPath() {
    // Built from the root down, without recursion, so deep trees are safe.
    std::vector<DisplayObject*> chain;
    std::u16string path;
    for (DisplayObject* node = this;; node = node->parent) {
        MovieClip* clip = node->AsMovieClip();
        if (clip != nullptr && clip->loadedMovieRoot) {
            path = u"_root";
            break;
        }
        if (node->parent == nullptr) {
            path = node->name ? *node->name : std::u16string(u"_level0");
            break;
        }
        if (dynamic_cast<Stage*>(node->parent) != nullptr) {
            if (clip != nullptr && clip->levelName) {
                path = *clip->levelName;
            } else if (node->name && node->name->size() > 5 && node->name->compare(0, 6, u"_level") == 0) {
                path = *node->name;
            } else {
                path = u"_level0";
            }
            break;
        }
        chain.push_back(node);
    }
    for (std::size_t i = chain.size(); i-- > 0;) {
        const DisplayObject* node = chain[i];
        if (node->name && !node->name->empty()) {
            path += u'.';
            path += *node->name;
        }
    }
    return path;
}

}  // namespace Veltrane::Display
