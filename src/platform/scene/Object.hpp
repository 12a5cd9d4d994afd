// Engine objects and the weak handles that refer to them.
//
// Every scene object and component has a Handle: a slot index and a generation in one
// process-wide table. Ref<T> holds only the handle and resolves it on use, so it reads as
// none once its target is destroyed and can never dangle.
#pragma once

#include "platform/reflect/Reflect.hpp"

#include <cstdint>
#include <type_traits>

namespace ih {

namespace detail {
struct SceneAccess;  // the scene code's structural operations
}

struct Handle {
    uint32_t index = 0;  // 0 is never used
    uint32_t generation = 0;

    explicit operator bool() const { return index != 0; }
    bool operator==(const Handle&) const = default;
    uint64_t Packed() const { return (uint64_t(index) << 32) | generation; }
    static Handle Unpack(uint64_t v) { return {uint32_t(v >> 32), uint32_t(v)}; }
};

class EngineObject : public Reflectable {
    IH_ABSTRACT_CLASS(EngineObject, Reflectable)

public:
    EngineObject();
    ~EngineObject() override;
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;

    Handle GetHandle() const { return _handle; }

    // The live object of a handle, or nullptr.
    static EngineObject* Resolve(Handle handle);
    // Number of live engine objects (tests, leak checks).
    static size_t LiveCount();

private:
    Handle _handle;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : _handle(ToHandle(target)) {}
    Ref(T& target) : _handle(ToHandle(&target)) {}
    template <class U>
    requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>) Ref(const Ref<U>& other)
        : _handle(ToHandle(other.Get())) {}

    static Ref FromHandle(Handle h) {
        Ref r;
        r._handle = h;
        return r;
    }

    T* Get() const {
        EngineObject* o = EngineObject::Resolve(_handle);
        if (!o) return nullptr;
        if constexpr (std::is_base_of_v<EngineObject, T>) {
            return static_cast<T*>(o);
        } else {
            return dynamic_cast<T*>(o);
        }
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return _handle == o._handle; }
    bool operator==(const T* p) const { return Get() == p; }

    Handle GetHandle() const { return _handle; }
    void Reset() { _handle = {}; }

private:
    static Handle ToHandle(T* p) {
        if (!p) return {};
        if constexpr (std::is_base_of_v<EngineObject, T>) {
            return static_cast<const EngineObject*>(p)->GetHandle();
        } else {
            auto* o = dynamic_cast<const EngineObject*>(p);
            return o ? o->GetHandle() : Handle{};
        }
    }
    Handle _handle;
};

}  // namespace ih
