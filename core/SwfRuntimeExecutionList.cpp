// The ActionScript 1/2 frame order. Clips join a list through themselves
// (newest first) when their first frame is placed; each movie frame walks
// the list once, so a clip placed later steps before the clips placed
// before it, and the root, which joins at the tail, steps after all of them.
#include "core/SwfRuntime.h"
#include "display/ButtonObject.h"
#include "display/MovieClip.h"
#include "tags/SwfPlaceCommand.h"

namespace Veltrane::Core {

namespace {

// A clip inside a button state the button does not show now (and that is not
// its hit area) sits this frame out.
bool InHiddenButtonState(Display::MovieClip* clip) {
    for (Display::DisplayObject* below = clip; below->parent != nullptr; below = below->parent) {
        Display::ButtonObject* button = below->parent->AsButton();
        if (button == nullptr) continue;
        bool isState = false;
        for (Display::DisplayObjectContainer* state : button->states) isState = isState || state == below;
        if (isState && below != button->GetCurrentState() && below != button->states[Display::ButtonObject::kHitState])
            return true;
    }
    return false;
}

}  // namespace

bool SwfRuntime::IsExecutionListActive() const {
    return scriptMachines && scriptMachines->HasAvm1() && !scriptMachines->HasAvm2();
}

void SwfRuntime::AddToExecutionList(Display::MovieClip* clip) {
    if (clip == nullptr || clip->inExecutionList || !IsExecutionListActive()) return;
    clip->inExecutionList = true;
    clip->nextInExecutionList = executionListHead_;
    executionListHead_ = clip;
}

void SwfRuntime::InitializeChildTimeline(Display::MovieClip* parent, Display::MovieClip* child) {
    if (child == nullptr) return;
    const bool avm1 = scriptMachines && scriptMachines->HasAvm1();
    if (avm1 || IsAvm2Object(parent)) child->InitializeTimeline();
}

void SwfRuntime::RunExecutionList() {
    if (rootClip != nullptr && !rootClip->inExecutionList && scriptMachines && scriptMachines->HasAvm1()) {
        rootClip->inExecutionList = true;
        rootClip->nextInExecutionList = nullptr;
        if (executionListHead_ == nullptr) {
            executionListHead_ = rootClip;
        } else {
            Display::MovieClip* tail = executionListHead_;
            while (tail->nextInExecutionList != nullptr) tail = tail->nextInExecutionList;
            tail->nextInExecutionList = rootClip;
        }
    }
    Display::MovieClip* previous = nullptr;
    for (Display::MovieClip* clip = executionListHead_; clip != nullptr;) {
        Display::MovieClip* next = clip->nextInExecutionList;
        if (clip->removedFromList) {
            // Clips listed during the walk went in at the head, before the
            // first clip handled: look for the predecessor from there.
            if (previous == nullptr) {
                if (executionListHead_ == clip) {
                    executionListHead_ = next;
                } else {
                    Display::MovieClip* before = executionListHead_;
                    while (before->nextInExecutionList != clip) before = before->nextInExecutionList;
                    before->nextInExecutionList = next;
                }
            } else {
                previous->nextInExecutionList = next;
            }
            clip->nextInExecutionList = nullptr;
            clip->inExecutionList = false;
            clip = next;
            continue;
        }
        if (!InHiddenButtonState(clip)) clip->StepOrInitialize();
        if (clip == rootClip && clip->initialised && clip != executionListLoadedRoot_) {
            executionListLoadedRoot_ = clip;
            RaiseClipEvent(clip, Tags::SwfClipEventFlags::Load);
        }
        previous = clip;
        clip = next;
    }
}

void SwfRuntime::ClearExecutionList() {
    for (Display::MovieClip* clip = executionListHead_; clip != nullptr;) {
        Display::MovieClip* next = clip->nextInExecutionList;
        clip->nextInExecutionList = nullptr;
        clip->inExecutionList = false;
        clip = next;
    }
    executionListHead_ = nullptr;
    executionListLoadedRoot_ = nullptr;
}

}  // namespace Veltrane::Core
