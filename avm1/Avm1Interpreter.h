// Runs ActionScript 1/2 byte code for one context: timeline blocks, clip
// events, frame calls and the bodies of script functions. Every read of the
// byte code is bounds-checked; the operand stack, call depth and native stack
// are capped, and a run can be given a budget of actions.
//
// Frames see a scope list: index 0 is the `_global` object, index 1 the
// script object of the frame's target clip (when there is a clip), then
// `with` objects and, in function frames, the activation object.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1DecodedCode.h"
#include "avm1/Avm1NavigationRequest.h"
#include "avm1/Avm1Value.h"

namespace Veltrane {
class GcString;
}

namespace Veltrane::Display {
class DisplayObject;
class MovieClip;
}  // namespace Veltrane::Display

namespace Veltrane::Avm1 {

class Avm1Function;
class Avm1Object;
namespace Avm1InterpreterDetail {
class Avm1ScopeList;
}

// A script exception (Throw) travelling through frames.
struct Avm1ThrownException {
    Avm1Value value;
};

// The operand stack: slots grow by doubling and are never given back during a
// run. Only the slots below the count are live: the collector traces those,
// and a push overwrites a slot before it is read again.
class Avm1OperandStack {
public:
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Avm1Value* begin() const { return items_.data(); }
    const Avm1Value* end() const { return items_.data() + count_; }
    Avm1Value& back() { return items_[count_ - 1]; }
    Avm1Value& at(std::size_t index) { return items_[index]; }
    [[gnu::always_inline]] void push_back(const Avm1Value& value) {
        if (count_ == capacity_) [[unlikely]]
            Grow();
        items_[count_++] = value;
    }
    [[gnu::always_inline]] void pop_back() { --count_; }
    // Raw access for the run loop's in-place operations: the top n values
    // (the caller checked that there are n), dropping n, and room for n
    // more (counted at once; the caller writes every one).
    [[gnu::always_inline]] Avm1Value* Top(std::size_t n) { return items_.data() + (count_ - n); }
    [[gnu::always_inline]] void Drop(std::size_t n) { count_ -= n; }
    [[gnu::always_inline]] Avm1Value* Extend(std::size_t n) {
        if (capacity_ - count_ < n) [[unlikely]]
            GrowTo(count_ + n);
        Avm1Value* slots = items_.data() + count_;
        count_ += n;
        return slots;
    }
    // For the run loop, which keeps the top in a local while it runs fast
    // actions: the slots, their number, and the count it hands back (never
    // above the capacity).
    Avm1Value* Data() { return items_.data(); }
    std::size_t Capacity() const { return capacity_; }
    void SetSize(std::size_t count) { count_ = count; }
    // Only ever shrinks.
    void resize(std::size_t count) {
        if (count < count_) count_ = count;
    }
    void clear() { count_ = 0; }

private:
    [[gnu::noinline]] void Grow() {
        items_.resize(items_.empty() ? 64 : items_.size() * 2);
        capacity_ = items_.size();
    }
    [[gnu::noinline]] void GrowTo(std::size_t needed) {
        std::size_t size = items_.empty() ? 64 : items_.size();
        while (size < needed) size *= 2;
        items_.resize(size);
        capacity_ = items_.size();
    }

    std::vector<Avm1Value> items_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

// A stack of pointers whose push stays inline (it runs on every call).
template <typename T>
class Avm1PointerStack {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    T* back() const { return items_[count_ - 1]; }
    T* operator[](std::size_t index) const { return items_[index]; }
    T* const* begin() const { return items_.get(); }
    T* const* end() const { return items_.get() + count_; }
    [[gnu::always_inline]] void push_back(T* item) {
        if (count_ == capacity_) [[unlikely]]
            Grow();
        items_[count_++] = item;
    }
    void pop_back() { --count_; }

private:
    [[gnu::noinline]] void Grow() {
        const std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        auto items = std::make_unique<T*[]>(capacity);
        for (std::size_t i = 0; i < count_; ++i) items[i] = items_[i];
        items_ = std::move(items);
        capacity_ = capacity;
    }

    std::unique_ptr<T*[]> items_;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

// A call's arguments in order: a caller's vector, or the few a call by name
// took off the operand stack into its frame's own slots. Valid while the
// call runs.
using Avm1ArgumentSpan = std::span<const Avm1Value>;

// Where a variable lookup found its name.
struct Avm1VariableLookup {
    Avm1Value value;
    Avm1Object* owner = nullptr;
    bool found = false;
};

class Avm1Interpreter final : public Avm1InterpreterHooks {
public:
    explicit Avm1Interpreter(Avm1Context* context);
    ~Avm1Interpreter() override;
    Avm1Interpreter(const Avm1Interpreter&) = delete;
    Avm1Interpreter& operator=(const Avm1Interpreter&) = delete;

    // Runs a whole block (frame actions, init actions, events). The clip is
    // the block's own clip and first target; when none is given, a this-object
    // standing for a clip gives it. False when the run stopped on an error or
    // the interpreter is halted.
    bool ExecuteBlock(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject = nullptr,
                      Display::DisplayObject* clip = nullptr);
    // ExecuteBlock on the next deep-stack thread while this one waits (the
    // entries move there themselves when the native stack runs low). What the
    // helper throws is rethrown here; throws IndexOutOfRangeException when no
    // deeper helper exists.
    bool ExecuteOnLargeStack(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject,
                             Display::DisplayObject* clip);
    // The generic call of a script function there, as `new` (construct) or by
    // the old binding rules (legacy) when asked; the arguments are copied
    // first. Rethrows what the helper threw, script throws included.
    Avm1Value InvokeFunctionOnLargeStack(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                                         int32_t superDepth, bool construct, bool legacy);
    // Runs script work on the next deep-stack thread while this one waits,
    // lending it this thread's script state; rethrows what the job threw.
    // Throws IndexOutOfRangeException when no deeper helper exists.
    static void RunOnLargeStack(const std::function<void()>& job);

    // Brackets one update of the movie (a frame's script work, the post-action
    // work): script time counts from the outermost begin, so the time-out
    // covers every block the update runs. They nest; a run with none open
    // opens its own.
    void BeginUpdateExecution();
    // Throws InvalidOperationException without a matching begin.
    void EndUpdateExecution();
    int32_t UpdateDepth() const { return updateDepth_; }
    // A script exception nobody caught: a warning and a trace line.
    void ReportUncaughtException(const Avm1Value& value);

    void Halt(const std::string& message) override;
    bool InvokeGuarded(Avm1Function* function, int32_t memberId, const Avm1Value& thisValue,
                       const std::vector<Avm1Value>& arguments, Avm1Value& result) override;
    void MarkConstructorCall() override { pendingConstruct_ = true; }
    bool TryGetCurrentFrame(int32_t& swfVersion, Display::MovieClip*& targetClip) override;
    Avm1Value CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                 const std::vector<Avm1Value>& arguments, int32_t superDepth) override;
    Avm1Value RunNativeInFrame(Avm1Context* context, Avm1Function* function, const Avm1Value& thisValue,
                               const std::vector<Avm1Value>& arguments) override;
    bool CurrentFrameIsConstructing() override;
    Display::MovieClip* FindTargetClip(const std::u16string& path) override;
    // The native running through RunNativeInFrame and the frame count when
    // it started; null and -1 when none.
    Avm1Function* RunningNative() const { return nativeCallee_; }
    int32_t RunningNativeDepth() const { return nativeCalleeDepth_; }
    bool IsHalted() const { return halted; }
    // The SWF version of the host event being dispatched while no script
    // runs (0: none). A function the host calls then runs by the legacy
    // rules when the event's movie is SWF 5 or older.
    int32_t EventSwfVersion() const { return eventSwfVersion_; }
    // Sets the event's version for its lifetime and puts the previous back.
    class EventVersionScope {
    public:
        EventVersionScope(Avm1Interpreter* interpreter, int32_t version)
            : interpreter_(interpreter), saved_(interpreter != nullptr ? interpreter->eventSwfVersion_ : 0) {
            if (interpreter_ != nullptr) interpreter_->eventSwfVersion_ = version;
        }
        ~EventVersionScope() {
            if (interpreter_ != nullptr) interpreter_->eventSwfVersion_ = saved_;
        }
        EventVersionScope(const EventVersionScope&) = delete;
        EventVersionScope& operator=(const EventVersionScope&) = delete;

    private:
        Avm1Interpreter* interpreter_;
        int32_t saved_;
    };
    const std::string& HaltMessage() const { return haltMessage; }

    // The action's name for messages; "" for a code without one.
    static const char* ActionName(uint8_t code);

    // Far below memory: 2^24 slots of 24 bytes.
    static constexpr int32_t MaxStackSlots = 1 << 24;
    // Nested Try/With bodies and frame calls run one native level deeper each.
    static constexpr int32_t MaxBlockNesting = 4096;
    // Decoded buffers the cache keeps before it drops those no run holds.
    static constexpr std::size_t DecodedCachePurgeAt = 64;

    // Actions left before every run stops (negative: no budget). For fuzzing
    // and tools; the script time-out applies besides.
    int64_t actionBudget = -1;
    // trace() output; the log when empty.
    std::function<void(const std::u16string&)> traceOutput;
    // Diagnostics as they were reported, newest last (kept for tests, capped).
    std::vector<std::string> reports;
    // Host services the clip actions use; each does nothing while empty.
    std::function<Display::DisplayObject*(Display::DisplayObject*, const std::u16string&, int32_t)> duplicateClip;
    std::function<void()> stopAllSounds;
    // The load forms of GetUrl and GetUrl2 (levels, load-into-target and
    // load-variables bits); true when the request was a load. Empty: every
    // request goes out as a URL request.
    std::function<bool(const Avm1UrlLoad&)> loadIntoTarget;
    // Nanoseconds the host spent waiting on the GPU (readbacks): their growth
    // during a run is not charged to the script time-out.
    std::function<int64_t()> excludedNanoseconds;

    // A target (a path or a display object's script object) relative to a
    // base object, by the interpreter's path rules; null when none matches.
    Display::DisplayObject* ResolveTargetValue(Display::DisplayObject* base, const Avm1Value& value) {
        return ResolveTarget(base, value, false);
    }

    // The operand stack and the four global registers of a run. A block, or
    // a host call of a script function, that starts while another run owns
    // the state runs on a fresh one; the owner's comes back afterwards.
    // Slots above the stack's count are never read: tracing and clearing
    // stop at the count.
    struct Avm1ExecutionState {
        Avm1OperandStack stack;
        Avm1Value globalRegisters[4];
        bool inUse = false;
        // Set at each movie frame's start: runs then leave what they left
        // on the stack, below the next block's base, until the next frame.
        bool clean = false;
    };
    // The movie frame's start: the getTimer read count goes back to 0 and,
    // unless a run owns it, the stack is emptied and marked clean. The
    // global registers stay as they are.
    void ResetExecutionState();
    const Avm1ExecutionState& ExecutionState() const { return state_; }

    // The operand stack (bottom first).
    const Avm1OperandStack& Stack() const { return state_.stack; }
    Avm1Object* Globals();
    // The quality ToggleQuality goes back to.
    const std::u16string& SavedQuality() const { return savedQuality_; }
    // Decoded buffers held by the cache now.
    std::size_t DecodedBufferCount() const { return decodedCache_.size(); }

private:
    struct Frame;
    // Failed: an exception other than a script throw ended the block (reported).
    enum class Flow : uint8_t { Next, Stop, Return, Throw, Failed };

    // --- Frames and runs ---
    Frame* TakeFrame();
    void ReturnFrame(Frame* frame);
    void ReturnCleanFrame(Frame* frame);
    struct FastRun;
    // resume: a fast loop's stop at an action it leaves to this loop, which
    // runs that action first.
    Flow Run(Frame& frame, int32_t start, int32_t end, const FastRun* resume = nullptr);
    // What the fast loop of the run needs, and where it stopped.
    struct FastRun {
        Avm1DecodedCode* decoded = nullptr;
        Avm1Value* registers = nullptr;
        uint32_t registerCount = 0;
        const Avm1ConstantPool* pool = nullptr;
        int32_t start = 0;
        int32_t end = 0;
        int32_t size = 0;
        bool legacy = false;
        bool budgeted = false;
        int32_t pc = 0;
        int32_t pos = 0;
        uint8_t op = 0;
        Avm1DecodedAction* current = nullptr;
        // The running frame (for the call handler).
        Frame* frame = nullptr;
        // Calls the loop is running in place above the frame.
        int32_t inlined = 0;
    };
    // Slow: the action at pos (pc is past it) is the run loop's. Throw: a
    // call the loop made threw (pendingThrow holds the value).
    enum class FastExit : uint8_t { Slow, End, Stop, PastEnd, Return, Throw };
    FastExit RunFast(FastRun& run);
    FastExit RunFastLoop(FastRun& run);
    // Ends the calls the fast loop was running in place when an exception
    // leaves it; the run's exit is the starting frame's call.
    void LeaveInlinedCalls(FastRun& run);
    // Entered: the callee's frame is pushed, for the fast loop to run.
    enum class FastCall : uint8_t { NotTaken, Done, Threw, Halted, Entered };
    // The call's arguments lie below `skip` values on the stack's top.
    FastCall CallByNameFromFastLoop(Frame& frame, Avm1DecodedAction& action, const Avm1Value& nameValue, double wanted,
                                    std::size_t skip);
    // CallMethod: the arguments lie below the count, the object and the name.
    FastCall CallMethodFromFastLoop(Frame& frame, Avm1DecodedAction& action, const Avm1Value& name, Avm1Object* object,
                                    double wanted);
    struct PooledFrame;
    FastCall FinishCallFromFastLoop(Frame& frame, PooledFrame& held, std::size_t count, Avm1Function* function,
                                    const Avm1Value& self, int32_t superDepth);
    Frame* TakeFrameWithArguments(std::size_t count, std::size_t skip);
    void EnterFunctionFrame(Frame* frame);
    [[gnu::cold]] Flow RunCallOnLargeStack(Frame& frame, const FastRun& resume);
    // Pops the frame (AbandonFunctionCall); gives its return value.
    Avm1Value LeaveFunctionFrame(Frame* frame);
    Flow RunNested(Frame& frame, int32_t start, int32_t end);
    Flow RunTimelineBlock(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject,
                          Display::DisplayObject* clip, bool explicitThis,
                          int64_t hostSequence = std::numeric_limits<int64_t>::max(), const char* name = "[timeline]",
                          bool reportFailures = false);
    std::shared_ptr<Avm1DecodedCode> Decoded(const Avm1Code& code, int32_t swfVersion);
    Avm1Value CallFunction(Avm1Function* function, const Avm1Value& thisValue, const std::vector<Avm1Value>& args,
                           int32_t superDepth = -1);
    // The generic call of a script function: limits, pending flags, the
    // execution state and the report of a throw nobody can catch.
    Avm1Value InvokeFunction(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                             int32_t superDepth);
    Avm1Value InvokeFunctionCore(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                                 int32_t superDepth);
    // The short road of the call actions for nested calls of script
    // functions: CanCallDirectly says beforehand that none of the generic
    // call's checks and scopes is needed.
    // inPlace: the fast loop runs the call without a native level of its own.
    bool CanCallDirectly(const Frame& caller, const Avm1Function* function, bool inPlace = false) const;
    Flow CallFunctionDirect(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                            int32_t superDepth, Avm1Value& result);
    // A call's frame: target, version, scope list, registers, code (the
    // function's code prepared first).
    Avm1Value RootThis();
    void SetUpFunctionFrame(Frame& frame, Avm1Function* function, const Avm1Value& thisValue, int32_t superDepth,
                            bool construct, bool legacy);
    void PreloadFunctionLocals(Frame& frame, Avm1Function* function, Avm1ArgumentSpan args, const Avm1Value& thisValue);
    // PreloadFunctionLocals for DefineFunction and flagged DefineFunction2 functions.
    void PreloadFlaggedLocals(Frame& frame, Avm1Function* function, Avm1ArgumentSpan args, const Avm1Value& thisValue);
    // Fills the frame's scope list (kept to reuse its storage).
    void BuildFunctionScope(Avm1InterpreterDetail::Avm1ScopeList& scopes, const Avm1Function* function, bool lexical,
                            Display::DisplayObject* target, int32_t version);
    Frame* TakeFunctionFrame(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                             int32_t superDepth, bool construct, bool legacy);
    // Runs the set-up frame (from the fast loop first when asked); the frame
    // goes back to the pool on every way out.
    Flow RunFunctionFrame(Frame* frame, Avm1Value& result, bool fastFirst);
    Flow RunFunctionBodyFast(Frame* frame);
    void AbandonFunctionCall(Frame* frame);
    Flow CallFromFrame(Frame& frame, Avm1Function* function, const Avm1Value& self, Avm1ArgumentSpan args,
                       const std::vector<Avm1Value>* vector, int32_t superDepth, Avm1Value& result);
    // Decodes the function's code for this interpreter; false when its body
    // lies outside the code.
    bool PrepareFunctionCode(Avm1Function* function);
    Flow ConstructAndPush(Avm1Function* function, const std::vector<Avm1Value>& args);
    // Null (after the warning) for a malformed payload; bodyLength is the
    // body's size, clipped to the block.
    Avm1Function* DefineFunction(Frame& frame, const uint8_t* payload, int32_t length, int32_t bodyStart,
                                 int32_t blockEnd, bool isFunction2, int32_t& bodyLength);
    bool CallFrame(Frame& frame, const Avm1Value& operand);
    // calleeRunning: the callee's frame is already on the frame stack.
    Avm1Object* MakeArguments(Avm1ArgumentSpan args, Avm1Function* callee, bool calleeRunning);
    void MaterializeLazyLocals(Frame& frame);
    Avm1Object* EnsureActivation(Frame& frame);
    std::vector<Avm1Object*> CaptureScopeChain(Frame& frame);

    // --- Stack ---
    // One stack for every frame of a run: a pop reads what lies below the
    // frame's start too (a block can pop what an earlier block of the movie
    // frame left), and an empty stack reads as undefined.
    [[gnu::always_inline]] void Push(const Avm1Value& value) {
        if (state_.stack.size() >= static_cast<std::size_t>(MaxStackSlots)) [[unlikely]]
            StackFull();
        state_.stack.push_back(value);
    }
    [[gnu::always_inline]] Avm1Value Pop() {
        if (state_.stack.empty()) [[unlikely]]
            return Avm1Value();
        Avm1Value value = state_.stack.back();
        state_.stack.pop_back();
        return value;
    }
    // The top n values in place; null when the stack holds fewer.
    [[gnu::always_inline]] Avm1Value* Operands(std::size_t n) {
        return state_.stack.size() >= n ? state_.stack.Top(n) : nullptr;
    }
    Avm1Value& Top() {
        if (state_.stack.empty()) [[unlikely]]
            Push(Avm1Value());
        return state_.stack.back();
    }
    // Throws OutOfMemoryException: the run ends and its entry reports it.
    [[noreturn, gnu::noinline, gnu::cold]] void StackFull();
    std::vector<Avm1Value> PopArguments(const Avm1Value& count);
    std::vector<Avm1Value> TakeArgumentVector();
    void ReturnArguments(std::vector<Avm1Value>&& arguments);
    struct ArgumentsReturn;

    // --- Lookup and paths ---
    Avm1VariableLookup FindVariable(Frame& frame, const std::u16string& name);
    Avm1VariableLookup FindVariableCached(Frame& frame, Avm1DecodedAction& action, const Avm1Value& nameValue);
    void SetVariable(Frame& frame, const std::u16string& name, const Avm1Value& value);
    void DefineLocal(Frame& frame, const std::u16string& name, const Avm1Value& value);
    void DeclareLocal(Frame& frame, const std::u16string& name);
    bool DeleteVariable(Frame& frame, const std::u16string& name);
    bool IsThisName(const Frame& frame, const std::u16string& name) const;
    bool FindSpecialName(Frame& frame, const std::u16string& name, Avm1Value& value);
    Avm1Object* ResolvePath(Frame& frame, Avm1Object* base, const std::u16string& path, bool allowSpecials,
                            bool allowThis);
    Avm1Object* ResolvePathInScopes(Frame& frame, const std::u16string& path);
    Display::DisplayObject* ResolveTargetPath(Display::DisplayObject* base, const std::u16string& text,
                                              bool emptyYieldsBase);
    Display::DisplayObject* ResolveTarget(Display::DisplayObject* base, const Avm1Value& value, bool emptyYieldsBase);
    void SetTargetPath(Frame& frame, const std::u16string& text);
    void RefreshTimelineScope(Frame& frame);
    Display::DisplayObject* TargetOrRoot(const Frame& frame);
    Display::DisplayObject* LiveDefiningClip(Display::DisplayObject* clip);
    Display::DisplayObject* LiveTargetOrRoot(const Frame& frame);
    Avm1Object* TimelineObject(const Frame& frame);
    bool IgnoreCase() const;

    // --- Action families ---
    Flow TimelineAction(Frame& frame, const Avm1DecodedAction& action, int32_t& skip);
    void GotoFrameByValue(Frame& frame, const Avm1Value& operand, bool play, int32_t bias);
    bool SplitFrameTarget(Frame& frame, const std::u16string& text, Display::MovieClip*& clip,
                          std::u16string& frameText);
    bool OwnClipRule(const Frame& frame, Display::DisplayObject* clip) const;
    void ToggleQuality();
    Avm1Value GetPropertyByIndex(Frame& frame, const Avm1Value& target, int32_t index);
    void SetPropertyByIndex(Frame& frame, const Avm1Value& target, int32_t index, Avm1Value value);
    void ClipAction(Frame& frame, uint8_t op);
    bool InstanceOf(Avm1Object* object, Avm1Object* constructor);
    void Extends(Avm1Object* subclass, Avm1Object* superclass);
    void PushEnumeratedNames(const Avm1Value& value);

    Avm1Object* UrlVariables(Frame& frame);
    void SendUrlRequest(Frame& frame, const std::u16string& url, const std::u16string& target, int32_t method,
                        bool loadTarget, bool loadVariables, bool fromGetUrl2);
    void Report(const std::string& message);
    [[gnu::noinline, gnu::cold]] void ReportJumpOutside(uint8_t op, int32_t pos);
    void TraceText(const std::u16string& text);
    bool CheckTimeout();
    void ReportScriptTimeout(int32_t seconds);
    struct UpdateScope;
    void RunClipActionsQueuedSince(const Frame& frame, const Avm1Function* callee);
    int64_t ExcludedNanoseconds() const;

    Avm1Context* context;
    Avm1InterpreterHooks* previousHooks;
    // The state in use; states of the runs a nested run interrupted wait in
    // savedStates_ (traced from there).
    Avm1ExecutionState state_;
    std::vector<Avm1ExecutionState*> savedStates_;
    struct StateClaim;
    void ClaimState();
    void ReleaseState();
    Avm1PointerStack<Frame> frames;
    // Recycled frames, linked through Frame::nextFree (owned; deleted with the interpreter).
    Frame* freeFrames_ = nullptr;
    int32_t freeFrameCount_ = 0;
    std::vector<Avm1Object*> activationPool_;
    std::vector<std::vector<Avm1Value>> argumentPool_;
    Avm1Object* ownGlobals = nullptr;
    // How often each watcher or accessor key is running now (absent: not running).
    std::unordered_map<int32_t, int32_t> guardDepths_;
    Avm1ThrownException pendingThrow;
    Avm1PoolValues constantPool_;
    std::unordered_map<uint64_t, std::shared_ptr<Avm1DecodedCode>> decodedCache_;
    std::size_t decodedPurgeAt_ = DecodedCachePurgeAt;
    std::shared_ptr<Avm1DecodedRegistry> decodedRegistry_ = std::make_shared<Avm1DecodedRegistry>();
    // The last GetVariable that gave null (for the no-property warning).
    std::u16string nullVariableName_;
    const Avm1DecodedCode* nullVariableCode_ = nullptr;
    int32_t nullVariableOffset_ = -1;
    int32_t currentActionOffset_ = 0;
    std::u16string savedQuality_ = u"HIGH";
    // Names for-in pushed, pinned while they stay here.
    std::unordered_map<std::u16string, GcString*> internedNames_;
    uint32_t rootId = 0;
    int32_t callDepth = 0;
    int32_t frameCallDepth_ = 0;
    int32_t nesting = 0;
    int32_t actionsSinceTimeoutCheck = 0;
    // The timing profiler's switch (calls take the generic road while it is on).
    const bool* profilerEnabled_;
    bool pendingConstruct_ = false;
    bool pendingLegacyCall_ = false;
    int32_t eventSwfVersion_ = 0;
    Avm1Function* nativeCallee_ = nullptr;
    int32_t nativeCalleeDepth_ = -1;
    std::chrono::steady_clock::time_point runStart;
    int32_t updateDepth_ = 0;
    int64_t excludedSeen_ = 0;
    // Clip actions run after a timeline script's call are running now.
    bool runningQueuedClipActions_ = false;
    bool halted = false;
    std::string haltMessage;
};

}  // namespace Veltrane::Avm1
