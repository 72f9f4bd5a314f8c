// Small ActionScript 1/2 programs that tests and benchmarks share.
#pragma once

#include <string>

#include "tests/support/Avm1Assembler.h"

namespace Veltrane::Testing {

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), by DefineFunction2 with n in
// register 1: each call calls fib by name.
inline void DefineFib(Avm1Assembler& as) {
    as.DefineFunction2("fib", 2, 0, {{1, "n"}}, [](Avm1Assembler& f) {
        auto recurse = f.NewLabel();
        f.Push({Avm1Register{1}, Avm1Int{2}}).Op(Avm1Op::Less2).Op(Avm1Op::Not).If(recurse);
        f.Push({Avm1Register{1}}).Op(Avm1Op::Return).Bind(recurse);
        f.Push({Avm1Register{1}, Avm1Int{1}}).Op(Avm1Op::Subtract).Push({Avm1Int{1}, std::string("fib")});
        f.Op(Avm1Op::CallFunction);
        f.Push({Avm1Register{1}, Avm1Int{2}}).Op(Avm1Op::Subtract).Push({Avm1Int{1}, std::string("fib")});
        f.Op(Avm1Op::CallFunction).Op(Avm1Op::Add2).Op(Avm1Op::Return);
    });
}

}  // namespace Veltrane::Testing
