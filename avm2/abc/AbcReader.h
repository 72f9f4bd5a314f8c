// Decodes one ABC block into an AbcFile.
//
// Untrusted input: every read is checked against the end of the block as
// `length <= size - position`; every count is capped at 1,000,000 and also by
// the bytes left (each entry takes at least a few bytes), so a short block
// cannot make the reader pre-size large vectors. Failures throw
// AbcFormatException (or AbcVerifyException for method bodies that name a
// missing method or a method twice); std::bad_alloc passes as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avm2/abc/AbcFile.h"

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Avm2 {

class AbcReader {
public:
    static constexpr std::uint32_t kMaxCount = 1000000;

    // Warnings go to the given sink, or to one the reader owns when null.
    explicit AbcReader(Core::SwfDiagnostics* diagnostics = nullptr);
    ~AbcReader();
    AbcReader(const AbcReader&) = delete;
    AbcReader& operator=(const AbcReader&) = delete;

    std::shared_ptr<AbcFile> Read(const std::vector<std::uint8_t>& block, const std::u16string& name);

    // The display name of a method of the file last read: the class, trait
    // or script that uses it, else "MethodInfo-<index>()".
    std::u16string DescribeMethod(const AbcMethod& method) const;

private:
    struct Cursor {
        const std::vector<std::uint8_t>* bytes = nullptr;
        std::size_t position = 0;
    };

    std::uint8_t ReadU8();
    std::uint32_t ReadU30();
    std::int32_t ReadIndex() { return static_cast<std::int32_t>(ReadU30()); }
    double ReadDouble();
    std::u16string ReadString();
    std::vector<std::uint8_t> ReadBytes(std::int32_t length);
    // A count of entries that take at least minimumBytes each.
    std::uint32_t ReadCount(const char* section, std::uint32_t minimumBytes);
    // A pool count: entries 1 to count - 1 follow.
    std::uint32_t ReadPoolCount(const char* section, std::uint32_t minimumBytes);
    std::size_t Remaining() const noexcept { return _cursor->bytes->size() - _cursor->position; }

    AbcConstant ReadConstant(std::uint8_t kind, std::int32_t index);
    AbcNamespace NamespaceAt(std::int32_t index) const;
    std::shared_ptr<AbcNamespaceSet> GetNamespaceSet(std::int32_t index) const;
    std::shared_ptr<AbcMethod> MethodAt(std::int32_t index) const;

    void ReadConstantPools();
    void ReadMultinames();
    void ReadMethods();
    void ReadMetadata();
    void ReadClasses();
    std::shared_ptr<AbcInstance> ReadInstance();
    AbcTraitList ReadTraits();
    void ReadScripts();
    void ReadMethodBodies();
    void MarkIntrinsicMethods();

    Core::SwfDiagnostics* _diagnostics;
    std::unique_ptr<Core::SwfDiagnostics> _ownedDiagnostics;
    std::shared_ptr<AbcFile> _file;
    std::unique_ptr<Cursor> _cursor;
};

}  // namespace Veltrane::Avm2
