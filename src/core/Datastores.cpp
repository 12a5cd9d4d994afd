/*
 * Registers the datastore types for reflection and holds the code their templates rely on: new
 * identifiers, a save's guid-to-text table and one-time callbacks. Loading fetches an element's
 * text by guid and hands over its record before the waiting callbacks run; saving puts new text
 * under the same guid. Changing a guid therefore cuts an element off from its saved state.
 */
#include "core/Datastores.hpp"

#include <random>

using namespace PallimorTools::Core::DesignPatterns::Datastores;

// These strings are the keys in the save file; renaming one breaks the match with existing saves.
IH_TYPE(PallimorTools::Core::DesignPatterns::Datastores::StoreSave::Data) {
    t.Field("guid", &StoreSave::Data::guid);
    t.Field("value", &StoreSave::Data::value);
}
IH_TYPE(PallimorTools::Core::DesignPatterns::Datastores::StoreSave) {
    t.Field("datas", &StoreSave::datas);
}
IH_TYPE(PallimorTools::Core::DesignPatterns::Datastores::Element) {
    t.Field("guid", &Element::guid);
    t.Field("_name", &Element::_name);
}
IH_TYPE(PallimorTools::Core::DesignPatterns::Datastores::ElementSaveable) {}
IH_TYPE(PallimorTools::Core::DesignPatterns::Datastores::ElementSaveable::ElementSave) {}
IH_TYPE(PallimorTools::Core::DesignPatterns::Datastores::Store) {}

namespace PallimorTools::Core::DesignPatterns::Datastores {

std::string NewGuid() {
    static std::mt19937_64 g{std::random_device{}()};
    const uint64_t hi = (g() & 0xFFFFFFFFFFFF0FFFull) | 0x0000000000004000ull;  // version 4
    const uint64_t lo = (g() & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;  // variant 10
    // 32 hex digits, 4 hyphens and the terminating zero.
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", unsigned(hi >> 32),
                  unsigned(hi >> 16) & 0xFFFFu, unsigned(hi) & 0xFFFFu, unsigned(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return text;
}

std::string StoreSave::GetData(std::string_view guid) const {
    for (const Data& d : datas)
        if (d.guid == guid) return d.value;
    // A stored empty value looks the same; ElementSaveableOf treats both as no saved record.
    return {};
}

void StoreSave::SetData(std::string_view guid, std::string data) {
    for (Data& d : datas)
        if (d.guid == guid) {
            d.value = std::move(data);
            return;
        }
    datas.push_back({std::string(guid), std::move(data)});
}

void Element::Initialize() {
    // Set before the calls, so a callback registered from within another runs at once instead of
    // queueing.
    initialized = true;
    auto callbacks = std::move(OnInitialize);
    OnInitialize.clear();
    for (auto& cb : callbacks)
        if (cb) cb();
}

void Element::AfterInitialization(std::function<void()> callback) {
    if (initialized) {
        if (callback) callback();
        return;
    }
    OnInitialize.push_back(std::move(callback));
}

}  // namespace PallimorTools::Core::DesignPatterns::Datastores
