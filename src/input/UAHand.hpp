// The finger overlay: an on-screen hand that follows the first touch so that screen
// recordings show where the player touches; and a relay for a pointer going down on a UI
// graphic.
#pragma once

#include "platform/anim/AnimationController.hpp"
#include "platform/event/Event.hpp"
#include "platform/scene/Component.hpp"
#include "platform/scene/SceneObject.hpp"

#include <string>
#include <vector>

namespace ih {
class Image;
}

namespace PallimorTools::MobileInputs {

// One picture of the hand and where it sits relative to the finger (UAHand::Asset).
struct HandAsset {
    IH_RECORD(HandAsset)
public:
    std::string sprite;
    ih::Vec2 offset{0.0f};
};

class UAHand : public ih::Component {
    IH_CLASS(UAHand, ih::Component)

public:
    using Asset = HandAsset;

    ih::Ref<ih::AnimationController> anim;  // its bool "Down" follows the finger; optional
    ih::Ref<ih::SceneObject> self;          // the hand's own UI rectangle
    ih::Ref<ih::SceneObject> pivot;
    ih::Ref<ih::SceneObject> circleRT;
    ih::Ref<ih::SceneObject> handRT;
    ih::Ref<ih::Image> handImage;  // shows the current picture
    bool active = true;
    bool circle = true;
    float speed = 10.0f;
    float size = 5.0f;
    std::vector<Asset> assets;
    int index = 0;

    // Makes `i` the current picture when it is within `assets`, then shows the current one.
    void Hand(int i);
    void Next();
    void Previous();
    // Apply `active` and `circle` after they change.
    void OnActiveChange();
    void OnCircleChange();

    // The animation controller's "Down" parameter and the picture shown.
    bool DownParameter() const { return _down; }
    const std::string& CurrentSprite() const { return _sprite; }

    void Awake() override;
    void Update() override;

private:
    void SetDown(bool down);

    bool _down = false;
    std::string _sprite;
};

// Raises OnDown when a pointer goes down over this object's UI graphic (the nearest relay
// up from the UI element hit).
class InputDownOverGraphic : public ih::Component {
    IH_CLASS(InputDownOverGraphic, ih::Component)

public:
    ih::Event<> OnDown;

    void OnEnable() override;
    void OnDisable() override;

private:
    ih::Subscription _pointer;
};

}  // namespace PallimorTools::MobileInputs
