// Services and subscriptions the host installs into the runtime; they survive
// Unload and reach every script machine made later.
#include "core/SwfRuntime.h"

namespace Veltrane::Core {

std::int32_t SwfRuntime::AddAvm1NavigationHandler(IScriptMachineHost::NavigationHandler handler) {
    IScriptMachineHost::NavigationHandler copy = handler;
    const std::int32_t id = navigationRequested.Add(std::move(handler));
    if (id == 0) return 0;
    if (scriptMachines && scriptMachines->HasAvm1()) {
        const std::int32_t machineId = scriptMachines->AddNavigationHandler(copy);
        if (machineId != 0) navigationIdMap.Set(id, machineId);
    }
    navigationHandlers_.Set(id, std::move(copy));
    return id;
}

void SwfRuntime::RemoveAvm1NavigationHandler(std::int32_t id) {
    navigationRequested.Remove(id);
    navigationHandlers_.Remove(id);
    std::int32_t machineId = 0;
    if (navigationIdMap.Remove(id, machineId) && scriptMachines) scriptMachines->RemoveNavigationHandler(machineId);
}

std::int32_t SwfRuntime::AddAvm1FsCommandHandler(IScriptMachineHost::FsCommandHandler handler) {
    IScriptMachineHost::FsCommandHandler copy = handler;
    const std::int32_t id = fsCommandRequested.Add(std::move(handler));
    if (id == 0) return 0;
    if (scriptMachines && scriptMachines->HasAvm1()) {
        const std::int32_t machineId = scriptMachines->AddFsCommandHandler(copy);
        if (machineId != 0) fsCommandIdMap.Set(id, machineId);
    }
    fsCommandHandlers_.Set(id, std::move(copy));
    return id;
}

void SwfRuntime::RemoveAvm1FsCommandHandler(std::int32_t id) {
    fsCommandRequested.Remove(id);
    fsCommandHandlers_.Remove(id);
    std::int32_t machineId = 0;
    if (fsCommandIdMap.Remove(id, machineId) && scriptMachines) scriptMachines->RemoveFsCommandHandler(machineId);
}

void SwfRuntime::SetExternalHandler(IScriptMachineHost::ExternalCallHandler handler) {
    externalCallHandler = std::move(handler);
    if (scriptMachines) scriptMachines->SetExternalCallHandler(externalCallHandler);
}

void SwfRuntime::SubscribeHostHandlers() {
    navigationIdMap.Clear();
    fsCommandIdMap.Clear();
    if (!scriptMachines || !scriptMachines->HasAvm1()) return;
    for (const auto& [id, handler] : navigationHandlers_) {
        const std::int32_t machineId = scriptMachines->AddNavigationHandler(handler);
        if (machineId != 0) navigationIdMap.Set(id, machineId);
    }
    scriptMachines->AddDefaultNavigationHandler([this](const std::u16string& url) { HandleAvm1Navigation(url); });
    for (const auto& [id, handler] : fsCommandHandlers_) {
        const std::int32_t machineId = scriptMachines->AddFsCommandHandler(handler);
        if (machineId != 0) fsCommandIdMap.Set(id, machineId);
    }
}

}  // namespace Veltrane::Core
