#include "base/GcEphemeronTable.h"

#include "base/GcHeap.h"

namespace Veltrane {

GcEphemeronTable::GcEphemeronTable() { GcHeap::Instance().RegisterEphemeronTable(this); }

GcEphemeronTable::~GcEphemeronTable() { UnregisterFromHeap(); }

void GcEphemeronTable::UnregisterFromHeap() noexcept {
    if (index == NotRegistered) return;
    GcHeap::Instance().UnregisterEphemeronTable(this);
    index = NotRegistered;
}

}  // namespace Veltrane
