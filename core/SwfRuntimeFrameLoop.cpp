// The per-tick update: queued work, the movie frames the scheduler owes, the
// fixed order of one frame's phases, then idle work and the collector's step.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "base/SwfPerfScope.h"
#include "core/ISwfInputManager.h"
#include "core/SwfRuntime.h"
#include "display/SwfBitmapSurface.h"
#include "display/SwfTextureCache.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/TextFieldObject.h"
#include "rendering/meshes/SwfMeshCache.h"
#include "tags/SwfMovie.h"

namespace Veltrane::Core {

namespace {

constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kDefaultIdle = 2 * kMillisecond;
constexpr std::int64_t kIdleMargin = 3 * kMillisecond;
constexpr std::int64_t kLongestIdle = 16'666'666;
constexpr std::int64_t kShortestIdleAfterFrames = kMillisecond / 2;
constexpr std::int32_t kMaxCatchUpFrames = 32;

thread_local bool t_inFrame = false;

// Clears the in-frame flag and closes the scheduler's transaction however the frames end.
class FrameLoopScope {
public:
    FrameLoopScope(SwfFrameScheduler& scheduler, std::int32_t normalLimit)
        : scheduler_(scheduler), normalLimit_(normalLimit) {}
    ~FrameLoopScope() {
        t_inFrame = false;
        scheduler_.EndAdvance();
        scheduler_.frameLimit = normalLimit_;
    }
    FrameLoopScope(const FrameLoopScope&) = delete;
    FrameLoopScope& operator=(const FrameLoopScope&) = delete;

private:
    SwfFrameScheduler& scheduler_;
    std::int32_t normalLimit_;
};

// One update's script work, closed however it ends.
class ScriptUpdateScope {
public:
    explicit ScriptUpdateScope(IScriptMachineHost* host) : host_(host) {
        if (host_ != nullptr) host_->BeginScriptUpdate();
    }
    ~ScriptUpdateScope() {
        if (host_ != nullptr) host_->EndScriptUpdate();
    }
    ScriptUpdateScope(const ScriptUpdateScope&) = delete;
    ScriptUpdateScope& operator=(const ScriptUpdateScope&) = delete;

private:
    IScriptMachineHost* host_;
};

std::int64_t ToNanoseconds(double seconds) {
    const double ns = seconds * 1e9;
    if (!(ns < 9.0e18)) return std::numeric_limits<std::int64_t>::max();
    if (!(ns > -9.0e18)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ns);
}

}  // namespace

bool SwfRuntime::InFrame() { return t_inFrame; }

double SwfRuntime::ClampFrameRate(double rate) {
    if (!(rate >= 0.01)) return 0.01;
    return std::min(rate, 1000.0);
}

bool SwfRuntime::CaretVisible(double clock, double resetTime) {
    const double elapsed = clock - resetTime;
    return elapsed - std::trunc(elapsed) < 0.5;
}

SwfRuntime::IdlePlan SwfRuntime::PlanIdleWork(const IdleInputs& in) {
    IdlePlan plan;
    const std::int64_t defaultDeadline = in.now + kDefaultIdle;
    const double period = 1.0 / ClampFrameRate(in.frameRate);
    if (in.framesRun == 0) {
        plan.run = true;
        plan.allowVmIdle = true;
        plan.deadline = defaultDeadline;
        if (in.rootPlays) {
            const double f = in.slowDisplay ? 0.0 : std::clamp(in.accumulator / period, 0.0, 1.0);
            const std::int64_t nextFrameDue = in.now + ToNanoseconds((1.0 - f) * period);
            const std::int64_t predictedTick = in.previousTickTime > 0 ? 2 * in.lastTickTime - in.previousTickTime : 0;
            const std::int64_t idleEnd = std::max(predictedTick, nextFrameDue) - kIdleMargin;
            if (idleEnd >= defaultDeadline) plan.deadline = std::min(in.now + kLongestIdle, idleEnd);
        }
        return plan;
    }
    plan.deadline = std::min(defaultDeadline, in.lastTickTime + ToNanoseconds(period / 3.0));
    plan.allowVmIdle = false;
    plan.run = plan.deadline - in.now >= kShortestIdleAfterFrames;
    return plan;
}

std::int32_t SwfRuntime::Update(float dt) {
    SwfPerfScope scope(SwfPerfCategory::RuntimeUpdate);
    if (suspended) return 0;
    previousTickTime = lastTickTime;
    lastTickTime = Now();

    if (dt > 0.0f) {
        const bool before = CaretVisible(caretClock, caretResetTime);
        caretClock += static_cast<double>(dt);
        if (before != CaretVisible(caretClock, caretResetTime) && stage != nullptr) {
            auto* field = dynamic_cast<Display::TextFieldObject*>(stage->focusedObject);
            if (field != nullptr && field->isInput) NotifyUserInput();
        }
    }

    const std::int32_t frames = UpdateCore(dt);

    if (inputManager) inputManager->NoteUpdateFrames(frames);

    if (!workerMode && !movieContexts.empty()) {
        IdleInputs in;
        in.now = Now();
        in.framesRun = frames;
        in.rootPlays = rootClip != nullptr && playing;
        in.frameRate = scheduler.frameRate;
        in.slowDisplay = scheduler.slowDisplay;
        in.accumulator = scheduler.accumulator;
        in.lastTickTime = lastTickTime;
        in.previousTickTime = previousTickTime;
        const IdlePlan plan = PlanIdleWork(in);
        if (plan.run) RunIdleWork(plan.deadline, plan.allowVmIdle, true);
    }
    if (collectorStep) GcHeap::Instance().Collect(false);
    return frames;
}

void SwfRuntime::NotifyUserInput() {
    ++userInputCount;
    if (userInputNoticed) userInputNoticed();
}

void SwfRuntime::DrainQueuedWork() {
    RunNetworkResults();
    if (scriptMachines) scriptMachines->DrainQueuedWork(*this);
}

std::int32_t SwfRuntime::UpdateCore(float dt) {
    Display::TextFieldObject::TickLiveFields();
    UpdateSurroundings(dt);

    DrainQueuedWork();
    for (std::int32_t round = 0; round < kMaxPumpRounds; ++round) {
        if (!shellPump || !shellPump()) break;
        DrainQueuedWork();
    }
    if (hostTick) hostTick();
    RunHostTick();
    UpdateMouseLeave();
    if (scriptMachines) {
        const ScriptUpdateScope update(scriptMachines.get());
        scriptMachines->RunPostActions(*this);
    }

    if (rootClip == nullptr || !playing) return 0;

    if (stage == nullptr) throw NullReferenceException("Object reference not set to an instance of an object.");
    const double rate = ClampFrameRate(static_cast<double>(stage->frameRate));
    scheduler.frameRate = static_cast<float>(rate);
    const double period = 1.0 / rate;

    const std::int32_t normalLimit = scheduler.frameLimit;
    // No stream sounds play yet, so they never lead their clips.
    const double clampedDt = std::clamp(static_cast<double>(dt), 0.001, 0.1);
    smoothedTickInterval = smoothedTickInterval > 0.0 ? 0.9 * smoothedTickInterval + 0.1 * clampedDt : clampedDt;

    bool catchingUp = false;
    if (smoothedTickInterval / period >= 1.5) {
        const auto n = static_cast<std::int32_t>(
            std::min(std::ceil(smoothedTickInterval / period), static_cast<double>(kMaxCatchUpFrames)));
        if (n > normalLimit) {
            scheduler.frameLimit = n;
            catchingUp = true;
        }
    }
    const std::int64_t catchUpStart = catchingUp ? Now() : 0;
    const std::int64_t catchUpBudget = ToNanoseconds(smoothedTickInterval / 2.0);

    std::int32_t frameCap = std::numeric_limits<std::int32_t>::max();
    if (fixedStepMode) {
        frameCap = 1;
        if (clockAccumulates) clockAccumulated += static_cast<std::int64_t>(std::trunc(period * 1e9));
    }

    // ActionScript 3 movies that skip frames run no more owed frames in one
    // tick than fit into one period at their recent cost.
    const bool timeFrames = scriptMachines && scriptMachines->HasAvm2() && scriptMachines->SkipsSlowFrames() && movie &&
                            movie->IsActionScript3;
    if (timeFrames) frameCap = std::min(frameCap, frameTimes.FramesThisTick(scheduler.frameLimit, period));

    std::int32_t recorded = -1;
    if (!workerMode && recordedFrames) {
        recorded = recordedFrames();
        if (recorded > kMaxRecordedFramesPerTick) {
            if (diagnostics)
                diagnostics->Warn(SwfDiagnosticCategories::Parser,
                                  "A recorded step asks for " + std::to_string(recorded) + " frames; " +
                                      std::to_string(kMaxRecordedFramesPerTick) + " run.");
            recorded = kMaxRecordedFramesPerTick;
        }
    }

    scheduler.BeginAdvance(dt);
    FrameLoopScope scope(scheduler, normalLimit);
    const double periodMs = period * 1000.0;
    std::int32_t count = 0;
    for (;;) {
        if (recorded >= 0) {
            if (count >= recorded) break;
            scheduler.ForceTick();
        } else {
            if (count >= frameCap) break;
            if (count >= normalLimit && catchingUp && Now() - catchUpStart >= catchUpBudget) break;
            if (!scheduler.ConsumeTick()) break;
        }
        const std::int64_t frameStart = timeFrames ? Now() : 0;
        RunMovieFrame(periodMs);
        if (timeFrames) frameTimes.Add(static_cast<double>(Now() - frameStart) / 1e9);
        ++count;
        ++framesRunTotal;
        t_inFrame = false;
        Display::DisplayList::AdvanceFrameStamp(true);
    }
    return count;
}

void SwfRuntime::RunMovieFrame(double periodMs) {
    ++networkFrameNumber;
    t_inFrame = true;
    if (diagnostics) diagnostics->BeginFrame();
    if (scriptMachines) scriptMachines->BeginMovieFrame();

    if (stage != nullptr && stage->dragState != nullptr)
        stage->UpdateDrag(inputManager ? inputManager->PointerPosition() : Types::Vector2{});

    WorkOffPendingRemovals();

    const ScriptUpdateScope update(scriptMachines.get());
    const bool scripted = scriptMachines && scriptMachines->AdvanceTimelines(*this);
    if (!scripted && IsExecutionListActive()) {
        RunExecutionList();
    } else if (!scripted) {
        if (rootClip == nullptr) throw NullReferenceException("Object reference not set to an instance of an object.");
        rootClip->AdvanceFrame();
    }
    if (scriptMachines) {
        if (scriptMachines->HasAvm2()) RunRemovedClipScripts();
        scriptMachines->RunPostActions(*this);
        scriptMachines->RunFramePhases(*this, periodMs);
    }
    ++housekeepingFrameNumber;
    // Bitmap surfaces are process-wide main-thread state: workers leave them alone.
    if (!workerMode && (housekeepingFrameNumber % 32 == 0 || Display::SwfBitmapSurface::IsOverMemoryBudget() ||
                        Display::SwfBitmapSurface::HousekeepingOverdue()))
        Display::SwfBitmapSurface::Housekeeping();
    if (scriptMachines) scheduler.ChargeHeldTime(scriptMachines->HeldTimeMilliseconds());
}

bool SwfRuntime::SubtreeHasUnloadHandlers(Display::DisplayObject* object) {
    if (object == nullptr) return false;
    // Iterative: a script can nest clips deeper than the stack allows.
    std::vector<Display::DisplayObject*> pending{object};
    while (!pending.empty()) {
        Display::DisplayObject* current = pending.back();
        pending.pop_back();
        if (Display::MovieClip* clip = current->AsMovieClip()) {
            if (clip->pendingUnloadCount > 0) return true;
        }
        if (Display::DisplayObjectContainer* container = current->AsContainer()) {
            for (Display::DisplayObject* child : container->children) pending.push_back(child);
        }
    }
    return false;
}

bool SwfRuntime::IsRemovalPending(Display::DisplayObject* object) const {
    return std::find(pendingRemovals.begin(), pendingRemovals.end(), object) != pendingRemovals.end();
}

void SwfRuntime::DeferRemoval(Display::DisplayObject* object) {
    if (object != nullptr && !IsRemovalPending(object)) pendingRemovals.push_back(object);
}

void SwfRuntime::WorkOffPendingRemovals() {
    if (pendingRemovals.empty()) return;
    std::vector<Display::DisplayObject*> list;
    list.swap(pendingRemovals);
    std::vector<Display::DisplayObject*> kept;
    for (Display::DisplayObject* object : list) {
        if (object->parent != nullptr && SubtreeHasUnloadHandlers(object)) {
            kept.push_back(object);
            continue;
        }
        if (Display::MovieClip* clip = object->AsMovieClip()) clip->MarkRemovedRecursive();
        object->OnRemoved();
        if (object->parent != nullptr) object->parent->RemoveChild(object);
    }
    // Removal notices may defer more objects; they follow the ones kept.
    kept.insert(kept.end(), pendingRemovals.begin(), pendingRemovals.end());
    pendingRemovals.swap(kept);
}

}  // namespace Veltrane::Core
