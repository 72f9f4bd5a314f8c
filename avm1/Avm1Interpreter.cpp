#include "avm1/Avm1Interpreter.h"

#include <cmath>
#include <cstring>

#include "avm1/Avm1Array.h"
#include "avm1/Avm1Function.h"
#include "avm1/Avm1Object.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/StackGuard.h"
#include "display/MovieClip.h"
#include "platform/Log.h"

namespace Veltrane::Avm1 {

// What a script function runs: its own copy of the defining buffer's range.
struct Avm1ScriptBody {
    Avm1Code code;
    int32_t start = 0;
    int32_t end = 0;
    int32_t swfVersion = 7;
    bool isFunction2 = false;
    uint8_t registerCount = 0;
    uint16_t flags = 0;
    std::vector<std::pair<uint8_t, std::u16string>> params;
    std::vector<std::u16string> constantPool;
    std::u16string name;
};

struct Avm1Interpreter::Frame {
    Avm1Code code;
    int32_t swfVersion = 7;
    std::vector<std::u16string> constantPool;
    std::vector<Avm1Value> registers;
    Avm1Object* locals = nullptr;
    std::vector<Avm1Object*> withObjects;
    Avm1Value thisValue;
    Avm1Value returnValue;
    std::size_t stackBase = 0;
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

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Length of a zero-terminated string inside [p, p + available); -1 without terminator.
int32_t TerminatedLength(const uint8_t* p, int32_t available) {
    const void* zero = available > 0 ? std::memchr(p, 0, static_cast<std::size_t>(available)) : nullptr;
    return zero == nullptr ? -1 : static_cast<int32_t>(static_cast<const uint8_t*>(zero) - p);
}

bool IsStringValue(const Avm1Value& value) { return value.IsString(); }

}  // namespace

const char* Avm1Interpreter::ActionName(uint8_t code) {
    for (const ActionNameEntry& entry : kActionNames) {
        if (entry.code == code) return entry.name;
    }
    return "";
}

Avm1Interpreter::Avm1Interpreter(Avm1Context* context) : context(context), previousHooks(context->interpreter) {
    context->interpreter = this;
    rootId = GcHeap::Instance().AddRoot([this](GcTracer& tracer) {
        for (const Avm1Value& value : stack) tracer.Mark(value._ref);
        for (const Avm1Value& value : globalRegisters) tracer.Mark(value._ref);
        tracer.Mark(pendingThrow.value._ref);
        tracer.Mark(ownGlobals);
        for (Frame* frame : frames) {
            for (const Avm1Value& value : frame->registers) tracer.Mark(value._ref);
            for (Avm1Object* object : frame->withObjects) tracer.Mark(object);
            tracer.Mark(frame->locals);
            tracer.Mark(frame->thisValue._ref);
            tracer.Mark(frame->returnValue._ref);
        }
    });
}

Avm1Interpreter::~Avm1Interpreter() {
    GcHeap::Instance().RemoveRoot(rootId);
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

void Avm1Interpreter::Halt(const std::string& message) {
    if (halted) return;
    halted = true;
    haltMessage = message + " AVM1 was halted.";
    context->lastHaltMessage = haltMessage;
    Report(haltMessage);
}

bool Avm1Interpreter::InvokeGuarded(Avm1Function* function, int32_t, const Avm1Value& thisValue,
                                    const std::vector<Avm1Value>& arguments, Avm1Value& result) {
    if (halted || function == nullptr) return false;
    result = CallFunction(function, thisValue, arguments);
    return true;
}

bool Avm1Interpreter::Push(const Avm1Value& value) {
    if (stack.size() >= static_cast<std::size_t>(MaxStackSlots)) {
        Halt("The AVM1 operand stack exceeded its maximum capacity.");
        return false;
    }
    stack.push_back(value);
    return true;
}

Avm1Value Avm1Interpreter::Pop() {
    // Below the running frame's base the stack reads as undefined.
    const std::size_t base = frames.empty() ? 0 : frames.back()->stackBase;
    if (stack.size() <= base) return Avm1Value();
    Avm1Value value = stack.back();
    stack.pop_back();
    return value;
}

Avm1Value& Avm1Interpreter::Top() {
    const std::size_t base = frames.empty() ? 0 : frames.back()->stackBase;
    if (stack.size() <= base) stack.push_back(Avm1Value());
    return stack.back();
}

// Counts from the script are clamped to what the stack holds: a count never
// allocates more than the values that exist.
std::vector<Avm1Value> Avm1Interpreter::PopArguments(double count) {
    const std::size_t base = frames.empty() ? 0 : frames.back()->stackBase;
    const std::size_t available = stack.size() - base;
    std::size_t wanted = 0;
    if (count > 0 && !std::isnan(count))
        wanted = count >= static_cast<double>(available) ? available : static_cast<std::size_t>(count);
    std::vector<Avm1Value> result;
    result.reserve(wanted);
    for (std::size_t i = 0; i < wanted; ++i) result.push_back(Pop());
    return result;
}

bool Avm1Interpreter::CheckTimeout() {
    if (actionBudget >= 0) {
        if (actionBudget == 0) {
            Halt("The action budget was used up.");
            return false;
        }
        --actionBudget;
    }
    if (actionsSinceTimeoutCheck < 4096 && ++actionsSinceTimeoutCheck < 4096) return true;
    actionsSinceTimeoutCheck = 0;
    const int32_t seconds = context->EffectiveScriptTimeoutSeconds();
    if (seconds > 0 && std::chrono::steady_clock::now() - runStart > std::chrono::seconds(seconds)) {
        Halt("A script has been running for longer than " + std::to_string(seconds) + " seconds.");
        return false;
    }
    return true;
}

std::u16string Avm1Interpreter::DecodeText(const uint8_t* bytes, int32_t length, int32_t swfVersion) {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(length));
    if (swfVersion < 6) {
        for (int32_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(bytes[i]));
        return text;
    }
    return Avm1Context::DecodeLenientUtf8(bytes, static_cast<std::size_t>(length));
}

Avm1Value Avm1Interpreter::GetVariable(Frame& frame, const std::u16string& name) {
    Avm1Value value;
    for (auto it = frame.withObjects.rbegin(); it != frame.withObjects.rend(); ++it) {
        if ((*it)->TryGetMember(name, context, value)) return value;
    }
    if (frame.locals != nullptr && frame.locals->TryGetOwnMember(name, context, value)) return value;
    if (name == u"this") return frame.thisValue;
    Globals()->TryGetMember(name, context, value);
    return value;
}

void Avm1Interpreter::SetVariable(Frame& frame, const std::u16string& name, const Avm1Value& value) {
    Avm1Value existing;
    for (auto it = frame.withObjects.rbegin(); it != frame.withObjects.rend(); ++it) {
        if ((*it)->TryGetOwnMember(name, context, existing)) {
            (*it)->PutMember(name, context, value);
            return;
        }
    }
    if (frame.locals != nullptr && frame.locals->TryGetOwnMember(name, context, existing)) {
        frame.locals->PutMember(name, context, value);
        return;
    }
    Globals()->PutMember(name, context, value);
}

bool Avm1Interpreter::ExecuteBlock(const Avm1Code& code, int32_t swfVersion, Avm1Object* thisObject) {
    if (halted || !code) return false;
    if (frames.empty()) {
        runStart = std::chrono::steady_clock::now();
        actionsSinceTimeoutCheck = 0;
    }
    Frame frame;
    frame.code = code;
    frame.swfVersion = swfVersion;
    frame.thisValue = thisObject != nullptr ? Avm1Value::Object(thisObject) : Avm1Value();
    frame.stackBase = stack.size();
    frames.push_back(&frame);
    const int32_t saved = context->cachedSwfVersion;
    context->cachedSwfVersion = swfVersion;
    Flow flow = Flow::Stop;
    try {
        flow = Run(frame, 0, static_cast<int32_t>(code->size()));
    } catch (const std::exception& error) {
        Halt(error.what());
    }
    context->cachedSwfVersion = saved;
    frames.pop_back();
    if (flow == Flow::Throw) {
        std::string narrow;
        for (char16_t c : Avm1Value::ToText(pendingThrow.value, context))
            narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
        Report("Uncaught exception: " + narrow);
        pendingThrow.value = Avm1Value();
    }
    if (stack.size() > frame.stackBase) stack.resize(frame.stackBase);
    return !halted && flow != Flow::Throw;
}

Avm1Interpreter::Flow Avm1Interpreter::RunNested(Frame& frame, int32_t start, int32_t end) {
    if (nesting >= MaxBlockNesting || !Core::StackGuard::HasHeadroom()) {
        Halt("Script blocks are nested too deeply.");
        return Flow::Stop;
    }
    ++nesting;
    Flow flow = Run(frame, start, end);
    --nesting;
    return flow;
}

Avm1Value Avm1Interpreter::CallFunction(Avm1Function* function, const Avm1Value& thisValue,
                                        const std::vector<Avm1Value>& args) {
    if (function == nullptr || halted) return Avm1Value();
    if (!Core::StackGuard::HasHeadroom()) {
        Halt("The native stack is nearly used up.");
        return Avm1Value();
    }
    try {
        return function->InvokeAsScriptFrame(context, thisValue, args);
    } catch (const std::exception& error) {
        Halt(error.what());
        return Avm1Value();
    }
}

Avm1Value Avm1Interpreter::CallScript(const std::shared_ptr<Avm1ScriptBody>& body, const Avm1Value& thisValue,
                                      const std::vector<Avm1Value>& args) {
    if (halted) return Avm1Value();
    // A limit of 0 or less would halt the first call: the default applies.
    const int32_t limit = context->maxRecursionDepth > 0 ? context->maxRecursionDepth : 256;
    if (callDepth >= limit) {
        Halt("Function call recursion exceeded " + std::to_string(limit) + " levels.");
        return Avm1Value();
    }
    if (nesting >= MaxBlockNesting || !Core::StackGuard::HasHeadroom()) {
        Halt("The native stack is nearly used up.");
        return Avm1Value();
    }
    Frame frame;
    frame.code = body->code;
    frame.swfVersion = body->swfVersion;
    frame.constantPool = body->constantPool;
    frame.thisValue = thisValue;
    frame.stackBase = stack.size();
    frame.locals = Avm1Object::Create();
    frames.push_back(&frame);
    if (body->isFunction2) {
        frame.registers.resize(body->registerCount);
        uint8_t next = 1;
        auto preload = [&](uint16_t preloadFlag, const Avm1Value& value) {
            if ((body->flags & preloadFlag) != 0 && next < frame.registers.size()) frame.registers[next++] = value;
        };
        preload(0x0001, thisValue);
        if ((body->flags & 0x0004) != 0) {
            Avm1Array* arguments = context->CreateArray(static_cast<int32_t>(args.size()));
            for (const Avm1Value& value : args) arguments->Push(value);
            preload(0x0004, Avm1Value::Object(arguments));
        }
        preload(0x0100, Avm1Value::Object(Globals()));
        for (std::size_t i = 0; i < body->params.size(); ++i) {
            const Avm1Value value = i < args.size() ? args[i] : Avm1Value();
            const uint8_t reg = body->params[i].first;
            if (reg != 0 && reg < frame.registers.size()) {
                frame.registers[reg] = value;
            } else {
                frame.locals->PutMember(body->params[i].second, context, value);
            }
        }
    } else {
        for (std::size_t i = 0; i < body->params.size(); ++i) {
            frame.locals->PutMember(body->params[i].second, context, i < args.size() ? args[i] : Avm1Value());
        }
    }
    const int32_t saved = context->cachedSwfVersion;
    context->cachedSwfVersion = body->swfVersion;
    ++callDepth;
    ++nesting;
    Flow flow = Run(frame, body->start, body->end);
    --nesting;
    --callDepth;
    context->cachedSwfVersion = saved;
    frames.pop_back();
    if (stack.size() > frame.stackBase) stack.resize(frame.stackBase);
    if (flow == Flow::Throw) throw pendingThrow;
    return frame.returnValue;
}

Avm1Interpreter::Flow Avm1Interpreter::ConstructAndPush(Avm1Function* function, const std::vector<Avm1Value>& args) {
    Avm1Value result;
    if (function != nullptr && !halted) {
        if (!Core::StackGuard::HasHeadroom()) {
            Halt("The native stack is nearly used up.");
            return Flow::Stop;
        }
        try {
            result = function->Construct(context, args);
        } catch (const Avm1ThrownException& thrown) {
            pendingThrow = thrown;
            return Flow::Throw;
        } catch (const std::exception& error) {
            Halt(error.what());
            return Flow::Stop;
        }
    }
    return Push(result) ? Flow::Next : Flow::Stop;
}

void Avm1Interpreter::SendUrlRequest(const std::u16string& url, const std::u16string& target, int32_t method,
                                     bool loadTarget, bool loadVariables, bool fromGetUrl2) {
    bool isFsCommand = false;
    if (context->GetUrl(url, target, method, loadTarget, loadVariables, fromGetUrl2, context->rootClip, isFsCommand))
        return;
    auto narrow = [](const std::u16string& text) {
        std::string result;
        for (char16_t c : text) result.push_back(c < 128 ? static_cast<char>(c) : '?');
        return result;
    };
    if (isFsCommand) {
        std::u16string command;
        Avm1Context::TryParseFsCommand(url, command);
        Report("Unhandled FSCommand '" + narrow(command) + "'.");
    } else {
        Report("getURL('" + narrow(url) + "', '" + narrow(target) + "') has no host navigation handler.");
    }
}

Avm1Function* Avm1Interpreter::DefineFunction(Frame& frame, const uint8_t* payload, int32_t length, int32_t bodyStart,
                                              int32_t bodyLength, bool isFunction2) {
    auto body = std::make_shared<Avm1ScriptBody>();
    body->code = frame.code;
    body->start = bodyStart;
    body->end = bodyStart + bodyLength;
    body->swfVersion = frame.swfVersion;
    body->isFunction2 = isFunction2;
    body->constantPool = frame.constantPool;
    int32_t at = 0;
    const int32_t nameLength = TerminatedLength(payload, length);
    if (nameLength < 0) return nullptr;
    body->name = DecodeText(payload, nameLength, frame.swfVersion);
    at = nameLength + 1;
    if (at + 2 > length) return nullptr;
    const uint16_t count = ReadU16(payload + at);
    at += 2;
    if (isFunction2) {
        if (at + 3 > length) return nullptr;
        body->registerCount = payload[at];
        body->flags = ReadU16(payload + at + 1);
        at += 3;
    }
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t reg = 0;
        if (isFunction2) {
            if (at >= length) return nullptr;
            reg = payload[at++];
        }
        const int32_t n = TerminatedLength(payload + at, length - at);
        if (n < 0) return nullptr;
        body->params.emplace_back(reg, DecodeText(payload + at, n, frame.swfVersion));
        at += n + 1;
    }
    Avm1Function* function = GcNew<Avm1Function>();
    function->name = body->name;
    function->isFunction2 = isFunction2 ? 1 : 0;
    function->flags = body->flags;
    function->codeStart = bodyStart;
    context->InitializeFunctionObject(function);
    function->scriptInvoker = [this, body](Avm1Context*, const Avm1Value& self, const std::vector<Avm1Value>& args,
                                           int32_t) { return CallScript(body, self, args); };
    return function;
}

Avm1Interpreter::Flow Avm1Interpreter::Run(Frame& frame, int32_t start, int32_t end) {
    const std::vector<uint8_t>& code = *frame.code;
    const int32_t size = static_cast<int32_t>(code.size());
    if (end > size) end = size;
    int32_t pc = start;
    const bool legacy = frame.swfVersion < 5;
    auto boolValue = [&](bool b) { return legacy ? Avm1Value::Number(b ? 1.0 : 0.0) : Avm1Value::Boolean(b); };
    auto num = [&](const Avm1Value& v) { return Avm1Value::ToDouble(v, context); };
    auto str = [&](const Avm1Value& v) { return Avm1Value::ToText(v, context); };
    auto toBool = [&](const Avm1Value& v) { return Avm1Value::ToBoolean(v, context); };
    while (!halted) {
        if (pc >= end) return Flow::Next;
        if ((actionBudget >= 0 || ++actionsSinceTimeoutCheck >= 4096) && !CheckTimeout()) return Flow::Stop;
        const int32_t pos = pc;
        const uint8_t op = code[static_cast<std::size_t>(pc++)];
        if (op == 0x00) return Flow::Stop;
        const uint8_t* payload = nullptr;
        int32_t length = 0;
        if (op >= 0x80) {
            if (pc + 2 > end) {
                Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) +
                       " declares a body past the end of its block.");
                return Flow::Stop;
            }
            length = ReadU16(&code[static_cast<std::size_t>(pc)]);
            pc += 2;
            if (pc + length > end) {
                Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) +
                       " declares a body past the end of its block.");
                return Flow::Stop;
            }
            payload = code.data() + pc;
            pc += length;
        }
        auto branch = [&](int32_t offset) -> bool {
            const int32_t target = pc + offset;
            if (target < 0 || target > size || target < start || target > end) {
                Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) + " jumped outside the bytecode buffer.");
                return false;
            }
            pc = target;
            return true;
        };
        switch (op) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x3F: {
            const double b = num(Pop());
            const double a = num(Pop());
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
            if (op == 0x0D && b == 0 && frame.swfVersion < 5) {
                if (!Push(Avm1Value::FromText(u"#ERROR#"))) return Flow::Stop;
                break;
            }
            if (!Push(Avm1Value::Number(r))) return Flow::Stop;
            break;
        }
        case 0x0E: {
            const double b = num(Pop());
            const double a = num(Pop());
            if (!Push(boolValue(a == b))) return Flow::Stop;
            break;
        }
        case 0x0F:
        case 0x67: {
            const Avm1Value bv = Pop();
            const Avm1Value av = Pop();
            bool r;
            if (op == 0x0F) {
                r = num(av) < num(bv);
            } else if (IsStringValue(av) && IsStringValue(bv)) {
                r = Avm1Value::AsString(av) > Avm1Value::AsString(bv);
            } else {
                const double a = num(av), b = num(bv);
                if (std::isnan(a) || std::isnan(b)) {
                    if (!Push(Avm1Value())) return Flow::Stop;
                    break;
                }
                r = a > b;
            }
            if (!Push(boolValue(r))) return Flow::Stop;
            break;
        }
        case 0x48: {
            const Avm1Value bv = Pop();
            const Avm1Value av = Pop();
            if (IsStringValue(av) && IsStringValue(bv)) {
                if (!Push(Avm1Value::Boolean(Avm1Value::AsString(av) < Avm1Value::AsString(bv)))) return Flow::Stop;
                break;
            }
            const double a = num(av), b = num(bv);
            if (!Push(std::isnan(a) || std::isnan(b) ? Avm1Value() : Avm1Value::Boolean(a < b))) return Flow::Stop;
            break;
        }
        case 0x10:
        case 0x11: {
            const bool b = toBool(Pop());
            const bool a = toBool(Pop());
            if (!Push(boolValue(op == 0x10 ? (a && b) : (a || b)))) return Flow::Stop;
            break;
        }
        case 0x12: {
            const bool a = toBool(Pop());
            if (!Push(boolValue(!a))) return Flow::Stop;
            break;
        }
        case 0x13:
        case 0x29:
        case 0x68: {
            const std::u16string b = str(Pop());
            const std::u16string a = str(Pop());
            const bool r = op == 0x13 ? a == b : op == 0x29 ? a < b : a > b;
            if (!Push(boolValue(r))) return Flow::Stop;
            break;
        }
        case 0x14:
        case 0x31: {
            const std::u16string a = str(Pop());
            if (!Push(Avm1Value::Number(static_cast<double>(a.size())))) return Flow::Stop;
            break;
        }
        case 0x15:
        case 0x35: {
            const double count = num(Pop());
            const double index = num(Pop());
            const std::u16string text = str(Pop());
            // Indexes are 1-based; out-of-range parts give the empty string.
            double from = std::isnan(index) ? 0 : std::floor(index) - 1;
            if (from < 0) from = 0;
            double n = std::isnan(count) ? 0 : std::floor(count);
            const double len = static_cast<double>(text.size());
            if (count < 0 || from + n > len) n = len - from;
            std::u16string part;
            if (from < len && n > 0) part = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(n));
            if (!Push(Avm1Value::FromString(std::move(part)))) return Flow::Stop;
            break;
        }
        case 0x17: Pop(); break;
        case 0x18: {
            const double a = num(Pop());
            if (!Push(Avm1Value::Number(std::isnan(a) ? 0.0 : std::trunc(a)))) return Flow::Stop;
            break;
        }
        case 0x1C: {
            const std::u16string name = str(Pop());
            if (!Push(GetVariable(frame, name))) return Flow::Stop;
            break;
        }
        case 0x1D: {
            const Avm1Value value = Pop();
            SetVariable(frame, str(Pop()), value);
            break;
        }
        case 0x21: {
            const Avm1Value b = Pop();
            const Avm1Value a = Pop();
            const Avm1Value as = a.IsString() ? a : Avm1Value::FromString(str(a));
            const Avm1Value bs = b.IsString() ? b : Avm1Value::FromString(str(b));
            if (!Push(Avm1Value::ConcatStrings(as, bs))) return Flow::Stop;
            break;
        }
        case 0x26: {
            const std::u16string text = str(Pop());
            if (traceOutput) {
                traceOutput(text);
            } else {
                std::string narrow;
                for (char16_t c : text) narrow.push_back(c < 128 ? static_cast<char>(c) : '?');
                Log::Info("%s", narrow.c_str());
            }
            break;
        }
        case 0x2A: pendingThrow.value = Pop(); return Flow::Throw;
        case 0x32:
        case 0x36: {
            const std::u16string a = str(Pop());
            if (!Push(a.empty() ? Avm1Value::Number(0) : Avm1Value::Number(a[0]))) return Flow::Stop;
            break;
        }
        case 0x33:
        case 0x37: {
            const int32_t c = Avm1Value::DoubleToInt32(num(Pop())) & 0xFFFF;
            std::u16string text;
            if (c != 0) text.push_back(static_cast<char16_t>(c));
            if (!Push(Avm1Value::FromString(std::move(text)))) return Flow::Stop;
            break;
        }
        case 0x3C: {
            const Avm1Value value = Pop();
            const std::u16string name = str(Pop());
            (frame.locals != nullptr ? frame.locals : Globals())->PutMember(name, context, value);
            break;
        }
        case 0x41: {
            const std::u16string name = str(Pop());
            Avm1Object* scope = frame.locals != nullptr ? frame.locals : Globals();
            Avm1Value existing;
            if (!scope->TryGetOwnMember(name, context, existing)) scope->PutMember(name, context, Avm1Value());
            break;
        }
        case 0x3D: {
            const std::u16string name = str(Pop());
            const std::vector<Avm1Value> args = PopArguments(num(Pop()));
            Avm1Function* function = dynamic_cast<Avm1Function*>(GetVariable(frame, name).AsObject());
            Avm1Value result;
            try {
                result = CallFunction(function, Avm1Value(), args);
            } catch (const Avm1ThrownException& thrown) {
                pendingThrow = thrown;
                return Flow::Throw;
            }
            if (!Push(result)) return Flow::Stop;
            break;
        }
        case 0x52: {
            const Avm1Value nameValue = Pop();
            const Avm1Value target = Pop();
            const std::vector<Avm1Value> args = PopArguments(num(Pop()));
            Avm1Object* object = target.AsObject();
            Avm1Function* function = nullptr;
            Avm1Value self = target;
            if (nameValue.IsUndefined() || (nameValue.IsString() && Avm1Value::StringLength(nameValue) == 0)) {
                function = dynamic_cast<Avm1Function*>(object);
                self = Avm1Value();
            } else if (object != nullptr) {
                function = dynamic_cast<Avm1Function*>(object->GetMember(str(nameValue), context).AsObject());
            }
            Avm1Value result;
            try {
                result = CallFunction(function, self, args);
            } catch (const Avm1ThrownException& thrown) {
                pendingThrow = thrown;
                return Flow::Throw;
            }
            if (!Push(result)) return Flow::Stop;
            break;
        }
        case 0x40:
        case 0x53: {
            Avm1Function* function = nullptr;
            if (op == 0x40) {
                const std::u16string name = str(Pop());
                const std::vector<Avm1Value> args = PopArguments(num(Pop()));
                function = dynamic_cast<Avm1Function*>(GetVariable(frame, name).AsObject());
                const Flow flow = ConstructAndPush(function, args);
                if (flow != Flow::Next) return flow;
            } else {
                const Avm1Value nameValue = Pop();
                Avm1Object* target = Pop().AsObject();
                const std::vector<Avm1Value> args = PopArguments(num(Pop()));
                if (target != nullptr) {
                    const bool direct =
                        nameValue.IsUndefined() || (nameValue.IsString() && Avm1Value::StringLength(nameValue) == 0);
                    function = dynamic_cast<Avm1Function*>(
                        direct ? target : target->GetMember(str(nameValue), context).AsObject());
                }
                const Flow flow = ConstructAndPush(function, args);
                if (flow != Flow::Next) return flow;
            }
            break;
        }
        case 0x46:
        case 0x55: {
            // The names go on above a null marker, first name on top.
            Avm1Object* object = op == 0x46 ? GetVariable(frame, str(Pop())).AsObject() : Pop().AsObject();
            if (!Push(Avm1Value::Null())) return Flow::Stop;
            if (object == nullptr) break;
            const std::vector<std::u16string> names = object->GetEnumerableNames(context);
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                if (!Push(Avm1Value::FromString(*it))) return Flow::Stop;
            }
            break;
        }
        case 0x83:
        case 0x9A: {
            // URL requests go to the host only through the context's routing
            // (printing, fscommand handlers, navigation subscribers).
            std::u16string url;
            std::u16string target;
            int32_t method = 0;
            bool loadTarget = false;
            bool loadVariables = false;
            if (op == 0x83) {
                const int32_t n = TerminatedLength(payload, length);
                if (n < 0) {
                    Report("GetUrl payload is missing its URL terminator.");
                    break;
                }
                url = DecodeText(payload, n, frame.swfVersion);
                const int32_t rest = length - n - 1;
                const int32_t m = TerminatedLength(payload + n + 1, rest);
                target = DecodeText(payload + n + 1, m < 0 ? rest : m, frame.swfVersion);
            } else {
                if (length < 1) break;
                target = str(Pop());
                url = str(Pop());
                method = payload[0] & 3;
                if (method == 3) method = 0;
                loadTarget = (payload[0] & 0x40) != 0;
                loadVariables = (payload[0] & 0x80) != 0;
            }
            SendUrlRequest(url, target, method, loadTarget, loadVariables, op == 0x9A);
            break;
        }
        case 0x3E: frame.returnValue = Pop(); return Flow::Return;
        case 0x42: {
            const std::vector<Avm1Value> values = PopArguments(num(Pop()));
            Avm1Array* array = context->CreateArray(static_cast<int32_t>(values.size()));
            for (const Avm1Value& value : values) array->Push(value);
            if (!Push(Avm1Value::Object(array))) return Flow::Stop;
            break;
        }
        case 0x43: {
            const double count = num(Pop());
            // Pairs: clamp to what the stack holds.
            const std::size_t base = frames.empty() ? 0 : frames.back()->stackBase;
            const double pairs = std::floor(static_cast<double>(stack.size() - base) / 2);
            const double n = std::isnan(count) || count < 0 ? 0 : (count > pairs ? pairs : std::floor(count));
            Avm1Object* object = Avm1Object::Create();
            object->SetPrototype(context->GetObjectPrototype());
            for (double i = 0; i < n; ++i) {
                const Avm1Value value = Pop();
                object->PutMember(str(Pop()), context, value);
            }
            if (!Push(Avm1Value::Object(object))) return Flow::Stop;
            break;
        }
        case 0x44: {
            const Avm1Value a = Pop();
            if (!Push(Avm1Value::FromString(Avm1Value::TypeOf(a)))) return Flow::Stop;
            break;
        }
        case 0x47: {
            const Avm1Value b = Pop();
            const Avm1Value a = Pop();
            Avm1Value r;
            if (a.IsString() || b.IsString()) {
                r = Avm1Value::ConcatStrings(a.IsString() ? a : Avm1Value::FromString(str(a)),
                                             b.IsString() ? b : Avm1Value::FromString(str(b)));
            } else {
                r = Avm1Value::Number(num(a) + num(b));
            }
            if (!Push(r)) return Flow::Stop;
            break;
        }
        case 0x49: {
            const Avm1Value b = Pop();
            const Avm1Value a = Pop();
            if (!Push(Avm1Value::Boolean(Avm1Value::AbstractEquals(a, b, context)))) return Flow::Stop;
            break;
        }
        case 0x66: {
            const Avm1Value b = Pop();
            const Avm1Value a = Pop();
            if (!Push(Avm1Value::Boolean(Avm1Value::StrictEquals(a, b)))) return Flow::Stop;
            break;
        }
        case 0x4A: {
            const double a = num(Pop());
            if (!Push(Avm1Value::Number(a))) return Flow::Stop;
            break;
        }
        case 0x4B: {
            const std::u16string a = str(Pop());
            if (!Push(Avm1Value::FromString(a))) return Flow::Stop;
            break;
        }
        case 0x4C: {
            const Avm1Value a = Top();
            if (!Push(a)) return Flow::Stop;
            break;
        }
        case 0x4D: {
            const Avm1Value b = Pop();
            const Avm1Value a = Pop();
            if (!Push(b) || !Push(a)) return Flow::Stop;
            break;
        }
        case 0x4E: {
            const std::u16string name = str(Pop());
            const Avm1Value target = Pop();
            Avm1Value result;
            if (Avm1Object* object = target.AsObject())
                result = object->GetMember(name, context);
            else if (target.IsString() && name == u"length")
                result = Avm1Value::Number(Avm1Value::StringLength(target));
            if (!Push(result)) return Flow::Stop;
            break;
        }
        case 0x4F: {
            const Avm1Value value = Pop();
            const std::u16string name = str(Pop());
            const Avm1Value target = Pop();
            if (Avm1Object* object = target.AsObject()) object->PutMember(name, context, value);
            break;
        }
        case 0x50:
        case 0x51: {
            const double a = num(Pop());
            if (!Push(Avm1Value::Number(op == 0x50 ? a + 1 : a - 1))) return Flow::Stop;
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
            else
                r = static_cast<double>(ua >> shift);
            if (!Push(Avm1Value::Number(r))) return Flow::Stop;
            break;
        }
        case 0x87: {
            if (length < 1) break;
            const uint8_t index = payload[0];
            const Avm1Value value = Top();
            if (!frame.registers.empty()) {
                if (index < frame.registers.size()) frame.registers[index] = value;
            } else if (index < 4) {
                globalRegisters[index] = value;
            }
            break;
        }
        case 0x88: {
            if (length < 2) break;
            const uint16_t count = ReadU16(payload);
            std::vector<std::u16string> pool;
            int32_t at = 2;
            for (uint16_t i = 0; i < count; ++i) {
                const int32_t n = TerminatedLength(payload + at, length - at);
                if (n < 0) break;
                pool.push_back(DecodeText(payload + at, n, frame.swfVersion));
                at += n + 1;
            }
            frame.constantPool = std::move(pool);
            break;
        }
        case 0x96: {
            // A malformed value drops the whole record, values before it included.
            const std::size_t pushMark = stack.size();
            int32_t at = 0;
            while (at < length) {
                const uint8_t type = payload[at++];
                const int32_t left = length - at;
                Avm1Value value;
                auto truncated = [&](const char* what) {
                    Report(std::string("Push value ") + what + " is truncated; the entire action was ignored.");
                };
                bool stop = false;
                switch (type) {
                case 0: {
                    const int32_t n = TerminatedLength(payload + at, left);
                    if (n < 0) {
                        truncated("String");
                        stop = true;
                        break;
                    }
                    value = Avm1Value::FromString(DecodeText(payload + at, n, frame.swfVersion));
                    at += n + 1;
                    break;
                }
                case 1: {
                    if (left < 4) {
                        truncated("Float");
                        stop = true;
                        break;
                    }
                    const uint32_t bits = ReadU32(payload + at);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    value = Avm1Value::Number(f);
                    at += 4;
                    break;
                }
                case 2: value = Avm1Value::Null(); break;
                case 3: break;
                case 4: {
                    if (left < 1) {
                        truncated("Register");
                        stop = true;
                        break;
                    }
                    const uint8_t index = payload[at++];
                    if (!frame.registers.empty()) {
                        if (index < frame.registers.size()) value = frame.registers[index];
                    } else if (index < 4) {
                        value = globalRegisters[index];
                    }
                    break;
                }
                case 5: {
                    if (left < 1) {
                        truncated("Boolean");
                        stop = true;
                        break;
                    }
                    value = Avm1Value::Boolean(payload[at++] != 0);
                    break;
                }
                case 6: {
                    if (left < 8) {
                        truncated("Double");
                        stop = true;
                        break;
                    }
                    const uint64_t bits =
                        (static_cast<uint64_t>(ReadU32(payload + at)) << 32) | ReadU32(payload + at + 4);
                    double d;
                    std::memcpy(&d, &bits, 8);
                    value = Avm1Value::Number(d);
                    at += 8;
                    break;
                }
                case 7: {
                    if (left < 4) {
                        truncated("Integer");
                        stop = true;
                        break;
                    }
                    value = Avm1Value::Number(static_cast<int32_t>(ReadU32(payload + at)));
                    at += 4;
                    break;
                }
                case 8:
                case 9: {
                    const int32_t need = type == 8 ? 1 : 2;
                    if (left < need) {
                        truncated("Constant");
                        stop = true;
                        break;
                    }
                    const uint16_t index = type == 8 ? payload[at] : ReadU16(payload + at);
                    at += need;
                    if (index < frame.constantPool.size()) value = Avm1Value::FromString(frame.constantPool[index]);
                    break;
                }
                default:
                    Report("Push value type " + std::to_string(type) + " is unknown; the entire action was ignored.");
                    stop = true;
                    break;
                }
                if (stop) {
                    stack.resize(pushMark);
                    break;
                }
                if (!Push(value)) return Flow::Stop;
            }
            break;
        }
        case 0x99:
            if (length < 2) break;
            if (!branch(static_cast<int16_t>(ReadU16(payload)))) return Flow::Stop;
            break;
        case 0x9D: {
            if (length < 2) break;
            const bool taken = toBool(Pop());
            if (taken && !branch(static_cast<int16_t>(ReadU16(payload)))) return Flow::Stop;
            break;
        }
        case 0x9B:
        case 0x8E: {
            // The body follows the record; its length is the payload's last u16.
            if (length < 2) break;
            const int32_t bodyLength = ReadU16(payload + length - 2);
            if (pc + bodyLength > end) {
                Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) +
                       " declares a body past the end of its block.");
                return Flow::Stop;
            }
            Avm1Function* function = DefineFunction(frame, payload, length - 2, pc, bodyLength, op == 0x8E);
            pc += bodyLength;
            if (function == nullptr) {
                Report("Action 0x" + Hex2(op) + " at " + std::to_string(pos) + " is truncated.");
                break;
            }
            if (function->name.empty()) {
                if (!Push(Avm1Value::Object(function))) return Flow::Stop;
            } else {
                SetVariable(frame, function->name, Avm1Value::Object(function));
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
            if (object == nullptr) break;
            frame.withObjects.push_back(object);
            const Flow flow = RunNested(frame, bodyStart, bodyStart + bodyLength);
            frame.withObjects.pop_back();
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
                if (n > 0) catchName = DecodeText(payload + 7, n, frame.swfVersion);
            }
            const int32_t tryStart = pc;
            const int32_t catchStart = tryStart + trySize;
            const int32_t finallyStart = catchStart + catchSize;
            pc = finallyStart + finallySize;
            const std::size_t stackMark = stack.size();
            Flow flow = RunNested(frame, tryStart, catchStart);
            if (flow == Flow::Throw && (flags & 1) != 0 && !halted) {
                const Avm1Value thrown = pendingThrow.value;
                pendingThrow.value = Avm1Value();
                if (stack.size() > stackMark) stack.resize(stackMark);
                if (inRegister) {
                    if (!frame.registers.empty()) {
                        if (catchRegister < frame.registers.size()) frame.registers[catchRegister] = thrown;
                    } else if (catchRegister < 4) {
                        globalRegisters[catchRegister] = thrown;
                    }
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
        default:
            if (op == 0x81 || op == 0x8A || op == 0x8B || op == 0x8C || op == 0x8D || op == 0x9E || op == 0x9F ||
                (op >= 0x04 && op <= 0x09) || op == 0x20 || op == 0x22 || op == 0x23 || op == 0x24 || op == 0x25 ||
                op == 0x27 || op == 0x28 || op == 0x2B || op == 0x2C || op == 0x2D || op == 0x30 || op == 0x34 ||
                op == 0x3A || op == 0x3B || op == 0x45 || op == 0x54 || op == 0x69) {
                // Timeline, display and object-model actions the host will run; until then
                // they keep the stack balanced as far as their operands are fixed.
                Report(std::string("Action ") + ActionName(op) + " is not hosted yet.");
                break;
            }
            Report("Undefined AVM1 action 0x" + Hex2(op) + " at offset " + std::to_string(pos) +
                   " was skipped, as Vuvud Ariruv skips it.");
            break;
        }
    }
    return Flow::Stop;
}

}  // namespace Veltrane::Avm1
