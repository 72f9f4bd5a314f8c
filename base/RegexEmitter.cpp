#include "base/RegexEmitter.h"

#include <algorithm>
#include <climits>
#include <string>

#include "base/Exception.h"
#include "base/RegexFlags.h"

namespace Veltrane::DotNet {

namespace RegexEmitterDetail {

int32_t NodeBits(const RegexSyntaxNode* node) {
    int32_t bits = 0;
    if ((node->options & RegexFlag::FoldCase) != 0) bits |= RegexOp::FoldCaseBit;
    if ((node->options & RegexFlag::Backward) != 0) bits |= RegexOp::BackwardBit;
    return bits;
}

constexpr int32_t BeforeFlag = 0x40;
constexpr int32_t AfterFlag = 0x80;

}  // namespace RegexEmitterDetail

void RegexEmitter::UnexpectedKind(int32_t value) {
    throw ArgumentException("Unexpected opcode in regular expression generation: " + std::to_string(value) + ".");
}

int32_t RegexEmitter::AddSet(const std::shared_ptr<CharClass>& klass) {
    program_.sets.push_back(klass);
    program_.setLookups.emplace_back(klass);
    return static_cast<int32_t>(program_.sets.size() - 1);
}

int32_t RegexEmitter::DenseGroup(int32_t number) const {
    if (number == -1) return -1;
    auto found = program_.groupMap.find(number);
    return found == program_.groupMap.end() ? -1 : found->second;
}

std::unique_ptr<RegexProgram> RegexEmitter::Emit(const RegexSyntaxNode* root,
                                                 const std::map<int32_t, int32_t>& captureMap, int32_t options) {
    auto program = std::make_unique<RegexProgram>();
    program->backward = (options & RegexFlag::Backward) != 0;
    program->ecma = (options & RegexFlag::EcmaMode) != 0;
    for (const auto& entry : captureMap) {
        if (program->groupMap.count(entry.first) != 0) continue;
        program->groupMap.emplace(entry.first, static_cast<int32_t>(program->groupList.size()));
        program->groupList.push_back(entry.first);
    }
    program->groupCount = static_cast<int32_t>(program->groupList.size());

    RegexEmitter emitter(*program);
    emitter.EmitOp(RegexOp::OnFailJump, 0);

    // Depth-first walk: each frame is a node with children and the index of
    // the child to emit next.
    struct Frame {
        const RegexSyntaxNode* node;
        size_t child;
    };
    std::vector<Frame> frames;
    if (root->children.empty())
        emitter.EmitLeaf(root);
    else
        frames.push_back({root, 0});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.child == frame.node->children.size()) {
            frames.pop_back();
            if (!frames.empty()) {
                Frame& parent = frames.back();
                emitter.AfterChild(parent.node, parent.child);
                ++parent.child;
            }
            continue;
        }
        const RegexSyntaxNode* node = frame.node;
        const size_t index = frame.child;
        emitter.BeforeChild(node, index);
        const RegexSyntaxNode* child = node->children[index];
        if (child->children.empty()) {
            emitter.EmitLeaf(child);
            emitter.AfterChild(node, index);
            ++frames.back().child;
        } else {
            frames.push_back({child, 0});
        }
    }

    // Every jump pushed for patching was patched; a tree the emitter does not
    // understand must not become a program that jumps to its own start.
    if (!emitter.positions_.empty()) throw ArgumentException("Unbalanced tree in regular expression generation.");
    emitter.PatchJump(0);
    emitter.EmitOp(RegexOp::Stop);
    if (!program->backward) program->hints = ComputeRegexSearchHints(root, options);
    return program;
}

void RegexEmitter::EmitLeaf(const RegexSyntaxNode* node) {
    const int32_t kind = static_cast<int32_t>(node->kind);
    switch (node->kind) {
    case RegexNodeKind::CharLoop:
    case RegexNodeKind::NotCharLoop:
    case RegexNodeKind::SetLoop:
    case RegexNodeKind::CharLazy:
    case RegexNodeKind::NotCharLazy:
    case RegexNodeKind::SetLazy: {
        const int32_t bits = RegexEmitterDetail::NodeBits(node);
        const bool isSet = node->kind == RegexNodeKind::SetLoop || node->kind == RegexNodeKind::SetLazy;
        const bool isNot = node->kind == RegexNodeKind::NotCharLoop || node->kind == RegexNodeKind::NotCharLazy;
        const int32_t repeat = isSet ? RegexOp::SetRepeat : isNot ? RegexOp::NotCharRepeat : RegexOp::CharRepeat;
        if (node->m > 0)
            EmitOp(repeat | bits, isSet ? AddSet(node->charClass) : static_cast<int32_t>(node->ch), node->m);
        if (node->m < node->n)
            EmitOp(kind | bits, isSet ? AddSet(node->charClass) : static_cast<int32_t>(node->ch),
                   node->n == INT32_MAX ? INT32_MAX : node->n - node->m);
        return;
    }
    case RegexNodeKind::Char:
    case RegexNodeKind::NotChar: EmitOp(kind | RegexEmitterDetail::NodeBits(node), node->ch); return;
    case RegexNodeKind::Set: EmitOp(RegexOp::Set | RegexEmitterDetail::NodeBits(node), AddSet(node->charClass)); return;
    case RegexNodeKind::Literal:
        program_.strings.push_back(node->text);
        EmitOp(RegexOp::Literal | RegexEmitterDetail::NodeBits(node),
               static_cast<int32_t>(program_.strings.size() - 1));
        return;
    case RegexNodeKind::BackReference:
        EmitOp(RegexOp::BackReference | RegexEmitterDetail::NodeBits(node), DenseGroup(node->m));
        return;
    case RegexNodeKind::LineStart:
    case RegexNodeKind::LineEnd:
    case RegexNodeKind::WordBoundary:
    case RegexNodeKind::NonWordBoundary:
    case RegexNodeKind::TextStart:
    case RegexNodeKind::ScanStart:
    case RegexNodeKind::TextEndNewline:
    case RegexNodeKind::TextEnd:
    case RegexNodeKind::Fail:
    case RegexNodeKind::EcmaWordBoundary:
    case RegexNodeKind::EcmaNonWordBoundary: EmitOp(kind); return;
    case RegexNodeKind::Empty:
    case RegexNodeKind::Sequence:
    case RegexNodeKind::PlainGroup: return;
    case RegexNodeKind::Alternation: EmitOp(RegexOp::Fail); return;
    default: UnexpectedKind(kind);
    }
}

void RegexEmitter::BeforeChild(const RegexSyntaxNode* node, size_t child) {
    const size_t last = node->children.size() - 1;
    switch (node->kind) {
    case RegexNodeKind::Alternation:
        if (child != last) {
            PushPos();
            EmitOp(RegexOp::OnFailJump, 0);
        }
        return;
    case RegexNodeKind::Sequence:
    case RegexNodeKind::PlainGroup: return;
    case RegexNodeKind::GreedyLoop:
    case RegexNodeKind::LazyLoop:
        if (node->n == INT32_MAX && (node->m == 0 || node->m == 1))
            EmitOp(node->m == 0 ? RegexOp::PushNullMark : RegexOp::PushMark);
        else if (node->m == 0)
            EmitOp(RegexOp::CounterInitNull, 0);
        else
            EmitOp(RegexOp::CounterInit, 1 - node->m);
        if (node->m == 0) {
            PushPos();
            EmitOp(RegexOp::Jump, 0);
        }
        PushPos();
        return;
    case RegexNodeKind::CaptureGroup: EmitOp(RegexOp::PushMark); return;
    case RegexNodeKind::PositiveLook:
        EmitOp(RegexOp::SaveState);
        EmitOp(RegexOp::PushMark);
        return;
    case RegexNodeKind::NegativeLook:
        EmitOp(RegexOp::SaveState);
        PushPos();
        EmitOp(RegexOp::OnFailJump, 0);
        return;
    case RegexNodeKind::AtomicGroup: EmitOp(RegexOp::SaveState); return;
    case RegexNodeKind::IfCaptured:
        if (child == 0) {
            EmitOp(RegexOp::SaveState);
            PushPos();
            EmitOp(RegexOp::OnFailJump, 0);
            EmitOp(RegexOp::IfCaptured, DenseGroup(node->m));
            EmitOp(RegexOp::CommitState);
        }
        return;
    case RegexNodeKind::IfMatches:
        if (child == 0) {
            EmitOp(RegexOp::SaveState);
            EmitOp(RegexOp::PushMark);
            PushPos();
            EmitOp(RegexOp::OnFailJump, 0);
        }
        return;
    default: UnexpectedKind(static_cast<int32_t>(node->kind) | RegexEmitterDetail::BeforeFlag);
    }
}

void RegexEmitter::AfterChild(const RegexSyntaxNode* node, size_t child) {
    const size_t count = node->children.size();
    switch (node->kind) {
    case RegexNodeKind::Alternation:
        if (child != count - 1) {
            const int32_t branch = PopPos();
            PushPos();
            EmitOp(RegexOp::Jump, 0);
            PatchJump(branch);
        } else {
            for (size_t i = 0; i < child; ++i) PatchJump(PopPos());
        }
        return;
    case RegexNodeKind::Sequence:
    case RegexNodeKind::PlainGroup: return;
    case RegexNodeKind::GreedyLoop:
    case RegexNodeKind::LazyLoop: {
        const bool greedy = node->kind == RegexNodeKind::GreedyLoop;
        const int32_t loopEnd = CurrentPos();
        const int32_t body = PopPos();
        if (node->n != INT32_MAX)
            EmitOp(greedy ? RegexOp::CountedLoopEndGreedy : RegexOp::CountedLoopEndLazy, body, node->n - node->m);
        else if (node->m == 0 || node->m == 1)
            EmitOp(greedy ? RegexOp::LoopEndGreedy : RegexOp::LoopEndLazy, body);
        else
            EmitOp(greedy ? RegexOp::CountedLoopEndGreedy : RegexOp::CountedLoopEndLazy, body, INT32_MAX);
        if (node->m == 0) program_.codes[static_cast<size_t>(PopPos()) + 1] = loopEnd;
        return;
    }
    case RegexNodeKind::CaptureGroup: EmitOp(RegexOp::CaptureEnd, DenseGroup(node->m), DenseGroup(node->n)); return;
    case RegexNodeKind::PositiveLook:
        EmitOp(RegexOp::PopMark);
        EmitOp(RegexOp::CommitState);
        return;
    case RegexNodeKind::NegativeLook:
        EmitOp(RegexOp::RestoreStateAndFail);
        PatchJump(PopPos());
        EmitOp(RegexOp::CommitState);
        return;
    case RegexNodeKind::AtomicGroup: EmitOp(RegexOp::CommitState); return;
    case RegexNodeKind::IfCaptured:
        if (child == 0) {
            const int32_t test = PopPos();
            PushPos();
            EmitOp(RegexOp::Jump, 0);
            PatchJump(test);
            EmitOp(RegexOp::CommitState);
            if (count == 1) PatchJump(PopPos());
        } else {
            PatchJump(PopPos());
        }
        return;
    case RegexNodeKind::IfMatches:
        if (child == 0) {
            EmitOp(RegexOp::PopMark);
            EmitOp(RegexOp::CommitState);
        }
        // A condition without branches has an empty "yes" branch.
        if (child == 1 || (child == 0 && count == 1)) {
            const int32_t test = PopPos();
            PushPos();
            EmitOp(RegexOp::Jump, 0);
            PatchJump(test);
            EmitOp(RegexOp::PopMark);
            EmitOp(RegexOp::CommitState);
            if (count <= 2) PatchJump(PopPos());
        } else if (child == 2) {
            PatchJump(PopPos());
        }
        return;
    default: UnexpectedKind(static_cast<int32_t>(node->kind) | RegexEmitterDetail::AfterFlag);
    }
}

// ---- Search hints ----

namespace RegexHintsDetail {

struct FirstInfo {
    bool canBeEmpty = false;
    bool unknown = false;
    std::vector<RegexSearchHints::Atom> atoms;
};

constexpr int32_t MaxHintDepth = 64;

void AddAtom(FirstInfo& info, const RegexSyntaxNode* node, RegexSearchHints::Atom::Kind kind, char16_t ch) {
    info.atoms.push_back({kind, (node->options & RegexFlag::FoldCase) != 0, ch, node->charClass});
}

// Which units can be the first one a match of the node reads (forward).
// Zero-width assertions only narrow matches, so they count as empty.
FirstInfo Analyze(const RegexSyntaxNode* node, int32_t depth) {
    FirstInfo info;
    if (depth > MaxHintDepth || (node->options & RegexFlag::Backward) != 0) {
        info.unknown = true;
        return info;
    }
    using Kind = RegexSearchHints::Atom::Kind;
    switch (node->kind) {
    case RegexNodeKind::Char: AddAtom(info, node, Kind::Char, node->ch); return info;
    case RegexNodeKind::NotChar: AddAtom(info, node, Kind::NotChar, node->ch); return info;
    case RegexNodeKind::Set: AddAtom(info, node, Kind::Set, 0); return info;
    case RegexNodeKind::Literal: AddAtom(info, node, Kind::Char, node->text[0]); return info;
    case RegexNodeKind::CharLoop:
    case RegexNodeKind::CharLazy:
        AddAtom(info, node, Kind::Char, node->ch);
        info.canBeEmpty = node->m == 0;
        return info;
    case RegexNodeKind::NotCharLoop:
    case RegexNodeKind::NotCharLazy:
        AddAtom(info, node, Kind::NotChar, node->ch);
        info.canBeEmpty = node->m == 0;
        return info;
    case RegexNodeKind::SetLoop:
    case RegexNodeKind::SetLazy:
        AddAtom(info, node, Kind::Set, 0);
        info.canBeEmpty = node->m == 0;
        return info;
    case RegexNodeKind::LineStart:
    case RegexNodeKind::LineEnd:
    case RegexNodeKind::WordBoundary:
    case RegexNodeKind::NonWordBoundary:
    case RegexNodeKind::TextStart:
    case RegexNodeKind::ScanStart:
    case RegexNodeKind::TextEndNewline:
    case RegexNodeKind::TextEnd:
    case RegexNodeKind::EcmaWordBoundary:
    case RegexNodeKind::EcmaNonWordBoundary:
    case RegexNodeKind::Empty:
    case RegexNodeKind::PositiveLook:
    case RegexNodeKind::NegativeLook: info.canBeEmpty = true; return info;
    case RegexNodeKind::Fail: return info;
    case RegexNodeKind::Alternation:
        for (const RegexSyntaxNode* child : node->children) {
            FirstInfo branch = Analyze(child, depth + 1);
            if (branch.unknown) return branch;
            info.canBeEmpty = info.canBeEmpty || branch.canBeEmpty;
            info.atoms.insert(info.atoms.end(), branch.atoms.begin(), branch.atoms.end());
        }
        return info;
    case RegexNodeKind::Sequence:
    case RegexNodeKind::CaptureGroup:
    case RegexNodeKind::PlainGroup:
    case RegexNodeKind::AtomicGroup:
        info.canBeEmpty = true;
        for (const RegexSyntaxNode* child : node->children) {
            FirstInfo part = Analyze(child, depth + 1);
            if (part.unknown) return part;
            info.atoms.insert(info.atoms.end(), part.atoms.begin(), part.atoms.end());
            if (!part.canBeEmpty) {
                info.canBeEmpty = false;
                break;
            }
        }
        return info;
    case RegexNodeKind::GreedyLoop:
    case RegexNodeKind::LazyLoop: {
        info = Analyze(node->children[0], depth + 1);
        if (node->m == 0) info.canBeEmpty = true;
        return info;
    }
    default: info.unknown = true; return info;
    }
}

bool AtomAccepts(const RegexSearchHints::Atom& atom, char16_t c) {
    const char16_t unit = atom.fold ? RegexFoldCase(c) : c;
    switch (atom.kind) {
    case RegexSearchHints::Atom::Kind::Char: return unit == atom.ch;
    case RegexSearchHints::Atom::Kind::NotChar: return unit != atom.ch;
    default: return CharClass::Contains(unit, *atom.klass);
    }
}

RegexSearchHints::Anchor LeadingAnchor(const RegexSyntaxNode* node) {
    for (int32_t depth = 0; depth < MaxHintDepth; ++depth) {
        switch (node->kind) {
        case RegexNodeKind::CaptureGroup:
        case RegexNodeKind::PlainGroup:
        case RegexNodeKind::AtomicGroup:
        case RegexNodeKind::Alternation:
            if (node->children.size() != 1) return RegexSearchHints::Anchor::None;
            node = node->children[0];
            break;
        case RegexNodeKind::Sequence:
            if (node->children.empty()) return RegexSearchHints::Anchor::None;
            node = node->children[0];
            break;
        case RegexNodeKind::TextStart: return RegexSearchHints::Anchor::TextStart;
        case RegexNodeKind::ScanStart: return RegexSearchHints::Anchor::ScanStart;
        case RegexNodeKind::LineStart: return RegexSearchHints::Anchor::LineStart;
        default: return RegexSearchHints::Anchor::None;
        }
        if ((node->options & RegexFlag::Backward) != 0) return RegexSearchHints::Anchor::None;
    }
    return RegexSearchHints::Anchor::None;
}

bool IsZeroWidth(RegexNodeKind kind) {
    switch (kind) {
    case RegexNodeKind::LineStart:
    case RegexNodeKind::LineEnd:
    case RegexNodeKind::WordBoundary:
    case RegexNodeKind::NonWordBoundary:
    case RegexNodeKind::TextStart:
    case RegexNodeKind::ScanStart:
    case RegexNodeKind::TextEndNewline:
    case RegexNodeKind::TextEnd:
    case RegexNodeKind::EcmaWordBoundary:
    case RegexNodeKind::EcmaNonWordBoundary:
    case RegexNodeKind::Empty:
    case RegexNodeKind::PositiveLook:
    case RegexNodeKind::NegativeLook: return true;
    default: return false;
    }
}

// The literal that every match begins with: the first node that consumes,
// reached through single-branch groups past zero-width ones.
std::u16string LeadingLiteral(const RegexSyntaxNode* node, int32_t depth) {
    if (depth > MaxHintDepth || (node->options & RegexFlag::Backward) != 0) return {};
    switch (node->kind) {
    case RegexNodeKind::CaptureGroup:
    case RegexNodeKind::PlainGroup:
    case RegexNodeKind::AtomicGroup:
    case RegexNodeKind::Alternation:
        if (node->children.size() != 1) return {};
        return LeadingLiteral(node->children[0], depth + 1);
    case RegexNodeKind::Sequence:
        for (const RegexSyntaxNode* child : node->children) {
            if (IsZeroWidth(child->kind)) continue;
            return LeadingLiteral(child, depth + 1);
        }
        return {};
    case RegexNodeKind::Literal:
        if ((node->options & RegexFlag::FoldCase) != 0) return {};
        return node->text;
    default: return {};
    }
}

}  // namespace RegexHintsDetail

bool RegexSearchHints::AcceptsHigh(char16_t c) const {
    for (const Atom& atom : atoms)
        if (RegexHintsDetail::AtomAccepts(atom, c)) return true;
    return false;
}

RegexSearchHints ComputeRegexSearchHints(const RegexSyntaxNode* root, int32_t options) {
    using namespace RegexHintsDetail;
    RegexSearchHints hints;
    if ((options & RegexFlag::Backward) != 0) return hints;
    hints.anchor = LeadingAnchor(root);
    FirstInfo info = Analyze(root, 0);
    // Many first units (a long alternation) are not worth a filter.
    constexpr size_t MaxAtoms = 64;
    if (info.unknown || info.canBeEmpty || info.atoms.empty() || info.atoms.size() > MaxAtoms) return hints;

    hints.hasFirstUnit = true;
    hints.atoms = std::move(info.atoms);
    for (uint32_t c = 0; c < 256; ++c)
        for (const RegexSearchHints::Atom& atom : hints.atoms)
            if (AtomAccepts(atom, static_cast<char16_t>(c))) {
                hints.low[c >> 6] |= uint64_t{1} << (c & 63);
                break;
            }

    // A few exact units allow a vector scan.
    std::vector<char16_t> exact;
    for (const RegexSearchHints::Atom& atom : hints.atoms) {
        if (atom.kind != RegexSearchHints::Atom::Kind::Char) return hints;
        if (atom.fold) {
            for (char16_t unit : RegexUnitsFoldingTo(atom.ch))
                if (std::find(exact.begin(), exact.end(), unit) == exact.end()) exact.push_back(unit);
        } else if (std::find(exact.begin(), exact.end(), atom.ch) == exact.end()) {
            exact.push_back(atom.ch);
        }
        if (exact.size() > 4) return hints;
    }
    hints.exactCount = static_cast<int32_t>(exact.size());
    hints.prefix = LeadingLiteral(root, 0);
    std::copy(exact.begin(), exact.end(), hints.exact);
    return hints;
}

}  // namespace Veltrane::DotNet
