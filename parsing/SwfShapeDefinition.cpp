// DefineShape tags: registered with a deferred decoder, edges counted after the tag loop.
#include <algorithm>
#include <numeric>

#include "base/SwfParallel.h"
#include "parsing/SwfBitReader.h"
#include "parsing/SwfParser.h"
#include "parsing/SwfReadException.h"
#include "parsing/SwfShapeParser.h"
#include "parsing/SwfShapeReading.h"

namespace Veltrane::Parsing {

void PendingShape::CountEdges() {
    try {
        SwfBitReader reader(Data.buffer, Data.offset, Data.length);
        CountedEdges = SwfShapeParser::CountEdges(reader, ShapeVersion);
    } catch (const std::exception& e) {
        ErrorText = e.what();
        if (ErrorText.empty()) ErrorText = "unreadable";
    } catch (...) {
        ErrorText = "unreadable";
    }
}

void SwfParser::DefineShape(SwfBitReader& reader, int shapeVersion, int tagCode) {
    reader.Align();
    auto pending = std::make_unique<PendingShape>();
    if (movie_ && movie_->Body && reader.Owner() == movie_->Body) {
        pending->Data = Tags::SwfByteView{movie_->Body, reader.Position(), reader.Remaining()};
    } else {
        const std::int32_t start = reader.Position();
        auto copy = std::make_shared<std::vector<std::uint8_t>>(reader.ReadBytes(reader.Remaining()));
        reader.Seek(start);
        pending->Data = Tags::SwfByteView{copy, 0, static_cast<std::int32_t>(copy->size())};
    }
    auto character = std::make_shared<Tags::SwfShapeCharacter>();
    pending->Character = character;
    pending->ShapeVersion = shapeVersion;
    pending->TagCode = tagCode;
    pending->EdgeCell = std::make_shared<std::int32_t>(0);

    character->Id = reader.ReadUI16();

    character->SetDeferredParse(
        [data = pending->Data, shapeVersion, cell = pending->EdgeCell]() {
            SwfBitReader shapeReader(data.buffer, data.offset, data.length);
            return SwfShapeParser::ParseShape(shapeReader, shapeVersion, *cell);
        },
        0);

    if (deferEdgeCounting_) {
        AddCharacter(character);
        pendingShapes_.push_back(std::move(pending));
        return;
    }
    pending->CountEdges();
    if (!pending->ErrorText.empty()) throw SwfReadException(pending->ErrorText);
    *pending->EdgeCell = pending->CountedEdges;
    character->SetEdgeCount(pending->CountedEdges);
    AddCharacter(character);
}

void SwfParser::CountShapeEdges() {
    std::vector<std::unique_ptr<PendingShape>> shapes = std::move(pendingShapes_);
    pendingShapes_.clear();
    if (shapes.empty()) return;
    std::vector<int> order(shapes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return shapes[a]->Data.length > shapes[b]->Data.length; });
    const int count = static_cast<int>(shapes.size());
    const int threads = count >= 64 ? Core::SwfParallel::HelperThreadCount() : 1;
    Core::SwfParallel::For(count, threads, [&](int i) { shapes[order[i]]->CountEdges(); });

    for (const auto& shape : shapes) {
        if (shape->ErrorText.empty()) {
            *shape->EdgeCell = shape->CountedEdges;
            shape->Character->SetEdgeCount(shape->CountedEdges);
            continue;
        }
        ReportMalformed(shape->TagCode, shape->Data.offset, shape->ErrorText);
        const std::uint16_t id = shape->Character->Id;
        const std::shared_ptr<Tags::SwfCharacter>* entry = movie_->Characters.Find(id);
        if (entry && entry->get() == shape->Character.get()) {
            movie_->Characters.Remove(id);
        }
    }
}

}  // namespace Veltrane::Parsing
