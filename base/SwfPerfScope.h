// Wall-clock accounting of main-thread work in nine fixed categories.
//
// A scope opened on the main thread adds the time until it closes to its
// category's total; only the outermost open scope of a category times, so a
// category never counts the same moment twice. Categories are independent:
// text drawn while the stage is drawn counts under both. Scopes opened on any
// other thread, or before a main thread was declared, count nothing. Once a
// tick the frame sampler declares the main thread, copies the totals and
// zeroes them.
//
// The totals and nesting depths are touched only by the main thread, so they
// are neither locked nor atomic. The marker hook is called from every thread
// that opens or closes a scope; an installed hook must be thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <thread>

namespace Veltrane::Core {

// Index into the tables below; the numbers are fixed.
enum class SwfPerfCategory : std::int32_t {
    RuntimeUpdate = 0,  // the runtime's per-tick update
    Avm1Script = 1,     // an ActionScript 1/2 block or an outermost function call
    StageRender = 2,    // drawing the stage
    ShapePrefetch = 3,  // the walk that asks for shape meshes before drawing
    MeshBuild = 4,      // building a shape mesh
    BitmapDraw = 5,     // the shell's BitmapData.draw
    BitmapDecode = 6,   // decoding a movie bitmap into a texture
    FilterRender = 7,   // drawing a filter chain
    TextRender = 8,     // drawing a text field
};

inline constexpr std::int32_t kSwfPerfCategoryCount = 9;

class SwfPerfScope {
public:
    using CategoryTotals = std::array<std::int64_t, kSwfPerfCategoryCount>;
    // Called with the category's marker name, true at a scope's begin and
    // false at its end.
    using MarkerHook = std::function<void(const char* markerName, bool begin)>;

    explicit SwfPerfScope(SwfPerfCategory category);
    ~SwfPerfScope();
    SwfPerfScope(const SwfPerfScope&) = delete;
    SwfPerfScope& operator=(const SwfPerfScope&) = delete;
    SwfPerfScope(SwfPerfScope&&) = delete;
    SwfPerfScope& operator=(SwfPerfScope&&) = delete;

    // Zeroes the nine totals; open scopes and their depths are left alone.
    static void ResetTotals();
    // The totals in nanoseconds, in category order.
    static CategoryTotals Totals();
    // Declares the main thread; a default-constructed id declares none.
    static void SetMainThread(std::thread::id thread);
    // "Veltrane.RuntimeUpdate" and so on; null for a value outside the enum.
    static const char* MarkerName(SwfPerfCategory category);
    // Open scopes of a category on the main thread.
    static std::int32_t Depth(SwfPerfCategory category);

    // Empty unless an external timeline profiler attaches; read without a lock.
    static MarkerHook markerHook;

private:
    bool active_ = true;
    SwfPerfCategory category_;
    // Start time of an outermost main-thread scope; 0 off the main thread
    // (counts nothing), -1 nested inside a scope of the same category.
    std::int64_t start_ = 0;
};

}  // namespace Veltrane::Core
