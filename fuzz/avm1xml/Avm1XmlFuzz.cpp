// Parses arbitrary text into an ActionScript 1/2 XML document (each byte one
// UTF-16 unit, or after a first byte 0xFE little-endian UTF-16 pairs), then
// serialises it, clones it deeply, reads every node's namespace members and
// parses the serialisation again. A crash, a hang, a status outside the
// reader's codes or a clone that serialises differently is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1RootInstaller.h"
#include "avm1/Avm1XmlNode.h"
#include "base/GcHeap.h"

namespace {

using namespace Veltrane;
using namespace Veltrane::Avm1;
using namespace Veltrane::Avm1::Avm1XmlBuiltins;

struct World {
    Avm1Context* context = nullptr;
    std::unique_ptr<Avm1GuardedCalls> guard;
    Avm1Function* xml = nullptr;

    World() {
        context = Avm1Context::Create(8);
        GcHeap::Instance().Pin(context);
        guard = std::make_unique<Avm1GuardedCalls>(context);
        context->interpreter = guard.get();
        context->installBuiltins = [](Avm1Context* made) {
            Avm1RootInstaller::InstallAll(made);
            Install(made);
        };
        context->CreateBuiltinSet(true);
        xml = dynamic_cast<Avm1Function*>(context->GetGlobal()->GetMember(u"XML", context).AsObject());
        if (xml == nullptr) std::abort();
    }
};

bool KnownStatus(int32_t status) { return status == 0 || (status <= -2 && status >= -10 && status != -7); }

XmlDocumentObject* ParseText(World& world, const std::u16string& text, bool ignoreWhite) {
    XmlDocumentObject* document = ResolveDocument(world.xml->Construct(world.context, {}));
    if (document == nullptr) std::abort();
    document->ignoreWhite = ignoreWhite;
    ParseInto(document, text, world.context);
    if (!KnownStatus(document->status)) std::abort();
    return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    std::u16string text;
    if (size > 0 && data[0] == 0xFE) {
        for (size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
    }
    const bool ignoreWhite = size > 0 && (data[size - 1] & 1) != 0;
    XmlDocumentObject* document = ParseText(world, text, ignoreWhite);
    GcHeap::Instance().Pin(document);
    const std::u16string serialised = SerializeDocument(document, world.context);

    XmlNodeObject* copy = CloneNode(document, true, world.context);
    std::u16string declarations = document->xmlDecl.value_or(u"") + document->docTypeDecl.value_or(u"");
    // The copy is a plain node: without the declarations; attributes come
    // back in reverse order, so compare only attribute-free trees' text.
    bool hasAttributes = false;
    std::vector<XmlNodeObject*> pending{document};
    int32_t visited = 0;
    while (!pending.empty() && visited < 100000) {
        XmlNodeObject* node = pending.back();
        pending.pop_back();
        ++visited;
        if (node->attributes != nullptr && !node->AttributeNames(world.context).empty()) hasAttributes = true;
        if (node->name) FindNamespaceForPrefix(node, u"", world.context);
        for (XmlNodeObject* child : node->children) pending.push_back(child);
    }
    if (!hasAttributes && declarations + SerializeDocument(copy, world.context) != serialised) std::abort();

    ParseText(world, serialised, false);
    GcHeap::Instance().Unpin(document);
    if ((size & 15) == 0) GcHeap::Instance().CollectNow(false);
    return 0;
}
