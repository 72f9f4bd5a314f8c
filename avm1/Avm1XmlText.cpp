// XML text into nodes (through the legacy reader) and nodes back into text.
#include <cstddef>
#include <vector>

#include "avm1/Avm1Context.h"
#include "avm1/Avm1XmlNode.h"
#include "base/LegacyXml.h"

namespace Veltrane::Avm1::Avm1XmlBuiltins {

namespace TextDetail {

class XmlParser final : public Core::LegacyXml::IBuilder {
public:
    XmlParser(XmlDocumentObject* document, bool ignoreWhite, Avm1Object* nodePrototype, Avm1Context* context)
        : document_(document), ignoreWhite_(ignoreWhite), nodePrototype_(nodePrototype), context_(context) {
        openNodes_.push_back(document);
    }

    // True once a report was dropped for the node limit.
    bool Capped() const { return capped_; }

    void Text(const std::u16string& text, bool) override {
        if (text.empty() || capped_) return;
        if (ignoreWhite_ && Core::LegacyXml::IsAllWhitespace(text.data(), text.size())) return;
        XmlNodeObject* node = Make(kTextNode);
        if (node == nullptr) return;
        node->value = text;
        Append(node);
    }

    void StartElement(const std::u16string& name, const std::vector<Core::LegacyXml::Attribute>& attributes,
                      bool selfClosing) override {
        if (capped_) return;
        XmlNodeObject* node = Make(kElementNode);
        if (node == nullptr) return;
        node->name = name;
        // Room for every attribute at once: the member lists grow without moving.
        if (!attributes.empty()) node->Attributes()->ReserveSlots(static_cast<int32_t>(attributes.size()));
        // Last to first, so that enumeration (newest first) gives source order.
        for (auto attribute = attributes.rbegin(); attribute != attributes.rend(); ++attribute) {
            node->Attributes()->SetMember(attribute->first, Avm1Value::FromString(attribute->second), context_);
            if (attribute->first == u"id") {
                document_->idMap->SetMember(attribute->second, Avm1Value::Object(node), context_);
            }
        }
        Append(node);
        if (!selfClosing) openNodes_.push_back(node);
    }

    void EndElement() override {
        // Past the limit nothing is appended any more, so pops no longer matter.
        if (!capped_ && openNodes_.size() > 1) openNodes_.pop_back();
    }

    void XmlDeclaration(const std::u16string& text) override {
        document_->xmlDecl = document_->xmlDecl.value_or(u"") + text;
    }

    void DocType(const std::u16string& text) override { document_->docTypeDecl = text; }

private:
    // Null once the document holds kMaxParsedNodes parsed nodes.
    XmlNodeObject* Make(int32_t type) {
        if (document_->parsedNodes >= kMaxParsedNodes) {
            capped_ = true;
            return nullptr;
        }
        ++document_->parsedNodes;
        XmlNodeObject* node = NewNode();
        node->type = type;
        node->SetPrototype(nodePrototype_);
        return node;
    }

    void Append(XmlNodeObject* node) {
        XmlNodeObject* parent = openNodes_.back();
        node->parent = parent;
        parent->children.push_back(node);
    }

    XmlDocumentObject* document_;
    bool ignoreWhite_;
    Avm1Object* nodePrototype_;
    Avm1Context* context_;
    std::vector<XmlNodeObject*> openNodes_;
    bool capped_ = false;
};

void AppendAttributes(std::u16string& out, XmlNodeObject* node, Avm1Context* context) {
    for (const std::u16string& name : node->AttributeNames(context)) {
        const Avm1Value value = node->attributes->GetMember(name, context);
        out += u' ';
        out += name;
        out += u"=\"";
        const std::u16string text = value.IsString() ? Avm1Value::AsString(value) : Avm1Value::ToString(value, context);
        Core::LegacyXml::AppendEscaped(out, std::u16string_view(text));
        out += u'"';
    }
}

}  // namespace TextDetail

void ParseInto(XmlDocumentObject* document, const std::u16string& text, Avm1Context* context) {
    if (document == nullptr) return;
    const bool ignoreWhite = Truth(document->GetMember(u"ignoreWhite", context), context);
    // The reader works on its own copy: script run by the conversions above cannot change it.
    const std::u16string source = text;
    TextDetail::XmlParser parser(document, ignoreWhite, CurrentNodePrototype(context), context);
    const int status = Core::LegacyXml::Parse(source.data(), source.size(), parser);
    document->status = parser.Capped() ? kStatusOutOfMemory : status;
    RefreshChildNodes(document, context);
}

std::u16string SerializeDocument(XmlNodeObject* node, Avm1Context* context) {
    if (node == nullptr) return {};
    std::u16string out;
    if (auto* document = dynamic_cast<XmlDocumentObject*>(node)) {
        if (document->xmlDecl) out += *document->xmlDecl;
        if (document->docTypeDecl) out += *document->docTypeDecl;
    }
    // Depth-first with an explicit stack. The open nodes carry this call's
    // mark; each keeps the mark it had, which goes back when it is left (on
    // every way out), so that a serialisation an attribute's conversion runs
    // from inside this one leaves this one's marks as they were.
    struct Frame {
        XmlNodeObject* node;
        std::size_t next;
        const void* savedMark;
    };
    std::vector<Frame> stack;
    const char token = 0;
    const void* const mark = &token;
    struct Restore {
        std::vector<Frame>& stack;
        ~Restore() {
            for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame)
                frame->node->writingMark = frame->savedMark;
        }
    } restore{stack};
    auto enter = [&](XmlNodeObject* entered) {
        if (entered->writingMark == mark) return false;
        if (entered->type != kElementNode) {
            if (entered->value) Core::LegacyXml::AppendEscaped(out, std::u16string_view(*entered->value));
            return true;
        }
        if (entered->name) out += u'<' + *entered->name;
        stack.push_back({entered, 0, entered->writingMark});
        entered->writingMark = mark;
        TextDetail::AppendAttributes(out, entered, context);
        if (entered->name && entered->children.empty()) {
            out += u" />";
            entered->writingMark = stack.back().savedMark;
            stack.pop_back();
            return true;
        }
        if (entered->name) out += u'>';
        return true;
    };
    bool ok = enter(node);
    while (ok && !stack.empty()) {
        Frame& frame = stack.back();
        // Attribute conversions may run script that changes the tree: index, never iterate.
        if (frame.next < frame.node->children.size()) {
            XmlNodeObject* child = frame.node->children[frame.next++];
            if (child != nullptr) ok = enter(child);
            continue;
        }
        if (frame.node->name) out += u"</" + *frame.node->name + u'>';
        frame.node->writingMark = frame.savedMark;
        stack.pop_back();
    }
    if (!ok) {
        if (context != nullptr && context->interpreter != nullptr) context->interpreter->Halt(kCycleMessage);
        return {};
    }
    return out;
}

bool ToXmlString(Avm1Object* object, Avm1Context* context, std::u16string& text) {
    text.clear();
    XmlNodeObject* node = ResolveNode(object != nullptr ? Avm1Value::Object(object) : Avm1Value::Null());
    if (node == nullptr) return false;
    text = SerializeDocument(node, context);
    return true;
}

}  // namespace Veltrane::Avm1::Avm1XmlBuiltins
