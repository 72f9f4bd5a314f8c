#include "tests/avm2/Avm2HaxeBlocks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/SwfTestReader.h"

namespace Veltrane::Avm2::Testing {

namespace fs = std::filesystem;

bool HaxeAvailable() {
    static const bool available = std::system("haxe -version >/dev/null 2>&1") == 0;
    return available;
}

std::vector<std::vector<std::uint8_t>> CompileHaxeAbc(const std::string& mainSource) {
    static int serial = 0;
    const fs::path dir =
        fs::temp_directory_path() / ("veltrane-abc-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "Main.hx", std::ios::binary) << mainSource;
    const std::string command =
        "cd '" + dir.string() + "' && haxe -swf out.swf -swf-version 10 -main Main >haxe.log 2>&1";
    std::vector<std::vector<std::uint8_t>> blocks;
    if (std::system(command.c_str()) != 0) {
        std::ifstream log(dir / "haxe.log");
        ADD_FAILURE() << "haxe failed: " << std::string(std::istreambuf_iterator<char>(log), {});
    } else {
        std::ifstream in(dir / "out.swf", std::ios::binary);
        const Veltrane::Testing::Bytes file{std::istreambuf_iterator<char>(in), {}};
        for (const auto& tag : Veltrane::Testing::ReadSwfForTest(file).tags) {
            if (tag.code == 82) {
                // Flags, then a zero-terminated name, then the block.
                std::size_t start = 4;
                while (start < tag.body.size() && tag.body[start] != 0) ++start;
                blocks.emplace_back(tag.body.begin() + static_cast<std::ptrdiff_t>(start + 1), tag.body.end());
            } else if (tag.code == 72) {
                blocks.push_back(tag.body);
            }
        }
    }
    fs::remove_all(dir);
    return blocks;
}

const char* SampleProgram() {
    return R"(import flash.utils.Proxy;

class Bag extends Proxy {
    var items:Map<String, Dynamic> = new Map();
    public function new() { super(); }
    override function getProperty(name:Dynamic):Dynamic { return items.get(Std.string(name)); }
    override function setProperty(name:Dynamic, value:Dynamic):Void { items.set(Std.string(name), value); }
}

class Point {
    public var x:Float;
    public var y:Float;
    public var length(get, set):Float;
    public function new(x:Float = 1.5, y:Float = 0) { this.x = x; this.y = y; }
    function get_length() return Math.sqrt(x * x + y * y);
    function set_length(v:Float) { x = v; return v; }
    public static function origin():Point return new Point(0, 0);
}

class Main {
    static function main() {
        var grid = new flash.Vector<flash.Vector<Int>>();
        grid.push(new flash.Vector<Int>());
        var a:Array<Int> = [3, 1, 2];
        a.sort(function(p, q) return p - q);
        var p = new Point();
        trace(p.length + a.length + grid.length + Point.origin().x);
        trace(new Bag());
    }
}
)";
}

}  // namespace Veltrane::Avm2::Testing
