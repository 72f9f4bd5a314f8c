#include "avm1/Avm1DecodedCode.h"

#include "avm1/Avm1Context.h"
#include "base/GcHeap.h"
#include "base/GcTracer.h"
#include "base/GcString.h"

namespace Veltrane::Avm1 {

using Avm1DecodedDetail::ReadU16;
using Avm1DecodedDetail::ReadU32;
using Avm1DecodedDetail::TerminatedLength;

Avm1DecodedCode::Avm1DecodedCode(Avm1Code code, int32_t swfVersion, std::shared_ptr<Avm1DecodedRegistry> registry)
    : code_(std::move(code)),
      swfVersion_(swfVersion),
      registry_(std::move(registry)),
      index_(code_ ? code_->size() : 0, nullptr) {
    if (registry_) registry_->live.push_back(this);
}

Avm1DecodedCode::~Avm1DecodedCode() {
    if (registry_) std::erase(registry_->live, this);
    for (GcObject* object : pinned_) GcHeap::Instance().Unpin(object);
}

Avm1Object::MemberCache* Avm1DecodedCode::CacheFor(Avm1DecodedAction& action) {
    if (action.cache == nullptr) {
        caches_.push_back(std::make_unique<Avm1Object::MemberCache>());
        action.cache = caches_.back().get();
    }
    return action.cache;
}

void Avm1DecodedCode::TraceCaches(GcTracer& tracer) {
    for (const auto& cache : caches_) cache->Trace(tracer);
}

const char* Avm1DecodedCode::PushTypeName(uint8_t type) {
    static const char* const names[] = {"String",  "Float",  "Null",    "Undefined", "Register",
                                        "Boolean", "Double", "Integer", "Constant",  "Constant"};
    return type < 10 ? names[type] : "Unknown";
}

std::u16string Avm1DecodedCode::DecodeText(const uint8_t* bytes, int32_t length) const {
    if (length <= 0) return {};
    if (swfVersion_ < 6) {
        std::u16string text(static_cast<std::size_t>(length), u'\0');
        for (int32_t i = 0; i < length; ++i) text[static_cast<std::size_t>(i)] = static_cast<char16_t>(bytes[i]);
        return text;
    }
    return Avm1Context::DecodeLenientUtf8(bytes, static_cast<std::size_t>(length));
}

Avm1Value Avm1DecodedCode::Intern(std::u16string text) {
    if (text.empty()) return Avm1Value::EmptyString();
    GcString* string = GcString::NewPinned(std::move(text));
    pinned_.push_back(string);
    return Avm1Value::FromGcString(string);
}

Avm1DecodedAction& Avm1DecodedCode::Decode(int32_t position) {
    Avm1DecodedAction& action = actions_.emplace_back();
    action.position = position;
    Decode(action);
    ChooseFastHandler(action);
    index_[static_cast<std::size_t>(position)] = &action;
    return action;
}

void Avm1DecodedCode::Decode(Avm1DecodedAction& action) {
    const uint8_t* bytes = code_->data();
    const int32_t size = Size();
    const int32_t pos = action.position;
    action.op = bytes[pos];
    action.payload = pos + 1;
    action.next = pos + 1;
    if (action.op < 0x80) return;
    if (pos + 3 > size) {
        action.fault = Avm1RecordFault::PastEnd;
        return;
    }
    action.length = ReadU16(bytes + pos + 1);
    action.payload = pos + 3;
    action.next = pos + 3 + action.length;
    if (action.next > size) {
        action.fault = Avm1RecordFault::PastEnd;
        return;
    }
    switch (action.op) {
    case 0x96: DecodePush(action); break;
    case 0x88: DecodePool(action); break;
    case 0x87:
        if (action.length >= 1) action.operand = bytes[action.payload];
        break;
    case 0x99:
    case 0x9D:
        if (action.length >= 2) action.operand = static_cast<int16_t>(ReadU16(bytes + action.payload));
        break;
    default: break;
    }
}

void Avm1DecodedCode::ChooseFastHandler(Avm1DecodedAction& action) {
    action.fastHandler =
        action.fault == Avm1RecordFault::PastEnd ? Avm1FastHandler::PastEnd : Avm1FastHandlerOf(action.op);
    if (action.fault != Avm1RecordFault::None) return;
    const Avm1FastHandler fused = FusedHandler(action);
    if (fused == action.fastHandler) return;
    action.fastHandler = fused;
    if (fused == Avm1FastHandler::PushRegister || fused == Avm1FastHandler::PushRegisterStep) {
        action.operand = pushes_[static_cast<std::size_t>(action.pushBegin)].index;
    }
    if (fused == Avm1FastHandler::PushRegister) return;
    // A fused record runs the one after it too, linked now so that the pair
    // is one step from the first run on. That record is never the first of a
    // pair itself, so this decodes one record more, not a chain. The handler
    // still checks at run time that it lies inside the run.
    Avm1DecodedAction* second = index_[static_cast<std::size_t>(action.next)];
    action.nextAction = second != nullptr ? second : &Decode(action.next);
}

Avm1FastHandler Avm1DecodedCode::FusedHandler(const Avm1DecodedAction& action) const {
    // The code of the record after this one (End at the buffer's end).
    const uint8_t after = action.next < Size() ? code_->data()[action.next] : 0;
    switch (action.fastHandler) {
    case Avm1FastHandler::Not: return after == 0x9D ? Avm1FastHandler::NotIf : Avm1FastHandler::Not;
    case Avm1FastHandler::StoreRegister:
        return after == 0x17 && action.length >= 1 ? Avm1FastHandler::StoreRegisterPop : Avm1FastHandler::StoreRegister;
    case Avm1FastHandler::Push: break;
    default: return action.fastHandler;
    }
    const int32_t count = action.pushEnd - action.pushBegin;
    const Avm1PushItem* items = pushes_.data() + action.pushBegin;
    if (count == 1 && items[0].kind == Avm1PushKind::Register) {
        return after == 0x50 || after == 0x51 ? Avm1FastHandler::PushRegisterStep : Avm1FastHandler::PushRegister;
    }
    auto numeric = [](const Avm1PushItem& item) {
        return item.kind == Avm1PushKind::Register || (item.kind == Avm1PushKind::Literal && item.value.IsNumber());
    };
    auto name = [](const Avm1PushItem& item) {
        return item.kind == Avm1PushKind::Constant || (item.kind == Avm1PushKind::Literal && item.value.IsString());
    };
    if (count >= 2 && after == 0x3D && items[count - 2].kind == Avm1PushKind::Literal &&
        items[count - 2].value.IsNumber() && name(items[count - 1])) {
        return Avm1FastHandler::PushCallFunction;
    }
    if (count >= 2 && after == 0x4E && items[count - 2].kind == Avm1PushKind::Register && name(items[count - 1])) {
        return Avm1FastHandler::PushGetMember;
    }
    if (count != 2 || !numeric(items[0]) || !numeric(items[1])) return Avm1FastHandler::Push;
    switch (after) {
    case 0x47:
    case 0x0A: return Avm1FastHandler::PushPairAdd;
    case 0x0B: return Avm1FastHandler::PushPairSubtract;
    case 0x0C: return Avm1FastHandler::PushPairMultiply;
    case 0x48: return Avm1FastHandler::PushPairLess;
    default: return Avm1FastHandler::Push;
    }
}

void Avm1DecodedCode::DecodePush(Avm1DecodedAction& action) {
    const uint8_t* payload = code_->data() + action.payload;
    const int32_t length = action.length;
    action.pushBegin = static_cast<int32_t>(pushes_.size());
    int32_t at = 0;
    while (at < length) {
        const uint8_t type = payload[at++];
        const int32_t left = length - at;
        Avm1PushItem item;
        auto truncated = [&] {
            action.fault = Avm1RecordFault::PushTruncated;
            action.faultDetail = type;
        };
        switch (type) {
        case 0: {
            const int32_t n = TerminatedLength(payload + at, left);
            if (n < 0) return truncated();
            item.value = Intern(DecodeText(payload + at, n));
            at += n + 1;
            break;
        }
        case 1: {
            if (left < 4) return truncated();
            const uint32_t bits = ReadU32(payload + at);
            float f;
            std::memcpy(&f, &bits, 4);
            item.value = Avm1Value::Number(f);
            at += 4;
            break;
        }
        case 2: item.value = Avm1Value::Null(); break;
        case 3: break;
        case 4:
            if (left < 1) return truncated();
            item.kind = Avm1PushKind::Register;
            item.index = payload[at++];
            break;
        case 5:
            if (left < 1) return truncated();
            item.value = Avm1Value::Boolean(payload[at++] != 0);
            break;
        case 6: {
            if (left < 8) return truncated();
            // The high word comes first.
            const uint64_t bits = (static_cast<uint64_t>(ReadU32(payload + at)) << 32) | ReadU32(payload + at + 4);
            double d;
            std::memcpy(&d, &bits, 8);
            item.value = Avm1Value::Number(d);
            at += 8;
            break;
        }
        case 7:
            if (left < 4) return truncated();
            item.value = Avm1Value::Number(static_cast<int32_t>(ReadU32(payload + at)));
            at += 4;
            break;
        case 8:
        case 9: {
            const int32_t need = type == 8 ? 1 : 2;
            if (left < need) return truncated();
            item.kind = Avm1PushKind::Constant;
            item.index = type == 8 ? payload[at] : ReadU16(payload + at);
            at += need;
            break;
        }
        default:
            action.fault = Avm1RecordFault::PushUnknownType;
            action.faultDetail = type;
            return;
        }
        pushes_.push_back(item);
    }
    action.pushEnd = static_cast<int32_t>(pushes_.size());
}

Avm1ConstantPool::~Avm1ConstantPool() {
    for (const Avm1Value& value : values) {
        if (value._ref != nullptr && value._ref != GcString::Empty()) GcHeap::Instance().Unpin(value._ref);
    }
}

void Avm1DecodedCode::DecodePool(Avm1DecodedAction& action) {
    auto pool = std::make_shared<Avm1ConstantPool>();
    std::vector<Avm1Value>* values = &pool->values;
    const uint8_t* payload = code_->data() + action.payload;
    const int32_t length = action.length;
    if (length < 2) {
        pool->fault = "ConstantPool payload is missing its entry count.";
    } else if (const uint16_t count = ReadU16(payload); count > length - 2) {
        // Each string takes at least its terminator.
        pool->fault = "ConstantPool declares " + std::to_string(count) + " strings in only " +
                      std::to_string(length - 2) + " bytes.";
    } else {
        values->reserve(count);
        int32_t at = 2;
        for (uint16_t i = 0; i < count; ++i) {
            const int32_t n = TerminatedLength(payload + at, length - at);
            if (n < 0) {
                pool->fault = "ConstantPool string " + std::to_string(i) + " is not null-terminated.";
                values->clear();
                break;
            }
            std::u16string text = DecodeText(payload + at, n);
            values->push_back(text.empty() ? Avm1Value::EmptyString()
                                           : Avm1Value::FromGcString(GcString::NewPinned(std::move(text))));
            at += n + 1;
        }
    }
    action.operand = static_cast<int32_t>(pools_.size());
    pools_.push_back(std::move(pool));
}

}  // namespace Veltrane::Avm1
