// ABC blocks compiled by haxe at test time (skipped where haxe is missing).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Veltrane::Avm2::Testing {

bool HaxeAvailable();
// The ABC blocks of the movie haxe compiles from the given Main.hx, in tag
// order; empty (with a failure recorded) when haxe fails.
std::vector<std::vector<std::uint8_t>> CompileHaxeAbc(const std::string& mainSource);
// A program with a Proxy subclass, a class with accessors, statics and
// default parameter values, nested vectors and a sorted array.
const char* SampleProgram();

}  // namespace Veltrane::Avm2::Testing
