#include "rendering/fonts/SwfCffFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/Exception.h"
#include "rendering/fonts/SwfGlyphOutline.h"
#include "rendering/fonts/SwfOpenTypeFont.h"

namespace Veltrane::Rendering {

namespace {

constexpr std::int32_t CffMaxStack = 513;
constexpr std::int32_t CffMaxDepth = 11;
constexpr std::int32_t CffTransientSize = 32;

enum CffDictOperator : std::int32_t {
    CffCharStrings = 17,
    CffPrivate = 18,
    CffSubrs = 19,
    CffFDArray = 1236,
    CffFDSelect = 1237,
};

const std::vector<double>& RequireOperands(const SwfCffFont::Dict& dict, std::int32_t op) {
    const std::vector<double>& operands = dict.at(op);
    if (operands.empty()) throw IndexOutOfRangeException();
    return operands;
}

}  // namespace

struct SwfCharstringState {
    SwfOutlineBuilder* builder = nullptr;
    const std::vector<std::int32_t>* localSubrs = nullptr;
    double stack[CffMaxStack] = {};
    std::int32_t count = 0;
    std::int32_t hints = 0;
    bool widthDone = false;
    SwfGlyphPoint current;
    bool ended = false;
    double transient[CffTransientSize] = {};

    void Push(double value) {
        if (count < CffMaxStack) stack[count++] = value;
    }
    double Pop() { return stack[--count]; }
    void Clear() { count = 0; }
    // Removes a leading width operand once, when the operator's operand count says it is there.
    void TakeWidth(bool present) {
        if (!widthDone && present && count > 0) {
            for (std::int32_t i = 1; i < count; ++i) stack[i - 1] = stack[i];
            --count;
        }
        widthDone = true;
    }
};

std::int32_t SwfCffFont::DictInt(double value) {
    if (std::isnan(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t SwfCffFont::ReadIndex(std::int64_t p, std::vector<std::int32_t>& out) const {
    out.clear();
    std::int64_t count = (static_cast<std::int64_t>(font->ReadByte(p)) << 8) | font->ReadByte(p + 1);
    if (count == 0) {
        out.push_back(static_cast<std::int32_t>(p + 2));
        return p + 2;
    }
    std::int64_t offSize = font->ReadByte(p + 2);
    if (offSize > 4) throw IndexOutOfRangeException();
    loadBudget -= count + 1;
    if (loadBudget < 0) throw IndexOutOfRangeException();
    out.reserve(static_cast<std::size_t>(count + 1));
    std::int64_t base = p + 2 + (count + 1) * offSize;
    std::int64_t q = p + 3;
    for (std::int64_t i = 0; i <= count; ++i) {
        std::int64_t offset = 0;
        for (std::int64_t k = 0; k < offSize; ++k) offset = (offset << 8) | font->ReadByte(q++);
        std::int64_t position = base + offset;
        if (position < 0 || static_cast<std::uint64_t>(position) > font->size) throw IndexOutOfRangeException();
        out.push_back(static_cast<std::int32_t>(position));
    }
    return out.back();
}

SwfCffFont::Dict SwfCffFont::ParseDict(std::int64_t a, std::int64_t b) const {
    Dict dict;
    std::vector<double> operands;
    std::int64_t p = a;
    while (p < b) {
        std::int32_t v = font->ReadByte(p++);
        if (v <= 21) {
            std::int32_t op = v;
            if (v == 12) op = 1200 + font->ReadByte(p++);
            dict[op] = std::move(operands);
            operands.clear();
        } else if (v == 28) {
            operands.push_back(static_cast<std::int16_t>((font->ReadByte(p) << 8) | font->ReadByte(p + 1)));
            p += 2;
        } else if (v == 29) {
            std::uint32_t u = (static_cast<std::uint32_t>(font->ReadByte(p)) << 24) |
                              (static_cast<std::uint32_t>(font->ReadByte(p + 1)) << 16) |
                              (static_cast<std::uint32_t>(font->ReadByte(p + 2)) << 8) | font->ReadByte(p + 3);
            operands.push_back(static_cast<std::int32_t>(u));
            p += 4;
        } else if (v >= 32 && v <= 246) {
            operands.push_back(v - 139);
        } else if (v >= 247 && v <= 250) {
            operands.push_back((v - 247) * 256 + font->ReadByte(p++) + 108);
        } else if (v >= 251 && v <= 254) {
            operands.push_back(-(v - 251) * 256 - font->ReadByte(p++) - 108);
        } else if (v == 30) {
            std::string text;
            bool done = false;
            while (!done && p < b) {
                std::uint8_t byte = font->ReadByte(p++);
                for (int nibble : {byte >> 4, byte & 15}) {
                    if (nibble <= 9)
                        text.push_back(static_cast<char>('0' + nibble));
                    else if (nibble == 0xa)
                        text.push_back('.');
                    else if (nibble == 0xb)
                        text.push_back('E');
                    else if (nibble == 0xc)
                        text += "E-";
                    else if (nibble == 0xe)
                        text.push_back('-');
                    else if (nibble == 0xf) {
                        done = true;
                        break;
                    }
                }
            }
            char* endPtr = nullptr;
            double value = std::strtod(text.c_str(), &endPtr);
            if (text.empty() || endPtr != text.c_str() + text.size()) value = 0.0;
            operands.push_back(value);
        }
        // 22-27, 31 and 255 are reserved and skipped.
    }
    return dict;
}

SwfCffFont::ObjectList SwfCffFont::ReadPrivateSubrs(std::int64_t privateOffset, std::int64_t privateSize) {
    std::int64_t start = tableOffset + privateOffset;
    Dict priv = ParseDict(start, start + privateSize);
    auto it = priv.find(CffSubrs);
    if (it == priv.end()) return nullptr;
    if (it->second.empty()) throw IndexOutOfRangeException();
    std::int64_t position = start + DictInt(it->second[0]);
    if (auto cached = subrsByPosition.find(position); cached != subrsByPosition.end()) return cached->second;
    auto list = std::make_shared<std::vector<std::int32_t>>();
    ReadIndex(position, *list);
    subrsByPosition.emplace(position, list);
    return list;
}

std::unique_ptr<SwfCffFont> SwfCffFont::Create(const SwfOpenTypeFont& font, std::int64_t tableOffset,
                                               std::int64_t /*tableLength*/) {
    auto cff = std::make_unique<SwfCffFont>();
    cff->font = &font;
    cff->tableOffset = tableOffset;
    // Each INDEX entry needs at least one byte of the file; repeats of one
    // INDEX are read once, so this only trips on overlapping hostile tables.
    cff->loadBudget = static_cast<std::int64_t>(font.size) + (1 << 20);
    std::int64_t hdrSize = font.ReadByte(tableOffset + 2);
    std::vector<std::int32_t> names, topDicts, strings;
    std::int64_t p = cff->ReadIndex(tableOffset + hdrSize, names);
    p = cff->ReadIndex(p, topDicts);
    p = cff->ReadIndex(p, strings);
    cff->ReadIndex(p, cff->globalSubrs);
    if (topDicts.size() < 2) return nullptr;
    Dict top = cff->ParseDict(topDicts[0], topDicts[1]);
    if (!top.count(CffCharStrings)) return nullptr;
    cff->ReadIndex(tableOffset + DictInt(RequireOperands(top, CffCharStrings)[0]), cff->charStrings);
    cff->glyphCount = static_cast<std::int32_t>(cff->charStrings.size()) - 1;
    if (auto it = top.find(CffPrivate); it != top.end() && it->second.size() >= 2)
        cff->localSubrs = cff->ReadPrivateSubrs(DictInt(it->second[1]), DictInt(it->second[0]));
    if (top.count(CffFDArray) && top.count(CffFDSelect)) {
        cff->isCidKeyed = true;
        std::vector<std::int32_t> fontDicts;
        cff->ReadIndex(tableOffset + DictInt(RequireOperands(top, CffFDArray)[0]), fontDicts);
        std::size_t dictCount = fontDicts.size() > 1 ? fontDicts.size() - 1 : 0;
        cff->fdLocalSubrs.assign(dictCount, nullptr);
        for (std::size_t i = 0; i < dictCount; ++i) {
            Dict fd = cff->ParseDict(fontDicts[i], fontDicts[i + 1]);
            if (auto it = fd.find(CffPrivate); it != fd.end() && it->second.size() >= 2)
                cff->fdLocalSubrs[i] = cff->ReadPrivateSubrs(DictInt(it->second[1]), DictInt(it->second[0]));
        }
        std::int64_t select = tableOffset + DictInt(RequireOperands(top, CffFDSelect)[0]);
        cff->fdSelectOffset = select >= 0 && select <= 0x7FFFFFFF ? static_cast<std::int32_t>(select) : -1;
    } else {
        if (top.count(CffFDArray)) RequireOperands(top, CffFDArray);
        if (top.count(CffFDSelect)) RequireOperands(top, CffFDSelect);
    }
    return cff;
}

std::int32_t SwfCffFont::SelectFontDict(std::int32_t glyph) const {
    std::int64_t s = fdSelectOffset;
    std::uint8_t format = font->ReadByte(s);
    if (format == 0) return font->ReadByte(s + 1 + glyph);
    if (format == 3) {
        std::int64_t ranges = (font->ReadByte(s + 1) << 8) | font->ReadByte(s + 2);
        for (std::int64_t i = 0; i < ranges; ++i) {
            std::int64_t r = s + 3 + 3 * i;
            std::int32_t first = (font->ReadByte(r) << 8) | font->ReadByte(r + 1);
            std::int32_t next = (font->ReadByte(r + 3) << 8) | font->ReadByte(r + 4);
            if (glyph >= first && glyph < next) return font->ReadByte(r + 2);
        }
    }
    return 0;
}

void SwfCffFont::BuildOutline(std::int32_t glyph, SwfOutlineBuilder& builder) const {
    if (glyph < 0 || glyph >= glyphCount) return;
    SwfCharstringState state;
    state.builder = &builder;
    state.localSubrs = localSubrs.get();
    if (isCidKeyed && fdSelectOffset >= 0) {
        state.localSubrs = nullptr;
        std::int32_t fd = SelectFontDict(glyph);
        if (fd >= 0 && static_cast<std::size_t>(fd) < fdLocalSubrs.size() && fdLocalSubrs[fd])
            state.localSubrs = fdLocalSubrs[fd].get();
    }
    RunCharstring(charStrings[glyph], charStrings[glyph + 1], state, 0);
    if (builder.contourOpen) builder.CloseContour();
}

namespace {

std::int32_t CffSubrBias(std::size_t routines) {
    if (routines < 1240) return 107;
    if (routines < 33900) return 1131;
    return 32768;
}

void CffLineBy(SwfCharstringState& s, double dx, double dy) {
    if (!s.builder->contourOpen) s.builder->MoveTo(s.current);
    s.current.x += static_cast<float>(dx);
    s.current.y += static_cast<float>(dy);
    s.builder->LineTo(s.current);
}

void CffCurveBy(SwfCharstringState& s, double dxa, double dya, double dxb, double dyb, double dxc, double dyc) {
    if (!s.builder->contourOpen) s.builder->MoveTo(s.current);
    SwfGlyphPoint c1{s.current.x + static_cast<float>(dxa), s.current.y + static_cast<float>(dya)};
    SwfGlyphPoint c2{c1.x + static_cast<float>(dxb), c1.y + static_cast<float>(dyb)};
    SwfGlyphPoint p{c2.x + static_cast<float>(dxc), c2.y + static_cast<float>(dyc)};
    s.builder->CubicTo(c1, c2, p);
    s.current = p;
}

void CffMoveBy(SwfCharstringState& s, double dx, double dy) {
    if (s.builder->contourOpen) s.builder->CloseContour();
    s.current.x += static_cast<float>(dx);
    s.current.y += static_cast<float>(dy);
    s.builder->MoveTo(s.current);
}

// The alternating curves of hvcurveto (horizontal first) and vhcurveto.
void CffAlternatingCurves(SwfCharstringState& s, bool horizontal) {
    const double* a = s.stack;
    std::int32_t n = s.count;
    std::int32_t i = 0;
    while (n - i >= 4) {
        bool last = n - i == 5;
        double extra = last ? a[i + 4] : 0.0;
        if (horizontal)
            CffCurveBy(s, a[i], 0, a[i + 1], a[i + 2], extra, a[i + 3]);
        else
            CffCurveBy(s, 0, a[i], a[i + 1], a[i + 2], a[i + 3], extra);
        i += last ? 5 : 4;
        horizontal = !horizontal;
    }
}

}  // namespace

void SwfCffFont::RunCharstring(std::int64_t start, std::int64_t end, SwfCharstringState& s, std::int32_t depth) const {
    if (depth >= CffMaxDepth || start >= end) return;
    SwfOutlineBuilder& builder = *s.builder;
    std::int64_t p = start;
    while (p < end && !s.ended) {
        builder.Spend(1);
        std::int32_t v = font->ReadByte(p++);
        if (v >= 32 || v == 28) {
            double value;
            if (v == 28) {
                value = static_cast<std::int16_t>((font->ReadByte(p) << 8) | font->ReadByte(p + 1));
                p += 2;
            } else if (v <= 246) {
                value = v - 139;
            } else if (v <= 250) {
                value = (v - 247) * 256 + font->ReadByte(p++) + 108;
            } else if (v <= 254) {
                value = -(v - 251) * 256 - font->ReadByte(p++) - 108;
            } else {
                std::uint32_t u = (static_cast<std::uint32_t>(font->ReadByte(p)) << 24) |
                                  (static_cast<std::uint32_t>(font->ReadByte(p + 1)) << 16) |
                                  (static_cast<std::uint32_t>(font->ReadByte(p + 2)) << 8) | font->ReadByte(p + 3);
                value = static_cast<std::int32_t>(u) / 65536.0;
                p += 4;
            }
            s.Push(value);
            continue;
        }
        const double* a = s.stack;
        std::int32_t n = s.count;
        switch (v) {
        case 1:   // hstem
        case 3:   // vstem
        case 18:  // hstemhm
        case 23:  // vstemhm
            s.TakeWidth(s.count % 2 == 1);
            s.hints += s.count / 2;
            s.Clear();
            break;
        case 19:  // hintmask
        case 20:  // cntrmask
            s.TakeWidth(s.count % 2 == 1);
            s.hints += s.count / 2;
            s.Clear();
            p += (static_cast<std::int64_t>(s.hints) + 7) / 8;
            break;
        case 21:  // rmoveto
            s.TakeWidth(s.count > 2);
            if (s.count < 2) throw IndexOutOfRangeException();
            CffMoveBy(s, s.stack[s.count - 2], s.stack[s.count - 1]);
            s.Clear();
            break;
        case 22:  // hmoveto
        case 4:   // vmoveto
            s.TakeWidth(s.count > 1);
            if (s.count < 1) throw IndexOutOfRangeException();
            if (v == 22)
                CffMoveBy(s, s.stack[s.count - 1], 0);
            else
                CffMoveBy(s, 0, s.stack[s.count - 1]);
            s.Clear();
            break;
        case 5:  // rlineto
            for (std::int32_t i = 0; i + 1 < n; i += 2) CffLineBy(s, a[i], a[i + 1]);
            s.Clear();
            break;
        case 6:  // hlineto
        case 7:  // vlineto
        {
            bool horizontal = v == 6;
            for (std::int32_t i = 0; i < n; ++i, horizontal = !horizontal)
                CffLineBy(s, horizontal ? a[i] : 0, horizontal ? 0 : a[i]);
            s.Clear();
            break;
        }
        case 8:  // rrcurveto
            for (std::int32_t i = 0; i + 5 < n; i += 6)
                CffCurveBy(s, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            s.Clear();
            break;
        case 24:  // rcurveline
        {
            std::int32_t i = 0;
            for (; i + 5 < n - 2; i += 6) CffCurveBy(s, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            if (i + 1 < n) CffLineBy(s, a[i], a[i + 1]);
            s.Clear();
            break;
        }
        case 25:  // rlinecurve
        {
            std::int32_t i = 0;
            for (; i + 1 < n - 6; i += 2) CffLineBy(s, a[i], a[i + 1]);
            if (i + 5 < n) CffCurveBy(s, a[i], a[i + 1], a[i + 2], a[i + 3], a[i + 4], a[i + 5]);
            s.Clear();
            break;
        }
        case 26:  // vvcurveto
        {
            std::int32_t i = 0;
            double dx1 = 0;
            if (n % 4 == 1) dx1 = a[i++];
            for (; i + 3 < n; i += 4) {
                CffCurveBy(s, dx1, a[i], a[i + 1], a[i + 2], 0, a[i + 3]);
                dx1 = 0;
            }
            s.Clear();
            break;
        }
        case 27:  // hhcurveto
        {
            std::int32_t i = 0;
            double dy1 = 0;
            if (n % 4 == 1) dy1 = a[i++];
            for (; i + 3 < n; i += 4) {
                CffCurveBy(s, a[i], dy1, a[i + 1], a[i + 2], a[i + 3], 0);
                dy1 = 0;
            }
            s.Clear();
            break;
        }
        case 30:  // vhcurveto
        case 31:  // hvcurveto
            CffAlternatingCurves(s, v == 31);
            s.Clear();
            break;
        case 10:  // callsubr
        case 29:  // callgsubr
        {
            if (s.count == 0) break;
            const std::vector<std::int32_t>* routines = v == 10 ? s.localSubrs : &globalSubrs;
            double raw = s.Pop();
            if (!routines || routines->size() < 2) break;
            std::size_t routineCount = routines->size() - 1;
            double index = raw + CffSubrBias(routineCount);
            if (!(index >= 0) || index >= static_cast<double>(routineCount)) break;
            std::size_t i = static_cast<std::size_t>(index);
            builder.Spend(16);
            RunCharstring((*routines)[i], (*routines)[i + 1], s, depth + 1);
            break;
        }
        case 11:  // return
            return;
        case 14:  // endchar
            s.TakeWidth(s.count == 1 || s.count == 5);
            if (builder.contourOpen) builder.CloseContour();
            s.ended = true;
            s.Clear();
            break;
        case 12:  // escape
            p = RunEscapeOperator(p, s);
            break;
        default: s.Clear(); break;
        }
    }
}

std::int64_t SwfCffFont::RunEscapeOperator(std::int64_t p, SwfCharstringState& s) const {
    std::int32_t op = font->ReadByte(p++);
    double* a = s.stack;
    std::int32_t& n = s.count;
    auto unary = [&](auto f) {
        if (n >= 1) a[n - 1] = f(a[n - 1]);
    };
    auto binary = [&](auto f) {
        if (n >= 2) {
            double r = f(a[n - 2], a[n - 1]);
            n -= 2;
            s.Push(r);
        }
    };
    switch (op) {
    case 3: binary([](double x, double y) { return (x != 0 && y != 0) ? 1.0 : 0.0; }); break;
    case 4: binary([](double x, double y) { return (x != 0 || y != 0) ? 1.0 : 0.0; }); break;
    case 5: unary([](double x) { return x == 0 ? 1.0 : 0.0; }); break;
    case 9: unary([](double x) { return std::fabs(x); }); break;
    case 10: binary([](double x, double y) { return x + y; }); break;
    case 11: binary([](double x, double y) { return x - y; }); break;
    case 12: binary([](double x, double y) { return y == 0 ? 0.0 : x / y; }); break;
    case 14: unary([](double x) { return -x; }); break;
    case 15: binary([](double x, double y) { return x == y ? 1.0 : 0.0; }); break;
    case 18:
        if (n >= 1) --n;
        break;
    case 20:  // put
        if (n >= 2) {
            double value = a[n - 2];
            double index = a[n - 1];
            n -= 2;
            if (index >= 0 && index < CffTransientSize) s.transient[static_cast<int>(index)] = value;
        }
        break;
    case 21:  // get
        if (n >= 1) {
            double index = a[n - 1];
            a[n - 1] = (index >= 0 && index < CffTransientSize) ? s.transient[static_cast<int>(index)] : 0.0;
        }
        break;
    case 22:  // ifelse
        if (n >= 4) {
            double r = a[n - 2] <= a[n - 1] ? a[n - 4] : a[n - 3];
            n -= 4;
            s.Push(r);
        }
        break;
    case 23: s.Push(0.5); break;
    case 24: binary([](double x, double y) { return x * y; }); break;
    case 26: unary([](double x) { return x < 0 ? 0.0 : std::sqrt(x); }); break;
    case 27:
        if (n >= 1) s.Push(a[n - 1]);
        break;
    case 28:
        if (n >= 2) std::swap(a[n - 1], a[n - 2]);
        break;
    case 29:  // index
        if (n >= 1) {
            double raw = a[--n];
            std::int64_t i = (std::isnan(raw) || raw < 1) ? 0 : static_cast<std::int64_t>(std::min(raw, 1e6));
            s.Push(i < n ? a[n - 1 - i] : 0.0);
        }
        break;
    case 30:  // roll
        if (n >= 2) {
            double shiftRaw = a[n - 1];
            double countRaw = a[n - 2];
            n -= 2;
            if (countRaw >= 1 && countRaw <= n) {
                std::int32_t count = static_cast<std::int32_t>(countRaw);
                double shift = std::isnan(shiftRaw) ? 0.0 : std::fmod(std::trunc(shiftRaw), count);
                std::int32_t j = static_cast<std::int32_t>(shift);
                if (j < 0) j += count;
                double* top = a + n - count;
                double rolled[CffMaxStack];
                for (std::int32_t k = 0; k < count; ++k) rolled[(k + j) % count] = top[k];
                for (std::int32_t k = 0; k < count; ++k) top[k] = rolled[k];
            }
        }
        break;
    case 34:  // hflex
        if (n >= 7) {
            CffCurveBy(s, a[0], 0, a[1], a[2], a[3], 0);
            CffCurveBy(s, a[4], 0, a[5], -a[2], a[6], 0);
        }
        s.Clear();
        break;
    case 35:  // flex
        if (n >= 12) {
            CffCurveBy(s, a[0], a[1], a[2], a[3], a[4], a[5]);
            CffCurveBy(s, a[6], a[7], a[8], a[9], a[10], a[11]);
        }
        s.Clear();
        break;
    case 36:  // hflex1
        if (n >= 9) {
            CffCurveBy(s, a[0], a[1], a[2], a[3], a[4], 0);
            CffCurveBy(s, a[5], 0, a[6], a[7], a[8], -(a[1] + a[3] + a[7]));
        }
        s.Clear();
        break;
    case 37:  // flex1
        if (n >= 11) {
            double dx = a[0] + a[2] + a[4] + a[6] + a[8];
            double dy = a[1] + a[3] + a[5] + a[7] + a[9];
            CffCurveBy(s, a[0], a[1], a[2], a[3], a[4], a[5]);
            if (std::fabs(dx) > std::fabs(dy))
                CffCurveBy(s, a[6], a[7], a[8], a[9], a[10], -dy);
            else
                CffCurveBy(s, a[6], a[7], a[8], a[9], -dx, a[10]);
        }
        s.Clear();
        break;
    default: s.Clear(); break;
    }
    return p;
}

}  // namespace Veltrane::Rendering
