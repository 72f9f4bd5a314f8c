// The SharedObject file format: encoder, bounds-checked decoder and the
// reading of one whole file with its warnings.
#include <cstring>

#include "base/Exception.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "os/SharedObjectStore.h"
#include "os/StorageFiles.h"

namespace Veltrane::Script {

namespace SharedObjectFileDetail {

using Kind = PersistedValue::Kind;

struct SolReader {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;

    void EnsureReadable(std::size_t count) const {
        if (count > size - position) throw EndOfStreamException();
    }
    std::uint8_t ReadByte() {
        EnsureReadable(1);
        return data[position++];
    }
    std::uint32_t ReadUInt32() {
        EnsureReadable(4);
        const std::uint32_t value = static_cast<std::uint32_t>(data[position]) |
                                    (static_cast<std::uint32_t>(data[position + 1]) << 8) |
                                    (static_cast<std::uint32_t>(data[position + 2]) << 16) |
                                    (static_cast<std::uint32_t>(data[position + 3]) << 24);
        position += 4;
        return value;
    }
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    double ReadDouble() {
        EnsureReadable(8);
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[position + static_cast<std::size_t>(i)];
        position += 8;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::u16string ReadString() {
        std::uint32_t length = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t byte = ReadByte();
            if (shift == 28) {
                if ((byte & 0x80) != 0) {
                    throw FormatException("Too many bytes in what should have been a 7-bit encoded integer.");
                }
                if ((byte & 0x08) != 0) throw IOException("Invalid string length.");
                length |= static_cast<std::uint32_t>(byte & 0x0F) << 28;
                break;
            }
            length |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) break;
        }
        EnsureReadable(length);
        std::u16string text = TextEncoding::Utf8ToUtf16(reinterpret_cast<const char*>(data + position), length);
        position += length;
        return text;
    }

    PersistedValuePtr ReadValue(std::int32_t depth) {
        const std::uint8_t kindByte = ReadByte();
        if (depth > SharedObjectStore::MaxDepth || kindByte == 0 || kindByte > 7) {
            return PersistedValue::FromKind(Kind::Undefined);
        }
        switch (static_cast<Kind>(kindByte)) {
        case Kind::Null: return PersistedValue::FromKind(Kind::Null);
        case Kind::Boolean: return PersistedValue::FromBool(ReadByte() != 0);
        case Kind::Number: return PersistedValue::FromNumber(ReadDouble());
        case Kind::String: return PersistedValue::FromString(ReadString());
        case Kind::Object: {
            PersistedValuePtr node = PersistedValue::NewObject();
            const std::int32_t count = ReadInt32();
            const std::int32_t take =
                count < SharedObjectStore::MaxObjectMembers ? count : SharedObjectStore::MaxObjectMembers;
            for (std::int32_t i = 0; i < take; ++i) {
                std::u16string key = ReadString();
                PersistedValuePtr value = ReadValue(depth + 1);
                node->object->Set(std::move(key), std::move(value));
            }
            return node;
        }
        case Kind::Array: {
            PersistedValuePtr node = PersistedValue::NewArray();
            const std::int32_t count = ReadInt32();
            const std::int32_t take =
                count < SharedObjectStore::MaxArrayElements ? count : SharedObjectStore::MaxArrayElements;
            for (std::int32_t i = 0; i < take; ++i) node->array->push_back(ReadValue(depth + 1));
            return node;
        }
        case Kind::Bytes: {
            const std::uint32_t count = ReadUInt32();
            if (count > SharedObjectStore::MaxBytesLength) return PersistedValue::FromKind(Kind::Undefined);
            const std::size_t take = count < size - position ? count : size - position;
            std::vector<std::uint8_t> bytes(data + position, data + position + take);
            position += take;
            return PersistedValue::FromBytes(std::move(bytes));
        }
        default: return PersistedValue::FromKind(Kind::Undefined);
        }
    }
};

std::string Narrow(const std::u16string& text) { return TextEncoding::Utf16ToUtf8(text); }

}  // namespace SharedObjectFileDetail

void SharedObjectStore::WriteInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

void SharedObjectStore::WriteString(std::vector<std::uint8_t>& out, const std::u16string& text) {
    const std::string utf8 = TextEncoding::Utf16ToUtf8(text);
    auto length = static_cast<std::uint32_t>(utf8.size());
    while (length >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(length | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), utf8.begin(), utf8.end());
}

void SharedObjectStore::WriteValue(std::vector<std::uint8_t>& out, const PersistedValuePtr& value, std::int32_t depth) {
    using Kind = PersistedValue::Kind;
    if (!value || depth > MaxDepth) {
        out.push_back(0);
        return;
    }
    out.push_back(static_cast<std::uint8_t>(value->kind));
    switch (value->kind) {
    case Kind::Boolean: out.push_back(value->boolean ? 1 : 0); break;
    case Kind::Number: {
        std::uint64_t bits;
        std::memcpy(&bits, &value->number, sizeof bits);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
        break;
    }
    case Kind::String: WriteString(out, value->string); break;
    case Kind::Object:
        WriteInt32(out, value->object ? value->object->Count() : 0);
        if (value->object) {
            for (auto& [key, member] : *value->object) {
                WriteString(out, key);
                WriteValue(out, member, depth + 1);
            }
        }
        break;
    case Kind::Array:
        WriteInt32(out, value->array ? static_cast<std::int32_t>(value->array->size()) : 0);
        if (value->array) {
            for (const PersistedValuePtr& element : *value->array) WriteValue(out, element, depth + 1);
        }
        break;
    case Kind::Bytes:
        WriteInt32(out, static_cast<std::int32_t>(value->bytes.size()));
        out.insert(out.end(), value->bytes.begin(), value->bytes.end());
        break;
    default: break;
    }
}

std::vector<std::uint8_t> SharedObjectStore::EncodeFile(const PersistedValuePtr& root) {
    std::vector<std::uint8_t> image;
    WriteInt32(image, 1);
    WriteValue(image, root, 0);
    return image;
}

std::int32_t SharedObjectStore::GetEncodedSize(const PersistedValuePtr& root) {
    if (!root) return 0;
    if (root->kind == PersistedValue::Kind::Object && (!root->object || root->object->Count() == 0)) return 0;
    const std::size_t size = EncodeFile(root).size();
    if (size >= (std::size_t{1} << 31)) throw OverflowException();
    return static_cast<std::int32_t>(size);
}

PersistedValuePtr SharedObjectStore::DecodeImage(const std::uint8_t* data, std::size_t size, std::int32_t& version) {
    SharedObjectFileDetail::SolReader reader{data, size, 0};
    version = reader.ReadInt32();
    if (version != 1) return nullptr;
    return reader.ReadValue(0);
}

std::string SharedObjectStore::DescribeException(const std::exception& error) {
    const auto* own = dynamic_cast<const Exception*>(&error);
    return std::string(own != nullptr ? own->TypeName() : "IOException") + ": " + error.what();
}

bool SharedObjectStore::ReadSolFile(const std::string& path, const std::u16string& name,
                                    const DiagnosticsPtr& diagnostics, PersistedValuePtr& out) {
    out = PersistedValue::NewObject();
    try {
        std::vector<std::uint8_t> bytes;
        if (!Storage::TryReadAllBytes(path, bytes, Storage::NoSizeLimit)) {
            throw FileNotFoundException("Could not find file '" + path + "'.");
        }
        std::int32_t version = 0;
        PersistedValuePtr root = DecodeImage(bytes.data(), bytes.size(), version);
        if (version != 1) {
            if (diagnostics) {
                diagnostics->Warn(Core::SwfDiagnosticCategory::Network,
                                  "SharedObject '" + SharedObjectFileDetail::Narrow(name) + "' uses format " +
                                      std::to_string(version) + "; a fresh object was returned.");
            }
            return false;
        }
        out = std::move(root);
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        if (diagnostics) {
            diagnostics->Warn(Core::SwfDiagnosticCategory::Network,
                              "SharedObject '" + SharedObjectFileDetail::Narrow(name) + "' could not be read from '" +
                                  path + "' (" + DescribeException(error) + "); a fresh object was returned.");
        }
        return false;
    }
}

}  // namespace Veltrane::Script
