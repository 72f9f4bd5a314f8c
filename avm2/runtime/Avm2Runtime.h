// The slice of the ActionScript 3 runtime the object model needs: classes by
// name, construction, script errors, the root movie's SWF version and the
// counters the lookup caches compare.
//
// All of it is per runtime: each worker runs its own runtime on its own
// thread. The counters are 64-bit and only compared for equality, so they
// never wrap in practice.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "avm2/Avm2ExecutionOptions.h"
#include "avm2/runtime/Avm2ErrorCatalog.h"
#include "avm2/values/Avm2Value.h"
#include "base/Dictionary.h"

namespace Veltrane::Core {
class SwfDiagnostics;
}

namespace Veltrane::Avm2 {

struct AbcMultiname;
class Avm2Class;
class Avm2Object;

class Avm2Runtime {
public:
    // Sealed-class warnings remembered per runtime; past this many distinct
    // class and name pairs further ones are no longer reported.
    static constexpr std::int32_t kSealedWarningCap = 4096;

    // Throws ArgumentNullException ("executionOptions") for null options.
    explicit Avm2Runtime(std::shared_ptr<const Avm2ExecutionOptions> executionOptions = Avm2ExecutionOptions::Default(),
                         Core::SwfDiagnostics* diagnostics = nullptr);
    ~Avm2Runtime();
    Avm2Runtime(const Avm2Runtime&) = delete;
    Avm2Runtime& operator=(const Avm2Runtime&) = delete;

    const Avm2ExecutionOptions& ExecutionOptions() const noexcept { return *executionOptions_; }
    Core::SwfDiagnostics* Diagnostics() const noexcept { return diagnostics_; }

    // The SWF version of the root movie.
    std::int32_t swfVersion = 30;

    // Classes by name (the runtime keeps them alive).
    void RegisterClass(Avm2Class* cls);
    Avm2Class* FindClass(const std::u16string& name) const;
    // The class a type name names: by local name, and, for a name with a
    // namespace, only a class of that package (a set: any of its packages).
    Avm2Class* ResolveClass(const AbcMultiname* type) const;
    // A new instance with its constructor run; null without a class.
    Avm2Value Construct(Avm2Class* cls, std::span<const Avm2Value> arguments);

    // Raises the catalogue error of the class name (a constructed instance of
    // the runtime's class of that name, else a native error object carrying
    // "__message", "__name" and "__errorID").
    [[noreturn]] void ThrowError(const std::u16string& className, Avm2ErrorId id,
                                 const std::vector<std::u16string>& arguments);
    // The same for callers whose runtime may be null (a plain error object then).
    [[noreturn]] static void Raise(Avm2Runtime* runtime, const std::u16string& className, Avm2ErrorId id,
                                   const std::vector<std::u16string>& arguments);
    static Avm2Value MakeErrorObject(Avm2Runtime* runtime, const std::u16string& className, std::int32_t id,
                                     const std::u16string& text);

    // --- Counters the lookup caches compare ---
    std::uint64_t PrototypeChangeCount() const noexcept { return prototypeChanges_; }
    void NotePrototypeChange() noexcept { ++prototypeChanges_; }
    std::uint64_t ShapeCount() const noexcept { return shapeChanges_; }
    void NoteShapeChange() noexcept { ++shapeChanges_; }
    std::uint64_t TraitGeneration() const noexcept { return traitGeneration_; }
    void NoteTraitChange() noexcept { ++traitGeneration_; }
    std::uint64_t NextOverrideIdentity() noexcept { return ++overrideIdentities_; }

    // True the first time a class and name pair is met (and below the cap).
    bool NoteSealedWrite(const std::u16string& className, const std::u16string& name);

private:
    std::shared_ptr<const Avm2ExecutionOptions> executionOptions_;
    Core::SwfDiagnostics* diagnostics_;
    Dictionary<std::u16string, Avm2Class*> classes_;
    std::uint32_t rootId_ = 0;
    std::uint64_t prototypeChanges_ = 0;
    std::uint64_t shapeChanges_ = 0;
    std::uint64_t traitGeneration_ = 0;
    std::uint64_t overrideIdentities_ = 0;
    Dictionary<std::u16string, int> sealedWarnings_;
};

}  // namespace Veltrane::Avm2
