#include "gfx/GpuTimer.h"

#include "gfx/GLConstants.h"
#include "gfx/GLEntryPoints.h"

namespace Veltrane::Gfx::GpuTimer {

bool Enabled = false;
double TotalMilliseconds = 0.0;
int64_t MeasuredFrames = 0;

namespace {

struct GpuTimerRing {
    GLuint queries[4] = {0, 0, 0, 0};
    bool pending[4] = {false, false, false, false};
    int current = 0;
    bool running = false;
    bool created = false;
    double collected = 0.0;
};

GpuTimerRing& TimerRing() {
    static GpuTimerRing ring;
    return ring;
}

}  // namespace

void BeginFrame() {
    GpuTimerRing& ring = TimerRing();
    if (!Enabled || ring.running) return;
    if (!ring.created) {
        glGenQueries(4, ring.queries);
        ring.created = true;
    }
    for (int slot = 0; slot < 4; ++slot) {
        if (!ring.pending[slot]) continue;
        GLuint available = 0;
        glGetQueryObjectuiv(ring.queries[slot], GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint nanoseconds = 0;
        glGetQueryObjectuiv(ring.queries[slot], GL_QUERY_RESULT, &nanoseconds);
        ring.pending[slot] = false;
        if (nanoseconds <= 1000000000u) {
            double milliseconds = nanoseconds / 1000000.0;
            ring.collected += milliseconds;
            TotalMilliseconds += milliseconds;
            ++MeasuredFrames;
        }
    }
    if (!ring.pending[ring.current]) {
        glBeginQuery(GL_TIME_ELAPSED, ring.queries[ring.current]);
        ring.running = true;
    }
}

void EndFrame() {
    GpuTimerRing& ring = TimerRing();
    if (!ring.running) return;
    glEndQuery(GL_TIME_ELAPSED);
    ring.running = false;
    ring.pending[ring.current] = true;
    ring.current = (ring.current + 1) % 4;
}

double TakeElapsedMilliseconds() {
    GpuTimerRing& ring = TimerRing();
    double value = ring.collected;
    ring.collected = 0.0;
    return value;
}

}  // namespace Veltrane::Gfx::GpuTimer
