// Writes the op-code program of a parsed regular expression.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/RegexProgram.h"
#include "base/RegexSyntaxNode.h"

namespace Veltrane::DotNet {

class RegexEmitter {
public:
    // Builds the program from the tree and the parser's capture map (group
    // number -> position). The tree is walked with an explicit stack.
    static std::unique_ptr<RegexProgram> Emit(const RegexSyntaxNode* root, const std::map<int32_t, int32_t>& captureMap,
                                              int32_t options);

private:
    explicit RegexEmitter(RegexProgram& program) : program_(program) {}

    void EmitOp(int32_t op) { program_.codes.push_back(op); }
    void EmitOp(int32_t op, int32_t a) {
        program_.codes.push_back(op);
        program_.codes.push_back(a);
    }
    void EmitOp(int32_t op, int32_t a, int32_t b) {
        program_.codes.push_back(op);
        program_.codes.push_back(a);
        program_.codes.push_back(b);
    }
    int32_t CurrentPos() const { return static_cast<int32_t>(program_.codes.size()); }
    void PushPos() { positions_.push_back(CurrentPos()); }
    int32_t PopPos() {
        const int32_t value = positions_.back();
        positions_.pop_back();
        return value;
    }
    void PatchJump(int32_t at) { program_.codes[static_cast<size_t>(at) + 1] = CurrentPos(); }
    int32_t AddSet(const std::shared_ptr<CharClass>& klass);
    int32_t DenseGroup(int32_t number) const;

    void EmitLeaf(const RegexSyntaxNode* node);
    void BeforeChild(const RegexSyntaxNode* node, size_t child);
    void AfterChild(const RegexSyntaxNode* node, size_t child);
    [[noreturn]] static void UnexpectedKind(int32_t value);

    RegexProgram& program_;
    std::vector<int32_t> positions_;
};

// Start-position hints from the tree of a forward pattern.
RegexSearchHints ComputeRegexSearchHints(const RegexSyntaxNode* root, int32_t options);

}  // namespace Veltrane::DotNet
