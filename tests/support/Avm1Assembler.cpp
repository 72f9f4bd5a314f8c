#include "tests/support/Avm1Assembler.h"

#include <cstring>
#include <stdexcept>

namespace Veltrane::Testing {

const char* Avm1OpName(uint8_t code) {
    switch (code) {
#define VELTRANE_AVM1_NAME(name, value) \
    case value: return #name;
        VELTRANE_AVM1_ACTIONS(VELTRANE_AVM1_NAME)
#undef VELTRANE_AVM1_NAME
    }
    return "";
}

Avm1Assembler::Label Avm1Assembler::NewLabel() {
    labels_.push_back(-1);
    return static_cast<Label>(labels_.size() - 1);
}

Avm1Assembler& Avm1Assembler::Bind(Label label) {
    if (label < 0 || static_cast<size_t>(label) >= labels_.size()) throw std::runtime_error("unknown label");
    if (labels_[label] >= 0) throw std::runtime_error("label bound twice");
    labels_[label] = static_cast<int64_t>(bytes_.size());
    return *this;
}

void Avm1Assembler::U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void Avm1Assembler::Str(const std::string& text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

// Records of code 0x80 and above carry a 16-bit length, patched when the record ends.
size_t Avm1Assembler::BeginRecord(uint8_t code) {
    bytes_.push_back(code);
    size_t start = bytes_.size();
    if (code >= 0x80) U16(0);
    return start;
}

void Avm1Assembler::EndRecord(size_t start) {
    if (bytes_[start - 1] >= 0x80) PatchU16(start, bytes_.size() - start - 2, "record length");
}

void Avm1Assembler::PatchU16(size_t at, size_t value, const char* what) {
    if (value > 0xFFFF) throw std::runtime_error(std::string(what) + " over 65535 bytes");
    bytes_[at] = static_cast<uint8_t>(value);
    bytes_[at + 1] = static_cast<uint8_t>(value >> 8);
}

Avm1Assembler& Avm1Assembler::Op(Avm1Op op) {
    size_t start = BeginRecord(static_cast<uint8_t>(op));
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::Raw(uint8_t code, const Bytes& payload) {
    size_t start = BeginRecord(code);
    if (code < 0x80 && !payload.empty()) throw std::runtime_error("actions below 0x80 carry no payload");
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::RawBytes(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

Avm1Assembler& Avm1Assembler::Push(std::initializer_list<Avm1PushValue> values) {
    return Push(std::vector<Avm1PushValue>(values));
}

namespace {

struct PushWriter {
    Bytes& out;
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void operator()(const std::string& s) {
        out.push_back(0);
        out.insert(out.end(), s.begin(), s.end());
        out.push_back(0);
    }
    void operator()(Avm1Float f) {
        out.push_back(1);
        uint32_t bits;
        std::memcpy(&bits, &f.value, 4);
        U32(bits);
    }
    void operator()(Avm1Null) { out.push_back(2); }
    void operator()(Avm1Undefined) { out.push_back(3); }
    void operator()(Avm1Register r) {
        out.push_back(4);
        out.push_back(r.index);
    }
    void operator()(bool b) {
        out.push_back(5);
        out.push_back(b ? 1 : 0);
    }
    // Doubles are stored as two little-endian 32-bit halves, the high half first.
    void operator()(double d) {
        out.push_back(6);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        U32(static_cast<uint32_t>(bits >> 32));
        U32(static_cast<uint32_t>(bits));
    }
    void operator()(Avm1Int i) {
        out.push_back(7);
        U32(static_cast<uint32_t>(i.value));
    }
    void operator()(Avm1Constant c) {
        if (c.index < 256 && !c.wide) {
            out.push_back(8);
            out.push_back(static_cast<uint8_t>(c.index));
        } else {
            out.push_back(9);
            out.push_back(static_cast<uint8_t>(c.index));
            out.push_back(static_cast<uint8_t>(c.index >> 8));
        }
    }
};

}  // namespace

Avm1Assembler& Avm1Assembler::Push(const std::vector<Avm1PushValue>& values) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::Push));
    for (const auto& value : values) std::visit(PushWriter{bytes_}, value);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::ConstantPool(const std::vector<std::string>& strings) {
    if (strings.size() > 0xFFFF) throw std::runtime_error("constant pool over 65535 entries");
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::ConstantPool));
    U16(static_cast<uint16_t>(strings.size()));
    for (const auto& s : strings) Str(s);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::Jump(Label target) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::Jump));
    U16(0);
    EndRecord(start);
    fixups_.push_back({start + 2, bytes_.size(), target});
    return *this;
}

Avm1Assembler& Avm1Assembler::If(Label target) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::If));
    U16(0);
    EndRecord(start);
    fixups_.push_back({start + 2, bytes_.size(), target});
    return *this;
}

Avm1Assembler& Avm1Assembler::GotoFrame(uint16_t frame) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::GotoFrame));
    U16(frame);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::GetUrl(const std::string& url, const std::string& target) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::GetUrl));
    Str(url);
    Str(target);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::GetUrl2(uint8_t flags) { return Raw(static_cast<uint8_t>(Avm1Op::GetUrl2), {flags}); }

Avm1Assembler& Avm1Assembler::StoreRegister(uint8_t index) {
    return Raw(static_cast<uint8_t>(Avm1Op::StoreRegister), {index});
}

Avm1Assembler& Avm1Assembler::SetTarget(const std::string& target) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::SetTarget));
    Str(target);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::GotoLabel(const std::string& label) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::GotoLabel));
    Str(label);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::WaitForFrame(uint16_t frame, uint8_t skipCount) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::WaitForFrame));
    U16(frame);
    bytes_.push_back(skipCount);
    EndRecord(start);
    return *this;
}

Avm1Assembler& Avm1Assembler::WaitForFrame2(uint8_t skipCount) {
    return Raw(static_cast<uint8_t>(Avm1Op::WaitForFrame2), {skipCount});
}

Avm1Assembler& Avm1Assembler::GotoFrame2(bool play, std::optional<uint16_t> sceneBias) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::GotoFrame2));
    bytes_.push_back(static_cast<uint8_t>((sceneBias ? 2 : 0) | (play ? 1 : 0)));
    if (sceneBias) U16(*sceneBias);
    EndRecord(start);
    return *this;
}

// Writes the body and returns its length in bytes.
size_t Avm1Assembler::BodyLength(const Body& body) {
    size_t before = bytes_.size();
    if (body) body(*this);
    return bytes_.size() - before;
}

Avm1Assembler& Avm1Assembler::DefineFunction(const std::string& name, const std::vector<std::string>& params,
                                             const Body& body) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::DefineFunction));
    Str(name);
    U16(static_cast<uint16_t>(params.size()));
    for (const auto& p : params) Str(p);
    size_t sizeAt = bytes_.size();
    U16(0);
    EndRecord(start);
    PatchU16(sizeAt, BodyLength(body), "function body");
    return *this;
}

Avm1Assembler& Avm1Assembler::DefineFunction2(const std::string& name, uint8_t registerCount, uint16_t flags,
                                              const std::vector<std::pair<uint8_t, std::string>>& params,
                                              const Body& body) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::DefineFunction2));
    Str(name);
    U16(static_cast<uint16_t>(params.size()));
    bytes_.push_back(registerCount);
    U16(flags);
    for (const auto& [reg, paramName] : params) {
        bytes_.push_back(reg);
        Str(paramName);
    }
    size_t sizeAt = bytes_.size();
    U16(0);
    EndRecord(start);
    PatchU16(sizeAt, BodyLength(body), "function body");
    return *this;
}

Avm1Assembler& Avm1Assembler::With(const Body& body) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::With));
    size_t sizeAt = bytes_.size();
    U16(0);
    EndRecord(start);
    PatchU16(sizeAt, BodyLength(body), "with block");
    return *this;
}

Avm1Assembler& Avm1Assembler::Try(const Body& tryBody, const std::variant<std::string, uint8_t>& catchTarget,
                                  const Body& catchBody, const Body& finallyBody) {
    size_t start = BeginRecord(static_cast<uint8_t>(Avm1Op::Try));
    bool inRegister = std::holds_alternative<uint8_t>(catchTarget);
    bytes_.push_back(static_cast<uint8_t>((inRegister ? 4 : 0) | (finallyBody ? 2 : 0) | (catchBody ? 1 : 0)));
    size_t sizesAt = bytes_.size();
    U16(0);
    U16(0);
    U16(0);
    if (inRegister) {
        bytes_.push_back(std::get<uint8_t>(catchTarget));
    } else {
        Str(std::get<std::string>(catchTarget));
    }
    EndRecord(start);
    PatchU16(sizesAt, BodyLength(tryBody), "try block");
    PatchU16(sizesAt + 2, BodyLength(catchBody), "catch block");
    PatchU16(sizesAt + 4, BodyLength(finallyBody), "finally block");
    return *this;
}

Avm1Assembler& Avm1Assembler::Trace(const Avm1PushValue& value) {
    Push({value});
    return Op(Avm1Op::Trace);
}

Avm1Assembler& Avm1Assembler::SetVariable(const std::string& name, const Avm1PushValue& value) {
    Push({Avm1PushValue(name), value});
    return Op(Avm1Op::SetVariable);
}

Bytes Avm1Assembler::Build() const {
    Bytes out = bytes_;
    for (const auto& fixup : fixups_) {
        if (fixup.label < 0 || static_cast<size_t>(fixup.label) >= labels_.size() || labels_[fixup.label] < 0)
            throw std::runtime_error("jump to an unbound label");
        int64_t offset = labels_[fixup.label] - static_cast<int64_t>(fixup.origin);
        if (offset < -32768 || offset > 32767) throw std::runtime_error("jump offset out of range");
        auto value = static_cast<uint16_t>(static_cast<int16_t>(offset));
        out[fixup.at] = static_cast<uint8_t>(value);
        out[fixup.at + 1] = static_cast<uint8_t>(value >> 8);
    }
    return out;
}

Bytes Avm1Assembler::BuildWithEnd() const {
    Bytes out = Build();
    out.push_back(0);
    return out;
}

}  // namespace Veltrane::Testing
