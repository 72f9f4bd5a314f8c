# Makes the seed fonts of this fuzz target from scratch with fontTools
# (python3-fonttools): TrueType simple and composite glyphs with kern and GPOS
# kerning, and CFF fonts with curves, hints, arithmetic, flex and subroutines.
# Usage: python3 make_seeds.py <corpus folder>
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib.tables._g_l_y_f import GlyphComponent, Glyph
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables._k_e_r_n import KernTable_format_0
import io
out = sys.argv[1]

def square(pen, x0, y0, s):
    pen.moveTo((x0, y0)); pen.lineTo((x0, y0 + s)); pen.lineTo((x0 + s, y0 + s)); pen.lineTo((x0 + s, y0)); pen.closePath()

def ring(pen):
    pen.moveTo((100, 0)); pen.qCurveTo((200, 0), (200, 100)); pen.qCurveTo((200, 200), (100, 200))
    pen.qCurveTo((0, 200), (0, 100)); pen.qCurveTo((0, 0), (100, 0)); pen.closePath()

def ttf(name, with_kern=True, with_gpos=True):
    names = [".notdef", "A", "B", "C", "space"]
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C", 0x20: "space", 0x1F600: "C"})
    glyphs = {}
    for n, f in [(".notdef", lambda p: square(p, 0, 0, 500)), ("A", lambda p: square(p, 50, 0, 600)), ("B", ring)]:
        pen = TTGlyphPen(None); f(pen); glyphs[n] = pen.glyph()
    g = Glyph(); g.numberOfContours = -1
    c1 = GlyphComponent(); c1.glyphName = "A"; c1.x = 0; c1.y = 0; c1.flags = 0x0004
    c2 = GlyphComponent(); c2.glyphName = "B"; c2.x = 300; c2.y = 100; c2.flags = 0x0004; c2.transform = [[0.5, 0], [0, 0.5]]
    g.components = [c1, c2]
    glyphs["C"] = g
    glyphs["space"] = TTGlyphPen(None).glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Seed", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    if with_gpos:
        fb.addOpenTypeFeatures("feature kern { pos A B -40; pos [A B] [C] -20; } kern;")
    font = fb.font
    if with_kern:
        kern = newTable("kern"); kern.version = 0
        st = KernTable_format_0(); st.coverage = 1; st.format = 0; st.version = 0
        st.kernTable = {("A", "B"): -50, ("B", "A"): 10}
        kern.kernTables = [st]
        font["kern"] = kern
    font.save(f"{out}/{name}")

def otf(name):
    names = [".notdef", "A", "B", "C"]
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(names)
    fb.setupCharacterMap({0x41: "A", 0x42: "B", 0x43: "C"})
    cs = {}
    for n in names:
        pen = T2CharStringPen(600, None)
        if n == "B":
            pen.moveTo((100, 0)); pen.curveTo((200, 0), (250, 50), (250, 150)); pen.curveTo((250, 250), (150, 300), (100, 300)); pen.closePath()
        else:
            square(pen, 10, 10, 400)
        cs[n] = pen.getCharString()
    fb.setupCFF("Seed", {"FullName": "Seed"}, cs, {})
    fb.setupHorizontalMetrics({n: (600, 0) for n in names})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "SeedCff", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    fb.font.save(f"{out}/{name}")

ttf("glyf_kern_gpos.ttf")
ttf("glyf_plain.ttf", with_kern=False, with_gpos=False)
otf("cff_curves.otf")

def otf_subrs(name):
    from fontTools.misc.psCharStrings import T2CharString
    otf(name)
    font = TTFont(f"{out}/{name}")
    cff = font["CFF "].cff
    top = cff.topDictIndex[0]
    gs = cff.GlobalSubrs
    gs.append(T2CharString(program=[100, 0, 'rlineto', 0, 100, 'rlineto', 'return']))
    gs.append(T2CharString(program=[-107, 'callgsubr', -100, 0, 'rlineto', 'return']))
    cs = top.CharStrings
    cs["C"].program = [600, 0, 0, 'rmoveto', -106, 'callgsubr', 'endchar']
    cs["A"].program = [1, 2, 3, 4, 5, 6, 2, 'hstem', 3, 4, 'vstem', 'hintmask', b'\xc0', 10, 10, 'rmoveto', 50, 60, 70, 80, 90, 'hvcurveto', 1, 2, 'div', 3, 'mul', 0, 'rlineto', 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 50, 'flex', 'endchar']
    font.save(f"{out}/{name}")

otf_subrs("cff_subrs.otf")
