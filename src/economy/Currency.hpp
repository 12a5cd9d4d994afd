// A currency of the vault: money or a good. One settings asset per currency; its resource
// name is the currency's name (stack objects, messages, the state report).
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/core/Math.hpp"
#include "platform/scene/SceneObject.hpp"

#include <string>

namespace PallimorTools::Vault {

class Currency final : public ih::SettingsAsset {
    IH_CLASS(Currency, ih::SettingsAsset)

public:
    std::string icon;  // the icon sprite's name, also the name in rich-text <sprite name=…> tags
    ih::Ref<ih::SceneObject>
        displayTemplate;                   // plain display object of jumps and stacks; none: a cube
    ih::Ref<ih::SceneObject> collectible;  // template of the pickable item
    ih::Color color = ih::Color::White();  // tint of the stand-in cube
    bool hideIfZero = true;                // displays hide it while an account holds 0

    const std::string& Name() const { return ResourceName(); }
};

}  // namespace PallimorTools::Vault
