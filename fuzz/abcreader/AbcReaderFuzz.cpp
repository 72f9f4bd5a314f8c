// Reads arbitrary bytes as an ABC block. A malformed block must fail with
// the reader's own exceptions; a block that reads must give every display
// text of its records without failing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "avm2/abc/AbcFormatException.h"
#include "avm2/abc/AbcReader.h"
#include "base/SwfDiagnostics.h"

namespace {

std::size_t Touch(const Veltrane::Avm2::AbcTraitList& traits) {
    std::size_t total = 0;
    for (const auto& trait : traits) {
        total += trait->DisplayName().size();
        if (trait->_name) total += trait->_name->ToString().size();
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace Veltrane::Avm2;
    const std::vector<std::uint8_t> block(data, data + size);
    Veltrane::Core::SwfDiagnostics diagnostics;
    diagnostics.SetLevel(0);
    AbcReader reader(&diagnostics);
    std::shared_ptr<AbcFile> file;
    try {
        file = reader.Read(block, u"fuzz");
    } catch (const AbcFormatException&) {
        return 0;
    }
    volatile std::size_t total = file->DescribeSummary().size();
    for (const auto& name : file->_multinames) {
        if (!name) continue;
        total = total + name->ToString().size() + AbcMultiname::QualifiedName(name.get()).size() +
                name->HasCompileTimeName();
    }
    for (const auto& method : file->_methods) total = total + reader.DescribeMethod(*method).size();
    for (const auto& instance : file->_instances)
        total = total + AbcInstance::DescribeName(instance.get()).size() + Touch(instance->_traits);
    for (const auto& record : file->_classes) total = total + Touch(record->_traits);
    for (const auto& script : file->_scripts) total = total + Touch(script->_traits);
    for (const auto& body : file->_methodBodies) total = total + Touch(body->_traits);
    return 0;
}
