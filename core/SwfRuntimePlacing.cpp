// The one factory behind timeline placement, button records, script
// attachment and duplication: a character id to a new, unparented display
// object. The caller places it and applies the place command.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/GcHeap.h"
#include "base/SwfDiagnostics.h"
#include "base/TextEncoding.h"
#include "core/IMovieClipTimelines.h"
#include "core/SwfMovieClipTimelines.h"
#include "core/SwfRuntime.h"
#include "display/BitmapObject.h"
#include "display/ButtonObject.h"
#include "display/ButtonStateContainer.h"
#include "display/MovieClip.h"
#include "display/ShapeObject.h"
#include "display/Stage.h"
#include "display/StaticTextObject.h"
#include "display/FlashTextFormat.h"
#include "display/TextFieldObject.h"
#include "display/VideoObject.h"
#include "parsing/SwfHeader.h"
#include "tags/SwfBitmapCharacter.h"
#include "tags/SwfButtonCharacter.h"
#include "tags/SwfFontCharacter.h"
#include "tags/SwfMovie.h"
#include "tags/SwfMorphShapeCharacter.h"
#include "tags/SwfPlaceCommand.h"
#include "tags/SwfShapeCharacter.h"
#include "tags/SwfShapeData.h"
#include "tags/SwfSoundCharacter.h"
#include "tags/SwfSpriteCharacter.h"
#include "tags/SwfTextCharacter.h"
#include "tags/SwfVideoCharacter.h"

namespace Veltrane::Core {

namespace {

template <class T>
bool IsExactly(const Tags::SwfCharacter& character) {
    return typeid(character) == typeid(T);
}

template <class T>
bool IsA(const Tags::SwfCharacter& character) {
    return dynamic_cast<const T*>(&character) != nullptr;
}

const char* KindName(const Tags::SwfCharacter& c) {
    if (IsA<Tags::SwfShapeCharacter>(c)) return "SwfShapeCharacter";
    if (IsA<Tags::SwfSpriteCharacter>(c)) return "SwfSpriteCharacter";
    if (IsA<Tags::SwfBitmapCharacter>(c)) return "SwfBitmapCharacter";
    if (IsA<Tags::SwfFontCharacter>(c)) return "SwfFontCharacter";
    if (IsA<Tags::SwfTextCharacter>(c)) return "SwfTextCharacter";
    if (IsA<Tags::SwfEditTextCharacter>(c)) return "SwfEditTextCharacter";
    if (IsA<Tags::SwfButtonCharacter>(c)) return "SwfButtonCharacter";
    if (IsA<Tags::SwfSoundCharacter>(c)) return "SwfSoundCharacter";
    if (IsA<Tags::SwfMorphShapeCharacter>(c)) return "SwfMorphShapeCharacter";
    if (IsA<Tags::SwfBinaryDataCharacter>(c)) return "SwfBinaryDataCharacter";
    if (IsA<Tags::SwfVideoCharacter>(c)) return "SwfVideoCharacter";
    return "SwfCharacter";
}

std::optional<Types::TwipsRect> ScalingGridOf(Tags::SwfCharacter& character) {
    if (IsExactly<Tags::SwfShapeCharacter>(character))
        return static_cast<Tags::SwfShapeCharacter&>(character).ScalingGrid();
    if (IsExactly<Tags::SwfSpriteCharacter>(character))
        return static_cast<Tags::SwfSpriteCharacter&>(character).ScalingGrid;
    if (auto* button = dynamic_cast<Tags::SwfButtonCharacter*>(&character)) return button->ScalingGrid;
    return std::nullopt;
}

// Twips of a script-given size: |trunc(v × 20)|, or the int32 maximum for
// values that are not numbers or do not fit.
std::int32_t ScriptSizeToTwips(float value) {
    const double product = static_cast<double>(value) * 20.0;
    if (!(product > -2147483649.0 && product < 2147483648.0)) return 2147483647;
    const double magnitude = std::fabs(std::trunc(product));
    if (!(magnitude < 2147483647.0)) return 2147483647;
    return static_cast<std::int32_t>(magnitude);
}

// The settings a DefineEditText gives its field. |swfVersion| is the defining
// movie's, 0 when it has no header.
void ApplyEditTextCharacter(Display::TextFieldObject& field, const Tags::SwfEditTextCharacter& c, bool actionScript3,
                            std::int32_t swfVersion) {
    field.SetTextBounds(c.Bounds);
    field.gridFitType = c.GridFit;
    field.thickness = c.Thickness;
    field.sharpness = c.Sharpness;
    field.textColorRgba = c.HasTextColor ? c.TextColor : Types::Color32{0, 0, 0, 255};
    field.fontHeight = static_cast<std::int32_t>(std::min<std::uint32_t>(c.FontHeight, 0x7FFFFFFF));
    field.alignCode = c.Align;
    field.multiline = c.Multiline;
    field.wordWrap = c.WordWrap;
    field.password = c.Password;
    field.html = c.Html;
    field.selectable = !c.NoSelect;
    field.isInput = !c.ReadOnly;
    field.border = c.Border;
    field.background = c.Border;
    field.embedFonts = c.UseOutlines;
    if (c.VariableName && !c.VariableName->empty()) field.variable = c.VariableName;
    field.maxChars = c.HasMaxLength ? static_cast<std::int32_t>(std::min<std::uint32_t>(c.MaxLength, 0x7FFFFFFF)) : 0;
    if (c.HasLayout) {
        field.leading = c.Leading;
        field.leftMargin = static_cast<std::int32_t>(std::min<std::uint32_t>(c.LeftMargin, 0x7FFFFFFF));
        field.rightMargin = static_cast<std::int32_t>(std::min<std::uint32_t>(c.RightMargin, 0x7FFFFFFF));
        field.indent = c.Indent;
    }
    // The text shows at once, HTML too; old movies keep the line breaks of single-line fields.
    if (!c.InitialText.empty()) {
        const bool breaksAllowed = c.Multiline || (swfVersion != 0 && swfVersion < 7);
        field.SetInitialText(c.InitialText, c.Html, breaksAllowed);
    }
    if (actionScript3) field.caretIndex = static_cast<std::int32_t>(field.text.size());
    if (c.Html && !c.InitialText.empty()) {
        std::u16string plain;
        std::vector<Display::FlashTextRun> runs;
        Display::TextFieldObject::ParseHtmlText(c.InitialText, std::make_shared<Display::FlashTextFormat>(), {},
                                                c.Multiline, false, swfVersion != 0 ? swfVersion : 8, plain, runs);
        for (const Display::FlashTextRun& run : runs) {
            if (run.format && run.format->bullet) field.bullet = true;
        }
    }
}

// The definition of a script-made clip: one empty frame of its own.
std::shared_ptr<Tags::SwfTimeline> EmptyClipTimeline() {
    auto timeline = std::make_shared<Tags::SwfTimeline>();
    timeline->Frames.push_back(std::make_shared<Tags::SwfFrame>());
    timeline->DeclaredFrameCount = 1;
    return timeline;
}

}  // namespace

std::string SwfRuntime::ButtonStateNames(std::uint32_t bits) {
    if (bits >= 16) return std::to_string(bits);
    if (bits == 0) return "None";
    static const char* const kNames[] = {"Up", "Over", "Down", "HitTest"};
    std::string text;
    for (int i = 0; i < 4; ++i) {
        if ((bits & (1u << i)) == 0) continue;
        if (!text.empty()) text += ", ";
        text += kNames[i];
    }
    return text;
}

void SwfRuntime::BuildButtonStateChild(Display::DisplayObjectContainer* container, const Tags::SwfButtonRecord& record,
                                       std::uint8_t bit, SwfMovieContext* context, std::int32_t depthOffset,
                                       bool nameForAvm2) {
    if ((record.States & bit) == 0) return;
    // The name is taken before the object is made, so a layer that fails still uses one up.
    std::u16string name;
    if (nameForAvm2 && scriptMachines && scriptMachines->HasAvm2()) name = scriptMachines->NextInstanceName();
    Display::DisplayObject* child = nullptr;
    // Layers of a button inside another one draw on a budget shared by the outermost.
    const bool nested = buttonsBuilding_.size() >= 2;
    if (buttonsBuilding_.size() < kMaxButtonNesting && (!nested || nestedButtonLayerBudget_ > 0)) {
        if (nested) --nestedButtonLayerBudget_;
        child = InstantiateFrom(context, record.CharacterId, nullptr, nullptr);
    }
    if (child == nullptr) {
        diagnostics->Warn(SwfDiagnosticCategories::Rendering,
                          "Button layer character " + std::to_string(record.CharacterId) + " (" +
                              ButtonStateNames(record.States) + ") could not be instantiated; " +
                              "that button state renders empty.");
        return;
    }
    child->SetMatrix(record.Matrix);
    child->SetColorTransform(record.ColorTransform);
    child->blendMode = record.BlendMode;
    child->filters = record.Filters;
    container->PlaceChildAtDepth(child, static_cast<std::int32_t>(record.Depth) + depthOffset);
    // Placed first, so its first frame knows which state it belongs to.
    if (Display::MovieClip* clip = child->AsMovieClip(); clip != nullptr && timelines)
        timelines->InitializeTimeline(*clip);
    if (name.empty()) return;
    if (!child->name) child->SetName(name);
    // What the first frame placed inside takes names too, depth first.
    std::vector<Display::DisplayObject*> pending;
    if (Display::DisplayObjectContainer* inner = child->AsContainer())
        pending.assign(inner->children.rbegin(), inner->children.rend());
    while (!pending.empty()) {
        Display::DisplayObject* object = pending.back();
        pending.pop_back();
        if (object == nullptr) continue;
        if (!object->name) {
            std::u16string next = scriptMachines->NextInstanceName();
            if (!next.empty()) object->SetName(next);
        }
        if (Display::DisplayObjectContainer* inner = object->AsContainer())
            pending.insert(pending.end(), inner->children.rbegin(), inner->children.rend());
    }
}

void SwfRuntime::ApplyEditTextFont(Display::TextFieldObject& field, const Tags::SwfEditTextCharacter& edit,
                                   SwfMovieContext* context) {
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, edit.FontId, owner, ownerId, character)) return;
    auto font = std::dynamic_pointer_cast<Tags::SwfFontCharacter>(character);
    if (!font) return;
    if (owner == nullptr) owner = context;
    if (edit.UseOutlines) {
        SwfMovieContext* outlineContext = nullptr;
        std::shared_ptr<Tags::SwfFontCharacter> outlineFont;
        if (FindOutlineFont(owner, font, outlineContext, outlineFont)) {
            font = std::move(outlineFont);
            if (outlineContext != nullptr) owner = outlineContext;
        }
    }
    std::u16string name = font->FontName;
    while (!name.empty() && name.back() == u'\0') name.pop_back();
    field.fontCharacter = font;
    field.fontContextId = owner != nullptr ? owner->movieId : -1;
    field.fontName = name.empty() ? std::u16string(u"_sans") : name;
    field.bold = !edit.Html && font->Bold;
    field.italic = !edit.Html && font->Italic;
    field.InvalidateLayout();
}

Display::ButtonObject* SwfRuntime::CreateButton(const std::shared_ptr<Tags::SwfButtonCharacter>& character,
                                                SwfMovieContext* context, bool unnamedPlacement) {
    const ButtonBuild building = BeginButtonBuild(character.get());
    auto* button = GcNew<Display::ButtonObject>();
    button->buttonCharacter = character;
    button->trackAsMenu = character->TrackAsMenu ? 1 : 0;
    const bool avm1Only = scriptMachines && scriptMachines->HasAvm1() && !scriptMachines->HasAvm2();
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    auto nameWithCounter = [this](Display::DisplayObject* object) {
        std::u16string name = scriptMachines->NextInstanceName();
        if (!name.empty()) object->SetName(name);
    };
    if (unnamedPlacement && avm2) nameWithCounter(button);
    static constexpr std::uint8_t kBits[4] = {1, 2, 4, 8};
    for (std::int32_t state = 0; state < 4; ++state) {
        auto* container = GcNew<Display::ButtonStateContainer>();
        button->SetStateContainer(state, container);
        // ActionScript 1/2 fills the over and down states when the button first enters them.
        if (avm1Only && (state == Display::ButtonObject::kOverState || state == Display::ButtonObject::kDownState))
            continue;
        for (const auto& record : character->Records) {
            if (record) BuildButtonStateChild(container, *record, kBits[state], context, avm1Only ? 1 : 0, !avm1Only);
        }
    }
    if (avm2) {
        for (Display::DisplayObjectContainer* container : button->states) {
            if (container != nullptr && !container->name) nameWithCounter(container);
        }
    }
    if (avm1Only) {
        const std::int32_t movieId = context != nullptr ? context->movieId : 0;
        button->stateChanged = [this, movieId](Display::ButtonObject* b) { SwitchButtonState(b, movieId); };
    } else {
        button->rebuildsStates = 0;
        button->inactiveStatesDetached = 0;
    }
    return button;
}

SwfRuntime::ButtonBuild SwfRuntime::BeginButtonBuild(const Tags::SwfButtonCharacter* character) {
    if (buttonsBuilding_.empty()) nestedButtonLayerBudget_ = kNestedButtonLayerBudget;
    buttonsBuilding_.push_back(character);
    return ButtonBuild{this};
}

Display::MovieClip* SwfRuntime::NewMovieClip(SwfMovieContext* host, std::shared_ptr<Tags::SwfTimeline> timeline) {
    auto* clip = GcNew<Display::MovieClip>();
    if (timelines) timelines->BindTimeline(*clip, host, std::move(timeline));
    return clip;
}

Display::DisplayObject* SwfRuntime::InstantiateFrom(SwfMovieContext* context, std::uint16_t id,
                                                    Display::MovieClip* parent,
                                                    const std::shared_ptr<Tags::SwfPlaceCommand>& place) {
    SwfMovieContext* given = context;
    if (context == nullptr) context = MainContext();

    SwfMovieContext* owner = nullptr;
    std::uint16_t resolvedId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, id, owner, resolvedId, character)) {
        if (given != nullptr && given->replacedIds.Contains(id)) return nullptr;
        std::string movieText = "main movie";
        if (given != nullptr && !given->sourceName.empty()) movieText = TextEncoding::Utf16ToUtf8(given->sourceName);
        std::string ownerText = "unknown owner";
        if (parent != nullptr) {
            const std::int32_t frame = timelines ? timelines->CurrentFrameIndex(*parent) : 0;
            ownerText = "symbol " + std::to_string(parent->characterId) + " at frame " + std::to_string(frame + 1);
        }
        const std::string depthText = place ? "depth " + std::to_string(place->Depth) : "unknown depth";
        diagnostics->Warn(SwfDiagnosticCategories::Parser, "PlaceObject references character " + std::to_string(id) +
                                                               ", which is not defined in " + movieText + " (" +
                                                               ownerText + ", " + depthText + ").");
        return nullptr;
    }

    const bool avm1 = scriptMachines && scriptMachines->HasAvm1();
    const bool avm2 = scriptMachines && scriptMachines->HasAvm2();
    const std::shared_ptr<Tags::SwfMovie>& ownerMovie = owner->movie;
    if (ownerMovie && avm1 && place && owner == context && !ownerMovie->IsActionScript3) {
        if (const std::int32_t* frame = ownerMovie->CharacterFrames.Find(resolvedId)) {
            if (*frame > owner->highestRootFrame) {
                diagnostics->Info(SwfDiagnosticCategories::Parser,
                                  "PlaceObject references character " + std::to_string(id) +
                                      " before the root reaches its definition (frame " + std::to_string(*frame + 1) +
                                      "); Flash places nothing.");
                return nullptr;
            }
        }
    }

    Tags::SwfCharacter& c = *character;
    Display::DisplayObject* object = nullptr;
    if (IsExactly<Tags::SwfShapeCharacter>(c)) {
        auto* shape = GcNew<Display::ShapeObject>();
        if (auto data = static_cast<Tags::SwfShapeCharacter&>(c).GetShapeData()) {
            const Tags::SwfShapeRect& b = data->ShapeBounds;
            shape->bounds = Types::TwipsRect{b.XMin, b.XMax, b.YMin, b.YMax};
            // The outline answers exact hit tests.
            shape->shapeData = std::move(data);
        }
        owner->shapeTable.RequestAhead(resolvedId);
        object = shape;
    } else if (auto* morph = dynamic_cast<Tags::SwfMorphShapeCharacter*>(&c)) {
        auto* shape = GcNew<Display::ShapeObject>();
        shape->bounds = morph->StartBounds;
        shape->morph = std::static_pointer_cast<Tags::SwfMorphShapeCharacter>(character);
        object = shape;
    } else if (IsExactly<Tags::SwfSpriteCharacter>(c)) {
        auto& sprite = static_cast<Tags::SwfSpriteCharacter&>(c);
        // The movie's sprite table makes the clip over the display timelines;
        // another timeline implementation binds its own.
        Display::MovieClip* clip = nullptr;
        if (dynamic_cast<SwfMovieClipTimelines*>(timelines.get()) != nullptr)
            clip = owner->spriteDefinitions.TryInstantiate(resolvedId, owner->clipHost.get());
        if (clip == nullptr) clip = NewMovieClip(owner, sprite.EnsureParsed());
        object = clip;
    } else if (IsA<Tags::SwfTextCharacter>(c)) {
        auto* staticText = GcNew<Display::StaticTextObject>();
        staticText->textCharacter = std::static_pointer_cast<Tags::SwfTextCharacter>(character);
        staticText->fontResolver = [this](std::int32_t movieIndex, std::uint16_t fontId) {
            return FontForMovie(movieIndex, fontId);
        };
        object = staticText;
    } else if (IsA<Tags::SwfEditTextCharacter>(c)) {
        Display::TextFieldObject* field = Display::TextFieldObject::Create();
        field->deviceFontProvider = deviceFontProvider.get();
        field->movieId = owner->movieId;
        auto edit = std::static_pointer_cast<Tags::SwfEditTextCharacter>(character);
        field->SetCharacter(edit);
        const std::int32_t version = ownerMovie && ownerMovie->Header ? ownerMovie->Header->Version : 0;
        ApplyEditTextCharacter(*field, *edit, ownerMovie ? ownerMovie->IsActionScript3 : false, version);
        if (edit->HasFont) ApplyEditTextFont(*field, *edit, owner);
        field->fontResolver = [this](Display::TextFieldObject& f, const std::u16string& name, bool bold, bool italic) {
            SwfFontResult result = ResolveRunFont(&f, name, bold, italic);
            return std::make_pair(result.font, result.movieIndex);
        };
        object = field;
    } else if (IsA<Tags::SwfButtonCharacter>(c)) {
        // A button among its own layers: that layer stays empty.
        if (std::find(buttonsBuilding_.begin(), buttonsBuilding_.end(), character.get()) != buttonsBuilding_.end())
            return nullptr;
        const bool unnamed = place && !place->Has(Tags::SwfPlaceFlags::HasName);
        object = CreateButton(std::static_pointer_cast<Tags::SwfButtonCharacter>(character), owner, unnamed);
    } else if (IsA<Tags::SwfBitmapCharacter>(c)) {
        Display::BitmapObject* bitmap = Display::BitmapObject::Create();
        bitmap->bitmapCharacter = std::static_pointer_cast<Tags::SwfBitmapCharacter>(character);
        bitmap->smoothing = ownerMovie && ownerMovie->IsActionScript3 ? 0 : 1;
        object = bitmap;
    } else if (IsA<Tags::SwfVideoCharacter>(c)) {
        auto* video = GcNew<Display::VideoObject>();
        auto stream = std::static_pointer_cast<Tags::SwfVideoCharacter>(character);
        video->width = static_cast<std::int32_t>(std::min<std::uint32_t>(stream->Width, INT32_MAX));
        video->height = static_cast<std::int32_t>(std::min<std::uint32_t>(stream->Height, INT32_MAX));
        video->stream = std::move(stream);
        video->swfVersion = ownerMovie && ownerMovie->Header ? ownerMovie->Header->Version : 10;
        // The stage quality of the moment decides smoothing.
        video->qualityName = [this] { return stageQualityName; };
        video->warn = [sink = diagnostics](const std::string& message) {
            if (sink) sink->Warn(SwfDiagnosticCategories::Rendering, message);
        };
        object = video;
    }

    if (object == nullptr) {
        if (unplaceableIds.Add(resolvedId)) {
            diagnostics->Warn(SwfDiagnosticCategories::Rendering, "Character " + std::to_string(resolvedId) + " is a " +
                                                                      KindName(c) + ", which cannot be placed.");
        }
        return nullptr;
    }

    object->character = character;
    object->characterId = id;
    object->movieId = owner->movieId;

    Display::MovieClip* clip = object->AsMovieClip();
    if (clip != nullptr && ownerMovie && ownerMovie->IsActionScript3 && avm2 && timelines &&
        timelines->FrameCount(*clip) >= 2 && scriptMachines->IsSpriteOnlyClass(*owner, *clip))
        timelines->SetNeverPlays(*clip);

    if (std::optional<Types::TwipsRect> grid = ScalingGridOf(c)) {
        const Types::TwipsRect& g = *grid;
        Types::Rect rect{static_cast<float>(g.xMin) / 20.0f, static_cast<float>(g.yMin) / 20.0f, 0.0f, 0.0f};
        if (g.xMax >= g.xMin && g.yMax >= g.yMin) {
            rect.width = static_cast<float>(static_cast<double>(g.xMax) - g.xMin) / 20.0f;
            rect.height = static_cast<float>(static_cast<double>(g.yMax) - g.yMin) / 20.0f;
        }
        object->SetScale9Grid(rect);
    }

    if (clip != nullptr && scriptMachines) scriptMachines->RunInitActionsForSprite(*owner, resolvedId, *clip);
    return object;
}

Display::MovieClip* SwfRuntime::CreateEmptyMovieClip(Display::MovieClip* parent, const std::u16string& name,
                                                     std::int32_t depth) {
    if (parent == nullptr) return nullptr;
    // The parent's movie hosts it: without a host the clip would get no
    // clip events (onEnterFrame) and never join the frame order.
    Display::MovieClip* clip = NewMovieClip(FindMovieContext(parent->movieId), EmptyClipTimeline());
    clip->SetNameString(name);
    clip->movieId = parent->movieId;
    parent->PlaceChildAtDepth(clip, depth);
    return clip;
}

Display::TextFieldObject* SwfRuntime::CreateScriptTextField(Display::MovieClip* parent, const std::u16string& name,
                                                            std::int32_t depth, float x, float y, float width,
                                                            float height) {
    if (parent == nullptr) return nullptr;
    Display::TextFieldObject* field = Display::TextFieldObject::Create();
    field->deviceFontProvider = deviceFontProvider.get();
    field->SetNameString(name);
    field->movieId = parent->movieId;
    field->fontResolver = [this](Display::TextFieldObject& f, const std::u16string& fontName, bool bold, bool italic) {
        SwfFontResult result = ResolveRunFont(&f, fontName, bold, italic);
        return std::make_pair(result.font, result.movieIndex);
    };
    field->SetTextBounds(Types::TwipsRect{0, ScriptSizeToTwips(width), 0, ScriptSizeToTwips(height)});
    // Setting the bounds clears the flags; a negative size draws the box on the other side.
    field->growLeft = width < 0;
    field->growUp = height < 0;
    field->SetX(x);
    field->SetY(y);
    parent->PlaceChildAtDepth(field, depth);
    return field;
}

Display::MovieClip* SwfRuntime::CreateScriptClip() { return NewMovieClip(MainContext(), EmptyClipTimeline()); }

// --- Rewinding timelines ---

bool SwfRuntime::IsStatefulCharacter(SwfMovieContext* context, std::uint16_t id) const {
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, id, owner, ownerId, character) || !character) return false;
    return dynamic_cast<Tags::SwfSpriteCharacter*>(character.get()) != nullptr ||
           dynamic_cast<Tags::SwfButtonCharacter*>(character.get()) != nullptr ||
           dynamic_cast<Tags::SwfEditTextCharacter*>(character.get()) != nullptr;
}

bool SwfRuntime::PlacementMayRunUnload(SwfMovieContext* context, Display::MovieClip* parent,
                                       const std::shared_ptr<Tags::SwfPlaceCommand>& placement) {
    if (!placement || !scriptMachines || !scriptMachines->HasAvm1()) return false;
    SwfMovieContext* owner = nullptr;
    std::uint16_t ownerId = 0;
    std::shared_ptr<Tags::SwfCharacter> character;
    if (!ResolveCharacter(context, placement->CharacterId, owner, ownerId, character)) return false;
    auto* sprite = dynamic_cast<Tags::SwfSpriteCharacter*>(character.get());
    if (sprite == nullptr) return false;
    if (placement->Extension) {
        for (const auto& block : placement->Extension->ClipActions) {
            if (block && (block->Events & Tags::SwfClipEventFlags::Unload) != 0 && block->Actions &&
                !block->Actions->empty())
                return true;
        }
    }
    const std::int32_t version = parent != nullptr ? SwfVersionOf(parent) : ObjectSwfVersion(nullptr);
    if (version < 6) return false;
    if (scriptMachines->ClipPrototypeHandlesUnload()) return true;
    if (!scriptMachines->HasRegisteredClasses()) return false;
    // The name table's name first, then every export of the id.
    auto registered = [this](SwfMovieContext* in, std::uint16_t id) {
        if (in == nullptr || !in->movie) return false;
        const std::u16string* named = in->movie->ExportNames.Find(id);
        if (named != nullptr && !named->empty() && scriptMachines->IsRegisteredSymbol(*named)) return true;
        for (const auto& [name, exportedId] : in->movie->ExportIds) {
            if (exportedId == id && !name.empty() && scriptMachines->IsRegisteredSymbol(name)) return true;
        }
        return false;
    };
    if (registered(context != nullptr ? context : MainContext(), placement->CharacterId)) return true;
    if (registered(owner, ownerId)) return true;
    return sprite->ClassName && !sprite->ClassName->empty() && scriptMachines->IsRegisteredSymbol(*sprite->ClassName);
}

}  // namespace Veltrane::Core
