// The option word of the regular-expression engine.
#pragma once

namespace Veltrane::DotNet {

using RegexFlags = int;

namespace RegexFlag {
inline constexpr RegexFlags FoldCase = 0x001;            // i
inline constexpr RegexFlags LineAnchors = 0x002;         // m
inline constexpr RegexFlags ExplicitGroupsOnly = 0x004;  // n
inline constexpr RegexFlags DotAll = 0x010;              // s
inline constexpr RegexFlags FreeSpacing = 0x020;         // x
inline constexpr RegexFlags Backward = 0x040;
inline constexpr RegexFlags EcmaMode = 0x100;
}  // namespace RegexFlag

}  // namespace Veltrane::DotNet
