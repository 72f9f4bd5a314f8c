#include "tests/support/FrameLoopMovies.h"

namespace Veltrane::Testing {

Bytes ChurnMovie(int perFrame, int frames) {
    SwfWriter writer(8, SwfRect{0, 11000, 0, 8000}, 24.0);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{255, 0, 0, 255});
    for (int k = 0; k < frames; ++k) {
        if (k > 0) {
            for (int i = 0; i < perFrame; ++i) writer.RemoveObject2(static_cast<uint16_t>(1 + (k - 1) * perFrame + i));
        }
        for (int i = 0; i < perFrame; ++i) {
            SwfPlaceObject place;
            place.depth = static_cast<uint16_t>(1 + k * perFrame + i);
            place.characterId = 1;
            SwfMatrix m;
            m.translateX = (i % 50) * 200;
            m.translateY = (i / 50) * 200;
            place.matrix = m;
            writer.PlaceObject2(place);
        }
        writer.ShowFrame();
    }
    writer.End();
    return writer.Build();
}

Bytes StaticMovie(int objects, bool sprites) {
    SwfWriter writer(8, SwfRect{0, 11000, 0, 8000}, 24.0);
    writer.DefineShape(1, SwfRect{0, 200, 0, 200}, SwfRgba{0, 128, 0, 255});
    SwfTagStream sprite;
    SwfPlaceObject inner;
    inner.depth = 1;
    inner.characterId = 1;
    sprite.PlaceObject2(inner);
    sprite.ShowFrame();
    sprite.End();
    writer.DefineSprite(2, 1, sprite);
    for (int i = 0; i < objects; ++i) {
        SwfPlaceObject place;
        place.depth = static_cast<uint16_t>(1 + i);
        place.characterId = sprites ? 2 : 1;
        writer.PlaceObject2(place);
    }
    writer.ShowFrame();
    writer.End();
    return writer.Build();
}

}  // namespace Veltrane::Testing
