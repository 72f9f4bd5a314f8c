// The value tree a local SharedObject is saved as: both script machines turn
// their data into it, and the SharedObject store encodes it into a file.
// Nodes are always held through shared pointers; sub-trees are shared, never
// copied. A null member or element pointer stands for undefined.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Dictionary.h"

namespace Veltrane::Script {

struct PersistedValue;
using PersistedValuePtr = std::shared_ptr<PersistedValue>;
using PersistedMembers = Dictionary<std::u16string, PersistedValuePtr>;

struct PersistedValue {
    // The numbers are the kind bytes of the file.
    enum class Kind : std::uint8_t {
        Undefined = 0,
        Null = 1,
        Boolean = 2,
        Number = 3,
        String = 4,
        Object = 5,
        Array = 6,
        Bytes = 7,
    };

    Kind kind = Kind::Undefined;
    bool boolean = false;
    double number = 0.0;
    std::u16string string;
    // Members of an Object in insertion order; null counts as empty.
    std::shared_ptr<PersistedMembers> object;
    // Elements of an Array; null counts as empty.
    std::shared_ptr<std::vector<PersistedValuePtr>> array;
    std::vector<std::uint8_t> bytes;

    static PersistedValuePtr FromKind(Kind kind) {
        auto value = std::make_shared<PersistedValue>();
        value->kind = kind;
        return value;
    }
    static PersistedValuePtr FromBool(bool boolean) {
        auto value = FromKind(Kind::Boolean);
        value->boolean = boolean;
        return value;
    }
    static PersistedValuePtr FromNumber(double number) {
        auto value = FromKind(Kind::Number);
        value->number = number;
        return value;
    }
    static PersistedValuePtr FromString(std::u16string text) {
        auto value = FromKind(Kind::String);
        value->string = std::move(text);
        return value;
    }
    static PersistedValuePtr FromBytes(std::vector<std::uint8_t> bytes) {
        auto value = FromKind(Kind::Bytes);
        value->bytes = std::move(bytes);
        return value;
    }
    static PersistedValuePtr NewObject() {
        auto value = FromKind(Kind::Object);
        value->object = std::make_shared<PersistedMembers>();
        return value;
    }
    static PersistedValuePtr NewArray() {
        auto value = FromKind(Kind::Array);
        value->array = std::make_shared<std::vector<PersistedValuePtr>>();
        return value;
    }

    // An array with an element or an object with a live member.
    bool IsNonEmptyTree() const {
        if (kind == Kind::Array) return array && !array->empty();
        if (kind == Kind::Object) return object && object->Count() > 0;
        return false;
    }
};

}  // namespace Veltrane::Script
