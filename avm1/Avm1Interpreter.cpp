#include "avm1/Avm1Interpreter.h"

#include "avm1/Avm1MovieClipObject.h"

#include <algorithm>
#include <array>
#include <typeinfo>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1DisplayObjectWrapper.h"
#include "avm1/Avm1DisplayProperties.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1MovieClipObject.h"
#include "avm1/Avm1MovieLoading.h"
#include "avm1/Avm1Object.h"
#include "avm1/Avm1PrimitiveObject.h"
#include "avm1/Avm1Profiler.h"
#include "avm1/Avm1Shape.h"
#include "base/Exception.h"
#include "base/GcHeap.h"
#include "base/GcString.h"
#include "base/GcTracer.h"
#include "base/LargeStackRunner.h"
#include "base/StackGuard.h"
#include "base/SwfCaseMapping.h"
#include "base/SwfPerfScope.h"
#include "display/DisplayObject.h"
#include "display/DisplayObjectContainer.h"
#include "display/MovieClip.h"
#include "display/Stage.h"
#include "display/SwfBitmapSurface.h"
#include "platform/Log.h"
#include "tags/SwfTimeline.h"

namespace Veltrane::Avm1 {

using Avm1DecodedDetail::ReadU16;
using Avm1DecodedDetail::TerminatedLength;

namespace Avm1InterpreterDetail {

// A DefineFunction2 frame's registers: the storage stays with the pooled
// frame, so a call sets its count and clears that many.
class Avm1RegisterFile {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    Avm1Value* data() { return slots_.get(); }
    const Avm1Value* begin() const { return slots_.get(); }
    const Avm1Value* end() const { return slots_.get() + count_; }
    Avm1Value& operator[](std::size_t index) { return slots_[index]; }
    void clear() { count_ = 0; }
    // count undefined registers (at most 255).
    [[gnu::always_inline]] void Reset(uint32_t count) {
        if (count > capacity_) [[unlikely]] {
            slots_ = std::make_unique<Avm1Value[]>(count);
            capacity_ = count;
        }
        for (uint32_t i = 0; i < count; ++i) slots_[i] = Avm1Value();
        count_ = count;
    }

private:
    std::unique_ptr<Avm1Value[]> slots_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// A frame's scope list. A call copies its function's few scopes in, inline
// (it runs on every call); With and activations grow it past the inline room.
class Avm1ScopeList {
public:
    Avm1ScopeList() = default;
    Avm1ScopeList(const Avm1ScopeList&) = delete;
    Avm1ScopeList& operator=(const Avm1ScopeList&) = delete;
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    Avm1Object*& operator[](std::size_t index) { return items_[index]; }
    Avm1Object* operator[](std::size_t index) const { return items_[index]; }
    Avm1Object* back() const { return items_[count_ - 1]; }
    Avm1Object* const* begin() const { return items_; }
    Avm1Object* const* end() const { return items_ + count_; }
    void clear() { count_ = 0; }
    void pop_back() { --count_; }
    // Drops the scopes past the first count.
    void Truncate(std::size_t count) { count_ = std::min(count_, count); }
    void push_back(Avm1Object* scope) {
        if (count_ == capacity_) [[unlikely]]
            Grow(count_ + 1);
        items_[count_++] = scope;
    }
    // Puts the scope below the top `above` ones.
    void InsertBelowTop(std::size_t above, Avm1Object* scope) {
        if (count_ == capacity_) [[unlikely]]
            Grow(count_ + 1);
        const std::size_t at = count_ - std::min(above, count_);
        for (std::size_t i = count_; i > at; --i) items_[i] = items_[i - 1];
        items_[at] = scope;
        ++count_;
    }
    [[gnu::always_inline]] void Assign(const std::vector<Avm1Object*>& scopes) {
        const std::size_t count = scopes.size();
        if (count > capacity_) [[unlikely]]
            Grow(count);
        Avm1Object* const* from = scopes.data();
        for (std::size_t i = 0; i < count; ++i) items_[i] = from[i];
        count_ = count;
    }
    std::vector<Avm1Object*> ToVector() const { return std::vector<Avm1Object*>(begin(), end()); }

private:
    [[gnu::noinline]] void Grow(std::size_t needed) {
        const std::size_t capacity = std::max(needed, capacity_ * 2);
        auto items = std::make_unique<Avm1Object*[]>(capacity);
        for (std::size_t i = 0; i < count_; ++i) items[i] = items_[i];
        heap_ = std::move(items);
        items_ = heap_.get();
        capacity_ = capacity;
    }

    static constexpr std::size_t kInline = 6;
    Avm1Object* inline_[kInline] = {};
    Avm1Object** items_ = inline_;
    std::size_t count_ = 0;
    std::size_t capacity_ = kInline;
    std::unique_ptr<Avm1Object*[]> heap_;
};

}  // namespace Avm1InterpreterDetail

struct Avm1Interpreter::Frame {
    // Function frames borrow their code and pool from the function;
    // block frames and ConstantPool actions hold owners.
    Avm1DecodedCode* decoded = nullptr;
    std::shared_ptr<Avm1DecodedCode> decodedOwner;
    const Avm1ConstantPool* pool = nullptr;
    Avm1PoolValues poolOwner;
    int32_t swfVersion = 7;
    Avm1InterpreterDetail::Avm1RegisterFile registers;
    Avm1InterpreterDetail::Avm1ScopeList scopes;
    Avm1Object* activation = nullptr;
    Avm1Function* function = nullptr;
    Avm1ArgumentSpan arguments;
    Avm1Value thisValue;
    // The `this` of the call, which a lazily made `super` binds to: a
    // DefineFunction2 function that preloads or suppresses `this` runs with
    // its caller's as `thisValue`.
    Avm1Value superThis;
    Avm1Value returnValue;
    Display::DisplayObject* target = nullptr;
    Display::DisplayObject* scriptClip = nullptr;
    std::size_t stackBase = 0;
    // A function frame's body.
    int32_t entryPc = 0;
    int32_t blockEnd = 0;
    // Where the running action ends (kept for failure reports).
    int32_t pc = 0;
    int32_t withDepth = 0;
    int32_t superDepth = -1;
    bool isFunction = false;
    // Entered through `new` or a constructor call on an existing object.
    bool constructing = false;
    bool explicitThis = false;
    bool activationCaptured = false;
    // `arguments` and `super` locals are made when a name asks for them.
    bool lazyArguments = false;
    bool lazySuper = false;
    // The clip-action sequence when a timeline script began; the largest
    // value for every other frame (nothing runs after its calls).
    int64_t hostSequence = std::numeric_limits<int64_t>::max();
    // "[timeline]", "[frame call]"; null for function frames (messages use the function's name).
    const char* name = nullptr;
    // The next recycled frame while this one waits in the pool.
    Frame* nextFree = nullptr;
    // A call the fast loop runs in place: the caller's call record it goes
    // on after, the version the call replaced, and the callee's arguments
    // (read only through `arguments`, which the frame's trace covers).
    Avm1DecodedAction* callAction = nullptr;
    int32_t savedSwfVersion = 0;
    static constexpr std::size_t kArgumentSlots = 8;
    Avm1Value argumentSlots[kArgumentSlots];

    [[gnu::always_inline]] void Clear() {
        decoded = nullptr;
        // Function frames borrow both: most frames have no owner to drop.
        if (decodedOwner != nullptr) [[unlikely]]
            decodedOwner.reset();
        pool = nullptr;
        if (poolOwner != nullptr) [[unlikely]]
            poolOwner.reset();
        registers.clear();
        scopes.clear();
        activation = nullptr;
        function = nullptr;
        arguments = {};
        thisValue = superThis = returnValue = Avm1Value();
        target = scriptClip = nullptr;
        stackBase = 0;
        entryPc = blockEnd = 0;
        pc = 0;
        withDepth = 0;
        superDepth = -1;
        isFunction = constructing = explicitThis = activationCaptured = lazyArguments = lazySuper = false;
        hostSequence = std::numeric_limits<int64_t>::max();
        name = nullptr;
    }
};

namespace {

struct ActionNameEntry {
    uint8_t code;
    const char* name;
};

constexpr ActionNameEntry kActionNames[] = {
    {0x00, "End"},
    {0x04, "NextFrame"},
    {0x05, "PreviousFrame"},
    {0x06, "Play"},
    {0x07, "Stop"},
    {0x08, "ToggleQuality"},
    {0x09, "StopSounds"},
    {0x0A, "Add"},
    {0x0B, "Subtract"},
    {0x0C, "Multiply"},
    {0x0D, "Divide"},
    {0x0E, "Equals"},
    {0x0F, "Less"},
    {0x10, "And"},
    {0x11, "Or"},
    {0x12, "Not"},
    {0x13, "StringEquals"},
    {0x14, "StringLength"},
    {0x15, "StringExtract"},
    {0x17, "Pop"},
    {0x18, "ToInteger"},
    {0x1C, "GetVariable"},
    {0x1D, "SetVariable"},
    {0x20, "SetTarget2"},
    {0x21, "StringAdd"},
    {0x22, "GetProperty"},
    {0x23, "SetProperty"},
    {0x24, "CloneSprite"},
    {0x25, "RemoveSprite"},
    {0x26, "Trace"},
    {0x27, "StartDrag"},
    {0x28, "EndDrag"},
    {0x29, "StringLess"},
    {0x2A, "Throw"},
    {0x2B, "CastOp"},
    {0x2C, "ImplementsOp"},
    {0x2D, "FsCommand2"},
    {0x30, "RandomNumber"},
    {0x31, "MbStringLength"},
    {0x32, "CharToAscii"},
    {0x33, "AsciiToChar"},
    {0x34, "GetTime"},
    {0x35, "MbStringExtract"},
    {0x36, "MbCharToAscii"},
    {0x37, "MbAsciiToChar"},
    {0x3A, "Delete"},
    {0x3B, "Delete2"},
    {0x3C, "DefineLocal"},
    {0x3D, "CallFunction"},
    {0x3E, "Return"},
    {0x3F, "Modulo"},
    {0x40, "NewObject"},
    {0x41, "DefineLocal2"},
    {0x42, "InitArray"},
    {0x43, "InitObject"},
    {0x44, "TypeOf"},
    {0x45, "TargetPath"},
    {0x46, "Enumerate"},
    {0x47, "Add2"},
    {0x48, "Less2"},
    {0x49, "Equals2"},
    {0x4A, "ToNumber"},
    {0x4B, "ToString"},
    {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"},
    {0x4E, "GetMember"},
    {0x4F, "SetMember"},
    {0x50, "Increment"},
    {0x51, "Decrement"},
    {0x52, "CallMethod"},
    {0x53, "NewMethod"},
    {0x54, "InstanceOf"},
    {0x55, "Enumerate2"},
    {0x60, "BitAnd"},
    {0x61, "BitOr"},
    {0x62, "BitXor"},
    {0x63, "BitLShift"},
    {0x64, "BitRShift"},
    {0x65, "BitURShift"},
    {0x66, "StrictEquals"},
    {0x67, "Greater"},
    {0x68, "StringGreater"},
    {0x69, "Extends"},
    {0x81, "GotoFrame"},
    {0x83, "GetUrl"},
    {0x87, "StoreRegister"},
    {0x88, "ConstantPool"},
    {0x8A, "WaitForFrame"},
    {0x8B, "SetTarget"},
    {0x8C, "GotoLabel"},
    {0x8D, "WaitForFrame2"},
    {0x8E, "DefineFunction2"},
    {0x8F, "Try"},
    {0x94, "With"},
    {0x96, "Push"},
    {0x99, "Jump"},
    {0x9A, "GetUrl2"},
    {0x9B, "DefineFunction"},
    {0x9D, "If"},
    {0x9E, "Call"},
    {0x9F, "GotoFrame2"},
};

std::string Hex2(uint8_t code) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[code >> 4], digits[code & 15]};
}

std::string Narrow(const std::u16string& text) {
    std::string result;
    result.reserve(text.size());
    for (char16_t c : text) {
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

// The display object a script object stands for, or null.
Display::DisplayObject* DisplayOf(Avm1Object* object) {
    // Plain objects, the common case, are told by a flag and a virtual test.
    if (object == nullptr || (object->isDisplayWrapper == 0 && !object->IsDisplayObjectWrapper())) return nullptr;
    return Avm1DisplayObjectWrapper::DisplayObjectOf(object);
}

bool EqualsAscii(const std::u16string& text, const char16_t* ascii, bool ignoreCase) {
    std::size_t n = 0;
    while (ascii[n] != 0) ++n;
    if (text.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char16_t a = text[i], b = ascii[i];
        if (ignoreCase) {
            if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
            if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
        }
        if (a != b) return false;
    }
    return true;
}

// A decimal integer text with an optional sign and nothing else.
bool IsSignedDigits(const std::u16string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (i >= text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
    }
    return true;
}

bool IsFiniteIntegral(double x) { return std::isfinite(x) && x == std::floor(x); }

// Removed from the display list: no parent, no stage, not the movie's root.
bool IsRemoved(Avm1Context* context, Display::DisplayObject* object) {
    if (object == nullptr) return true;
    return object->parent == nullptr && object != context->rootClip && object->GetStage() == nullptr;
}

constexpr int32_t kMaxActivationPool = 64;

}  // namespace

const char* Avm1Interpreter::ActionName(uint8_t code) {
    for (const ActionNameEntry& entry : kActionNames) {
        if (entry.code == code) return entry.name;
    }
    return "";
}

Avm1Interpreter::Avm1Interpreter(Avm1Context* context)
    : context(context), previousHooks(context->interpreter), profilerEnabled_(&Avm1Profiler::Instance().enabled) {
    context->interpreter = this;
    rootId = GcHeap::Instance().AddRoot([this](GcTracer& tracer) {
        auto traceState = [&tracer](const Avm1ExecutionState& state) {
            for (const Avm1Value& value : state.stack) tracer.Mark(value._ref);
            for (const Avm1Value& value : state.globalRegisters) tracer.Mark(value._ref);
        };
        traceState(state_);
        for (const Avm1ExecutionState* saved : savedStates_) traceState(*saved);
        tracer.Mark(pendingThrow.value._ref);
        tracer.Mark(ownGlobals);
        for (Avm1Object* object : activationPool_) tracer.Mark(object);
        for (Avm1DecodedCode* code : decodedRegistry_->live) code->TraceCaches(tracer);
        for (Frame* frame : frames) {
            for (const Avm1Value& value : frame->registers) tracer.Mark(value._ref);
            for (Avm1Object* object : frame->scopes) tracer.Mark(object);
            for (const Avm1Value& value : frame->arguments) tracer.Mark(value._ref);
            tracer.Mark(frame->activation);
            tracer.Mark(frame->function);
            tracer.Mark(frame->thisValue._ref);
            tracer.Mark(frame->superThis._ref);
            tracer.Mark(frame->returnValue._ref);
            tracer.Mark(frame->target);
            tracer.Mark(frame->scriptClip);
        }
    });
}

Avm1Interpreter::~Avm1Interpreter() {
    while (Frame* frame = freeFrames_) {
        freeFrames_ = frame->nextFree;
        delete frame;
    }
    GcHeap::Instance().RemoveRoot(rootId);
    for (auto& entry : internedNames_) GcHeap::Instance().Unpin(entry.second);
    if (context->interpreter == this) context->interpreter = previousHooks;
}

Avm1Object* Avm1Interpreter::Globals() {
    Avm1Object* global = context->GetGlobal();
    if (global != nullptr) return global;
    if (ownGlobals == nullptr) ownGlobals = Avm1Object::Create();
    return ownGlobals;
}

void Avm1Interpreter::Report(const std::string& message) {
    if (reports.size() >= 256) reports.erase(reports.begin());
    reports.push_back(message);
    if (context->warn) {
        context->warn("Avm1", message);
    } else {
        Log::Warning("%s", message.c_str());
    }
}

void Avm1Interpreter::TraceText(const std::u16string& text) {
    if (traceOutput) {
        traceOutput(text);
    } else {
        Log::Info("[SWF trace] %s", Narrow(text).c_str());
    }
}

void Avm1Interpreter::Halt(const std::string& message) {
    if (halted) return;
    halted = true;
    haltMessage = message + " AVM1 was halted.";
    context->lastHaltMessage = haltMessage;
    Report(haltMessage);
}

// Watchers and accessors call script through here: a key already running
// may run again only up to the limit (once below SWF 7, 65 deep from SWF 7),
// so a watcher that stores its own property, or a getter that reads
// itself, ends instead of recursing without bound.
bool Avm1Interpreter::InvokeGuarded(Avm1Function* function, int32_t key, const Avm1Value& thisValue,
                                    const std::vector<Avm1Value>& arguments, Avm1Value& result) {
    result = Avm1Value();
    if (halted || function == nullptr) return false;
    const auto found = guardDepths_.find(key);
    const int32_t count = found != guardDepths_.end() ? found->second : 0;
    int32_t version = !frames.empty() ? frames.back()->swfVersion : 0;
    if (version <= 0) {
        Display::DisplayObject* clip = !frames.empty() ? frames.back()->scriptClip : nullptr;
        Display::MovieClip* movieClip = clip != nullptr ? clip->AsMovieClip() : nullptr;
        version = context->SwfVersionOf(movieClip != nullptr ? movieClip : context->rootClip);
    }
    if (count >= (version < 7 ? 1 : 65)) return false;
    guardDepths_[key] = count + 1;
    struct Restore {
        std::unordered_map<int32_t, int32_t>& depths;
        int32_t key;
        int32_t count;
        ~Restore() {
            if (count == 0) {
                depths.erase(key);
            } else {
                depths[key] = count;
            }
        }
    } restore{guardDepths_, key, count};
    result = CallFunction(function, thisValue, arguments);
    return true;
}

bool Avm1Interpreter::TryGetCurrentFrame(int32_t& swfVersion, Display::MovieClip*& targetClip) {
    if (frames.empty()) {
        swfVersion = 0;
        targetClip = nullptr;
        return false;
    }
    Frame& frame = *frames.back();
    swfVersion = frame.swfVersion;
    Display::DisplayObject* target = TargetOrRoot(frame);
    targetClip = target != nullptr ? target->AsMovieClip() : nullptr;
    return true;
}

bool Avm1Interpreter::CurrentFrameIsConstructing() { return !frames.empty() && frames.back()->constructing; }

Display::MovieClip* Avm1Interpreter::FindTargetClip(const std::u16string& path) {
    Display::DisplayObject* base = frames.empty() ? context->rootClip : TargetOrRoot(*frames.back());
    Display::DisplayObject* found = ResolveTargetPath(base, path, false);
    return found != nullptr ? found->AsMovieClip() : nullptr;
}

Avm1Value Avm1Interpreter::RunNativeInFrame(Avm1Context* callContext, Avm1Function* function,
                                            const Avm1Value& thisValue, const std::vector<Avm1Value>& arguments) {
    struct Restore {
        Avm1Interpreter& self;
        Avm1Function* callee;
        int32_t depth;
        ~Restore() {
            self.nativeCallee_ = callee;
            self.nativeCalleeDepth_ = depth;
        }
    } restore{*this, nativeCallee_, nativeCalleeDepth_};
    nativeCallee_ = function;
    nativeCalleeDepth_ = static_cast<int32_t>(frames.size());
    return function->native(callContext, thisValue, arguments);
}

bool Avm1Interpreter::IgnoreCase() const { return context->CurrentSwfVersion() < 7; }

// --- Stack ---

void Avm1Interpreter::StackFull() {
    throw OutOfMemoryException("The AVM1 operand stack exceeded its maximum capacity.");
}

// Counts from the script are clamped to what the stack holds: a count never
// allocates more than the values that exist.
std::vector<Avm1Value> Avm1Interpreter::PopArguments(const Avm1Value& countValue) {
    const double count = countValue.IsNumber() ? countValue._number : Avm1Value::ToDouble(countValue, context);
    const std::size_t available = state_.stack.size();
    std::size_t wanted = 0;
    if (count > 0 && !std::isnan(count))
        wanted = count >= static_cast<double>(available) ? available : static_cast<std::size_t>(count);
    std::vector<Avm1Value> result = TakeArgumentVector();
    result.resize(wanted);
    for (std::size_t i = 0; i < wanted; ++i) {
        result[i] = state_.stack.back();
        state_.stack.pop_back();
    }
    return result;
}

// Short vectors come from the pool of returned ones, so calls do not allocate.
std::vector<Avm1Value> Avm1Interpreter::TakeArgumentVector() {
    std::vector<Avm1Value> vector;
    if (!argumentPool_.empty()) {
        vector = std::move(argumentPool_.back());
        argumentPool_.pop_back();
    }
    return vector;
}

void Avm1Interpreter::ReturnArguments(std::vector<Avm1Value>&& arguments) {
    if (argumentPool_.size() < 64 && arguments.capacity() != 0 && arguments.capacity() <= 8)
        argumentPool_.push_back(std::move(arguments));
}

// Hands a call's argument vector back to the pool on every way out.
struct Avm1Interpreter::ArgumentsReturn {
    Avm1Interpreter* owner;
    std::vector<Avm1Value>& arguments;
    ~ArgumentsReturn() { owner->ReturnArguments(std::move(arguments)); }
};

bool Avm1Interpreter::CheckTimeout() {
    if (actionBudget >= 0) {
        if (actionBudget == 0) {
            Halt("The action budget was used up.");
            return false;
        }
        --actionBudget;
    }
    if (actionsSinceTimeoutCheck < 2000) return true;
    actionsSinceTimeoutCheck = 0;
    // A limit of 0 or less would either halt at once or let a loop run for
    // ever: the default applies.
    int32_t seconds = context->EffectiveScriptTimeoutSeconds();
    if (seconds <= 0) seconds = 15;
    // Time the host spent waiting on the GPU moves the start on: it is not the script's.
    const int64_t excluded = ExcludedNanoseconds();
    if (excluded > excludedSeen_) runStart += std::chrono::nanoseconds(excluded - excludedSeen_);
    excludedSeen_ = excluded;
    if (std::chrono::steady_clock::now() - runStart > std::chrono::seconds(seconds)) {
        ReportScriptTimeout(seconds);
        return false;
    }
    return true;
}

void Avm1Interpreter::ReportScriptTimeout(int32_t seconds) {
    if (halted) return;
    std::string script = "[unknown]";
    std::string on = "[no target]";
    int32_t offset = 0;
    if (!frames.empty()) {
        const Frame& frame = *frames.back();
        if (frame.name != nullptr) {
            script = frame.name;
        } else if (frame.function != nullptr) {
            script = frame.function->name.empty() ? "[anonymous]" : Narrow(frame.function->name);
        }
        if (Display::DisplayObject* target = TargetOrRoot(frame)) on = Narrow(target->GetTargetPath());
        offset = currentActionOffset_;
    }
    halted = true;
    haltMessage = "Script '" + script + "' exceeded the movie's " + std::to_string(seconds) +
                  "-second ScriptLimits timeout at action offset " + std::to_string(offset) + " on " + on +
                  " (getTimer reads " + std::to_string(context->getTimerCalls) + ", compatibility offset " +
                  std::to_string(context->getTimerNudge) + "ms) and AVM1 was halted.";
    context->lastHaltMessage = haltMessage;
    Report(haltMessage);
}

int64_t Avm1Interpreter::ExcludedNanoseconds() const {
    return excludedNanoseconds ? excludedNanoseconds() : Display::SwfBitmapSurface::ScriptExcludedNanoseconds();
}

void Avm1Interpreter::BeginUpdateExecution() {
    if (updateDepth_ == 0) {
        runStart = std::chrono::steady_clock::now();
        excludedSeen_ = ExcludedNanoseconds();
        actionsSinceTimeoutCheck = 0;
        context->ResetGetTimer();
    }
    ++updateDepth_;
}

void Avm1Interpreter::EndUpdateExecution() {
    if (updateDepth_ < 1)
        throw InvalidOperationException("AVM1 update execution boundary ended without a matching begin.");
    if (--updateDepth_ == 0) context->ResetGetTimer();
}

// A run that starts with no update open times itself.
struct Avm1Interpreter::UpdateScope {
    Avm1Interpreter& owner;
    bool opened;
    explicit UpdateScope(Avm1Interpreter& interpreter) : owner(interpreter), opened(interpreter.updateDepth_ == 0) {
        if (opened) owner.BeginUpdateExecution();
    }
    ~UpdateScope() {
        if (opened) owner.EndUpdateExecution();
    }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;
};

void Avm1Interpreter::ReportUncaughtException(const Avm1Value& value) {
    std::u16string text;
    if (value.IsString()) {
        text = Avm1Value::AsString(value);
    } else {
        try {
            text = Avm1Value::ToText(value, context);
        } catch (const Avm1ThrownException&) {
            text = u"[type Object]";
        }
    }
    Report("Uncaught ActionScript exception: " + Narrow(text));
    TraceText(u"Warning: Uncaught exception, " + text);
}

// --- Execution state ---

void Avm1Interpreter::ClaimState() {
    if (!state_.clean) state_.stack.clear();
    for (Avm1Value& value : state_.globalRegisters) value = Avm1Value();
    state_.inUse = true;
}

void Avm1Interpreter::ReleaseState() {
    if (!state_.clean) state_.stack.clear();
    for (Avm1Value& value : state_.globalRegisters) value = Avm1Value();
    state_.inUse = false;
}

void Avm1Interpreter::ResetExecutionState() {
    context->ResetGetTimerCalls();
    if (state_.inUse) return;
    state_.stack.clear();
    state_.clean = true;
}

// A run's hold on the execution state. A run that starts while another owns
// it runs on a fresh state and gives the owner's back at its end.
struct Avm1Interpreter::StateClaim {
    Avm1Interpreter& owner;
    std::unique_ptr<Avm1ExecutionState> saved;
    explicit StateClaim(Avm1Interpreter& interpreter) : owner(interpreter) {
        if (owner.state_.inUse) {
            saved = std::make_unique<Avm1ExecutionState>(std::move(owner.state_));
            owner.state_ = Avm1ExecutionState();
            owner.savedStates_.push_back(saved.get());
        }
        owner.ClaimState();
    }
    ~StateClaim() {
        owner.ReleaseState();
        if (saved) {
            owner.savedStates_.pop_back();
            owner.state_ = std::move(*saved);
        }
    }
    StateClaim(const StateClaim&) = delete;
    StateClaim& operator=(const StateClaim&) = delete;
};

// --- Frames ---

[[gnu::always_inline]] inline Avm1Interpreter::Frame* Avm1Interpreter::TakeFrame() {
    Frame* frame = freeFrames_;
    if (frame == nullptr) [[unlikely]]
        return new Frame();
    freeFrames_ = frame->nextFree;
    frame->nextFree = nullptr;
    --freeFrameCount_;
    return frame;
}

// A frame of the pool that nothing but its argument slots was written to.
[[gnu::always_inline]] inline void Avm1Interpreter::ReturnCleanFrame(Frame* frame) {
    if (freeFrameCount_ >= 256) [[unlikely]] {
        delete frame;
        return;
    }
    frame->nextFree = freeFrames_;
    freeFrames_ = frame;
    ++freeFrameCount_;
}

[[gnu::always_inline]] inline void Avm1Interpreter::ReturnFrame(Frame* frame) {
    if (frame->activation != nullptr && !frame->activationCaptured &&
        static_cast<int32_t>(activationPool_.size()) < kMaxActivationPool) {
        frame->activation->Reset();
        frame->activation->ClearPrototype();
        activationPool_.push_back(frame->activation);
    }
    frame->Clear();
    if (freeFrameCount_ < 256) [[likely]] {
        frame->nextFree = freeFrames_;
        freeFrames_ = frame;
        ++freeFrameCount_;
    } else {
        delete frame;
    }
}

std::shared_ptr<Avm1DecodedCode> Avm1Interpreter::Decoded(const Avm1Code& code, int32_t swfVersion) {
    const uint64_t key = (reinterpret_cast<uintptr_t>(code.get()) << 4) ^ static_cast<uint64_t>(swfVersion & 15);
    auto found = decodedCache_.find(key);
    if (found != decodedCache_.end() && found->second->Code() == code && found->second->SwfVersion() == swfVersion)
        return found->second;
    if (decodedCache_.size() >= decodedPurgeAt_) {
        // Buffers no run or function holds any more go; the rest stay decoded.
        for (auto it = decodedCache_.begin(); it != decodedCache_.end();) {
            it = it->second.use_count() == 1 ? decodedCache_.erase(it) : std::next(it);
        }
        decodedPurgeAt_ = std::max(DecodedCachePurgeAt, decodedCache_.size() * 2);
    }
    auto decoded = std::make_shared<Avm1DecodedCode>(code, swfVersion, decodedRegistry_);
    decodedCache_[key] = decoded;
    return decoded;
}

Avm1Object* Avm1Interpreter::TimelineObject(const Frame& frame) {
    Display::DisplayObject* object = TargetOrRoot(frame);
    return object != nullptr ? context->WrapDisplayObject(object) : nullptr;
}

// The frame's target, else the root of its own clip, else the context's root.
Display::DisplayObject* Avm1Interpreter::TargetOrRoot(const Frame& frame) {
    if (frame.target != nullptr) return frame.target;
    Display::DisplayObject* own = frame.scriptClip != nullptr ? frame.scriptClip : context->rootClip;
    if (own == nullptr) return nullptr;
    Display::MovieClip* root = context->RootOf(own);
    return root != nullptr ? root : own;
}

Display::DisplayObject* Avm1Interpreter::LiveTargetOrRoot(const Frame& frame) {
    Display::DisplayObject* object = frame.target != nullptr ? frame.target : frame.scriptClip;
    if (object != nullptr && !IsRemoved(context, object)) return object;
    Display::DisplayObject* own = frame.scriptClip != nullptr ? frame.scriptClip : context->rootClip;
    Display::MovieClip* root = own != nullptr ? context->RootOf(own) : nullptr;
    if (root != nullptr) return root;
    return context->rootClip;
}

void Avm1Interpreter::RefreshTimelineScope(Frame& frame) {
    Avm1Object* object = TimelineObject(frame);
    if (object == nullptr) return;
    if (frame.scopes.size() >= 2) {
        frame.scopes[1] = object;
    } else {
        frame.scopes.push_back(object);
    }
}

bool Avm1Interpreter::ExecuteBlock(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject,
                                   Display::DisplayObject* clip) {
    Core::SwfPerfScope scope(Core::SwfPerfCategory::Avm1Script);
    if (halted || !code) return false;
    // A block the host starts while deep script work has used up the native
    // stack (an event of a nested call) goes on on a deep-stack thread.
    if (!Core::StackGuard::HasHeadroom()) {
        if (Core::LargeStackRunner::CanRunDeeper()) return ExecuteOnLargeStack(code, swfVersion, thisObject, clip);
        Report(
            "Nested script execution exhausted the native stack; the block was abandoned as at the recursion "
            "limit.");
        return false;
    }
    const UpdateScope update{*this};
    bool explicitThis = false;
    if (clip == nullptr) {
        clip = DisplayOf(thisObject);
    } else {
        explicitThis = thisObject != nullptr && DisplayOf(thisObject) != clip;
    }
    const int64_t sequence =
        context->clipActionSequence ? context->clipActionSequence() : std::numeric_limits<int64_t>::max();
    const StateClaim claim{*this};
    const Flow flow = RunTimelineBlock(code, swfVersion, thisObject, clip, explicitThis, sequence, "[timeline]", true);
    if (flow == Flow::Throw) {
        const Avm1Value thrown = pendingThrow.value;
        pendingThrow.value = Avm1Value();
        ReportUncaughtException(thrown);
    }
    return !halted && flow != Flow::Throw && flow != Flow::Failed;
}

bool Avm1Interpreter::ExecuteOnLargeStack(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject,
                                          Display::DisplayObject* clip) {
    bool ran = false;
    RunOnLargeStack([&] { ran = ExecuteBlock(code, swfVersion, thisObject, clip); });
    return ran;
}

// Script work never runs on two threads at once: this thread waits while the
// helper runs the job. What the job touches is the interpreter's and the
// runtime's (reached from here, whatever the thread), except the shape tree,
// which is per script thread: the helper borrows this thread's, so objects
// made there share layouts and member caches with the others. The remaining
// per-thread state a script reaches is scratch space or caches of immutable
// values, as good on any thread.
void Avm1Interpreter::RunOnLargeStack(const std::function<void()>& job) {
    Avm1ShapeTree* const tree = Avm1Shape::CurrentTree();
    Core::LargeStackRunner::RunDeeper([&job, tree] {
        const Avm1Shape::TreeLoan loan(tree);
        job();
    });
}

Avm1Interpreter::Flow Avm1Interpreter::RunNested(Frame& frame, int32_t start, int32_t end) {
    if (nesting >= MaxBlockNesting || !Core::StackGuard::HasHeadroom()) {
        // A low native stack moves the body to a deep-stack thread while one is left.
        if (nesting < MaxBlockNesting && Core::LargeStackRunner::CanRunDeeper()) {
            Flow flow = Flow::Stop;
            RunOnLargeStack([&] { flow = RunNested(frame, start, end); });
            return flow;
        }
        Halt("Script blocks are nested too deeply.");
        return Flow::Stop;
    }
    ++nesting;
    struct Unnest {
        int32_t& depth;
        ~Unnest() { --depth; }
    } unnest{nesting};
    return Run(frame, start, end);
}

// --- Calls ---

Avm1Value Avm1Interpreter::CallFunction(Avm1Function* function, const Avm1Value& thisValue,
                                        const std::vector<Avm1Value>& args, int32_t superDepth) {
    if (function == nullptr || halted) return Avm1Value();
    // Exceptions other than script throws end the whole block: its entry reports them.
    // The common cases skip the layers of the generic entry and do what it would.
    if (context->interpreter != this || function->scriptInvoker || Avm1Profiler::Instance().enabled)
        return function->InvokeAsScriptFrame(context, thisValue, args, superDepth);
    Avm1Profiler::CountCall(function);
    if (function->native) {
        if (!Core::StackGuard::HasHeadroom()) {
            // Natives that call back (Function.call and apply) go on on a deep-stack thread.
            if (!Core::LargeStackRunner::CanRunDeeper())
                throw InsufficientExecutionStackException("Script calls nest too deeply for the native stack.");
            Avm1Value result;
            RunOnLargeStack([&] { result = RunNativeInFrame(context, function, thisValue, args); });
            return Avm1Value::CopyCanonical(result);
        }
        return Avm1Value::CopyCanonical(RunNativeInFrame(context, function, thisValue, args));
    }
    if (!function->code) return Avm1Value();
    return CallScriptFunction(function, thisValue, args, superDepth);
}

[[gnu::always_inline]] inline bool Avm1Interpreter::CanCallDirectly(const Frame& caller, const Avm1Function* function,
                                                                    bool inPlace) const {
    if (function->native || !function->code || function->scriptInvoker) return false;
    if (caller.swfVersion < 6 || halted || pendingConstruct_ || pendingLegacyCall_ || !state_.inUse) return false;
    if (context->interpreter != this || *profilerEnabled_) return false;
    const int32_t limit = context->maxRecursionDepth;
    if ((limit > 0 && callDepth + 1 >= limit) || nesting + 1 >= MaxBlockNesting) return false;
    // A call the fast loop runs in place takes no native stack until the run
    // loop runs part of it, which asks then; every other call asks now (a
    // sanitizer's frames are large, and a call may start on a low stack).
    return inPlace || Core::StackGuard::HasHeadroom();
}

// A call action's call: the short road when it may be taken, else the
// generic call, told when SWF 5 code makes it. A script throw gives
// Flow::Throw with pendingThrow set. `vector` holds the arguments when the
// caller has them in one (the generic call takes a vector).
Avm1Interpreter::Flow Avm1Interpreter::CallFromFrame(Frame& frame, Avm1Function* function, const Avm1Value& self,
                                                     Avm1ArgumentSpan args, const std::vector<Avm1Value>* vector,
                                                     int32_t superDepth, Avm1Value& result) {
    try {
        if (function != nullptr && CanCallDirectly(frame, function)) [[likely]]
            return CallFunctionDirect(function, self, args, superDepth, result);
        std::vector<Avm1Value> copy;
        if (vector == nullptr) {
            copy = TakeArgumentVector();
            copy.assign(args.begin(), args.end());
        }
        const ArgumentsReturn giveBack{this, copy};
        // The flag is for the next call only: cleared also when no script frame took it.
        pendingLegacyCall_ = function != nullptr && !function->IsNative() && frame.swfVersion < 6;
        struct ClearLegacy {
            bool& flag;
            ~ClearLegacy() { flag = false; }
        } clear{pendingLegacyCall_};
        result = CallFunction(function, self, vector != nullptr ? *vector : copy, superDepth);
    } catch (const Avm1ThrownException& thrown) {
        pendingThrow = thrown;
        return Flow::Throw;
    }
    return Flow::Next;
}

// After a timeline script's call of a script function: the clip actions the
// call queued (clips it attached or duplicated) run before the script goes on.
void Avm1Interpreter::RunClipActionsQueuedSince(const Frame& frame, const Avm1Function* callee) {
    if (frame.function != nullptr || frame.isFunction || callee == nullptr || callee->IsNative() || halted) return;
    if (frame.hostSequence == std::numeric_limits<int64_t>::max() || !context->runClipActionsAfter) return;
    // Actions run from here call functions too: the outer run takes what they queue.
    if (runningQueuedClipActions_) return;
    runningQueuedClipActions_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{runningQueuedClipActions_};
    context->runClipActionsAfter(frame.hostSequence);
}

Avm1Object* Avm1Interpreter::MakeArguments(Avm1ArgumentSpan args, Avm1Function* callee, bool calleeRunning) {
    // Players before 24 took the builtin Array.prototype and copied its
    // constructor onto the object; later ones go through _global.Array.
    const bool older = context->playerVersion < 24;
    Avm1Object* prototype = older ? context->GetArrayPrototype() : nullptr;
    Avm1Array* array = nullptr;
    if (older) {
        array = Avm1Array::Create(static_cast<int32_t>(args.size()));
        if (prototype != nullptr) array->SetPrototype(prototype);
    } else {
        array = context->CreateArray(static_cast<int32_t>(args.size()));
    }
    array->isArguments = true;
    for (const Avm1Value& value : args) array->Push(value);
    if (prototype != nullptr) {
        Avm1Value constructor;
        if (prototype->TryGetOwnValue(u"constructor", context, constructor) && constructor.IsObject()) {
            array->SetMember(u"constructor", constructor, context);
            array->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
        }
    }
    array->SetMember(u"callee", callee != nullptr ? Avm1Value::Object(callee) : Avm1Value::Null(), context);
    // The caller: the native that called the function, else the function of
    // the frame below the callee's (null for a block or with none).
    const std::size_t below = calleeRunning ? frames.size() - 1 : frames.size();
    Avm1Value caller = Avm1Value::Null();
    if (nativeCallee_ != nullptr && nativeCalleeDepth_ == static_cast<int32_t>(below)) {
        caller = Avm1Value::Object(nativeCallee_);
    } else if (below >= 1 && frames[below - 1]->function != nullptr) {
        caller = Avm1Value::Object(frames[below - 1]->function);
    }
    array->SetMember(u"caller", caller, context);
    array->SetMemberFlags(u"callee", DontEnum | DontDelete, 0, context);
    array->SetMemberFlags(u"caller", DontEnum | DontDelete, 0, context);
    return array;
}

Avm1Object* Avm1Interpreter::EnsureActivation(Frame& frame) {
    if (frame.activation != nullptr || !frame.isFunction) return frame.activation;
    if (!activationPool_.empty()) {
        frame.activation = activationPool_.back();
        activationPool_.pop_back();
    } else {
        frame.activation = Avm1Object::Create();
    }
    // Below the with objects of the running body.
    const std::size_t withCount = std::min(frame.scopes.size(), static_cast<std::size_t>(frame.withDepth));
    frame.scopes.InsertBelowTop(withCount, frame.activation);
    return frame.activation;
}

// The `arguments` and `super` locals a call would have made up front.
void Avm1Interpreter::MaterializeLazyLocals(Frame& frame) {
    if (!frame.lazyArguments && !frame.lazySuper) return;
    Avm1Object* activation = EnsureActivation(frame);
    if (activation == nullptr) return;
    if (frame.lazyArguments) {
        frame.lazyArguments = false;
        if (!activation->HasOwnMember(u"arguments", context)) {
            activation->SetMember(u"arguments",
                                  Avm1Value::Object(MakeArguments(frame.arguments, frame.function,
                                                                  !frames.empty() && frames.back() == &frame)),
                                  context);
        }
    }
    if (frame.lazySuper) {
        frame.lazySuper = false;
        if (frame.superThis.IsObject() && !activation->HasOwnMember(u"super", context)) {
            activation->SetMember(
                u"super", Avm1Value::Object(Avm1SuperObject::Create(frame.superDepth, frame.superThis)), context);
        }
    }
}

std::vector<Avm1Object*> Avm1Interpreter::CaptureScopeChain(Frame& frame) {
    MaterializeLazyLocals(frame);
    if (frame.isFunction) EnsureActivation(frame);
    if (frame.activation != nullptr) frame.activationCaptured = true;
    std::vector<Avm1Object*> copy = frame.scopes.ToVector();
    // A function defined inside a tellTarget block closes over its own clip.
    if (frame.target != nullptr && frame.scriptClip != nullptr && frame.target != frame.scriptClip && copy.size() > 1) {
        if (Avm1Object* own = context->WrapDisplayObject(frame.scriptClip)) copy[1] = own;
    }
    return copy;
}

// A function's defining clip as a call sees it: a clip that has left the
// list for good, with no queued action left, stands for the clip now at its
// old path (none when nothing live is there).
Display::DisplayObject* Avm1Interpreter::LiveDefiningClip(Display::DisplayObject* clip) {
    if (clip == nullptr) return nullptr;
    Display::MovieClip* movieClip = clip->AsMovieClip();
    if (movieClip == nullptr || !movieClip->removedFromList) return IsRemoved(context, clip) ? nullptr : clip;
    if (movieClip->pendingUnloadCount > 0) return clip;
    auto* object = dynamic_cast<Avm1MovieClipObject*>(movieClip->scriptObject);
    Display::MovieClip* found = object != nullptr ? object->ResolveTarget() : nullptr;
    return found != nullptr && !found->removedFromList ? found : nullptr;
}

Avm1Value Avm1Interpreter::CallScriptFunction(Avm1Function* function, const Avm1Value& thisValue,
                                              const std::vector<Avm1Value>& args, int32_t superDepth) {
    return InvokeFunction(function, thisValue, Avm1ArgumentSpan(args), superDepth);
}

Avm1Value Avm1Interpreter::InvokeFunction(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                                          int32_t superDepth) {
    // An entry from the host, with no script running, times itself.
    if (frames.empty()) {
        const Core::SwfPerfScope scope(Core::SwfPerfCategory::Avm1Script);
        return InvokeFunctionCore(function, thisValue, args, superDepth);
    }
    return InvokeFunctionCore(function, thisValue, args, superDepth);
}

Avm1Value Avm1Interpreter::InvokeFunctionCore(Avm1Function* function, const Avm1Value& thisValue, Avm1ArgumentSpan args,
                                              int32_t superDepth) {
    const bool construct = pendingConstruct_;
    const bool legacy = pendingLegacyCall_;
    pendingConstruct_ = pendingLegacyCall_ = false;
    if (halted || function == nullptr || !function->code) return Avm1Value();
    // Called by the host outside any update (timers, listeners): a run of
    // its own, not timed from the last block's start.
    const UpdateScope update{*this};
    const int32_t limit = context->maxRecursionDepth;
    // A limit of 0 or less would halt the first call: only the native guard
    // applies then. Under a limit L at most L - 1 calls nest.
    if (limit > 0 && callDepth + 1 >= limit) {
        Halt(std::to_string(limit) + " levels of function recursion were exceeded in '" + Narrow(function->name) +
             "'; this is probably an infinite loop.");
        return Avm1Value();
    }
    if (nesting >= MaxBlockNesting || !Core::StackGuard::HasHeadroom()) {
        // A low native stack moves the call to a deep-stack thread while one is left.
        if (nesting < MaxBlockNesting && Core::LargeStackRunner::CanRunDeeper())
            return InvokeFunctionOnLargeStack(function, thisValue, args, superDepth, construct, legacy);
        Halt("Function recursion in '" + Narrow(function->name) + "' exhausted the native stack at depth " +
             std::to_string(callDepth + 1) + ", before the movie's limit of " + std::to_string(std::max(limit, 0)) +
             ".");
        return Avm1Value();
    }
    if (!PrepareFunctionCode(function)) return Avm1Value();
    // Called from outside any run (the host's events, timers, listeners): the call owns the state.
    std::optional<StateClaim> claim;
    if (!state_.inUse) claim.emplace(*this);
    Frame* frame = TakeFunctionFrame(function, thisValue, args, superDepth, construct, legacy);
    Avm1Value result;
    Flow flow = Flow::Next;
    try {
        flow = RunFunctionFrame(frame, result, false);
    } catch (const Avm1ThrownException& thrown) {
        // Inside a run the throw goes on to its Try or entry point.
        if (!claim) throw;
        const Avm1Value thrownValue = thrown.value;
        claim.reset();
        ReportUncaughtException(thrownValue);
        return Avm1Value();
    }
    if (flow != Flow::Throw) return result;
    if (!claim) throw pendingThrow;
    // Called with no run open: nobody can catch it, so it is reported here.
    const Avm1Value thrownValue = pendingThrow.value;
    claim.reset();
    ReportUncaughtException(thrownValue);
    return Avm1Value();
}

Avm1Value Avm1Interpreter::InvokeFunctionOnLargeStack(Avm1Function* function, const Avm1Value& thisValue,
                                                      Avm1ArgumentSpan args, int32_t superDepth, bool construct,
                                                      bool legacy) {
    // The span may lie in an argument array that calls on the helper reuse.
    const std::vector<Avm1Value> copied(args.begin(), args.end());
    Avm1Value result;
    RunOnLargeStack([&] {
        pendingConstruct_ = construct;
        pendingLegacyCall_ = legacy;
        result = InvokeFunction(function, thisValue, Avm1ArgumentSpan(copied), superDepth);
    });
    return result;
}

[[gnu::always_inline]] inline bool Avm1Interpreter::PrepareFunctionCode(Avm1Function* function) {
    if (function->decodedFor != this || !function->decodedCode) [[unlikely]] {
        function->decodedCode = Decoded(function->code, function->swfVersion);
        function->decodedFor = this;
    }
    const int32_t start = function->codeStart;
    const int32_t end = start + function->codeLength;
    return start >= 0 && end >= start && end <= function->decodedCode->Size();
}

// A script throw of the callee gives Flow::Throw (pendingThrow holds the
// value); other exceptions leave as such.
// The body starts in the fast loop here, and only goes to the run loop at
// its first action the fast loop leaves to it.
Avm1Interpreter::Flow Avm1Interpreter::CallFunctionDirect(Avm1Function* function, const Avm1Value& thisValue,
                                                          Avm1ArgumentSpan args, int32_t superDepth,
                                                          Avm1Value& result) {
    Avm1Profiler::CountCall(function);
    if (!PrepareFunctionCode(function)) [[unlikely]] {
        result = Avm1Value();
        return Flow::Next;
    }
    return RunFunctionFrame(TakeFunctionFrame(function, thisValue, args, superDepth, false, false), result, true);
}

// A frame of the pool set up for a call of the function.
[[gnu::always_inline]] inline Avm1Interpreter::Frame* Avm1Interpreter::TakeFunctionFrame(Avm1Function* function,
                                                                                         const Avm1Value& thisValue,
                                                                                         Avm1ArgumentSpan args,
                                                                                         int32_t superDepth,
                                                                                         bool construct, bool legacy) {
    Frame* frame = TakeFrame();
    try {
        SetUpFunctionFrame(*frame, function, thisValue, superDepth, construct, legacy);
        PreloadFunctionLocals(*frame, function, args, thisValue);
    } catch (...) {
        ReturnFrame(frame);
        throw;
    }
    return frame;
}

// The body of a pushed call's frame, from the fast loop first.
[[gnu::always_inline]] inline Avm1Interpreter::Flow Avm1Interpreter::RunFunctionBodyFast(Frame* frame) {
    Flow flow = Flow::Stop;
    const int32_t start = frame->entryPc;
    currentActionOffset_ = start;
    if (++actionsSinceTimeoutCheck < 2000 || CheckTimeout()) [[likely]] {
        FastRun run;
        Avm1DecodedCode& decoded = *frame->decoded;
        run.decoded = &decoded;
        const bool own = !frame->registers.empty();
        run.registers = own ? frame->registers.data() : state_.globalRegisters;
        run.registerCount = own ? static_cast<uint32_t>(frame->registers.size()) : 4u;
        run.start = start;
        run.size = decoded.Size();
        run.end = std::min(frame->blockEnd, run.size);
        run.legacy = frame->swfVersion < 5;
        run.budgeted = actionBudget >= 0;
        run.frame = frame;
        run.pc = start;
        run.pool = frame->pool;
        switch (RunFast(run)) {
        case FastExit::Slow: flow = Run(*frame, start, frame->blockEnd, &run); break;
        case FastExit::End: flow = Flow::Next; break;
        case FastExit::Return: flow = Flow::Return; break;
        case FastExit::Throw: flow = Flow::Throw; break;
        case FastExit::PastEnd:
            Report("Action 0x" + Hex2(run.op) + " at " + std::to_string(run.pos) +
                   " declares a body past the end of its block.");
            break;
        case FastExit::Stop: break;
        }
    }
    return flow;
}

[[gnu::always_inline]] inline Avm1Interpreter::Flow Avm1Interpreter::RunFunctionFrame(Frame* frame, Avm1Value& result,
                                                                                      bool fastFirst) {
    EnterFunctionFrame(frame);
    Flow flow;
    try {
        flow = fastFirst ? RunFunctionBodyFast(frame) : Run(*frame, frame->entryPc, frame->blockEnd);
    } catch (...) {
        LeaveFunctionFrame(frame);
        throw;
    }
    result = LeaveFunctionFrame(frame);
    return flow;
}

// The end of a pushed call's frame by any road: the version its entry
// replaced comes back.
[[gnu::always_inline]] inline void Avm1Interpreter::AbandonFunctionCall(Frame* frame) {
    context->cachedSwfVersion = frame->savedSwfVersion;
    --nesting;
    --callDepth;
    frames.pop_back();
    ReturnFrame(frame);
}

// The script object of the root clip; null when it has none.
Avm1Value Avm1Interpreter::RootThis() {
    Avm1Object* root = context->rootClip != nullptr ? context->WrapDisplayObject(context->rootClip) : nullptr;
    return root != nullptr ? Avm1Value::Object(root) : Avm1Value::Null();
}

[[gnu::always_inline]] inline void Avm1Interpreter::SetUpFunctionFrame(Frame& frame, Avm1Function* function,
                                                                       const Avm1Value& thisValue, int32_t superDepth,
                                                                       bool construct, bool legacy) {
    Frame* caller = frames.empty() ? nullptr : frames.back();
    // A host event of a movie of SWF 5 or older calls by the old rules.
    if (caller == nullptr && eventSwfVersion_ >= 1 && eventSwfVersion_ <= 5) legacy = true;
    int32_t version = function->swfVersion > 0 ? function->swfVersion : context->CurrentSwfVersion();
    Display::DisplayObject* defining = LiveDefiningClip(function->definingClip);
    // SWF 6 and later code binds to where it was defined, unless SWF 5 code
    // (or a SWF 5 movie's event) calls it.
    const bool lexical = version > 5 && !legacy;
    Display::DisplayObject* target;
    if (lexical) {
        target = defining != nullptr ? defining : DisplayOf(thisValue.AsObject());
    } else {
        target = DisplayOf(thisValue.AsObject());
        if (target == nullptr && !legacy) target = defining;
    }
    if (target == nullptr && caller != nullptr) {
        target = TargetOrRoot(*caller);
        // A caller whose clip is gone for good calls from the root.
        Display::MovieClip* callerClip = target != nullptr ? target->AsMovieClip() : nullptr;
        if (callerClip != nullptr && callerClip->removedFromList && callerClip->pendingUnloadCount <= 0)
            target = context->rootClip;
    }
    if (target == nullptr) target = context->rootClip;
    if (lexical) {
        // Code defined on the root timeline before the root movie was
        // replaced runs by the version of the movie there now.
        if (defining != nullptr && defining == context->rootClip && function->rootGeneration != context->rootGeneration)
            version = context->RootSwfVersion();
    } else if (target != nullptr) {
        // Code run by the old rules takes the version of the clip it targets.
        Display::MovieClip* targetClip = target->AsMovieClip();
        const int32_t targetVersion = target == context->rootClip ? context->RootSwfVersion()
                                      : targetClip != nullptr     ? context->SwfVersionOf(targetClip)
                                                                  : version;
        version = std::max(targetVersion, 5);
    }
    BuildFunctionScope(frame.scopes, function, lexical, target, version);
    if (function->isFunction2 != 0) {
        // Cleared when the frame was recycled: the new registers are undefined.
        frame.registers.Reset(static_cast<uint32_t>(std::clamp(function->registerCount, 0, 255)));
    }
    frame.decoded = function->decodedCode.get();
    frame.entryPc = frame.pc = function->codeStart;
    frame.blockEnd = function->codeStart + function->codeLength;
    frame.swfVersion = version;
    frame.stackBase = state_.stack.size();
    frame.pool = function->constantPool.get();
    frame.superThis = thisValue;
    if (function->isFunction2 != 0 &&
        (function->flags & (Avm1Function::PreloadThisFlag | Avm1Function::SuppressThisFlag)) != 0) [[unlikely]] {
        // Such a body reads its own `this` from register 1 or not at all; the
        // name `this` gives the caller's (the root's with no caller).
        frame.thisValue = caller != nullptr ? caller->thisValue : RootThis();
    } else {
        frame.thisValue = thisValue;
    }
    frame.function = function;
    frame.isFunction = true;
    frame.target = frame.scriptClip = target;
    frame.superDepth = superDepth;
    frame.constructing = construct;
}

[[gnu::always_inline]] inline void Avm1Interpreter::BuildFunctionScope(Avm1InterpreterDetail::Avm1ScopeList& scopes,
                                                                       const Avm1Function* function, bool lexical,
                                                                       Display::DisplayObject* target,
                                                                       int32_t version) {
    if (lexical && !function->scopeChain.empty()) {
        scopes.Assign(function->scopeChain);
        return;
    }
    scopes.clear();
    Avm1BuiltinSet* set = context->BuiltinSetForVersion(version);
    scopes.push_back(set != nullptr && set->global != nullptr ? set->global : Globals());
    if (Avm1Object* own = target != nullptr ? context->WrapDisplayObject(target) : nullptr) scopes.push_back(own);
}

// The activation object is made when something first needs it (a local
// name, a nested definition); `arguments` and `super` likewise.
[[gnu::always_inline]] inline void Avm1Interpreter::PreloadFunctionLocals(Frame& frame, Avm1Function* function,
                                                                          Avm1ArgumentSpan args,
                                                                          const Avm1Value& thisValue) {
    frame.arguments = args;
    // The common DefineFunction2 form: no preloads, parameters in registers.
    if (function->registerParameters != 0) [[likely]] {
        frame.lazyArguments = true;
        frame.lazySuper = thisValue.IsObject() && frame.superDepth >= 0;
        Avm1Value* const registers = frame.registers.data();
        const Avm1FunctionParameter* const parameters = function->parameters.data();
        const std::size_t count = function->parameters.size();
        const std::size_t given = std::min(count, args.size());
        for (std::size_t i = 0; i < given; ++i) registers[parameters[i].registerIndex] = args[i];
        // Missing arguments: undefined (a register two parameters share
        // takes the later one's).
        for (std::size_t i = given; i < count; ++i) registers[parameters[i].registerIndex] = Avm1Value();
        return;
    }
    if (function->isFunction2 != 0 && function->flags == 0) {
        frame.lazyArguments = true;
        frame.lazySuper = thisValue.IsObject() && frame.superDepth >= 0;
        const std::vector<Avm1FunctionParameter>& parameters = function->parameters;
        const std::size_t registerCount = frame.registers.size();
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const auto reg = static_cast<std::size_t>(parameters[i].registerIndex);
            if (reg == 0) {
                EnsureActivation(frame)->SetMember(parameters[i].name, i < args.size() ? args[i] : Avm1Value(),
                                                   context);
            } else if (reg < registerCount) {
                frame.registers[reg] = i < args.size() ? args[i] : Avm1Value();
            }
        }
        return;
    }
    PreloadFlaggedLocals(frame, function, args, thisValue);
}

void Avm1Interpreter::PreloadFlaggedLocals(Frame& frame, Avm1Function* function, Avm1ArgumentSpan args,
                                           const Avm1Value& thisValue) {
    const std::vector<Avm1FunctionParameter>& parameters = function->parameters;
    const int32_t superDepth = frame.superDepth;
    if (function->isFunction2 == 0) {
        if (!parameters.empty()) {
            Avm1Object* activation = EnsureActivation(frame);
            for (std::size_t i = 0; i < parameters.size(); ++i)
                activation->SetMember(parameters[i].name, i < args.size() ? args[i] : Avm1Value(), context);
        }
        frame.lazyArguments = true;
        frame.lazySuper = thisValue.IsObject() && frame.swfVersion >= 6 && superDepth >= 0;
        return;
    }
    const int32_t flags = function->flags;
    std::size_t next = 1;
    auto store = [&](std::size_t reg, const Avm1Value& value) {
        if (reg < frame.registers.size()) frame.registers[reg] = value;
    };
    // Flags are set: the plain form took PreloadFunctionLocals' short road.
    if ((flags & Avm1Function::PreloadThisFlag) != 0) {
        if (frame.registers.size() >= 2)
            store(1, (flags & Avm1Function::SuppressThisFlag) != 0 ? Avm1Value() : thisValue);
        next = 2;
    }
    switch (flags & (Avm1Function::PreloadArgumentsFlag | Avm1Function::SuppressArgumentsFlag)) {
    case Avm1Function::SuppressArgumentsFlag: break;
    case Avm1Function::PreloadArgumentsFlag | Avm1Function::SuppressArgumentsFlag:
        store(next++, Avm1Value::Object(
                          MakeArguments(context->playerVersion >= 11 ? args : Avm1ArgumentSpan(), function, false)));
        break;
    case Avm1Function::PreloadArgumentsFlag:
        store(next++, Avm1Value::Object(MakeArguments(args, function, false)));
        break;
    default: frame.lazyArguments = true; break;
    }
    const bool canSuper = (flags & Avm1Function::SuppressSuperFlag) == 0 && thisValue.IsObject() && superDepth >= 0;
    if ((flags & Avm1Function::PreloadSuperFlag) != 0) {
        store(next++, canSuper ? Avm1Value::Object(Avm1SuperObject::Create(superDepth, thisValue)) : Avm1Value());
    } else if (canSuper) {
        frame.lazySuper = true;
    }
    Display::DisplayObject* target = frame.target;
    if ((flags & Avm1Function::PreloadRootFlag) != 0) {
        Display::DisplayObject* root = target != nullptr ? context->RootOf(target) : context->rootClip;
        Avm1Object* object = root != nullptr ? context->WrapDisplayObject(root) : nullptr;
        store(next++, object != nullptr ? Avm1Value::Object(object) : Avm1Value::Null());
    }
    if ((flags & Avm1Function::PreloadParentFlag) != 0) {
        Display::DisplayObject* parent = target != nullptr ? target->parent : nullptr;
        if (parent != nullptr && dynamic_cast<Display::Stage*>(parent) == nullptr) {
            if (Avm1Object* object = context->ScriptObjectForChild(parent)) store(next, Avm1Value::Object(object));
        }
        ++next;
    }
    if ((flags & Avm1Function::PreloadGlobalFlag) != 0) {
        Avm1BuiltinSet* set = context->BuiltinSetForVersion(frame.swfVersion);
        store(next++, Avm1Value::Object(set != nullptr && set->global != nullptr ? set->global : Globals()));
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Avm1Value value = i < args.size() ? args[i] : Avm1Value();
        const int32_t reg = parameters[i].registerIndex;
        if (reg != 0) {
            store(static_cast<std::size_t>(reg), value);
        } else {
            EnsureActivation(frame)->SetMember(parameters[i].name, value, context);
        }
    }
}

Avm1Interpreter::Flow Avm1Interpreter::ConstructAndPush(Avm1Function* function, const std::vector<Avm1Value>& args) {
    Avm1Value result;
    if (function != nullptr && !halted) {
        const bool deeper = !Core::StackGuard::HasHeadroom();
        if (deeper && !Core::LargeStackRunner::CanRunDeeper()) {
            Halt("The native stack is nearly used up.");
            return Flow::Stop;
        }
        try {
            // A low native stack moves the construction to a deep-stack thread.
            if (deeper) {
                RunOnLargeStack([&] { result = function->Construct(context, args); });
            } else {
                result = function->Construct(context, args);
            }
        } catch (const Avm1ThrownException& thrown) {
            pendingThrow = thrown;
            return Flow::Throw;
        }
    }
    Push(result);
    return Flow::Next;
}

Avm1Function* Avm1Interpreter::DefineFunction(Frame& frame, const uint8_t* payload, int32_t length, int32_t bodyStart,
                                              int32_t blockEnd, bool isFunction2, int32_t& bodyLength) {
    const Avm1DecodedCode& decoded = *frame.decoded;
    auto malformed = [this](const std::string& reason) -> Avm1Function* {
        Report("DefineFunction payload is malformed: " + reason + ".");
        return nullptr;
    };
    const int32_t nameLength = TerminatedLength(payload, length);
    if (nameLength < 0) return malformed("name is not null-terminated");
    std::u16string name = decoded.DecodeText(payload, nameLength);
    int32_t at = nameLength + 1;
    if (length - at < 2) return malformed("parameter count is truncated");
    const uint16_t count = ReadU16(payload + at);
    at += 2;
    int32_t registerCount = 0;
    int32_t flags = 0;
    if (isFunction2) {
        if (length - at < 3) return malformed("register count or flags are truncated");
        registerCount = payload[at];
        // The flag word's low 9 bits carry meaning.
        flags = ReadU16(payload + at + 1) & 0x1FF;
        at += 3;
    }
    if ((length - at) / (isFunction2 ? 2 : 1) < count) return malformed("parameter table exceeds the action payload");
    std::vector<Avm1FunctionParameter> parameters;
    parameters.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t reg = 0;
        if (isFunction2 && at < length) reg = payload[at++];
        const int32_t n = TerminatedLength(payload + at, length - at);
        if (n < 0) return malformed("parameter " + std::to_string(i) + " is not null-terminated");
        parameters.push_back({decoded.DecodeText(payload + at, n), reg});
        at += n + 1;
    }
    if (length - at < 2) return malformed("code size is truncated");
    bodyLength = ReadU16(payload + at);
    if (bodyLength > blockEnd - bodyStart) {
        const int32_t remaining = std::max(0, blockEnd - bodyStart);
        Report("Function '" + Narrow(name) + "' declares " + std::to_string(bodyLength) + " code bytes but only " +
               std::to_string(blockEnd - bodyStart) + " remain; its body was clipped.");
        bodyLength = remaining;
    }
    std::shared_ptr<Avm1DecodedCode> owner = frame.decodedOwner          ? frame.decodedOwner
                                             : frame.function != nullptr ? frame.function->decodedCode
                                                                         : nullptr;
    if (!owner) return nullptr;
    Avm1Function* function = Avm1Function::CreateScript(owner->Code(), bodyStart, bodyLength);
    function->name = name;
    function->parameters = std::move(parameters);
    function->registerCount = registerCount;
    function->flags = flags;
    function->constantPool = frame.poolOwner             ? frame.poolOwner
                             : frame.function != nullptr ? frame.function->constantPool
                                                         : nullptr;
    function->swfVersion = frame.swfVersion;
    function->scopeChain = CaptureScopeChain(frame);
    function->definingClip = frame.scriptClip != nullptr ? frame.scriptClip : frame.target;
    function->isFunction2 = isFunction2 ? 1 : 0;
    function->registerParameters = isFunction2 && flags == 0 ? 1 : 0;
    for (const Avm1FunctionParameter& parameter : function->parameters) {
        if (parameter.registerIndex <= 0 || parameter.registerIndex >= registerCount) function->registerParameters = 0;
    }
    function->rootGeneration = context->rootGeneration;
    function->decodedCode = std::move(owner);
    function->decodedFor = this;
    context->InitializeFunctionObject(function);
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(context->GetObjectPrototype());
    prototype->SetMember(u"constructor", Avm1Value::Object(function), context);
    prototype->SetMemberFlags(u"constructor", DontEnum | DontDelete, 0, context);
    function->SetMember(u"prototype", Avm1Value::Object(prototype), context);
    function->SetMemberFlags(u"prototype", DontEnum | DontDelete, 0, context);
    // Member stores may rename the function object; it keeps its own name.
    function->name = std::move(name);
    return function;
}

// --- Lookup and paths ---

namespace {

// The later of the last ':' and (when dots count) the last '.'; npos when none.
std::size_t PathSeparator(const std::u16string& name, bool dots) {
    const std::size_t colon = name.rfind(u':');
    const std::size_t dot = dots ? name.rfind(u'.') : std::u16string::npos;
    if (colon == std::u16string::npos) return dot;
    if (dot == std::u16string::npos) return colon;
    return std::max(colon, dot);
}

bool IsLazyLocalName(const std::u16string& name, bool ignoreCase) {
    return EqualsAscii(name, u"arguments", ignoreCase) || EqualsAscii(name, u"super", ignoreCase);
}

bool HasOwnSlots(Avm1Object* object) { return object->slots && object->slots->Count() > 0; }

}  // namespace

namespace {

// Whether a scope takes a SetVariable of the name: it holds the name itself
// (a member, an accessor, a display property), not through a prototype, a
// special name or a child clip.
bool HoldsVariable(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    if (!object->HasMember(name, context)) return false;
    if (object->HasOwnMember(name, context) || object->FindAccessorInChain(name) != nullptr) return true;
    int32_t depth = 0;
    for (Avm1Object* walk = object->prototype; walk != nullptr && depth < 256; walk = walk->prototype, ++depth) {
        if (walk->HasOwnMember(name, context)) return false;
    }
    Avm1Value special;
    Display::DisplayObject* display = DisplayOf(object);
    if (object->IsDisplayObjectWrapper() && display != nullptr &&
        Avm1DisplayProperties::ResolveSpecialName(display, name, context, special))
        return false;
    if (Avm1MovieClipObject* clipObject = Avm1MovieClipObject::From(object);
        clipObject != nullptr && clipObject->clip != nullptr) {
        int32_t index = 0;
        if (!Avm1DisplayProperties::FindIndex(name, index) &&
            !Avm1DisplayProperties::ResolveSpecialName(clipObject->clip, name, context, special)) {
            const auto mode =
                context->CurrentSwfVersion() < 7 ? Display::NameLookupMode::IgnoreCase : Display::NameLookupMode::Exact;
            return clipObject->clip->GetChildByName(name, mode) == nullptr;
        }
    }
    return true;
}

}  // namespace

bool Avm1Interpreter::IsThisName(const Frame& frame, const std::u16string& name) const {
    if (frame.swfVersion < 5 || name.size() != 4) return false;
    const bool exact = frame.swfVersion >= 7 || (frame.swfVersion == 5 && frame.isFunction);
    return EqualsAscii(name, u"this", !exact);
}

bool Avm1Interpreter::FindSpecialName(Frame& frame, const std::u16string& name, Avm1Value& value) {
    if (name.empty() || name[0] != u'_') return false;
    Display::DisplayObject* object = TargetOrRoot(frame);
    if (object == nullptr || frame.swfVersion != context->CurrentSwfVersion()) return false;
    return Avm1DisplayProperties::ResolveSpecialName(object, name, context, value);
}

Avm1Object* Avm1Interpreter::ResolvePath(Frame& frame, Avm1Object* base, const std::u16string& path, bool allowSpecials,
                                         bool allowThis) {
    if (base == nullptr) return nullptr;
    if (path.empty()) return base;
    const int32_t version = frame.swfVersion;
    const bool ignoreCase = IgnoreCase();
    Display::DisplayObject* rootBase = frame.target != nullptr       ? frame.target
                                       : frame.scriptClip != nullptr ? frame.scriptClip
                                                                     : context->rootClip;
    Display::MovieClip* root = rootBase != nullptr ? context->RootOf(rootBase) : nullptr;
    const std::size_t length = path.size();
    std::size_t pos = 0;
    bool slash = false;
    bool first = true;
    Avm1Object* current = base;
    if (path[0] == u'/') {
        current = root != nullptr ? context->WrapDisplayObject(root) : nullptr;
        pos = 1;
        slash = true;
        first = false;
    }
    std::u16string segment;
    while (current != nullptr && pos < length) {
        if (version >= 5) {
            while (pos < length && path[pos] == u':') ++pos;
            if (pos >= length) break;
        }
        if (path.compare(pos, 2, u"..") == 0 &&
            (pos + 2 == length || path[pos + 2] == u'/' || (version >= 5 && path[pos + 2] == u':'))) {
            Display::DisplayObject* display = DisplayOf(current);
            Display::DisplayObject* parent = display != nullptr ? display->parent : nullptr;
            if (parent == nullptr || dynamic_cast<Display::Stage*>(parent) != nullptr) return nullptr;
            current = context->ScriptObjectForChild(parent);
            pos += 2;
            if (pos < length) {
                if (path[pos] == u'/') slash = true;
                ++pos;
            }
            first = false;
            continue;
        }
        std::size_t end = pos;
        while (end < length) {
            const char16_t c = path[end];
            if (c == u'/' || (version >= 5 && (c == u':' || (!slash && c == u'.')))) break;
            ++end;
        }
        segment.assign(path, pos, end - pos);
        const bool afterDot = pos > 0 && path[pos - 1] == u'.';
        pos = end;
        if (pos < length) {
            if (path[pos] == u'/') slash = true;
            ++pos;
        }
        if (segment.empty() && end == length && afterDot) break;
        if (first) {
            first = false;
            if (allowThis && version >= 5 && EqualsAscii(segment, u"this", ignoreCase)) {
                current = frame.thisValue.AsObject();
                continue;
            }
            if (allowSpecials && version >= 5 && EqualsAscii(segment, u"_root", ignoreCase)) {
                current = root != nullptr ? context->WrapDisplayObject(root) : nullptr;
                continue;
            }
            int32_t level = 0;
            if (allowSpecials && Avm1DisplayProperties::ParseLevelName(segment, ignoreCase, level)) {
                Display::MovieClip* clip = context->FindLevel(level);
                current = clip != nullptr ? context->WrapDisplayObject(clip) : nullptr;
                continue;
            }
        }
        Display::DisplayObject* display = DisplayOf(current);
        if (display != nullptr) {
            if (Display::DisplayObjectContainer* container = display->AsContainer()) {
                if (Display::DisplayObject* child = container->GetChildByName(
                        segment, ignoreCase ? Display::NameLookupMode::IgnoreCase : Display::NameLookupMode::Exact)) {
                    current = context->ScriptObjectForChild(child);
                    continue;
                }
            }
        }
        current = current->GetMember(segment, context).AsObject();
    }
    return current;
}

Avm1Object* Avm1Interpreter::ResolvePathInScopes(Frame& frame, const std::u16string& path) {
    for (std::size_t i = frame.scopes.size(); i-- > 0;) {
        if (Avm1Object* object = ResolvePath(frame, frame.scopes[i], path, true, true)) return object;
    }
    return nullptr;
}

Display::DisplayObject* Avm1Interpreter::ResolveTargetPath(Display::DisplayObject* base, const std::u16string& text,
                                                           bool emptyYieldsBase) {
    if (base == nullptr) return nullptr;
    if (text.empty()) return emptyYieldsBase ? base : nullptr;
    // The same walk over display objects, with the context's version and no `this`.
    Frame scratch;
    scratch.swfVersion = context->CurrentSwfVersion();
    scratch.scriptClip = base;
    Avm1Object* start = context->WrapDisplayObject(base);
    Avm1Object* found = ResolvePath(scratch, start, text, true, false);
    return DisplayOf(found);
}

Display::DisplayObject* Avm1Interpreter::ResolveTarget(Display::DisplayObject* base, const Avm1Value& value,
                                                       bool emptyYieldsBase) {
    if (Avm1Object* object = value.AsObject()) {
        if (Display::DisplayObject* display = DisplayOf(object)) return display;
    }
    if (base == nullptr) return nullptr;
    const std::u16string text = value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToText(value, context);
    return ResolveTargetPath(base, text, emptyYieldsBase);
}

void Avm1Interpreter::SetTargetPath(Frame& frame, const std::u16string& text) {
    if (text.empty()) {
        frame.target = frame.scriptClip;
        RefreshTimelineScope(frame);
        return;
    }
    Display::DisplayObject* base = frame.scriptClip != nullptr    ? frame.scriptClip
                                   : context->rootClip != nullptr ? context->rootClip
                                                                  : frame.target;
    Display::DisplayObject* found = ResolveTarget(base, Avm1Value::FromString(text), false);
    if (found != nullptr && found->AsMovieClip() != nullptr) {
        frame.target = found;
        RefreshTimelineScope(frame);
        return;
    }
    Report("setTarget('" + Narrow(text) + "') did not resolve to a clip.");
    frame.target = nullptr;
    RefreshTimelineScope(frame);
}

Avm1VariableLookup Avm1Interpreter::FindVariable(Frame& frame, const std::u16string& name) {
    Avm1VariableLookup result;
    if (name.empty()) return result;
    const int32_t version = frame.swfVersion;
    const std::size_t separator = PathSeparator(name, version >= 5);
    if (separator != std::u16string::npos) {
        if (separator == 0) return result;
        const std::u16string path = name.substr(0, separator);
        const std::u16string variable = name.substr(separator + 1);
        for (std::size_t i = frame.scopes.size(); i-- > 0;) {
            Avm1Object* object = ResolvePath(frame, frame.scopes[i], path, true, true);
            if (object == nullptr) continue;
            bool answered;
            if (version < 5 && !variable.empty() && variable[0] == u'_') {
                int32_t index = 0;
                answered = Avm1DisplayProperties::FindIndex(variable, index)
                               ? object->TryGetOwnValue(variable, context, result.value)
                               : object->TryGetMember(variable, context, result.value);
            } else {
                answered = object->TryGetMember(variable, context, result.value);
            }
            if (answered) {
                result.owner = object;
                result.found = true;
                return result;
            }
        }
        result.value = Avm1Value();
        return result;
    }
    if (version >= 5 && name.find(u'/') != std::u16string::npos) {
        for (std::size_t i = frame.scopes.size(); i-- > 0;) {
            Avm1Object* object = ResolvePath(frame, frame.scopes[i], name, false, false);
            if (DisplayOf(object) != nullptr) {
                result.value = Avm1Value::Object(object);
                return result;
            }
        }
    }
    if (IsThisName(frame, name)) {
        // A parameter declared as `this` shadows the frame's this.
        if (frame.function == nullptr || !frame.function->HasThisParameter() || frame.activation == nullptr ||
            !frame.activation->TryGetOwnMember(u"this", context, result.value)) {
            result.value = frame.thisValue;
        }
        result.found = true;
        return result;
    }
    if ((frame.lazyArguments || frame.lazySuper) && IsLazyLocalName(name, version < 7)) MaterializeLazyLocals(frame);
    for (std::size_t i = frame.scopes.size(); i-- > 0;) {
        Avm1Object* scope = frame.scopes[i];
        if (scope != nullptr && !(version <= 5 && i == 0 && EqualsAscii(name, u"_global", true))) {
            if (scope == frame.activation) {
                if (HasOwnSlots(scope) && scope->TryGetOwnMember(name, context, result.value)) {
                    result.owner = scope;
                    result.found = true;
                    return result;
                }
            } else if (scope->TryGetMember(name, context, result.value)) {
                result.owner = scope;
                result.found = true;
                return result;
            }
        }
        if (i == 1 && FindSpecialName(frame, name, result.value)) {
            result.owner = frame.scopes[1];
            result.found = true;
            return result;
        }
    }
    result.value = Avm1Value();
    return result;
}

void Avm1Interpreter::SetVariable(Frame& frame, const std::u16string& name, const Avm1Value& value) {
    if (name.empty()) return;
    if (IsThisName(frame, name)) {
        frame.thisValue = value;
        return;
    }
    const std::size_t separator = PathSeparator(name, true);
    if (separator != std::u16string::npos) {
        const std::u16string path = name.substr(0, separator);
        const std::u16string variable = name.substr(separator + 1);
        for (std::size_t i = frame.scopes.size(); i-- > 0;) {
            if (Avm1Object* object = ResolvePath(frame, frame.scopes[i], path, true, true)) {
                object->PutMember(variable, context, value);
                return;
            }
        }
        return;
    }
    if ((frame.lazyArguments || frame.lazySuper) && IsLazyLocalName(name, frame.swfVersion < 7))
        MaterializeLazyLocals(frame);
    for (std::size_t i = frame.scopes.size(); i-- > 0;) {
        Avm1Object* scope = frame.scopes[i];
        if (scope == nullptr) continue;
        bool receives;
        if (scope == frame.activation && !HasOwnSlots(scope) && scope->prototype == nullptr) {
            receives = i == 1;
        } else {
            receives = i == 1 || HoldsVariable(scope, name, context);
        }
        if (receives) {
            scope->PutMember(name, context, value);
            return;
        }
    }
    Avm1Object* object = TimelineObject(frame);
    (object != nullptr ? object : Globals())->PutMember(name, context, value);
}

void Avm1Interpreter::DefineLocal(Frame& frame, const std::u16string& name, const Avm1Value& value) {
    if (name.empty()) return;
    if (!frame.isFunction && PathSeparator(name, true) != std::u16string::npos) {
        SetVariable(frame, name, value);
        return;
    }
    Avm1Object* innermost = frame.scopes.empty() ? nullptr : frame.scopes.back();
    if (innermost != nullptr && innermost != frame.activation && frame.withDepth > 0 &&
        innermost->HasOwnMember(name, context)) {
        innermost->PutMember(name, context, value);
        return;
    }
    if (frame.isFunction) {
        if ((frame.lazyArguments || frame.lazySuper) && IsLazyLocalName(name, frame.swfVersion < 7))
            MaterializeLazyLocals(frame);
        Avm1Object* activation = EnsureActivation(frame);
        if (activation->HasMember(name, context)) {
            activation->PutMember(name, context, value);
        } else {
            activation->SetMember(name, value, context);
        }
        return;
    }
    for (int32_t k = 0; k < frame.withDepth && static_cast<std::size_t>(k) < frame.scopes.size(); ++k) {
        Avm1Object* with = frame.scopes[frame.scopes.size() - 1 - static_cast<std::size_t>(k)];
        if (with != nullptr && with->HasOwnMember(name, context)) {
            with->PutMember(name, context, value);
            return;
        }
    }
    Avm1Object* object = TimelineObject(frame);
    (object != nullptr ? object : Globals())->PutMember(name, context, value);
}

void Avm1Interpreter::DeclareLocal(Frame& frame, const std::u16string& name) {
    if (name.empty()) return;
    if (!frame.isFunction && PathSeparator(name, true) != std::u16string::npos) {
        if (!FindVariable(frame, name).found) SetVariable(frame, name, Avm1Value());
        return;
    }
    Avm1Object* innermost = frame.scopes.empty() ? nullptr : frame.scopes.back();
    if (innermost != nullptr && innermost != frame.activation && frame.withDepth > 0 &&
        innermost->HasMember(name, context))
        return;
    if (!frame.isFunction) {
        for (int32_t k = 0; k < frame.withDepth && static_cast<std::size_t>(k) < frame.scopes.size(); ++k) {
            Avm1Object* with = frame.scopes[frame.scopes.size() - 1 - static_cast<std::size_t>(k)];
            if (with != nullptr && with->HasOwnMember(name, context)) return;
        }
    }
    if (frame.isFunction && (frame.lazyArguments || frame.lazySuper) && IsLazyLocalName(name, frame.swfVersion < 7))
        MaterializeLazyLocals(frame);
    Avm1Object* object = frame.isFunction ? EnsureActivation(frame) : TimelineObject(frame);
    if (object == nullptr) object = Globals();
    if (!object->HasMember(name, context)) object->SetMember(name, Avm1Value(), context);
}

bool Avm1Interpreter::DeleteVariable(Frame& frame, const std::u16string& name) {
    if (name.empty()) return false;
    const std::size_t separator = PathSeparator(name, true);
    if (separator != std::u16string::npos) {
        const Avm1VariableLookup found = FindVariable(frame, name.substr(0, separator));
        if (Avm1Object* object = found.value.AsObject())
            return object->DeleteMember(name.substr(separator + 1), context);
        const Avm1ValueType type = found.value.Type;
        if ((type == Avm1ValueType::Boolean || type == Avm1ValueType::Number || type == Avm1ValueType::String) &&
            context->playerVersion >= 10)
            TraceText(u"Parameters of primitive types are no longer coerced into the required type - Object.");
        return false;
    }
    if ((frame.lazyArguments || frame.lazySuper) && IsLazyLocalName(name, frame.swfVersion < 7))
        MaterializeLazyLocals(frame);
    for (std::size_t i = frame.scopes.size(); i-- > 0;) {
        Avm1Object* scope = frame.scopes[i];
        if (scope == nullptr || !scope->HasOwnMember(name, context)) continue;
        if (scope == frame.activation && context->playerVersion >= 10) return false;
        return scope->DeleteMember(name, context);
    }
    return false;
}

// --- Variable sites ---

// SWF 7 and later: a name found on a plain scope object with only empty
// activation objects above it is read through the record's member cache
// while the scope list keeps its length. Names that the special rules,
// `this` or the lazy locals could answer, paths and case-insensitive code
// never use a site.
Avm1VariableLookup Avm1Interpreter::FindVariableCached(Frame& frame, Avm1DecodedAction& action,
                                                       const Avm1Value& nameValue) {
    if (!nameValue.IsString() || frame.swfVersion < 7 || action.siteMisses >= 16) {
        std::u16string scratch;
        return FindVariable(frame, nameValue.IsString() ? Avm1Value::AsString(nameValue)
                                                        : (scratch = Avm1Value::ToText(nameValue, context)));
    }
    const std::u16string& name = Avm1Value::AsString(nameValue);
    const std::size_t depth = frame.scopes.size();
    if (action.siteScope >= 0 && static_cast<std::size_t>(action.siteDepth) == depth) {
        bool above = true;
        for (std::size_t i = static_cast<std::size_t>(action.siteScope) + 1; i < depth; ++i) {
            Avm1Object* scope = frame.scopes[i];
            if (scope != frame.activation || HasOwnSlots(scope) || scope->prototype != nullptr) {
                above = false;
                break;
            }
        }
        if (above) {
            Avm1Object* owner = frame.scopes[static_cast<std::size_t>(action.siteScope)];
            Avm1VariableLookup result;
            bool own = false;
            if (owner != nullptr &&
                Avm1Object::MemberCache::TryGet(action.cache, owner, name, context, result.value, own)) {
                result.owner = owner;
                result.found = true;
                return result;
            }
        }
    }
    Avm1VariableLookup result = FindVariable(frame, name);
    action.siteScope = -1;
    if (!result.found || result.owner == nullptr || name.empty() || name[0] == u'_' ||
        !result.owner->UsesPlainMembers() || IsThisName(frame, name) || IsLazyLocalName(name, false) ||
        PathSeparator(name, true) != std::u16string::npos || name.find(u'/') != std::u16string::npos) {
        ++action.siteMisses;
        return result;
    }
    for (std::size_t i = depth; i-- > 0;) {
        if (frame.scopes[i] == result.owner) {
            Avm1Object::MemberCache* cache = frame.decoded->CacheFor(action);
            Avm1Object::MemberCache::FillGet(cache, result.owner, name, context, 0);
            if (cache->kind == 0) {
                action.siteScope = static_cast<int32_t>(i);
                action.siteDepth = static_cast<int32_t>(depth);
            } else {
                ++action.siteMisses;
            }
            break;
        }
    }
    return result;
}

// --- The run loop ---

namespace {

int32_t FindPrototypeDepth(Avm1Object* object, const std::u16string& name, Avm1Context* context) {
    int32_t depth = 0;
    for (Avm1Object* walk = object; walk != nullptr && depth < 256; walk = walk->prototype, ++depth) {
        if (walk->HasOwnMember(name, context)) return depth;
    }
    return 0;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Less2 and Greater: objects compare by their valueOf; one that stays a
// non-display object makes the answer false before the other side converts.
Avm1Value CompareLessValues(Avm1Value x, Avm1Value y, Avm1Context* context) {
    auto primitive = [context](Avm1Value& v) {
        Avm1Object* object = v.AsObject();
        if (object == nullptr) return true;
        v = object->ValueOf(context);
        Avm1Object* still = v.AsObject();
        return still == nullptr || DisplayOf(still) != nullptr || still->IsMovieClip();
    };
    if (!primitive(x) || !primitive(y)) return Avm1Value::Boolean(false);
    if (x.IsString() && y.IsString()) return Avm1Value::Boolean(Avm1Value::AsString(x) < Avm1Value::AsString(y));
    const double nx = x.IsNumber() || x.Type == Avm1ValueType::Boolean ? x._number : Avm1Value::ToDouble(x, context);
    const double ny = y.IsNumber() || y.Type == Avm1ValueType::Boolean ? y._number : Avm1Value::ToDouble(y, context);
    if (std::isnan(nx) || std::isnan(ny)) return Avm1Value();
    return Avm1Value::Boolean(nx < ny);
}

// StringExtract: a 1-based index (0 and 1 both the first unit) and a count
// that, negative or too large, takes the rest.
std::u16string ExtractSubstring(const std::u16string& text, int32_t index, int32_t count) {
    const int64_t length = static_cast<int64_t>(text.size());
    if (length == 0) return {};
    const int64_t start = index < 2 ? 0 : std::min<int64_t>(static_cast<int64_t>(index) - 1, length);
    int64_t n = count;
    if (n < 0 || n > length - start) n = length - start;
    if (n <= 0) return {};
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
}

// AsciiToChar of the low 16 bits of a code; before SWF 6 only its low byte.
std::u16string CharFromCode(int32_t code, int32_t swfVersion) {
    const char16_t unit = static_cast<char16_t>(code & 0xFFFF);
    if (unit == 0) return {};
    if (swfVersion >= 6) return std::u16string(1, IsSurrogate(unit) ? char16_t{0xFFFD} : unit);
    return std::u16string(1, static_cast<char16_t>(unit & 0xFF));
}

}  // namespace

// Cross-jumping would fold the handlers' copies of the dispatch back into one.
__attribute__((optimize("no-crossjumping"))) Avm1Interpreter::Flow Avm1Interpreter::Run(Frame& frame, int32_t start,
                                                                                        int32_t end,
                                                                                        const FastRun* resume) {
    Avm1DecodedCode& decoded = *frame.decoded;
    const uint8_t* bytes = decoded.Bytes();
    const int32_t size = decoded.Size();
    if (end > size) end = size;
    int32_t pc = start;
    const bool legacy = frame.swfVersion < 5;
    auto boolValue = [&](bool b) { return legacy ? Avm1Value::Number(b ? 1.0 : 0.0) : Avm1Value::Boolean(b); };
    auto num = [&](const Avm1Value& v) { return v.IsNumber() ? v._number : Avm1Value::ToDouble(v, context); };
    auto str = [&](const Avm1Value& v) { return Avm1Value::ToText(v, context); };
    std::u16string scratch;
    // A name operand as text without copying strings.
    auto text = [&](const Avm1Value& v) -> const std::u16string& {
        if (v.IsString()) return Avm1Value::AsString(v);
        scratch = Avm1Value::ToText(v, context);
        return scratch;
    };
    auto toBool = [&](const Avm1Value& v) {
        if (v.Type == Avm1ValueType::Boolean) return v._number != 0;
        return Avm1Value::ToBoolean(v, context);
    };
    // A frame's register file keeps its size while it runs: DefineFunction2
    // frames their own, every other frame the four global registers.
    Avm1Value* const registers = frame.registers.empty() ? state_.globalRegisters : frame.registers.data();
    const uint32_t registerCount = frame.registers.empty() ? 4u : static_cast<uint32_t>(frame.registers.size());
    auto readRegister = [&](uint32_t index) -> Avm1Value {
        return index < registerCount ? registers[index] : Avm1Value();
    };
    auto writeRegister = [&](uint32_t index, const Avm1Value& value) {
        if (index < registerCount) registers[index] = value;
    };
    auto box = [&](const Avm1Value& v) -> Avm1Object* {
        Avm1Object* proto = nullptr;
        if (v.IsString()) {
            proto = context->GetStringPrototype();
        } else if (v.IsNumber()) {
            proto = context->GetNumberPrototype();
        } else if (v.Type == Avm1ValueType::Boolean) {
            proto = context->GetBooleanPrototype();
        } else {
            return nullptr;
        }
        return Avm1PrimitiveObject::Create(proto, v);
    };
    // A primitive's wrapper for member reads and stores: made by the current
    // _global's Boolean, Number or String, which a script may have replaced.
    auto toObject = [&](const Avm1Value& v) -> Avm1Object* {
        const char16_t* name = v.IsString()                       ? u"String"
                               : v.IsNumber()                     ? u"Number"
                               : v.Type == Avm1ValueType::Boolean ? u"Boolean"
                                                                  : nullptr;
        Avm1Value constructor;
        if (name == nullptr || !Globals()->TryGetMember(name, context, constructor)) return nullptr;
        Avm1Function* function = Avm1Function::From(constructor.AsObject());
        if (function == nullptr) return nullptr;
        if (v.IsString() && function == context->GetStringConstructor()) return box(v);
        return function->Construct(context, {v}).AsObject();
    };
    // Both classes are final: a type test is enough.
    auto asFunction = [](const Avm1Value& v) -> Avm1Function* { return Avm1Function::From(v.AsObject()); };
    int32_t pos = pc;
    uint8_t op = 0;
    auto branch = [&](int32_t offset) __attribute__((always_inline))->bool {
        const int32_t target = pc + offset;
        if (target < 0 || target > size || target < start || target > end) [[unlikely]] {
            ReportJumpOutside(op, pos);
            return false;
        }
        // Every loop takes a backward branch: the time-out is counted there
        // (and at each run's start) rather than on every action.
        if (target <= pos && (actionsSinceTimeoutCheck += 1 + ((pos - target) >> 3)) >= 2000) [[unlikely]] {
            currentActionOffset_ = pos;
            if (!CheckTimeout()) return false;
        }
        pc = target;
        return true;
    };
    // A call's script exception continues as this frame's throw.
    auto call = [&](Avm1Function* function, const Avm1Value& self, const std::vector<Avm1Value>& args,
                    int32_t superDepth, Avm1Value& result) -> bool {
        return CallFromFrame(frame, function, self, Avm1ArgumentSpan(args), &args, superDepth, result) != Flow::Throw;
    };
    // A resumed run's checks ran where it started.
    if (resume == nullptr) {
        if (halted) return Flow::Stop;
        currentActionOffset_ = pc;
        if (++actionsSinceTimeoutCheck >= 2000 && !CheckTimeout()) return Flow::Stop;
    }
    FastRun run;
    run.decoded = &decoded;
    run.registers = registers;
    run.registerCount = registerCount;
    run.start = start;
    run.end = end;
    run.size = size;
    run.legacy = legacy;
    // The budget is set before runs, never during one.
    run.budgeted = actionBudget >= 0;
    run.frame = &frame;
    Avm1DecodedAction* current = nullptr;
    for (;;) {
        // The common actions run in the fast loop; it stops before any other
        // action (or a common one whose fast case does not apply) with pc
        // already past it, and that action runs here.
        FastExit exit = FastExit::Slow;
        if (resume != nullptr) [[unlikely]] {
            // Goes on at the action where the caller's fast loop stopped.
            run.pc = resume->pc;
            run.pos = resume->pos;
            run.op = resume->op;
            run.current = resume->current;
            resume = nullptr;
        } else {
            run.pc = pc;
            run.pool = frame.pool;
            exit = RunFast(run);
        }
        pc = run.pc;
        pos = run.pos;
        op = run.op;
        current = run.current;
        if (exit != FastExit::Slow) {
            if (exit == FastExit::End) return Flow::Next;
            if (exit == FastExit::Return) return Flow::Return;
            if (exit == FastExit::Throw) return Flow::Throw;
            if (exit == FastExit::PastEnd)
                Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) +
                       " declares a body past the end of its block.");
            return Flow::Stop;
        }
        currentActionOffset_ = pos;
        frame.pc = pc;
        {
            Avm1DecodedAction& action = *current;
            const uint8_t* payload = bytes + action.payload;
            const int32_t length = action.length;
            switch (op) {
            case 0x96: {
                if (action.fault == Avm1RecordFault::PushTruncated) {
                    Report(std::string("Push value ") + Avm1DecodedCode::PushTypeName(action.faultDetail) +
                           " is truncated; the entire action was ignored.");
                    break;
                }
                if (action.fault == Avm1RecordFault::PushUnknownType) {
                    Report("Push encountered unknown value type " + std::to_string(action.faultDetail) +
                           "; the rest of the record was skipped.");
                    break;
                }
                if (state_.stack.size() + static_cast<std::size_t>(action.pushEnd - action.pushBegin) >
                    static_cast<std::size_t>(MaxStackSlots))
                    StackFull();
                Avm1Value* slot = state_.stack.Extend(static_cast<std::size_t>(action.pushEnd - action.pushBegin));
                for (int32_t i = action.pushBegin; i < action.pushEnd; ++i, ++slot) {
                    const Avm1PushItem& item = decoded.PushItem(i);
                    switch (item.kind) {
                    case Avm1PushKind::Literal: *slot = item.value; break;
                    case Avm1PushKind::Register: *slot = readRegister(item.index); break;
                    case Avm1PushKind::Constant:
                        *slot = frame.pool != nullptr && item.index < frame.pool->values.size()
                                    ? frame.pool->values[item.index]
                                    : Avm1Value();
                        break;
                    }
                }
                break;
            }
            case 0x47: {
                if (Avm1Value* operands = Operands(2);
                    operands != nullptr && operands[0].IsNumber() && operands[1].IsNumber()) [[likely]] {
                    operands[0]._number += operands[1]._number;
                    state_.stack.Drop(1);
                    break;
                }
                // Objects become primitives first, b before a.
                Avm1Value b = Pop();
                if (Avm1Object* object = b.AsObject()) b = object->ToPrimitive(context);
                Avm1Value a = Pop();
                if (Avm1Object* object = a.AsObject()) a = object->ToPrimitive(context);
                Avm1Value r;
                if (a.IsNumber() && b.IsNumber()) {
                    r = Avm1Value::Number(a._number + b._number);
                } else if (a.IsString()) {
                    r = Avm1Value::ConcatStrings(a, b.IsString() ? b : Avm1Value::FromString(str(b)));
                } else if (b.IsString()) {
                    r = Avm1Value::ConcatStrings(Avm1Value::FromString(str(a)), b);
                } else {
                    const double x = num(a);
                    r = Avm1Value::Number(x + num(b));
                }
                Push(r);
                break;
            }
            case 0x48: {
                if (Avm1Value* operands = Operands(2);
                    operands != nullptr && operands[0].IsNumber() && operands[1].IsNumber()) [[likely]] {
                    const double a = operands[0]._number, b = operands[1]._number;
                    operands[0] = std::isnan(a) || std::isnan(b) ? Avm1Value() : Avm1Value::Boolean(a < b);
                    state_.stack.Drop(1);
                    break;
                }
                const Avm1Value bv = Pop();
                const Avm1Value av = Pop();
                if (av.IsNumber() && bv.IsNumber()) {
                    const double a = av._number, b = bv._number;
                    Push(std::isnan(a) || std::isnan(b) ? Avm1Value() : Avm1Value::Boolean(a < b));
                    break;
                }
                Push(CompareLessValues(av, bv, context));
                break;
            }
            case 0x0F:
            case 0x67: {
                const Avm1Value bv = Pop();
                const Avm1Value av = Pop();
                if (op == 0x67) {
                    Push(CompareLessValues(bv, av, context));
                    break;
                }
                const double x = num(av);
                const double y = num(bv);
                Push(boolValue(x < y));
                break;
            }
            case 0x50:
            case 0x51: {
                if (Avm1Value* operand = Operands(1); operand != nullptr && operand->IsNumber()) [[likely]] {
                    operand->_number += op == 0x50 ? 1.0 : -1.0;
                    break;
                }
                const double a = num(Pop());
                Push(Avm1Value::Number(op == 0x50 ? a + 1 : a - 1));
                break;
            }
            case 0x87: {
                if (length < 1) break;
                if (Avm1Value* operand = Operands(1)) [[likely]] {
                    writeRegister(payload[0], *operand);
                } else {
                    writeRegister(payload[0], Top());
                }
                break;
            }
            case 0x88:
                // A faulty payload leaves the pools as they were.
                if (const Avm1PoolValues& pool = decoded.Pool(action.operand); !pool->fault.empty()) {
                    Report(pool->fault);
                    break;
                }
                frame.poolOwner = decoded.Pool(action.operand);
                frame.pool = frame.poolOwner.get();
                constantPool_ = frame.poolOwner;
                break;
            case 0x99:
                if (length < 2) break;
                if (!branch(action.operand)) return Flow::Stop;
                break;
            case 0x9D: {
                if (length < 2) break;
                bool taken;
                if (Avm1Value* operand = Operands(1); operand != nullptr && operand->Type == Avm1ValueType::Boolean)
                    [[likely]] {
                    taken = operand->_number != 0;
                    state_.stack.Drop(1);
                } else {
                    taken = toBool(Pop());
                }
                if (taken && !branch(action.operand)) return Flow::Stop;
                break;
            }
            case 0x1C: {
                const Avm1Value nameValue = Pop();
                Avm1Value value = FindVariableCached(frame, action, nameValue).value;
                if (frame.swfVersion <= 4 && DisplayOf(value.AsObject()) != nullptr) value = Avm1Value();
                if (value.IsNull()) {
                    nullVariableName_ = text(nameValue);
                    nullVariableCode_ = frame.decoded;
                    nullVariableOffset_ = pc;
                }
                Push(value);
                break;
            }
            case 0x1D: {
                const Avm1Value value = Pop();
                const Avm1Value nameValue = Pop();
                SetVariable(frame, text(nameValue), value);
                break;
            }
            case 0x3C: {
                const Avm1Value value = Pop();
                const Avm1Value nameValue = Pop();
                DefineLocal(frame, text(nameValue), value);
                break;
            }
            case 0x41: {
                const Avm1Value nameValue = Pop();
                DeclareLocal(frame, text(nameValue));
                break;
            }
            case 0x3A: {
                const Avm1Value nameValue = Pop();
                const Avm1Value target = Pop();
                bool deleted = false;
                if (Avm1Object* object = target.AsObject()) {
                    deleted = object->DeleteMember(text(nameValue), context);
                } else if (target.IsUndefined() && frame.swfVersion <= 6) {
                    deleted = DeleteVariable(frame, text(nameValue));
                }
                Push(Avm1Value::Boolean(deleted));
                break;
            }
            case 0x3B: {
                const Avm1Value nameValue = Pop();
                Push(Avm1Value::Boolean(DeleteVariable(frame, text(nameValue))));
                break;
            }
            case 0x4E: {
                const Avm1Value nameValue = Pop();
                const Avm1Value target = Pop();
                Avm1Value result;
                if (Avm1Object* object = target.AsObject()) {
                    if (nameValue.IsString()) {
                        result = Avm1Object::MemberCache::GetThrough(decoded.CacheFor(action), object,
                                                                     Avm1Value::AsString(nameValue), context);
                    } else {
                        result = object->GetMember(text(nameValue), context);
                    }
                } else if (target.IsNull() && nullVariableCode_ == frame.decoded && nullVariableOffset_ >= 0 &&
                           nullVariableOffset_ + 3 < pc && bytes[nullVariableOffset_] == 0x96 &&
                           pc == nullVariableOffset_ + 4 + ReadU16(bytes + nullVariableOffset_ + 1)) {
                    // GetVariable, one Push, GetMember: the player's warning about the null variable.
                    Report("Warning: '" + Narrow(nullVariableName_) + "' has no property '" + Narrow(text(nameValue)) +
                           "'");
                    nullVariableCode_ = nullptr;
                } else if (Avm1Value intact; target.IsString() && EqualsAscii(text(nameValue), u"length", true) &&
                                             Globals()->TryGetOwnMember(u"String", context, intact) &&
                                             intact.AsObject() == context->GetStringConstructor()) {
                    result = Avm1Value::Number(Avm1Value::StringLength(target));
                } else if (Avm1Object* boxed = toObject(target)) {
                    // Read through the wrapper: a replaced _global.String makes its own.
                    result = boxed->GetMember(text(nameValue), context);
                }
                Push(result);
                break;
            }
            case 0x4F: {
                const Avm1Value value = Pop();
                const Avm1Value nameValue = Pop();
                const Avm1Value target = Pop();
                if (Avm1Object* object = target.AsObject()) {
                    if (nameValue.IsString()) {
                        Avm1Object::MemberCache::PutThrough(decoded.CacheFor(action), object,
                                                            Avm1Value::AsString(nameValue), value, context);
                    } else {
                        object->PutMember(text(nameValue), context, value);
                    }
                } else if (Avm1Object* boxed = toObject(target)) {
                    // The store is lost with the wrapper, but setters on the prototypes run.
                    boxed->PutMember(text(nameValue), context, value);
                }
                break;
            }
            case 0x3D: {
                const Avm1Value nameValue = Pop();
                std::vector<Avm1Value> args = PopArguments(Pop());
                const ArgumentsReturn giveBack{this, args};
                const Avm1VariableLookup found = FindVariableCached(frame, action, nameValue);
                Avm1Function* function = asFunction(found.value);
                Avm1Value result;
                const Avm1Value self = found.owner != nullptr ? Avm1Value::Object(found.owner) : Avm1Value();
                // The callee's `this` is this call's activation: it must outlive the call.
                if (found.owner != nullptr && found.owner == frame.activation) frame.activationCaptured = true;
                if (!call(function, self, args, -1, result)) return Flow::Throw;
                Push(result);
                RunClipActionsQueuedSince(frame, function);
                break;
            }
            case 0x52: {
                const Avm1Value nameValue = Pop();
                const Avm1Value target = Pop();
                std::vector<Avm1Value> args = PopArguments(Pop());
                const ArgumentsReturn giveBack{this, args};
                Avm1Object* object = target.AsObject();
                if (object == nullptr) object = box(target);
                const bool direct =
                    nameValue.IsUndefined() || (nameValue.IsString() && Avm1Value::StringLength(nameValue) == 0);
                Avm1Function* function = nullptr;
                Avm1Value self;
                int32_t superDepth = -1;
                // The class is final with one type record: the address test is exact.
                if (auto* super = object != nullptr && &typeid(*object) == &typeid(Avm1SuperObject)
                                      ? static_cast<Avm1SuperObject*>(object)
                                      : nullptr) {
                    self = super->thisValue;
                    superDepth = super->depth + 1;
                    function = direct ? super->GetSuperConstructor(context)
                                      : asFunction(super->GetMember(text(nameValue), context));
                } else if (direct) {
                    function = Avm1Function::From(object);
                } else if (object != nullptr) {
                    const std::u16string& name = text(nameValue);
                    function = asFunction(nameValue.IsString() ? Avm1Object::MemberCache::GetThrough(
                                                                     decoded.CacheFor(action), object, name, context)
                                                               : object->GetMember(name, context));
                    self = Avm1Value::Object(object);
                    if (function != nullptr && !function->IsNative() && function->NeedsSuper())
                        superDepth = FindPrototypeDepth(object, name, context);
                }
                Avm1Value result;
                if (direct && superDepth >= 0 && function != nullptr && function->superCallNative && self.IsObject() &&
                    !self.AsObject()->HasPrimitiveValue()) {
                    // super() into a builtin class sets up the subclass instance the way its constructor would.
                    try {
                        result = function->superCallNative(context, self, args);
                    } catch (const Avm1ThrownException& thrown) {
                        pendingThrow = thrown;
                        return Flow::Throw;
                    }
                } else if (!call(function, self, args, superDepth, result)) {
                    return Flow::Throw;
                }
                Push(result);
                RunClipActionsQueuedSince(frame, function);
                break;
            }
            case 0x40:
            case 0x53: {
                Avm1Function* function = nullptr;
                std::u16string described;
                std::vector<Avm1Value> args;
                if (op == 0x40) {
                    const Avm1Value nameValue = Pop();
                    args = PopArguments(Pop());
                    described = text(nameValue);
                    function = asFunction(FindVariable(frame, described).value);
                } else {
                    const Avm1Value nameValue = Pop();
                    Avm1Object* target = Pop().AsObject();
                    args = PopArguments(Pop());
                    if (target != nullptr) {
                        const bool direct = nameValue.IsUndefined() ||
                                            (nameValue.IsString() && Avm1Value::StringLength(nameValue) == 0);
                        described = direct ? std::u16string() : text(nameValue);
                        function =
                            direct ? Avm1Function::From(target) : asFunction(target->GetMember(described, context));
                    }
                }
                if (function == nullptr && !described.empty())
                    Report("new " + Narrow(described) + "() failed: '" + Narrow(described) + "' is not a constructor.");
                const Flow flow = ConstructAndPush(function, args);
                if (flow != Flow::Next) return flow;
                break;
            }
            case 0x46:
            case 0x55: {
                Avm1Value value;
                if (op == 0x46) {
                    const Avm1Value nameValue = Pop();
                    value = FindVariable(frame, text(nameValue)).value;
                } else {
                    value = Pop();
                }
                PushEnumeratedNames(value);
                if (halted) return Flow::Stop;
                break;
            }
            case 0x3E: frame.returnValue = Pop(); return Flow::Return;
            case 0x2A: pendingThrow.value = Pop(); return Flow::Throw;
            case 0x42: {
                const std::vector<Avm1Value> values = PopArguments(Pop());
                Avm1Array* array = context->CreateArray(static_cast<int32_t>(values.size()));
                for (const Avm1Value& value : values) array->Push(value);
                Push(Avm1Value::Object(array));
                break;
            }
            case 0x43: {
                const double count = num(Pop());
                // Pairs: clamp to what the stack holds.
                const double pairs = std::floor(static_cast<double>(state_.stack.size()) / 2);
                const double n = std::isnan(count) || count < 0 ? 0 : (count > pairs ? pairs : std::floor(count));
                Avm1Object* object = Avm1Object::Create();
                object->SetPrototype(context->GetObjectPrototype());
                for (double i = 0; i < n; ++i) {
                    const Avm1Value value = Pop();
                    const Avm1Value nameValue = Pop();
                    object->PutMember(text(nameValue), context, value);
                }
                Push(Avm1Value::Object(object));
                break;
            }
            case 0x26: {
                const Avm1Value value = Pop();
                if (value.IsUndefined()) {
                    // "undefined" in every version, although its text is empty before SWF 7.
                    TraceText(u"undefined");
                    break;
                }
                std::u16string traced;
                try {
                    traced = text(value);
                } catch (const Avm1ThrownException& thrown) {
                    TraceText(u"[type Object]");
                    pendingThrow = thrown;
                    return Flow::Throw;
                }
                TraceText(traced);
                break;
            }
            case 0x45: {
                const Avm1Value value = Pop();
                Display::DisplayObject* display = DisplayOf(value.AsObject());
                const Avm1Value result =
                    display != nullptr ? Avm1Value::FromString(display->GetTargetPath()) : Avm1Value();
                Push(result);
                break;
            }
            case 0x54: {
                Avm1Object* constructor = Pop().AsObject();
                Avm1Object* object = Pop().AsObject();
                const bool result = InstanceOf(object, constructor);
                if (halted) return Flow::Stop;
                Push(Avm1Value::Boolean(result));
                break;
            }
            case 0x2B: {
                const Avm1Value value = Pop();
                Avm1Object* constructor = Pop().AsObject();
                const bool result = InstanceOf(value.AsObject(), constructor);
                if (halted) return Flow::Stop;
                Push(result ? value : Avm1Value::Null());
                break;
            }
            case 0x2C: {
                Avm1Object* constructor = Pop().AsObject();
                const std::vector<Avm1Value> list = PopArguments(Pop());
                if (constructor == nullptr) break;
                Avm1Object* prototype = constructor->GetMember(u"prototype", context).AsObject();
                if (prototype == nullptr) break;
                std::vector<Avm1Object*> interfaces;
                for (const Avm1Value& value : list) {
                    if (Avm1Object* object = value.AsObject()) interfaces.push_back(object);
                }
                prototype->SetInterfaces(interfaces);
                break;
            }
            case 0x69: {
                Avm1Object* superclass = Pop().AsObject();
                Avm1Object* subclass = Pop().AsObject();
                Extends(subclass, superclass);
                break;
            }
            case 0x30: {
                const Avm1Value boundValue = Pop();
                const double bound = boundValue.IsNumber() || boundValue.Type == Avm1ValueType::Boolean
                                         ? boundValue._number
                                         : Avm1Value::ToNumber(boundValue, context);
                double result = 0;
                if (bound > 0) {
                    if (bound >= 2147483647.0) {
                        result = context->NextRandom() % 2147483647;
                    } else {
                        const int32_t n = static_cast<int32_t>(bound);
                        if (n > 0) result = context->NextRandom() % n;
                    }
                }
                Push(Avm1Value::Number(result));
                break;
            }
            case 0x34: Push(Avm1Value::Number(context->GetTimer())); break;
            case 0x22: {
                const Avm1Value indexValue = Pop();
                const Avm1Value target = Pop();
                const double x = indexValue.IsNumber() || indexValue.Type == Avm1ValueType::Boolean
                                     ? indexValue._number
                                     : Avm1Value::ToNumber(indexValue, context);
                const int32_t index = std::isnan(x) || x <= -1 || x > 2147483647.0 ? -1 : static_cast<int32_t>(x);
                Push(GetPropertyByIndex(frame, target, index));
                break;
            }
            case 0x23: {
                const Avm1Value value = Pop();
                const Avm1Value indexValue = Pop();
                const Avm1Value target = Pop();
                const double x = indexValue.IsNumber() || indexValue.Type == Avm1ValueType::Boolean
                                     ? indexValue._number
                                     : Avm1Value::ToNumber(indexValue, context);
                const int32_t index = std::isnan(x) || x <= -1 || x > 2147483647.0 ? -1 : static_cast<int32_t>(x);
                SetPropertyByIndex(frame, target, index, value);
                break;
            }
            case 0x24:
            case 0x25:
            case 0x27:
            case 0x28: ClipAction(frame, op); break;
            case 0x04:
            case 0x05:
            case 0x06:
            case 0x07:
            case 0x08:
            case 0x09:
            case 0x20:
            case 0x81:
            case 0x8A:
            case 0x8B:
            case 0x8C:
            case 0x8D:
            case 0x9E:
            case 0x9F: {
                int32_t skip = 0;
                const Flow flow = TimelineAction(frame, action, skip);
                if (flow != Flow::Next) return flow;
                // WaitForFrame on a frame that never loads skips its actions.
                for (; skip > 0 && pc < end; --skip) pc = decoded.At(pc).next;
                break;
            }
            case 0x0A:
            case 0x0B:
            case 0x0C:
            case 0x0D:
            case 0x3F: {
                if (Avm1Value* operands = Operands(2); operands != nullptr && op != 0x3F && operands[0].IsNumber() &&
                                                       operands[1].IsNumber() &&
                                                       (op != 0x0D || operands[1]._number != 0)) [[likely]] {
                    const double a = operands[0]._number, b = operands[1]._number;
                    operands[0]._number = op == 0x0A ? a + b : op == 0x0B ? a - b : op == 0x0C ? a * b : a / b;
                    state_.stack.Drop(1);
                    break;
                }
                const Avm1Value bv = Pop();
                const Avm1Value av = Pop();
                // Add and Multiply convert a first; the others b first.
                double a = 0, b = 0;
                if (op == 0x0A || op == 0x0C) {
                    a = num(av);
                    b = num(bv);
                } else {
                    b = num(bv);
                    a = num(av);
                }
                double r = 0;
                if (op == 0x0A)
                    r = a + b;
                else if (op == 0x0B)
                    r = a - b;
                else if (op == 0x0C)
                    r = a * b;
                else if (op == 0x0D)
                    r = a / b;
                else
                    r = std::fmod(a, b);
                if (op == 0x0D && b == 0) {
                    if (frame.swfVersion < 5) {
                        Push(Avm1Value::FromText(u"#ERROR#"));
                        break;
                    }
                    // The zero's sign does not count: 1 / -0 is +Infinity.
                    r = a > 0 ? HUGE_VAL : a < 0 ? -HUGE_VAL : std::numeric_limits<double>::quiet_NaN();
                }
                Push(Avm1Value::Number(r));
                break;
            }
            case 0x0E: {
                const double b = num(Pop());
                const double a = num(Pop());
                Push(boolValue(a == b));
                break;
            }
            case 0x10:
            case 0x11: {
                const bool b = toBool(Pop());
                const bool a = toBool(Pop());
                Push(boolValue(op == 0x10 ? (a && b) : (a || b)));
                break;
            }
            case 0x12: {
                if (Avm1Value* operand = Operands(1);
                    operand != nullptr && operand->Type == Avm1ValueType::Boolean && !legacy) [[likely]] {
                    operand->_number = operand->_number != 0 ? 0.0 : 1.0;
                    break;
                }
                const bool a = toBool(Pop());
                Push(boolValue(!a));
                break;
            }
            case 0x13:
            case 0x29:
            case 0x68: {
                const Avm1Value bv = Pop();
                const Avm1Value av = Pop();
                std::u16string a, b;
                if (op == 0x68) {
                    a = str(av);
                    b = str(bv);
                } else {
                    b = str(bv);
                    a = str(av);
                }
                const bool r = op == 0x13 ? a == b : op == 0x29 ? a < b : a > b;
                Push(boolValue(r));
                break;
            }
            case 0x14:
            case 0x31: {
                const std::u16string a = str(Pop());
                Push(Avm1Value::Number(static_cast<double>(a.size())));
                break;
            }
            case 0x15:
            case 0x35: {
                const int32_t count = Avm1Value::DoubleToInt32(num(Pop()));
                const int32_t index = Avm1Value::DoubleToInt32(num(Pop()));
                const std::u16string text = str(Pop());
                Push(Avm1Value::FromString(ExtractSubstring(text, index, count)));
                break;
            }
            case 0x17:
                if (!state_.stack.empty()) state_.stack.Drop(1);
                break;
            case 0x18: {
                // Wrapped modulo 2^32: 2^31 gives -2^31.
                Push(Avm1Value::Number(Avm1Value::DoubleToInt32(num(Pop()))));
                break;
            }
            case 0x21: {
                const Avm1Value b = Pop();
                const Avm1Value a = Pop();
                const Avm1Value as = a.IsString() ? a : Avm1Value::FromString(str(a));
                const Avm1Value bs = b.IsString() ? b : Avm1Value::FromString(str(b));
                Push(Avm1Value::ConcatStrings(as, bs));
                break;
            }
            case 0x32:
            case 0x36: {
                const std::u16string a = str(Pop());
                double code = 0;
                if (!a.empty()) {
                    const char16_t c = a[0];
                    code = frame.swfVersion >= 6 ? (IsSurrogate(c) ? 65533 : c) : (c & 0xFF);
                }
                Push(Avm1Value::Number(code));
                break;
            }
            case 0x33:
            case 0x37: {
                const int32_t c = Avm1Value::DoubleToInt32(num(Pop()));
                Push(Avm1Value::FromString(CharFromCode(c, frame.swfVersion)));
                break;
            }
            case 0x44: {
                const Avm1Value a = Pop();
                Push(Avm1Value::FromString(Avm1Value::TypeOf(a)));
                break;
            }
            case 0x49: {
                const Avm1Value b = Pop();
                const Avm1Value a = Pop();
                Push(Avm1Value::Boolean(Avm1Value::AbstractEquals(a, b, context)));
                break;
            }
            case 0x66: {
                const Avm1Value b = Pop();
                const Avm1Value a = Pop();
                bool same = Avm1Value::StrictEquals(a, b);
                // A reference to a removed clip equals one to the clip now at its path.
                if (!same) {
                    Avm1MovieClipObject* x = Avm1MovieClipObject::From(a.AsObject());
                    Avm1MovieClipObject* y = Avm1MovieClipObject::From(b.AsObject());
                    same = x != nullptr && y != nullptr && x->GetTargetPathText() == y->GetTargetPathText();
                }
                Push(Avm1Value::Boolean(same));
                break;
            }
            case 0x4A: {
                const double a = num(Pop());
                Push(Avm1Value::Number(a));
                break;
            }
            case 0x4B: {
                const std::u16string a = str(Pop());
                Push(Avm1Value::FromString(a));
                break;
            }
            case 0x4C: {
                const Avm1Value a = Top();
                Push(a);
                break;
            }
            case 0x4D: {
                const Avm1Value b = Pop();
                const Avm1Value a = Pop();
                Push(b);
                Push(a);
                break;
            }
            case 0x60:
            case 0x61:
            case 0x62:
            case 0x63:
            case 0x64:
            case 0x65: {
                const int32_t b = Avm1Value::DoubleToInt32(num(Pop()));
                const int32_t a = Avm1Value::DoubleToInt32(num(Pop()));
                const uint32_t ua = static_cast<uint32_t>(a);
                const int32_t shift = b & 31;
                double r = 0;
                if (op == 0x60)
                    r = a & b;
                else if (op == 0x61)
                    r = a | b;
                else if (op == 0x62)
                    r = a ^ b;
                else if (op == 0x63)
                    r = static_cast<int32_t>(ua << shift);
                else if (op == 0x64)
                    r = a >> shift;
                else if (frame.swfVersion == 8 || frame.swfVersion == 9 || context->playerVersion <= 9)
                    r = static_cast<int32_t>(ua >> shift);  // read back as signed
                else
                    r = static_cast<double>(ua >> shift);
                Push(Avm1Value::Number(r));
                break;
            }
            case 0x83:
            case 0x9A: {
                // URL requests go to the host only through the context's routing
                // (printing, fscommand handlers, navigation subscribers).
                std::u16string url;
                std::u16string target;
                Avm1Value targetValue;
                int32_t method = 0;
                bool loadTarget = false;
                bool loadVariables = false;
                if (op == 0x83) {
                    const int32_t n = TerminatedLength(payload, length);
                    if (n < 0) {
                        Report("GetUrl payload is missing its URL terminator.");
                        break;
                    }
                    url = decoded.DecodeText(payload, n);
                    const int32_t rest = length - n - 1;
                    const int32_t m = TerminatedLength(payload + n + 1, rest);
                    target = decoded.DecodeText(payload + n + 1, m < 0 ? rest : m);
                    targetValue = Avm1Value::FromString(target);
                } else {
                    if (length < 1) break;
                    targetValue = Pop();
                    target = str(targetValue);
                    url = str(Pop());
                    method = payload[0] & 3;
                    if (method == 3) {
                        Report("GetUrl2 has invalid send-vars method 3; using none.");
                        method = 0;
                    }
                    loadTarget = (payload[0] & 0x40) != 0;
                    loadVariables = (payload[0] & 0x80) != 0;
                }
                std::u16string command;
                if (loadIntoTarget && !Avm1Context::TryParseFsCommand(url, command)) {
                    Avm1UrlLoad load;
                    load.url = url;
                    load.target = target;
                    load.targetValue = targetValue;
                    load.method = method;
                    load.loadTarget = loadTarget;
                    load.loadVariables = loadVariables;
                    load.fromGetUrl2 = op == 0x9A;
                    load.base = TargetOrRoot(frame);
                    Display::DisplayObject* own = frame.scriptClip != nullptr ? frame.scriptClip : context->rootClip;
                    load.scriptRoot = own != nullptr ? context->RootOf(own) : nullptr;
                    load.variables = UrlVariables(frame);
                    if (loadIntoTarget(load)) break;
                }
                SendUrlRequest(frame, url, target, method, loadTarget, loadVariables, op == 0x9A);
                break;
            }
            case 0x9B:
            case 0x8E: {
                // The body follows the record; a malformed payload defines
                // nothing and its body bytes run as actions.
                int32_t bodyLength = 0;
                Avm1Function* function = DefineFunction(frame, payload, length, pc, end, op == 0x8E, bodyLength);
                if (function == nullptr) break;
                pc += bodyLength;
                if (function->name.empty()) {
                    Push(Avm1Value::Object(function));
                } else {
                    DefineLocal(frame, function->name, Avm1Value::Object(function));
                }
                break;
            }
            case 0x94: {
                if (length < 2) break;
                const int32_t bodyLength = ReadU16(payload);
                if (pc + bodyLength > end) {
                    Report("Action 0x94 at " + std::to_string(pos) + " declares a body past the end of its block.");
                    return Flow::Stop;
                }
                Avm1Object* object = Pop().AsObject();
                const int32_t bodyStart = pc;
                pc += bodyLength;
                // At most 13 with scopes at once; a deeper body is skipped.
                if (object == nullptr || frame.withDepth > 12) break;
                frame.scopes.push_back(object);
                ++frame.withDepth;
                Flow flow;
                try {
                    flow = RunNested(frame, bodyStart, bodyStart + bodyLength);
                } catch (...) {
                    --frame.withDepth;
                    frame.scopes.pop_back();
                    throw;
                }
                --frame.withDepth;
                frame.scopes.pop_back();
                if (flow != Flow::Next) return flow;
                break;
            }
            case 0x8F: {
                if (length < 7) break;
                const uint8_t flags = payload[0];
                const int32_t trySize = ReadU16(payload + 1);
                const int32_t catchSize = ReadU16(payload + 3);
                const int32_t finallySize = ReadU16(payload + 5);
                const int64_t total = static_cast<int64_t>(trySize) + catchSize + finallySize;
                if (pc + total > end) {
                    Report("Action 0x8F at " + std::to_string(pos) + " declares a body past the end of its block.");
                    return Flow::Stop;
                }
                const bool inRegister = (flags & 4) != 0;
                std::u16string catchName;
                uint8_t catchRegister = 0;
                if (inRegister) {
                    if (length >= 8) catchRegister = payload[7];
                } else {
                    const int32_t n = TerminatedLength(payload + 7, length - 7);
                    if (n > 0) catchName = decoded.DecodeText(payload + 7, n);
                }
                // Each block has its own span: the finally bytes never include the catch bytes.
                const int32_t tryStart = pc;
                const int32_t catchStart = tryStart + trySize;
                const int32_t finallyStart = catchStart + catchSize;
                pc = finallyStart + finallySize;
                const std::size_t stackMark = state_.stack.size();
                const std::size_t scopeMark = frame.scopes.size();
                const int32_t withMark = frame.withDepth;
                Flow flow = RunNested(frame, tryStart, catchStart);
                if (flow == Flow::Throw && (flags & 1) != 0 && !halted) {
                    const Avm1Value thrown = pendingThrow.value;
                    pendingThrow.value = Avm1Value();
                    if (state_.stack.size() > stackMark) state_.stack.resize(stackMark);
                    frame.scopes.Truncate(scopeMark);
                    frame.withDepth = withMark;
                    if (inRegister) {
                        writeRegister(catchRegister, thrown);
                    } else {
                        SetVariable(frame, catchName, thrown);
                    }
                    flow = RunNested(frame, catchStart, finallyStart);
                }
                if ((flags & 2) != 0 && !halted) {
                    const Avm1Value savedThrow = pendingThrow.value;
                    const Avm1Value savedReturn = frame.returnValue;
                    const Flow finallyFlow = RunNested(frame, finallyStart, finallyStart + finallySize);
                    if (finallyFlow != Flow::Next) return finallyFlow;
                    pendingThrow.value = savedThrow;
                    frame.returnValue = savedReturn;
                }
                if (flow != Flow::Next) return flow;
                break;
            }
            case 0x2D: Report("Action FsCommand2 is not supported."); break;
            default:
                Report("Undefined AVM1 action 0x" + Hex2(op) + " at offset " + std::to_string(pos) +
                       " was skipped, as Vuvud Ariruv skips it.");
                break;
            }
        }
        if (halted) return Flow::Stop;
    }
}

namespace {

// A member name on the stack as flat text, or null (ropes flatten on the
// slow path).
inline const std::u16string* FlatName(const Avm1Value& value) {
    if (value.Type != Avm1ValueType::String || value._ref == nullptr || value._isRope != 0) return nullptr;
    return &static_cast<const GcString*>(value._ref)->Text;
}

// Names are short: a loop beats the call to memcmp.
inline bool SameShortName(const std::u16string& a, const std::u16string& b) {
    const std::size_t count = a.size();
    if (count != b.size()) return false;
    const char16_t* x = a.data();
    const char16_t* y = b.data();
    for (std::size_t i = 0; i < count; ++i) {
        if (x[i] != y[i]) return false;
    }
    return true;
}

inline bool PlainCaseSensitive(const Avm1Context* context) {
    return context == nullptr || context->RunningSwfVersion() >= 7;
}

// The site's name: by address when it is the string last matched, else by
// text (then remembered). Only flat strings match.
[[gnu::always_inline]] inline bool SiteName(GcObject*& remembered, const std::u16string& cached,
                                            const Avm1Value& name) {
    if (name._ref == remembered && remembered != nullptr) return true;
    const std::u16string* text = FlatName(name);
    if (text == nullptr || !SameShortName(*text, cached)) return false;
    remembered = name._ref;
    return true;
}

// The own-slot read entry of a member cache, for a plain object only: the
// same checks as MemberCache::TryGet's own-slot case, but no stack sync
// around it and no out-of-line name compare. Null sends the site on to
// TryGet. Inlined: with the name matched by address the call cost more
// than the spills it saved. `name` is a String; names are found ignoring
// case below SWF 7, which the caller rules out.
[[gnu::always_inline]] inline Avm1Value* PlainOwnReadSlot(Avm1Object::MemberCache* cache, Avm1Object* object,
                                                          const Avm1Value& name) {
    if (cache->kind != 0 || cache->getClass != &typeid(Avm1Object) || &typeid(*object) != &typeid(Avm1Object)) {
        return nullptr;
    }
    Avm1SlotMap* slots = object->slots.get();
    if (slots == nullptr || slots->shape != cache->holderShape) return nullptr;
    if (object->accessors || object->versionGates || object->hasIndexedMembers != 0) return nullptr;
    if (!SiteName(cache->nameString, cache->name, name)) return nullptr;
    return &slots->values[static_cast<std::size_t>(cache->slot)];
}

// The store entry likewise (MemberCache::TrySet): no store observer, no
// read-only names and no function stored, which all need the full store.
[[gnu::always_inline]] inline Avm1Value* PlainOwnStoreSlot(Avm1Object::MemberCache* cache, Avm1Object* object,
                                                           const Avm1Value& name, const Avm1Value& stored) {
    if (cache->setShape == nullptr || cache->setClass != &typeid(Avm1Object) ||
        &typeid(*object) != &typeid(Avm1Object)) {
        return nullptr;
    }
    Avm1SlotMap* slots = object->slots.get();
    if (slots == nullptr || slots->shape != cache->setShape) return nullptr;
    if (object->accessors || object->watchers || object->versionGates || object->autoLength != 0 ||
        object->readOnlyNames || object->notifyStores != 0) {
        return nullptr;
    }
    if (const Avm1Object* value = stored.AsObject(); value != nullptr && &typeid(*value) == &typeid(Avm1Function)) {
        return nullptr;
    }
    if (!SiteName(cache->setNameString, cache->setName, name)) return nullptr;
    return &slots->values[static_cast<std::size_t>(cache->setSlot)];
}

}  // namespace

// A pooled frame that goes back to the pool unless a call enters it. Until
// a set-up starts, only its argument slots were written: it is still clean.
struct Avm1Interpreter::PooledFrame {
    Avm1Interpreter& owner;
    Frame* frame;
    bool setUp = false;
    ~PooledFrame() {
        if (frame == nullptr) return;
        if (setUp) {
            owner.ReturnFrame(frame);
        } else {
            owner.ReturnCleanFrame(frame);
        }
    }
};

// A frame of the pool holding a call's arguments, which lie below `skip`
// values on the stack's top; the stack drops both. The arguments live in
// the frame: nothing the call runs can overwrite them.
[[gnu::always_inline]] inline Avm1Interpreter::Frame* Avm1Interpreter::TakeFrameWithArguments(std::size_t count,
                                                                                              std::size_t skip) {
    Frame* const frame = TakeFrame();
    const Avm1Value* const top = state_.stack.Data() + state_.stack.size();
    for (std::size_t i = 0; i < count; ++i) frame->argumentSlots[i] = top[-1 - static_cast<std::ptrdiff_t>(skip + i)];
    state_.stack.Drop(count + skip);
    return frame;
}

// CallFunction with its name and argument count (taken from the stack's top
// or from the push before it): a call by name with at most 8 arguments. A
// script function the short road may take is entered: Entered leaves its
// frame on the frame stack for the fast loop to run in place. Other calls
// run here. The arguments go to the callee frame's own slots before the
// lookup, so that nothing the lookup or the callee runs can overwrite them.
// NotTaken leaves the stack as it was.
Avm1Interpreter::FastCall Avm1Interpreter::CallByNameFromFastLoop(Frame& frame, Avm1DecodedAction& action,
                                                                  const Avm1Value& name, double wanted,
                                                                  std::size_t skip) {
    if (!(wanted >= 0 && wanted <= static_cast<double>(Frame::kArgumentSlots))) return FastCall::NotTaken;
    const auto count = static_cast<std::size_t>(wanted);
    if (state_.stack.size() < count + skip) return FastCall::NotTaken;
    const Avm1Value nameValue = name;
    PooledFrame spare{*this, TakeFrameWithArguments(count, skip)};
    currentActionOffset_ = action.position;
    Avm1VariableLookup found;
    // The variable site's answer when it is an own slot of a plain scope
    // object (FindVariableCached's first case without its other checks).
    const std::size_t depth = frame.scopes.size();
    const int32_t siteScope = action.siteScope;
    const Avm1Value* slot = nullptr;
    if (siteScope >= 0 && static_cast<std::size_t>(action.siteDepth) == depth && action.cache != nullptr &&
        frame.swfVersion >= 7 && action.siteMisses < 16) {
        bool above = true;
        for (std::size_t i = static_cast<std::size_t>(siteScope) + 1; i < depth; ++i) {
            Avm1Object* scope = frame.scopes[i];
            if (scope != frame.activation || HasOwnSlots(scope) || scope->prototype != nullptr) {
                above = false;
                break;
            }
        }
        Avm1Object* owner = frame.scopes[static_cast<std::size_t>(siteScope)];
        if (above && owner != nullptr) {
            slot = PlainOwnReadSlot(action.cache, owner, nameValue);
            if (slot != nullptr) {
                ++action.cache->hits;
                found.value = *slot;
                found.owner = owner;
                found.found = true;
            }
        }
    }
    if (slot == nullptr) found = FindVariableCached(frame, action, nameValue);
    Avm1Object* object = found.value.AsObject();
    Avm1Function* function = Avm1Function::From(object);
    // The callee's `this` is this call's activation: it must outlive the call.
    if (found.owner != nullptr && found.owner == frame.activation) frame.activationCaptured = true;
    const Avm1Value self = found.owner != nullptr ? Avm1Value::Object(found.owner) : Avm1Value();
    return FinishCallFromFastLoop(frame, spare, count, function, self, -1);
}

// CallMethod on an object by a non-empty name; a super object's calls and
// calls of the object itself are the run loop's.
Avm1Interpreter::FastCall Avm1Interpreter::CallMethodFromFastLoop(Frame& frame, Avm1DecodedAction& action,
                                                                  const Avm1Value& name, Avm1Object* object,
                                                                  double wanted) {
    constexpr std::size_t skip = 3;
    if (!(wanted >= 0 && wanted <= static_cast<double>(Frame::kArgumentSlots))) return FastCall::NotTaken;
    if (&typeid(*object) == &typeid(Avm1SuperObject) || Avm1Value::StringLength(name) == 0) return FastCall::NotTaken;
    const auto count = static_cast<std::size_t>(wanted);
    if (state_.stack.size() < count + skip) return FastCall::NotTaken;
    const Avm1Value nameValue = name;
    PooledFrame spare{*this, TakeFrameWithArguments(count, skip)};
    currentActionOffset_ = action.position;
    const std::u16string& text = Avm1Value::AsString(nameValue);
    Avm1Function* function = Avm1Function::From(
        Avm1Object::MemberCache::GetThrough(frame.decoded->CacheFor(action), object, text, context).AsObject());
    int32_t superDepth = -1;
    if (function != nullptr && !function->IsNative() && function->NeedsSuper())
        superDepth = FindPrototypeDepth(object, text, context);
    return FinishCallFromFastLoop(frame, spare, count, function, Avm1Value::Object(object), superDepth);
}

// A fast-loop call once its function and `this` are known: run in place
// when it may be (the callee frame holds the arguments), else called here.
// `held` is the pooled callee frame, given back unless the call enters it.
[[gnu::always_inline]] inline Avm1Interpreter::FastCall Avm1Interpreter::FinishCallFromFastLoop(
    Frame& frame, PooledFrame& held, std::size_t count, Avm1Function* function, const Avm1Value& self,
    int32_t superDepth) {
    Frame* const callee = held.frame;
    Avm1Value result;
    const Avm1ArgumentSpan span(callee->argumentSlots, count);
    if (function != nullptr && CanCallDirectly(frame, function, true)) [[likely]] {
        Avm1Profiler::CountCall(function);
        if (PrepareFunctionCode(function)) [[likely]] {
            held.setUp = true;
            try {
                SetUpFunctionFrame(*callee, function, self, superDepth, false, false);
                PreloadFunctionLocals(*callee, function, span, self);
            } catch (const Avm1ThrownException& thrown) {
                pendingThrow = thrown;
                return FastCall::Threw;
            }
            held.frame = nullptr;
            EnterFunctionFrame(callee);
            // Timed out: the call ends before its body.
            try {
                currentActionOffset_ = callee->entryPc;
                if (++actionsSinceTimeoutCheck < 2000 || CheckTimeout()) [[likely]]
                    return FastCall::Entered;
            } catch (...) {
                LeaveFunctionFrame(callee);
                throw;
            }
            result = LeaveFunctionFrame(callee);
        }
    } else if (CallFromFrame(frame, function, self, span, nullptr, superDepth, result) == Flow::Throw) {
        return FastCall::Threw;
    }
    Push(result);
    RunClipActionsQueuedSince(frame, function);
    return halted ? FastCall::Halted : FastCall::Done;
}

// A set-up call frame starts running, and ends by any road.
[[gnu::always_inline]] inline void Avm1Interpreter::EnterFunctionFrame(Frame* frame) {
    frames.push_back(frame);
    frame->savedSwfVersion = context->cachedSwfVersion;
    context->cachedSwfVersion = frame->swfVersion;
    ++callDepth;
    ++nesting;
}

[[gnu::always_inline]] inline Avm1Value Avm1Interpreter::LeaveFunctionFrame(Frame* frame) {
    const Avm1Value result = frame->returnValue;
    AbandonFunctionCall(frame);
    return result;
}

// The fast loop, around its body: a script throw or other exception that
// leaves a call the loop runs in place ends those calls first. A throw goes
// on as the starting frame's (no frame the loop entered has a Try open: a
// Try is the run loop's).
Avm1Interpreter::FastExit Avm1Interpreter::RunFast(FastRun& run) {
    run.inlined = 0;
    try {
        return RunFastLoop(run);
    } catch (const Avm1ThrownException& thrown) {
        if (run.inlined == 0) throw;
        pendingThrow = thrown;
        LeaveInlinedCalls(run);
        return FastExit::Throw;
    } catch (...) {
        if (run.inlined > 0) LeaveInlinedCalls(run);
        throw;
    }
}

// The rest of a call the fast loop entered needs a native level more than
// this thread has left: it goes on on a deep-stack thread while one is left.
Avm1Interpreter::Flow Avm1Interpreter::RunCallOnLargeStack(Frame& frame, const FastRun& resume) {
    if (Core::LargeStackRunner::CanRunDeeper()) {
        Flow flow = Flow::Stop;
        RunOnLargeStack([&] { flow = Run(frame, frame.entryPc, frame.blockEnd, &resume); });
        return flow;
    }
    const int32_t limit = context->maxRecursionDepth;
    Halt("Function recursion in '" + Narrow(frame.function->name) + "' exhausted the native stack at depth " +
         std::to_string(callDepth) + ", before the movie's limit of " + std::to_string(std::max(limit, 0)) + ".");
    return Flow::Stop;
}

void Avm1Interpreter::LeaveInlinedCalls(FastRun& run) {
    for (; run.inlined > 0; --run.inlined) LeaveFunctionFrame(frames.back());
    Frame& frame = *run.frame;
    run.pc = frame.pc;
    run.current = frame.callAction;
    run.pos = frame.callAction != nullptr ? frame.callAction->position : frame.pc;
    run.op = frame.callAction != nullptr ? frame.callAction->op : 0;
}

// The fast loop: the common actions on numbers, booleans and registers, with
// the operand stack's top in a local (`sp` one past the top, `floor` the
// running frame's base, `limit` the end of the slots a push may fill). The
// stack object is brought up to date on every way out.
__attribute__((optimize("no-crossjumping"))) Avm1Interpreter::FastExit Avm1Interpreter::RunFastLoop(FastRun& run) {
    // The running frame's code, registers and bounds: the starting frame's
    // from the run, those of a call the loop entered from its frame.
    Frame* frame = run.frame;
    Avm1DecodedCode* decoded = run.decoded;
    Avm1DecodedAction* const* index = decoded->Index();
    Avm1Value* registers = run.registers;
    uint32_t registerCount = run.registerCount;
    const Avm1ConstantPool* pool = run.pool;
    int32_t end = run.end;
    bool legacy = run.legacy;
    const bool budgeted = run.budgeted;
    // Calls entered above the starting frame, and how the innermost one's
    // body left the loop.
    int32_t inlined = 0;
    FastExit exitKind = FastExit::Stop;
    // A call by name: its name, argument count, and the values above its
    // arguments on the stack.
    Avm1Value callName;
    double callWanted = 0;
    std::size_t callSkip = 0;
    Avm1Value* items = state_.stack.Data();
    Avm1Value* sp = items + state_.stack.size();
    Avm1Value* floor = items;
    Avm1Value* limit = items + std::min(state_.stack.Capacity(), static_cast<std::size_t>(MaxStackSlots));
    int32_t pc = run.pc;
    Avm1DecodedAction* current = nullptr;
    // Each handler ends in its own copy of the step to the next action, so
    // that each dispatch branch is predicted apart.
    // In the order of Avm1FastHandler.
    static const void* const kHandlers[] = {&&slow,
                                            &&pushAction,
                                            &&add2,
                                            &&less2,
                                            &&incrementOrDecrement,
                                            &&ifAction,
                                            &&jump,
                                            &&store,
                                            &&pop,
                                            &&notAction,
                                            &&arithmetic,
                                            &&getMember,
                                            &&setMember,
                                            &&returnAction,
                                            &&endAction,
                                            &&callFunction,
                                            &&pushRegister,
                                            &&pushRegisterStep,
                                            &&pushPairAdd,
                                            &&pushPairSubtract,
                                            &&pushPairMultiply,
                                            &&pushPairLess,
                                            &&notIf,
                                            &&storeRegisterPop,
                                            &&pushGetMember,
                                            &&pushCallFunction,
                                            &&callMethod,
                                            &&pastEnd};
    static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == static_cast<std::size_t>(Avm1FastHandler::PastEnd) + 1);
    // Field by field: a slot often was just written as a bare number, and a
    // wider load across that store would wait for it to drain.
    auto copySlot = [](Avm1Value * to, const Avm1Value* from) __attribute__((always_inline)) {
        to->_number = from->_number;
        to->_ref = from->_ref;
        to->Type = from->Type;
        to->_isRope = from->_isRope;
    };
    auto bytesBetween = [](const Avm1Value* from, const Avm1Value* to) {
        return static_cast<std::size_t>(reinterpret_cast<const char*>(to) - reinterpret_cast<const char*>(from));
    };
    static const Avm1Value kUndefined;
    // A pushed register or literal (registers past the count read undefined).
    auto pushed = [&registers, &registerCount ](const Avm1PushItem& item) __attribute__((always_inline)) {
        if (item.kind != Avm1PushKind::Register) return &item.value;
        return item.index < registerCount ? &registers[item.index] : &kUndefined;
    };
    // Any pushed value; null for a constant the pool lacks.
    auto pushedAny = [&](const Avm1PushItem& item) __attribute__((always_inline))->const Avm1Value* {
        if (item.kind == Avm1PushKind::Constant) [[unlikely]]
            return pool != nullptr && item.index < pool->values.size() ? &pool->values[item.index] : nullptr;
        return pushed(item);
    };
    // Without a budget the step checks are one compare against the end;
    // with one, every step goes through the budget check.
    int32_t stepEnd = budgeted ? std::numeric_limits<int32_t>::min() : end;
    // The version changes only with the running frame: calls restore it, and
    // so does whatever the member caches run.
    const bool baseCaseSensitive = PlainCaseSensitive(context);
    bool caseSensitive = baseCaseSensitive;
    // Branch targets must lie inside both the buffer and the run.
    int32_t lowestTarget = std::max(run.start, 0);
    int32_t highestTarget = std::min(end, run.size);
    // The running frame's state after a call was entered or left.
#define VELTRANE_AVM1_LOAD_FRAME()                                                     \
    do {                                                                               \
        if (inlined == 0) {                                                            \
            decoded = run.decoded;                                                     \
            registers = run.registers;                                                 \
            registerCount = run.registerCount;                                         \
            pool = run.pool;                                                           \
            end = run.end;                                                             \
            legacy = run.legacy;                                                       \
            lowestTarget = std::max(run.start, 0);                                     \
            highestTarget = std::min(end, run.size);                                   \
        } else {                                                                       \
            decoded = frame->decoded;                                                  \
            const bool own = !frame->registers.empty();                                \
            registers = own ? frame->registers.data() : state_.globalRegisters;        \
            registerCount = own ? static_cast<uint32_t>(frame->registers.size()) : 4u; \
            pool = frame->pool;                                                        \
            /* An entered call's body lies inside its code (checked on entry). */      \
            end = frame->blockEnd;                                                     \
            legacy = frame->swfVersion < 5;                                            \
            lowestTarget = std::max(frame->entryPc, 0);                                \
            highestTarget = end;                                                       \
        }                                                                              \
        index = decoded->Index();                                                      \
        stepEnd = budgeted ? std::numeric_limits<int32_t>::min() : end;                \
        /* A call runs by its own version while it is entered. */                      \
        caseSensitive = inlined == 0 ? baseCaseSensitive : frame->swfVersion >= 7;     \
    } while (false)
#define VELTRANE_AVM1_EXIT(kind)                                    \
    do {                                                            \
        state_.stack.SetSize(static_cast<std::size_t>(sp - items)); \
        if (inlined > 0) {                                          \
            exitKind = (kind);                                      \
            goto calleeDone;                                        \
        }                                                           \
        run.pc = pc;                                                \
        run.pos = current != nullptr ? current->position : pc;      \
        run.op = current != nullptr ? current->op : 0;              \
        run.current = current;                                      \
        return kind;                                                \
    } while (false)
    // Around member-cache hits that may run host code (a store observer) or
    // make values: the stack object is current while they run, and its
    // slots may have moved after.
#define VELTRANE_AVM1_SYNC_OUT()                                    \
    do {                                                            \
        state_.stack.SetSize(static_cast<std::size_t>(sp - items)); \
        frame->pc = pc;                                             \
    } while (false)
#define VELTRANE_AVM1_SYNC_IN()                                                                     \
    do {                                                                                            \
        items = state_.stack.Data();                                                                \
        sp = items + state_.stack.size();                                                           \
        floor = items;                                                                              \
        limit = items + std::min(state_.stack.Capacity(), static_cast<std::size_t>(MaxStackSlots)); \
    } while (false)
    // Stepping: every record links the record after it (and a branch its
    // target) once found, so that the step is one load. End and records cut
    // off by the buffer's end have handlers of their own.
#define VELTRANE_AVM1_ENTER(record)                                  \
    do {                                                             \
        current = (record);                                          \
        if (current->next > end) [[unlikely]]                        \
            VELTRANE_AVM1_EXIT(FastExit::PastEnd);                   \
        pc = current->next;                                          \
        goto* kHandlers[static_cast<uint8_t>(current->fastHandler)]; \
    } while (false)
#define VELTRANE_AVM1_STEP_CHECKS()                                     \
    do {                                                                \
        if (pc >= stepEnd) [[unlikely]] {                               \
            if (pc >= end) VELTRANE_AVM1_EXIT(FastExit::End);           \
            state_.stack.SetSize(static_cast<std::size_t>(sp - items)); \
            currentActionOffset_ = pc;                                  \
            if (!CheckTimeout()) VELTRANE_AVM1_EXIT(FastExit::Stop);    \
        }                                                               \
    } while (false)
    // A fused handler runs the record after its own too: that record must be
    // linked and inside the run.
#define VELTRANE_AVM1_FUSED_SECOND(fallback)                  \
    Avm1DecodedAction* const second = current->nextAction;    \
    if (second == nullptr || second->next > end) [[unlikely]] \
    goto fallback
    // Leaves the fused pair as if its second record had just run. Under a
    // budget that record is counted as its own step (a budget only ever
    // halts: that its effect came first is not seen), and the longer
    // shortcuts are not taken.
#define VELTRANE_AVM1_PAST_SECOND()                                     \
    do {                                                                \
        current = second;                                               \
        pc = second->next;                                              \
        if (budgeted) [[unlikely]] {                                    \
            state_.stack.SetSize(static_cast<std::size_t>(sp - items)); \
            currentActionOffset_ = current->position;                   \
            if (!CheckTimeout()) VELTRANE_AVM1_EXIT(FastExit::Stop);    \
        }                                                               \
    } while (false)
    // The record at pc, which follows the current one.
#define VELTRANE_AVM1_NEXT_ACTION()                                          \
    do {                                                                     \
        VELTRANE_AVM1_STEP_CHECKS();                                         \
        Avm1DecodedAction* following = current->nextAction;                  \
        if (following == nullptr) [[unlikely]] {                             \
            following = index[pc] != nullptr ? index[pc] : &decoded->At(pc); \
            current->nextAction = following;                                 \
        }                                                                    \
        VELTRANE_AVM1_ENTER(following);                                      \
    } while (false)
    // The record at pc, where the current branch went.
#define VELTRANE_AVM1_NEXT_BRANCHED()                                         \
    do {                                                                      \
        VELTRANE_AVM1_STEP_CHECKS();                                          \
        Avm1DecodedAction* following = current->branchAction;                 \
        if (following == nullptr || following->position != pc) [[unlikely]] { \
            following = index[pc] != nullptr ? index[pc] : &decoded->At(pc);  \
            current->branchAction = following;                                \
        }                                                                     \
        VELTRANE_AVM1_ENTER(following);                                       \
    } while (false)
    // Every loop takes a backward branch: the time-out is counted there (and
    // at each run's start) rather than on every action.
#define VELTRANE_AVM1_BRANCH(offset)                                                                      \
    do {                                                                                                  \
        const int32_t target = pc + (offset);                                                             \
        if (target < lowestTarget || target > highestTarget) [[unlikely]] {                               \
            ReportJumpOutside(current->op, current->position);                                            \
            VELTRANE_AVM1_EXIT(FastExit::Stop);                                                           \
        }                                                                                                 \
        if (target <= current->position &&                                                                \
            (actionsSinceTimeoutCheck += 1 + ((current->position - target) >> 3)) >= 2000) [[unlikely]] { \
            state_.stack.SetSize(static_cast<std::size_t>(sp - items));                                   \
            currentActionOffset_ = current->position;                                                     \
            if (!CheckTimeout()) VELTRANE_AVM1_EXIT(FastExit::Stop);                                      \
        }                                                                                                 \
        pc = target;                                                                                      \
    } while (false)
    {
        VELTRANE_AVM1_STEP_CHECKS();
        Avm1DecodedAction* const first = index[pc] != nullptr ? index[pc] : &decoded->At(pc);
        VELTRANE_AVM1_ENTER(first);
    }
slow:
    VELTRANE_AVM1_EXIT(FastExit::Slow);
endAction:
    VELTRANE_AVM1_EXIT(FastExit::Stop);
pastEnd:
    VELTRANE_AVM1_EXIT(FastExit::PastEnd);
pushAction : {
    const int32_t count = current->pushEnd - current->pushBegin;
    if (current->fault != Avm1RecordFault::None || bytesBetween(sp, limit) < count * sizeof(Avm1Value)) [[unlikely]]
        goto slow;
    const Avm1PushItem* item = decoded->PushItems() + current->pushBegin;
    for (Avm1Value* const top = sp + count; sp != top; ++item, ++sp) {
        const Avm1Value* from = &item->value;
        if (item->kind == Avm1PushKind::Register) {
            from = item->index < registerCount ? &registers[item->index] : &kUndefined;
        } else if (item->kind == Avm1PushKind::Constant) [[unlikely]] {
            from = pool != nullptr && item->index < pool->values.size() ? &pool->values[item->index] : &kUndefined;
        }
        copySlot(sp, from);
    }
    VELTRANE_AVM1_NEXT_ACTION();
}
add2 : {
    if (bytesBetween(floor, sp) < 2 * sizeof(Avm1Value) || !sp[-2].IsNumber() || !sp[-1].IsNumber()) goto slow;
    sp[-2]._number += sp[-1]._number;
    --sp;
    VELTRANE_AVM1_NEXT_ACTION();
}
less2 : {
    if (bytesBetween(floor, sp) < 2 * sizeof(Avm1Value) || !sp[-2].IsNumber() || !sp[-1].IsNumber()) goto slow;
    const double a = sp[-2]._number, b = sp[-1]._number;
    sp[-2] = std::isnan(a) || std::isnan(b) ? Avm1Value() : Avm1Value::Boolean(a < b);
    --sp;
    VELTRANE_AVM1_NEXT_ACTION();
}
incrementOrDecrement : {
    if (sp == floor || !sp[-1].IsNumber()) goto slow;
    sp[-1]._number += current->op == 0x50 ? 1.0 : -1.0;
    VELTRANE_AVM1_NEXT_ACTION();
}
ifAction : {
    if (current->length < 2 || sp == floor || sp[-1].Type != Avm1ValueType::Boolean) goto slow;
    const bool taken = sp[-1]._number != 0;
    --sp;
    if (taken) {
        VELTRANE_AVM1_BRANCH(current->operand);
        VELTRANE_AVM1_NEXT_BRANCHED();
    }
    VELTRANE_AVM1_NEXT_ACTION();
}
jump : {
    if (current->length < 2) goto slow;
    VELTRANE_AVM1_BRANCH(current->operand);
    VELTRANE_AVM1_NEXT_BRANCHED();
}
store : {
    if (current->length < 1 || sp == floor) goto slow;
    if (static_cast<uint32_t>(current->operand) < registerCount) copySlot(&registers[current->operand], &sp[-1]);
    VELTRANE_AVM1_NEXT_ACTION();
}
storeRegisterPop : {
    // An assignment whose value is not used.
    VELTRANE_AVM1_FUSED_SECOND(store);
    if (sp == floor) goto store;
    if (static_cast<uint32_t>(current->operand) < registerCount) copySlot(&registers[current->operand], &sp[-1]);
    --sp;
    VELTRANE_AVM1_PAST_SECOND();
    VELTRANE_AVM1_NEXT_ACTION();
}
pop : {
    if (sp > floor) --sp;
    VELTRANE_AVM1_NEXT_ACTION();
}
notAction : {
    if (legacy || sp == floor || sp[-1].Type != Avm1ValueType::Boolean) goto slow;
    sp[-1]._number = sp[-1]._number != 0 ? 0.0 : 1.0;
    VELTRANE_AVM1_NEXT_ACTION();
}
arithmetic : {
    if (bytesBetween(floor, sp) < 2 * sizeof(Avm1Value) || !sp[-2].IsNumber() || !sp[-1].IsNumber()) goto slow;
    const double a = sp[-2]._number, b = sp[-1]._number;
    const uint8_t op = current->op;
    sp[-2]._number = op == 0x0A ? a + b : op == 0x0B ? a - b : a * b;
    --sp;
    VELTRANE_AVM1_NEXT_ACTION();
}
getMember : {
    // Reads the record's inline cache answers; everything else is the run loop's.
    if (bytesBetween(floor, sp) < 2 * sizeof(Avm1Value) || current->cache == nullptr || !sp[-1].IsString()) goto slow;
    Avm1Object* object = sp[-2].AsObject();
    if (object == nullptr) goto slow;
    if (const Avm1Value* slot = caseSensitive ? PlainOwnReadSlot(current->cache, object, sp[-1]) : nullptr) {
        ++current->cache->hits;
        copySlot(&sp[-2], slot);
        --sp;
        VELTRANE_AVM1_NEXT_ACTION();
    }
    Avm1Value value;
    bool own = false;
    VELTRANE_AVM1_SYNC_OUT();
    const bool hit =
        Avm1Object::MemberCache::TryGet(current->cache, object, Avm1Value::AsString(sp[-1]), context, value, own);
    VELTRANE_AVM1_SYNC_IN();
    if (!hit) goto slow;
    sp[-2] = value;
    --sp;
    VELTRANE_AVM1_NEXT_ACTION();
}
setMember : {
    if (bytesBetween(floor, sp) < 3 * sizeof(Avm1Value) || current->cache == nullptr || !sp[-2].IsString()) goto slow;
    Avm1Object* object = sp[-3].AsObject();
    if (object == nullptr) goto slow;
    if (Avm1Value* slot = caseSensitive ? PlainOwnStoreSlot(current->cache, object, sp[-2], sp[-1]) : nullptr) {
        ++current->cache->hits;
        copySlot(slot, &sp[-1]);
        sp -= 3;
        VELTRANE_AVM1_NEXT_ACTION();
    }
    // A copy: a store observer may run script that moves the stack's slots.
    const Avm1Value stored = sp[-1];
    VELTRANE_AVM1_SYNC_OUT();
    const bool hit =
        Avm1Object::MemberCache::TrySet(current->cache, object, Avm1Value::AsString(sp[-2]), stored, context);
    VELTRANE_AVM1_SYNC_IN();
    if (!hit) goto slow;
    sp -= 3;
    if (halted) [[unlikely]]
        VELTRANE_AVM1_EXIT(FastExit::Stop);
    VELTRANE_AVM1_NEXT_ACTION();
}
callFunction : {
    if (bytesBetween(floor, sp) < 2 * sizeof(Avm1Value) || !sp[-1].IsString() || !sp[-2].IsNumber()) goto slow;
    callName = sp[-1];
    callWanted = sp[-2]._number;
    callSkip = 2;
    goto callByName;
}
pushCallFunction : {
    // The arguments are pushed; the count and name stay in the record.
    VELTRANE_AVM1_FUSED_SECOND(pushAction);
    const int32_t count = current->pushEnd - current->pushBegin;
    // Room for every value named, as the plain Push checks.
    if (bytesBetween(sp, limit) < count * sizeof(Avm1Value)) [[unlikely]]
        goto pushAction;
    const Avm1PushItem* item = decoded->PushItems() + current->pushBegin;
    const Avm1Value* name = pushedAny(item[count - 1]);
    if (name == nullptr || !name->IsString()) goto pushAction;
    for (const Avm1PushItem* const last = item + count - 2; item != last; ++item, ++sp) {
        const Avm1Value* from = pushedAny(*item);
        copySlot(sp, from != nullptr ? from : &kUndefined);
    }
    callName = *name;
    callWanted = item->value._number;
    callSkip = 0;
    VELTRANE_AVM1_PAST_SECOND();
    goto callByName;
}
// After a call the loop made: into the callee when it entered one.
#define VELTRANE_AVM1_AFTER_CALL(call)                                                            \
    do {                                                                                          \
        VELTRANE_AVM1_SYNC_IN();                                                                  \
        if ((call) == FastCall::Entered) [[likely]] {                                             \
            /* The callee runs here, from its first action. */                                    \
            frame->callAction = current;                                                          \
            frame = frames.back();                                                                \
            run.inlined = ++inlined;                                                              \
            VELTRANE_AVM1_LOAD_FRAME();                                                           \
            pc = frame->entryPc;                                                                  \
            current = nullptr;                                                                    \
            VELTRANE_AVM1_STEP_CHECKS();                                                          \
            Avm1DecodedAction* const first = index[pc] != nullptr ? index[pc] : &decoded->At(pc); \
            VELTRANE_AVM1_ENTER(first);                                                           \
        }                                                                                         \
        if ((call) == FastCall::Threw) VELTRANE_AVM1_EXIT(FastExit::Throw);                       \
        if ((call) == FastCall::Halted) [[unlikely]]                                              \
            VELTRANE_AVM1_EXIT(FastExit::Stop);                                                   \
        VELTRANE_AVM1_NEXT_ACTION();                                                              \
    } while (false)
callByName : {
    // Out of line, so that the other handlers keep their registers.
    state_.stack.SetSize(static_cast<std::size_t>(sp - items));
    frame->pc = pc;
    const FastCall call = CallByNameFromFastLoop(*frame, *current, callName, callWanted, callSkip);
    if (call == FastCall::NotTaken) {
        if (callSkip == 0) {
            // The fused push's count and name, for the run loop's CallFunction (room was checked).
            sp[0] = Avm1Value::Number(callWanted);
            sp[1] = callName;
            sp += 2;
        }
        goto slow;
    }
    VELTRANE_AVM1_AFTER_CALL(call);
}
callMethod : {
    if (bytesBetween(floor, sp) < 3 * sizeof(Avm1Value) || !sp[-1].IsString() || !sp[-2].IsObject() ||
        !sp[-3].IsNumber())
        goto slow;
    state_.stack.SetSize(static_cast<std::size_t>(sp - items));
    frame->pc = pc;
    const FastCall call = CallMethodFromFastLoop(*frame, *current, sp[-1], sp[-2].AsObject(), sp[-3]._number);
    if (call == FastCall::NotTaken) goto slow;
    VELTRANE_AVM1_AFTER_CALL(call);
}
#undef VELTRANE_AVM1_AFTER_CALL
pushRegister : {
    if (sp >= limit) [[unlikely]]
        goto pushAction;
    const uint32_t number = static_cast<uint32_t>(current->operand);
    copySlot(sp, number < registerCount ? &registers[number] : &kUndefined);
    ++sp;
    VELTRANE_AVM1_NEXT_ACTION();
}
pushRegisterStep : {
    VELTRANE_AVM1_FUSED_SECOND(pushRegister);
    const uint32_t number = static_cast<uint32_t>(current->operand);
    const Avm1Value* from = number < registerCount ? &registers[number] : &kUndefined;
    if (sp >= limit || !from->IsNumber()) goto pushRegister;
    const double stepped = from->_number + (second->op == 0x50 ? 1.0 : -1.0);
    // `r = r + 1;` goes on with StoreRegister then Pop: the value goes
    // straight to its register when all four lie inside the run.
    if (Avm1DecodedAction* const third = second->nextAction;
        third != nullptr && third->fastHandler == Avm1FastHandler::StoreRegisterPop && !budgeted) {
        Avm1DecodedAction* const fourth = third->nextAction;
        if (fourth->next <= end) {
            if (static_cast<uint32_t>(third->operand) < registerCount) {
                registers[third->operand] = Avm1Value::Number(stepped);
            }
            current = fourth;
            pc = fourth->next;
            VELTRANE_AVM1_NEXT_ACTION();
        }
    }
    *sp = Avm1Value::Number(stepped);
    ++sp;
    VELTRANE_AVM1_PAST_SECOND();
    VELTRANE_AVM1_NEXT_ACTION();
}
// Two pushed numbers and the operation after them: one result pushed.
// The cap is checked for both pushes, as the plain Push does.
#define VELTRANE_AVM1_PUSH_PAIR(result, shortcut)                             \
    do {                                                                      \
        VELTRANE_AVM1_FUSED_SECOND(pushAction);                               \
        if (bytesBetween(sp, limit) < 2 * sizeof(Avm1Value)) [[unlikely]]     \
            goto pushAction;                                                  \
        const Avm1PushItem* item = decoded->PushItems() + current->pushBegin; \
        const Avm1Value* a = pushed(item[0]);                                 \
        const Avm1Value* b = pushed(item[1]);                                 \
        if (!a->IsNumber() || !b->IsNumber()) goto pushAction;                \
        const double x = a->_number, y = b->_number;                          \
        shortcut;                                                             \
        *sp = (result);                                                       \
        ++sp;                                                                 \
        VELTRANE_AVM1_PAST_SECOND();                                          \
        VELTRANE_AVM1_NEXT_ACTION();                                          \
    } while (false)
// `r = a + b;` goes on with StoreRegister then Pop: the result goes
// straight to its register when all four lie inside the run.
#define VELTRANE_AVM1_STORED_PAIR(result)                                                                      \
    do {                                                                                                       \
        Avm1DecodedAction* const third = second->nextAction;                                                   \
        if (third != nullptr && third->fastHandler == Avm1FastHandler::StoreRegisterPop && !budgeted) {        \
            Avm1DecodedAction* const fourth = third->nextAction;                                               \
            if (fourth != nullptr && fourth->next <= end) {                                                    \
                if (static_cast<uint32_t>(third->operand) < registerCount) registers[third->operand] = result; \
                current = fourth;                                                                              \
                pc = fourth->next;                                                                             \
                VELTRANE_AVM1_NEXT_ACTION();                                                                   \
            }                                                                                                  \
        }                                                                                                      \
    } while (false)
pushPairAdd:
    VELTRANE_AVM1_PUSH_PAIR(Avm1Value::Number(x + y), VELTRANE_AVM1_STORED_PAIR(Avm1Value::Number(x + y)));
pushPairSubtract:
    VELTRANE_AVM1_PUSH_PAIR(Avm1Value::Number(x - y), VELTRANE_AVM1_STORED_PAIR(Avm1Value::Number(x - y)));
pushPairMultiply:
    VELTRANE_AVM1_PUSH_PAIR(Avm1Value::Number(x * y), VELTRANE_AVM1_STORED_PAIR(Avm1Value::Number(x * y)));
#undef VELTRANE_AVM1_STORED_PAIR
pushPairLess:
    // A loop's test `Push; Less2; Not; If` branches at once when the Not and
    // If lie inside the run: taken unless x < y (a NaN compares undefined,
    // whose Not is true).
    VELTRANE_AVM1_PUSH_PAIR(std::isnan(x) || std::isnan(y) ? Avm1Value() : Avm1Value::Boolean(x < y), {
        Avm1DecodedAction* const third = second->nextAction;
        if (third != nullptr && third->fastHandler == Avm1FastHandler::NotIf && !legacy && !budgeted) {
            Avm1DecodedAction* const fourth = third->nextAction;
            if (fourth->next <= end && fourth->length >= 2) {
                current = fourth;
                pc = fourth->next;
                if (!(x < y)) {
                    VELTRANE_AVM1_BRANCH(current->operand);
                    VELTRANE_AVM1_NEXT_BRANCHED();
                }
                VELTRANE_AVM1_NEXT_ACTION();
            }
        }
    });
#undef VELTRANE_AVM1_PUSH_PAIR
pushGetMember : {
    VELTRANE_AVM1_FUSED_SECOND(pushAction);
    const int32_t count = current->pushEnd - current->pushBegin;
    if (!caseSensitive || second->cache == nullptr || bytesBetween(sp, limit) < count * sizeof(Avm1Value)) [[unlikely]]
        goto pushAction;
    const Avm1PushItem* item = decoded->PushItems() + current->pushBegin;
    const Avm1PushItem& nameItem = item[count - 1];
    const Avm1Value* name = &nameItem.value;
    if (nameItem.kind == Avm1PushKind::Constant) {
        if (pool == nullptr || nameItem.index >= pool->values.size()) goto pushAction;
        name = &pool->values[nameItem.index];
    }
    Avm1Object* object = pushed(item[count - 2])->AsObject();
    if (object == nullptr || !name->IsString()) goto pushAction;
    const Avm1Value* slot = PlainOwnReadSlot(second->cache, object, *name);
    if (slot == nullptr) goto pushAction;
    ++second->cache->hits;
    // `o.a = o.a + 1` in one: with the object and name of the store pushed
    // just before, a plain own store stores the stepped number without
    // pushing them (room for all four was checked above).
    if (Avm1DecodedAction* const third = second->nextAction;
        count == 4 && third != nullptr && third->fastHandler == Avm1FastHandler::IncrementOrDecrement &&
        slot->IsNumber() && !budgeted && item[0].kind == Avm1PushKind::Register &&
        item[1].kind == Avm1PushKind::Literal && item[1].value.IsString()) {
        Avm1DecodedAction* const fourth = third->nextAction;
        Avm1Object* const target = pushed(item[0])->AsObject();
        if (fourth != nullptr && fourth->fastHandler == Avm1FastHandler::SetMember && fourth->next <= end &&
            fourth->cache != nullptr && target != nullptr) {
            const Avm1Value stepped = Avm1Value::Number(slot->_number + (third->op == 0x50 ? 1.0 : -1.0));
            if (Avm1Value* const stored = PlainOwnStoreSlot(fourth->cache, target, item[1].value, stepped)) {
                ++fourth->cache->hits;
                *stored = stepped;
                current = fourth;
                pc = fourth->next;
                VELTRANE_AVM1_NEXT_ACTION();
            }
        }
    }
    // The values before the object, then the member's value.
    for (const Avm1PushItem* const last = item + count - 2; item != last; ++item, ++sp) {
        const Avm1Value* from = pushedAny(*item);
        copySlot(sp, from != nullptr ? from : &kUndefined);
    }
    // `o.a++` goes on with Increment (or Decrement): a number read is
    // stepped in place when that record lies inside the run.
    if (Avm1DecodedAction* const third = second->nextAction;
        third != nullptr && third->fastHandler == Avm1FastHandler::IncrementOrDecrement && slot->IsNumber() &&
        !budgeted && third->next <= end) {
        *sp = Avm1Value::Number(slot->_number + (third->op == 0x50 ? 1.0 : -1.0));
        ++sp;
        current = third;
        pc = third->next;
        // And the SetMember of `o.a = o.a + 1` straight after, inside the run.
        if (Avm1DecodedAction* const fourth = third->nextAction;
            fourth != nullptr && fourth->fastHandler == Avm1FastHandler::SetMember && fourth->next <= end) {
            current = fourth;
            pc = fourth->next;
            goto setMember;
        }
        VELTRANE_AVM1_NEXT_ACTION();
    }
    copySlot(sp, slot);
    ++sp;
    VELTRANE_AVM1_PAST_SECOND();
    VELTRANE_AVM1_NEXT_ACTION();
}
notIf : {
    VELTRANE_AVM1_FUSED_SECOND(notAction);
    if (legacy || second->length < 2 || sp == floor || sp[-1].Type != Avm1ValueType::Boolean) goto notAction;
    // Not of true is false, on which If stays.
    const bool taken = sp[-1]._number == 0;
    --sp;
    VELTRANE_AVM1_PAST_SECOND();
    if (taken) {
        VELTRANE_AVM1_BRANCH(current->operand);
        VELTRANE_AVM1_NEXT_BRANCHED();
    }
    VELTRANE_AVM1_NEXT_ACTION();
}
returnAction : {
    if (inlined > 1 && sp > floor) [[likely]]
        goto calleeReturned;
    if (sp > floor) {
        --sp;
        copySlot(&frame->returnValue, sp);
    } else {
        frame->returnValue = Avm1Value();
    }
    VELTRANE_AVM1_EXIT(FastExit::Return);
}
calleeDone : {
    // An entered call's body left the loop: the rest of it runs in the run
    // loop when an action there is not the fast loop's.
    Flow flow = Flow::Stop;
    switch (exitKind) {
    case FastExit::Slow: {
        FastRun resume;
        resume.pc = pc;
        resume.pos = current->position;
        resume.op = current->op;
        resume.current = current;
        flow = Core::StackGuard::HasHeadroom() ? Run(*frame, frame->entryPc, frame->blockEnd, &resume)
                                               : RunCallOnLargeStack(*frame, resume);
        break;
    }
    case FastExit::End: flow = Flow::Next; break;
    case FastExit::Return: flow = Flow::Return; break;
    case FastExit::Throw: flow = Flow::Throw; break;
    case FastExit::PastEnd:
        Report("Action 0x" + Hex2(current->op) + " at " + std::to_string(current->position) +
               " declares a body past the end of its block.");
        break;
    case FastExit::Stop: break;
    }
    Avm1Function* const callee = frame->function;
    const Avm1Value result = LeaveFunctionFrame(frame);
    run.inlined = --inlined;
    frame = inlined > 0 ? frames.back() : run.frame;
    VELTRANE_AVM1_LOAD_FRAME();
    VELTRANE_AVM1_SYNC_IN();
    current = frame->callAction;
    pc = frame->pc;
    // A throw goes on to the caller's caller: no entered frame has a Try open.
    if (flow == Flow::Throw) VELTRANE_AVM1_EXIT(FastExit::Throw);
    Push(result);
    if (inlined == 0) RunClipActionsQueuedSince(*frame, callee);
    VELTRANE_AVM1_SYNC_IN();
    if (halted) VELTRANE_AVM1_EXIT(FastExit::Stop);
    VELTRANE_AVM1_NEXT_ACTION();
}
calleeReturned : {
    // Back to a caller this loop runs in place too: the value stays on the
    // stack's top, where that caller's call puts its result.
    AbandonFunctionCall(frame);
    run.inlined = --inlined;
    frame = frames.back();
    VELTRANE_AVM1_LOAD_FRAME();
    current = frame->callAction;
    pc = frame->pc;
    VELTRANE_AVM1_NEXT_ACTION();
}
#undef VELTRANE_AVM1_LOAD_FRAME
#undef VELTRANE_AVM1_FUSED_SECOND
#undef VELTRANE_AVM1_PAST_SECOND
#undef VELTRANE_AVM1_SYNC_IN
#undef VELTRANE_AVM1_SYNC_OUT
#undef VELTRANE_AVM1_BRANCH
#undef VELTRANE_AVM1_NEXT_ACTION
#undef VELTRANE_AVM1_NEXT_BRANCHED
#undef VELTRANE_AVM1_STEP_CHECKS
#undef VELTRANE_AVM1_ENTER
#undef VELTRANE_AVM1_EXIT
}

void Avm1Interpreter::ReportJumpOutside(uint8_t op, int32_t pos) {
    Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) + " jumped outside the bytecode buffer.");
}

// --- Timeline and movie-control actions ---

namespace {

// A whole text that parses as a decimal number.
bool TryParseNumber(const std::u16string& text, double& value) {
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text) {
        if (c >= 0x80) return false;
        narrow.push_back(static_cast<char>(c));
    }
    std::size_t first = narrow.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return false;
    const std::size_t last = narrow.find_last_not_of(" \t\r\n");
    narrow = narrow.substr(first, last - first + 1);
    for (char c : narrow) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    }
    char* endPointer = nullptr;
    value = std::strtod(narrow.c_str(), &endPointer);
    return endPointer != nullptr && *endPointer == 0;
}

int32_t WrappingAdd(int32_t a, int32_t b) {
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    return sum == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : sum;
}

}  // namespace

bool Avm1Interpreter::OwnClipRule(const Frame& frame, Display::DisplayObject* clip) const {
    return frame.explicitThis && clip != nullptr && clip == frame.scriptClip;
}

bool Avm1Interpreter::SplitFrameTarget(Frame& frame, const std::u16string& text, Display::MovieClip*& clip,
                                       std::u16string& frameText) {
    const std::size_t separator = PathSeparator(text, true);
    frameText = text;
    if (separator == std::u16string::npos) return true;
    if (separator == 0) return false;
    Display::DisplayObject* found = DisplayOf(ResolvePathInScopes(frame, text.substr(0, separator)));
    if (found == nullptr || found->AsMovieClip() == nullptr) return false;
    clip = found->AsMovieClip();
    frameText = text.substr(separator + 1);
    return true;
}

void Avm1Interpreter::GotoFrameByValue(Frame& frame, const Avm1Value& operand, bool play, int32_t bias) {
    Display::DisplayObject* base = TargetOrRoot(frame);
    Display::MovieClip* clip = base != nullptr ? base->AsMovieClip() : nullptr;
    if (clip == nullptr) return;
    int32_t number = 0;
    if (operand.IsNumber() && IsFiniteIntegral(operand._number)) {
        number = Avm1Value::DoubleToInt32(operand._number);
    } else {
        const std::u16string text =
            operand.IsString() ? Avm1Value::AsString(operand) : Avm1Value::ToText(operand, context);
        std::u16string frameText;
        SplitFrameTarget(frame, text, clip, frameText);
        if (frameText.empty()) return;
        double parsed = 0;
        if (IsSignedDigits(frameText) && TryParseNumber(frameText, parsed)) {
            number = Avm1Value::DoubleToInt32(parsed);
        } else {
            const int32_t index = clip->timeline ? clip->timeline->FindFrameLabel(frameText) : -1;
            if (index < 0) {
                if (!operand.IsUndefined() && !operand.IsNumber())
                    Report("gotoAndPlay/Stop referenced unknown frame label '" + Narrow(frameText) + "'.");
                return;
            }
            number = index + 1;
        }
    }
    const int32_t target = WrappingAdd(number, bias);
    if (OwnClipRule(frame, clip) || target <= 0) return;
    clip->GotoFrame(target - 1, !play);
}

void Avm1Interpreter::ToggleQuality() {
    std::u16string quality = context->getQuality ? context->getQuality() : u"HIGH";
    for (char16_t& c : quality) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    }
    if (quality == u"HIGH" || quality == u"BEST" || quality == u"8X8" || quality == u"16X16") {
        savedQuality_ = quality == u"BEST" || quality == u"16X16" ? u"BEST" : u"HIGH";
        if (context->setQuality) context->setQuality(u"LOW");
    } else if (context->setQuality) {
        context->setQuality(savedQuality_);
    }
}

Avm1Interpreter::Flow Avm1Interpreter::RunTimelineBlock(const Avm1Code& code, int32_t swfVersion,
                                                        Avm1Object* thisObject, Display::DisplayObject* clip,
                                                        bool explicitThis, int64_t hostSequence, const char* name,
                                                        bool reportFailures) {
    Frame* frame = TakeFrame();
    frame->hostSequence = hostSequence;
    frame->name = name;
    frame->decodedOwner = Decoded(code, swfVersion);
    frame->decoded = frame->decodedOwner.get();
    frame->swfVersion = swfVersion;
    frame->poolOwner = constantPool_;
    frame->pool = constantPool_.get();
    frame->scriptClip = clip;
    frame->target = clip;
    frame->explicitThis = explicitThis;
    if (thisObject != nullptr) {
        frame->thisValue = Avm1Value::Object(thisObject);
    } else if (clip != nullptr) {
        if (Avm1Object* own = context->WrapDisplayObject(clip)) frame->thisValue = Avm1Value::Object(own);
    }
    Avm1BuiltinSet* set = context->BuiltinSetForVersion(swfVersion);
    frame->scopes.push_back(set != nullptr && set->global != nullptr ? set->global : Globals());
    if (clip != nullptr || context->rootClip != nullptr) RefreshTimelineScope(*frame);
    frame->stackBase = state_.stack.size();
    frames.push_back(frame);
    // Whatever ends the run, the frame goes; what the block made or changed,
    // and what it left on the stack, stays.
    struct Leave {
        Avm1Interpreter& owner;
        Frame* frame;
        int32_t savedVersion;
        ~Leave() {
            owner.context->cachedSwfVersion = savedVersion;
            owner.frames.pop_back();
            owner.ReturnFrame(frame);
        }
    } leave{*this, frame, context->cachedSwfVersion};
    context->cachedSwfVersion = swfVersion;
    try {
        return Run(*frame, 0, frame->decoded->Size());
    } catch (const Avm1ThrownException& thrown) {
        pendingThrow = thrown;
        return Flow::Throw;
    } catch (const std::exception& error) {
        // A frame call's failure ends the block that made it; the block's
        // entry reports it and the movie goes on.
        if (!reportFailures) throw;
        Report("AVM1 execution failed at offset " + std::to_string(frame->pc) + ": " + Exception::TypeNameOf(error) +
               ": " + error.what());
        return Flow::Failed;
    }
}

bool Avm1Interpreter::CallFrame(Frame& frame, const Avm1Value& operand) {
    Display::DisplayObject* base = TargetOrRoot(frame);
    Display::MovieClip* clip = base != nullptr ? base->AsMovieClip() : nullptr;
    int32_t number = 0;
    bool resolved = false;
    if (operand.IsNumber()) {
        number = Avm1Value::DoubleToInt32(operand._number);
        resolved = number >= 1 && number <= 65535;
    } else if (clip != nullptr) {
        const std::u16string text =
            operand.IsString() ? Avm1Value::AsString(operand) : Avm1Value::ToText(operand, context);
        std::u16string frameText;
        if (SplitFrameTarget(frame, text, clip, frameText)) {
            double parsed = 0;
            if (TryParseNumber(frameText, parsed)) {
                number = Avm1Value::DoubleToInt32(parsed);
                resolved = number >= 1 && number <= 65535;
            } else {
                const int32_t index = clip->timeline ? clip->timeline->FindFrameLabel(frameText) : -1;
                number = index + 1;
                resolved = index >= 0;
            }
        }
    }
    if (!resolved || clip == nullptr) {
        Report("Call could not resolve its " + Narrow(Avm1Value::TypeOf(operand)) + " frame operand.");
        return true;
    }
    if (!clip->timeline || number > clip->FrameCount() ||
        static_cast<std::size_t>(number) > clip->timeline->Frames.size())
        return true;
    const std::shared_ptr<Tags::SwfFrame> target = clip->timeline->Frames[static_cast<std::size_t>(number - 1)];
    if (!target) return true;
    const int32_t limit = std::max(context->maxRecursionDepth, 0);
    const int32_t version = context->SwfVersionOf(clip);
    for (const Tags::SwfBuffer& buffer : target->Actions) {
        if (!buffer || buffer->empty()) continue;
        if (frameCallDepth_ >= limit) {
            Report("Frame-call recursion limit (" + std::to_string(limit) + ") reached at frame " +
                   std::to_string(number) + ".");
            break;
        }
        // A low native stack moves the block to a deep-stack thread while one is left.
        const bool deeper = !Core::StackGuard::HasHeadroom();
        if (nesting >= MaxBlockNesting || (deeper && !Core::LargeStackRunner::CanRunDeeper())) {
            Halt("Script blocks are nested too deeply.");
            return true;
        }
        ++frameCallDepth_;
        ++nesting;
        struct Unnest {
            Avm1Interpreter& owner;
            ~Unnest() {
                --owner.nesting;
                --owner.frameCallDepth_;
            }
        } unnest{*this};
        Flow flow = Flow::Stop;
        const auto run = [&] {
            flow = RunTimelineBlock(buffer, version > 0 ? version : frame.swfVersion, nullptr, clip, false,
                                    std::numeric_limits<int64_t>::max(), "[frame call]");
        };
        if (deeper) {
            RunOnLargeStack(run);
        } else {
            run();
        }
        if (flow == Flow::Throw) return false;
        if (halted) return true;
    }
    return true;
}

Avm1Interpreter::Flow Avm1Interpreter::TimelineAction(Frame& frame, const Avm1DecodedAction& action, int32_t& skip) {
    Display::MovieClip* clip = frame.target != nullptr ? frame.target->AsMovieClip() : nullptr;
    const bool drives = clip != nullptr && !OwnClipRule(frame, clip);
    const uint8_t* payload = frame.decoded->Bytes() + action.payload;
    const int32_t length = action.length;
    switch (action.op) {
    case 0x04:
        if (drives) clip->NextFrame();
        break;
    case 0x05:
        if (drives) clip->PrevFrame();
        break;
    case 0x06:
        if (drives && !clip->heldStopped) clip->playing = true;
        break;
    case 0x07:
        if (drives) clip->Stop();
        break;
    case 0x08: ToggleQuality(); break;
    case 0x09:
        if (stopAllSounds) stopAllSounds();
        break;
    case 0x20: {
        const Avm1Value value = Pop();
        if (Display::DisplayObject* display = DisplayOf(value.AsObject())) {
            if (display->AsMovieClip() != nullptr) {
                frame.target = display;
                RefreshTimelineScope(frame);
                break;
            }
        }
        SetTargetPath(frame, value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToText(value, context));
        break;
    }
    case 0x81:
        if (length < 2) break;
        if (drives) clip->GotoFrame(ReadU16(payload), true);
        break;
    case 0x8A:
        if (length < 3) break;
        if (ReadU16(payload) >= 16001) skip = payload[2];
        break;
    case 0x8B: {
        const int32_t n = TerminatedLength(payload, length);
        SetTargetPath(frame, frame.decoded->DecodeText(payload, n < 0 ? length : n));
        break;
    }
    case 0x8C: {
        const int32_t n = TerminatedLength(payload, length);
        const std::u16string label = frame.decoded->DecodeText(payload, n < 0 ? length : n);
        if (drives && !clip->GotoLabel(label, true))
            Report("gotoAndStop referenced unknown frame label '" + Narrow(label) + "'.");
        break;
    }
    case 0x8D: {
        if (length < 1) break;
        const Avm1Value value = Pop();
        int32_t number = 0;
        if (value.IsNumber() && IsFiniteIntegral(value._number)) {
            number = Avm1Value::DoubleToInt32(value._number);
        } else {
            double parsed = 0;
            const std::u16string text =
                value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToText(value, context);
            if (TryParseNumber(text, parsed) && IsFiniteIntegral(parsed)) number = Avm1Value::DoubleToInt32(parsed);
        }
        if (number >= 16002) skip = payload[0];
        break;
    }
    case 0x9E: {
        const Avm1Value operand = Pop();
        if (!CallFrame(frame, operand)) return Flow::Throw;
        if (halted) return Flow::Stop;
        break;
    }
    case 0x9F: {
        if (length < 1) break;
        const uint8_t flags = payload[0];
        const int32_t bias = (flags & 2) != 0 && length >= 3 ? ReadU16(payload + 1) : 0;
        GotoFrameByValue(frame, Pop(), (flags & 1) != 0, bias);
        break;
    }
    default: break;
    }
    return Flow::Next;
}

// --- Display properties and clip actions ---

Avm1Value Avm1Interpreter::GetPropertyByIndex(Frame& frame, const Avm1Value& target, int32_t index) {
    Display::DisplayObject* display = ResolveTarget(LiveTargetOrRoot(frame), target, frame.target != nullptr);
    if (display == nullptr || !Avm1DisplayProperties::IsTarget(display)) return Avm1Value();
    if (index < 0 || index >= Avm1DisplayProperties::PropertyCount) {
        Report("Display property " + std::to_string(index) + " is not readable in this build.");
        return Avm1Value();
    }
    Avm1Value value = Avm1DisplayProperties::Get(display, index, context);
    if (index == 10 && frame.swfVersion <= 4 && value.IsNumber()) {
        Display::DisplayObject* live = LiveTargetOrRoot(frame);
        if (live != nullptr && live->matrix.a == 0 && live->matrix.b == 0) value = Avm1Value::Number(90);
    }
    return value;
}

void Avm1Interpreter::SetPropertyByIndex(Frame& frame, const Avm1Value& target, int32_t index, Avm1Value value) {
    const bool scale = index == 2 || index == 3;
    if (frame.swfVersion <= 4) {
        if (value.IsObject()) {
            Report("Warning: Object is not a function");
            if (scale) return;
            value = Avm1Value();
        }
        if (index == 13 && value.Type == Avm1ValueType::Boolean)
            value = Avm1Value::FromText(value._number != 0 ? u"true" : u"false");
        if (scale) {
            double x = 0;
            if (value.IsString()) {
                if (!TryParseNumber(Avm1Value::AsString(value), x)) return;
            } else if (value.IsUndefined() || value.IsNull()) {
                return;
            } else {
                x = value.IsNumber() || value.Type == Avm1ValueType::Boolean ? value._number
                                                                             : Avm1Value::ToNumber(value, context);
            }
            if (std::isnan(x)) return;
            x = std::fabs(x);
            if (std::isinf(x)) return;
            if (x < 3276800) x = std::trunc(x / 100 * 65536) / 65536 * 100;
            value = Avm1Value::Number(x);
        }
    }
    Display::DisplayObject* display = ResolveTarget(LiveTargetOrRoot(frame), target, frame.target != nullptr);
    if (index >= 0 && index < Avm1DisplayProperties::PropertyCount) {
        if (display == nullptr || Avm1DisplayProperties::IsReadOnly(index)) {
            Avm1DisplayProperties::ConvertValue(index, value, context);
        } else if (Avm1DisplayProperties::IsTarget(display)) {
            Avm1DisplayProperties::Set(display, index, value, context);
        }
        return;
    }
    if (display != nullptr && Avm1DisplayProperties::IsTarget(display))
        Report("Display property " + std::to_string(index) + " is not writable in this build.");
}

void Avm1Interpreter::ClipAction(Frame& frame, uint8_t op) {
    Display::DisplayObject* base = TargetOrRoot(frame);
    switch (op) {
    case 0x24: {
        const int32_t depth = Avm1Value::ToInt32(Pop(), context);
        const Avm1Value nameValue = Pop();
        const std::u16string name =
            nameValue.IsString() ? Avm1Value::AsString(nameValue) : Avm1Value::ToText(nameValue, context);
        Display::DisplayObject* source = ResolveTarget(base, Pop(), true);
        if (source != nullptr && !Avm1DisplayProperties::IsTarget(source)) source = nullptr;
        if (source == nullptr || source->parent == nullptr) {
            Report("duplicateMovieClip had no valid source clip.");
            return;
        }
        if (static_cast<uint32_t>(depth) < 2130706429u && duplicateClip) duplicateClip(source, name, depth);
        return;
    }
    case 0x25: {
        Display::DisplayObject* found = ResolveTarget(base, Pop(), true);
        Display::MovieClip* clip = found != nullptr ? found->AsMovieClip() : nullptr;
        if (clip == nullptr) return;
        // Only clips in the script depth range can go.
        const int64_t depth = clip->depth;
        const int64_t top = context->CurrentSwfVersion() >= 7 ? 2130706416 : 1064960;
        if (depth <= 16383 || depth >= top || clip->TryDeferRemoval(false)) return;
        Display::DisplayObjectContainer* parent = clip->parent;
        // A clip without a parent has nothing to leave; a warning, not a fault.
        if (parent == nullptr) {
            Report("RemoveSprite: the removed clip has no parent.");
            return;
        }
        clip->OnRemoved();
        parent->RemoveChild(clip);
        if (frame.target == clip) {
            frame.target =
                frame.scriptClip != nullptr && !IsRemoved(context, frame.scriptClip) ? frame.scriptClip : nullptr;
            RefreshTimelineScope(frame);
        }
        return;
    }
    case 0x27: {
        Display::DisplayObject* found = ResolveTarget(base, Pop(), true);
        const bool lockCenter = Avm1Value::ToInt32(Pop(), context) == 1;
        const bool constrain = Avm1Value::ToInt32(Pop(), context) == 1;
        Types::TwipsRect bounds{};
        if (constrain) {
            auto twips = [&](const Avm1Value& v) {
                const double x = v.IsNumber() ? v._number : Avm1Value::ToNumber(v, context);
                const float scaled = static_cast<float>(x) * 20.0f;
                if (std::isnan(scaled) || scaled >= 2147483648.0f || scaled < -2147483648.0f)
                    return std::numeric_limits<int32_t>::min();
                return static_cast<int32_t>(scaled);
            };
            const int32_t y2 = twips(Pop());
            const int32_t x2 = twips(Pop());
            const int32_t y1 = twips(Pop());
            const int32_t x1 = twips(Pop());
            bounds.xMin = std::min(x1, x2);
            bounds.xMax = std::max(x1, x2);
            bounds.yMin = std::min(y1, y2);
            bounds.yMax = std::max(y1, y2);
        }
        if (found == nullptr || found->AsMovieClip() == nullptr || context->stage == nullptr) return;
        const Types::Vector2 mouse = context->mousePosition ? context->mousePosition() : Types::Vector2{};
        context->stage->StartDrag(found, lockCenter, constrain, bounds, mouse);
        return;
    }
    case 0x28:
        if (context->stage != nullptr) {
            const Types::Vector2 mouse = context->mousePosition ? context->mousePosition() : Types::Vector2{};
            context->stage->UpdateDrag(mouse);
            context->stage->StopDrag();
        }
        return;
    default: return;
    }
}

// --- Objects ---

bool Avm1Interpreter::InstanceOf(Avm1Object* object, Avm1Object* constructor) {
    if (object == nullptr || constructor == nullptr) return false;
    Avm1Object* prototype = constructor->GetMember(u"prototype", context).AsObject();
    if (prototype == nullptr) return false;
    int32_t steps = 0;
    for (Avm1Object* walk = object->prototype; walk != nullptr; walk = walk->prototype) {
        if (walk == prototype) return true;
        if (walk->protoCycle != 0 || ++steps > Avm1Object::PrototypeWalkBudget) {
            if (!halted) {
                halted = true;
                haltMessage =
                    "Script '[timeline]' never ends in Flash (instanceof on a cyclic prototype chain) and "
                    "AVM1 was halted, as Flash's script timeout would.";
                context->lastHaltMessage = haltMessage;
                Report(haltMessage);
            }
            return false;
        }
    }
    // Interfaces, breadth by breadth with an explicit list: an interface may name itself.
    std::vector<Avm1Object*> pending;
    std::vector<Avm1Object*> seen;
    steps = 0;
    for (Avm1Object* walk = object; walk != nullptr && steps < Avm1Object::PrototypeWalkBudget;
         walk = walk->prototype, ++steps) {
        for (Avm1Object* item : walk->GetInterfaces()) pending.push_back(item);
    }
    int32_t budget = 65536;
    while (!pending.empty() && budget-- > 0) {
        Avm1Object* item = pending.back();
        pending.pop_back();
        if (item == nullptr || std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
        if (item == constructor) return true;
        seen.push_back(item);
        if (Avm1Object* itemPrototype = item->GetMember(u"prototype", context).AsObject()) {
            if (itemPrototype == prototype) return true;
            for (Avm1Object* next : itemPrototype->GetInterfaces()) pending.push_back(next);
        }
    }
    return false;
}

void Avm1Interpreter::Extends(Avm1Object* subclass, Avm1Object* superclass) {
    if (subclass == nullptr || superclass == nullptr) return;
    Avm1Object* prototype = Avm1Object::Create();
    prototype->SetPrototype(superclass->GetMember(u"prototype", context).AsObject());
    prototype->SetMember(u"__constructor__", Avm1Value::Object(superclass), context);
    prototype->HideMember(u"__constructor__", context);
    subclass->PutMember(u"prototype", context, Avm1Value::Object(prototype));
}

void Avm1Interpreter::PushEnumeratedNames(const Avm1Value& value) {
    Push(Avm1Value());
    Avm1Object* object = value.AsObject();
    if (object == nullptr) return;
    // The object and its prototypes, each once; the most distant one's names
    // come first, and a nearer object listing a name again moves it to its own place.
    std::vector<Avm1Object*> chain;
    for (Avm1Object* walk = object; walk != nullptr; walk = walk->prototype) {
        if (std::find(chain.begin(), chain.end(), walk) != chain.end()) break;
        chain.push_back(walk);
    }
    const bool exact = Avm1Object::IsCaseSensitive(context);
    auto key = [exact](const std::u16string& name) {
        return exact ? name : Types::SwfCaseMapping::ChangeCase(name.data(), name.size(), false);
    };
    std::vector<std::u16string> names;
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        std::vector<std::u16string> own = (*at)->GetEnumerableNames(context);
        const bool start = *at == object;
        if (!names.empty() && (!own.empty() || start)) {
            std::unordered_set<std::u16string> listed;
            for (const std::u16string& name : own) listed.insert(key(name));
            std::erase_if(names, [&](const std::u16string& name) {
                return listed.count(key(name)) != 0 || (start && object->HasOwnMember(name, context));
            });
        }
        names.insert(names.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (it->empty()) {
            Push(Avm1Value::EmptyString());
            continue;
        }
        auto found = internedNames_.find(*it);
        if (found == internedNames_.end()) {
            if (internedNames_.size() >= 4096) {
                for (auto& entry : internedNames_) GcHeap::Instance().Unpin(entry.second);
                internedNames_.clear();
            }
            found = internedNames_.emplace(*it, GcString::NewPinned(*it)).first;
        }
        Push(Avm1Value::FromGcString(found->second));
    }
}

// What GET and POST send: a function's locals, else the target's variables.
Avm1Object* Avm1Interpreter::UrlVariables(Frame& frame) {
    if (frame.isFunction) {
        frame.activationCaptured = true;
        return EnsureActivation(frame);
    }
    Display::DisplayObject* source = frame.target != nullptr ? frame.target : context->rootClip;
    return source != nullptr ? context->WrapDisplayObject(source) : nullptr;
}

void Avm1Interpreter::SendUrlRequest(Frame& frame, const std::u16string& url, const std::u16string& target,
                                     int32_t method, bool loadTarget, bool loadVariables, bool fromGetUrl2) {
    bool isFsCommand = false;
    Display::DisplayObject* source = frame.target != nullptr ? frame.target : context->rootClip;
    std::u16string requestUrl = url;
    auto body = std::make_shared<std::vector<uint8_t>>();
    std::u16string contentType;
    std::optional<std::u16string> variables;
    if (!loadTarget && !loadVariables && (method == 1 || method == 2)) {
        bool post = false;
        variables =
            Avm1MovieLoading::BuildLoadRequest(context, url, method, UrlVariables(frame), requestUrl, post, *body);
        if (!body->empty()) contentType = u"application/x-www-form-urlencoded";
    }
    if (context->GetUrl(requestUrl, target, method, loadTarget, loadVariables, fromGetUrl2, source, isFsCommand, body,
                        contentType, nullptr, url, variables))
        return;
    if (isFsCommand) {
        std::u16string command;
        Avm1Context::TryParseFsCommand(url, command);
        Report("Unhandled FSCommand '" + Narrow(command) + "'.");
    } else {
        const std::string message =
            "getURL('" + Narrow(url) + "', '" + Narrow(target) + "') has no host navigation handler.";
        if (reports.size() >= 256) reports.erase(reports.begin());
        reports.push_back(message);
        if (context->warn) {
            context->warn("Network", message);
        } else {
            Log::Warning("%s", message.c_str());
        }
    }
}

}  // namespace Veltrane::Avm1
