/*
 * Hands out the handles of engine objects from one process-wide table. Construction claims a slot
 * and destruction releases it, and Resolve finds the object only between the two.
 */
#include "platform/scene/Object.hpp"

#include "platform/reflect/TypeBuilder.hpp"

#include <vector>

namespace ih {
namespace {

struct Slot {
    EngineObject* object = nullptr;
    uint32_t generation = 1;
};

// Slot 0 is reserved so that a zero handle is none.
struct HandleTable {
    std::vector<Slot> slots{1};
    std::vector<uint32_t> freeList;
    size_t live = 0;

    Handle Add(EngineObject* o) {
        uint32_t index;
        if (!freeList.empty()) {
            index = freeList.back();
            freeList.pop_back();
        } else {
            index = uint32_t(slots.size());
            slots.push_back({});
        }
        slots[index].object = o;
        ++live;
        return {index, slots[index].generation};
    }
    void Remove(Handle h) {
        Slot& s = slots[h.index];
        s.object = nullptr;
        // Retires old handles before the slot is reused: removing {5, 1} leaves slot 5 at
        // generation 2, the next Add returns {5, 2}, and {5, 1} resolves to null.
        ++s.generation;
        freeList.push_back(h.index);
        --live;
    }
};

// Built on first use, so objects constructed during static initialization find it ready.
HandleTable& Table() {
    static HandleTable table;
    return table;
}

}  // namespace

EngineObject::EngineObject() : _handle(Table().Add(this)) {}
EngineObject::~EngineObject() {
    Table().Remove(_handle);
}

EngineObject* EngineObject::Resolve(Handle h) {
    HandleTable& t = Table();
    if (h.index == 0 || h.index >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[h.index];
    return s.generation == h.generation ? s.object : nullptr;
}

size_t EngineObject::LiveCount() {
    return Table().live;
}

}  // namespace ih

IH_TYPE(ih::EngineObject) {}
