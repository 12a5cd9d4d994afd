/*
 * Turns a finger, or keys and controllers when no finger is down, into a steering vector of length
 * 1 at most. Activate subscribes to the shared TouchManager, whose events only record positions
 * and isFingerOnScreen. Update does the computing: it picks the source, limits the vector, applies
 * the dead zone, raises OnInput and finally lets the skin draw. startPosition is the stick's
 * centre and currentPosition its tip, both in pixels, while the authored radii are compared in
 * centimetres.
 */
#include "input/VirtualJoystick.hpp"

#include "input/JoystickSkins.hpp"
#include "input/TouchInputHandler.hpp"
#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"
#include "platform/scene/Time.hpp"

IH_TYPE(PallimorTools::VirtualJoysticks::VirtualJoystick) {
    using J = PallimorTools::VirtualJoysticks::VirtualJoystick;
    t.Field("virtualJoystickSkin", &J::virtualJoystickSkin);
    t.Field("activeAtStart", &J::activeAtStart);
    t.Field("movementRadius", &J::movementRadius);
    t.Field("joystickType", &J::joystickType);
    t.Field("followSmoothTime", &J::followSmoothTime);
    t.Field("fixedExtraRadius", &J::fixedExtraRadius);
    t.Field("deadZoneType", &J::deadZoneType);
    t.Field("deadZoneRadius", &J::deadZoneRadius);
}

namespace PallimorTools::VirtualJoysticks {
namespace {

// Class-wide density, per run.
struct JoystickDensity final : ih::EngineService {
    float dpi = VirtualJoystick::fallbackDpi;
    float pxPerCm = VirtualJoystick::fallbackDpi / VirtualJoystick::inchToCm;
};

// Null when no engine is current; Dpi and PxPerCm then answer with the fallback density.
JoystickDensity* Density() {
    ih::Engine* e = ih::Engine::TryCurrent();
    return e ? &e->GetService<JoystickDensity>() : nullptr;
}

ih::Vec2 PositionOf(const ih::SceneObject& o) {
    const ih::Vec3 p = o.GetTransform().Position();
    return {p.x, p.y};
}

}  // namespace

float VirtualJoystick::Dpi() {
    JoystickDensity* d = Density();
    return d ? d->dpi : fallbackDpi;
}

float VirtualJoystick::PxPerCm() {
    JoystickDensity* d = Density();
    return d ? d->pxPerCm : fallbackDpi / inchToCm;
}

void VirtualJoystick::Awake() {
    if (!virtualJoystickSkin) virtualJoystickSkin = GetComponentInChildren<Skin>(true);
    if (Skin* skin = virtualJoystickSkin.Get()) skin->Initialize(this);
}

void VirtualJoystick::Start() {
    if (activeAtStart) Activate(true);
}

// Needs a current engine, since the density is stored in its service. `force` repeats the whole
// activation even when already active.
void VirtualJoystick::Activate(bool force) {
    if (isActivated && !force) return;
    isActivated = true;
    // Makes the next Update look up the centre again.
    isInitiated = false;
    JoystickDensity& d = *Density();
    // A screen that reports no density counts as fallbackDpi, which keeps pxPerCm above zero for
    // the division in OnTouchDown.
    d.dpi = ih::App::ScreenDpi() > 0 ? ih::App::ScreenDpi() : fallbackDpi;
    d.pxPerCm = d.dpi / inchToCm;
    ih::Input::SetStickRadiusPixels(RadiusPixels());
    if (Skin* skin = virtualJoystickSkin.Get()) skin->OnActivate();
    TouchInput::TouchManager* m = TouchInput::TouchInputHandler::TOUCH_MANAGER();
    if (!m) return;  // no finger reaches it; the keyboard still does
    using TouchInput::FingerTouch;
    _tapSubscription = m->OnTap.Subscribe([this](const FingerTouch& f) { TouchManagerOnTap(f); });
    _downSubscription = m->OnTouchDown.Subscribe([this](const FingerTouch& f) { OnTouchDown(f); });
    _heldSubscription = m->OnTouchHeld.Subscribe([this](const FingerTouch& f) { OnTouchHeld(f); });
    _upSubscription = m->OnTouchUp.Subscribe([this](const FingerTouch& f) { OnTouchUp(f); });
}

// A finger may still be down here, and its release will no longer arrive once the subscriptions
// end. The flag and positions are therefore reset by hand.
void VirtualJoystick::Deactivate(bool force) {
    if (!isActivated && !force) return;
    isActivated = false;
    isFingerOnScreen = false;
    startPosition = currentPosition = AuthoredCentre();
    if (Skin* skin = virtualJoystickSkin.Get()) skin->OnDeactivate();
    _tapSubscription.Unsubscribe();
    _downSubscription.Unsubscribe();
    _heldSubscription.Unsubscribe();
    _upSubscription.Unsubscribe();
}

// The first source is set by Update. The skin's position and then this object's own serve calls
// made before that, such as a Deactivate before the first Update.
ih::Vec2 VirtualJoystick::AuthoredCentre() const {
    if (const ih::SceneObject* o = initialPositionTransform.Get()) return PositionOf(*o);
    if (Skin* skin = virtualJoystickSkin.Get())
        if (const ih::SceneObject* o = skin->InitialPosition()) return PositionOf(*o);
    return PositionOf(Owner());
}

void VirtualJoystick::OnTouchDown(const TouchInput::FingerTouch& finger) {
    if (joystickType == JoystickTypes::Fixed) {
        // Pixels are converted to centimetres to match the radii. At 40 pixels per centimetre a
        // press 200 pixels away is 5 cm off, so a radius of 3 plus 1 extra ignores it.
        if (glm::distance(AuthoredCentre(), finger.current) / PxPerCm() >
            movementRadius + fixedExtraRadius)
            return;
        isFingerOnScreen = true;
    } else {
        isFingerOnScreen = true;
        // The centre moves under the finger, so the touch starts with no offset. A Fixed joystick
        // keeps its centre and can steer from the first press.
        startPosition = finger.current;
    }
    currentPosition = finger.current;
    deltaFingerPosition = ih::Vec2(0.0f);
    if (Skin* skin = virtualJoystickSkin.Get()) skin->OnDown();
}

void VirtualJoystick::OnTouchHeld(const TouchInput::FingerTouch& finger) {
    // Drops the held events of a finger that a Fixed joystick turned down.
    if (!isFingerOnScreen) return;
    currentPosition = finger.current;
    deltaFingerPosition = finger.delta();
}

void VirtualJoystick::OnTouchUp(const TouchInput::FingerTouch&) {
    isFingerOnScreen = false;
    // Reset returns the stick to its authored place; the other types leave the centre where the
    // touch left it.
    if (joystickType == JoystickTypes::Reset)
        startPosition = currentPosition = AuthoredCentre();
    else
        currentPosition = startPosition;
    if (Skin* skin = virtualJoystickSkin.Get()) skin->OnUp();
}

void VirtualJoystick::TouchManagerOnTap(const TouchInput::FingerTouch& finger) {
    // Sent without looking at isFingerOnScreen, so a tap beyond a Fixed joystick's reach is
    // reported too.
    OnTap.Invoke(JoystickTap{finger.current});
}

// Every tests the radius each frame, while First and None stay valid once passed until Update
// clears the flag. With a radius of 0.2, a magnitude going from 0.3 to 0.1 stays valid under First
// but not under Every.
void VirtualJoystick::UpdateDeadZone() {
    switch (deadZoneType) {
        case DeadZoneTypes::Every:
            inputIsMinValid = inputMagnitude > deadZoneRadius;
            break;
        case DeadZoneTypes::First:
            if (inputMagnitude > deadZoneRadius) inputIsMinValid = true;
            break;
        case DeadZoneTypes::None:
            if (inputMagnitude > 0) inputIsMinValid = true;
            break;
    }
}

void VirtualJoystick::Update() {
    if (isActivated && !isInitiated) {
        Skin* skin = virtualJoystickSkin.Get();
        ih::SceneObject* authored = skin ? skin->InitialPosition() : nullptr;
        initialPositionTransform = authored ? authored : &Owner();
        startPosition = currentPosition = AuthoredCentre();
        isInitiated = true;
    }

    const float radius = RadiusPixels();
    // Keys and controllers obey the same switch as touches (off while the game is loading).
    const auto* handler = PallimorTools::TouchInput::TouchInputHandler::INSTANCE();
    // A finger on the stick silences the keys. Without a handler the keys count as allowed.
    const bool keysCount = isActivated && !isFingerOnScreen && (!handler || handler->IsInputActive);
    const ih::Vec2 steering = keysCount ? ih::Input::SteeringVector() : ih::Vec2(0.0f);
    // The old value is kept to spot the frame where the source changes, since the dead zone must
    // then be passed afresh.
    const bool steeredByKeys = _steeredByKeys;
    _steeredByKeys = !isFingerOnScreen && steering != ih::Vec2(0.0f);
    if (!isFingerOnScreen && steering == ih::Vec2(0.0f)) {
        input = inputRaw = inputDelta = inputNormalized = ih::Vec2(0.0f);
        inputMagnitude = 0;
        inputIsMinValid = false;
    } else if (!isFingerOnScreen) {
        // Keyboard or controller: already a vector of length ≤ 1.
        if (!steeredByKeys) inputIsMinValid = false;
        input = inputRaw = steering;
        inputDelta = ih::Vec2(0.0f);
        inputMagnitude = glm::length(input);
        // The magnitude cannot be 0 here: zero steering took the branch above.
        inputNormalized = input / inputMagnitude;
        followVelocity = ih::Vec2(0.0f);
        UpdateDeadZone();
        if (inputIsMinValid) OnInput.Invoke(JoystickInput{input, inputNormalized, inputMagnitude});
    } else if (radius > 0) {
        if (steeredByKeys) {
            // A finger takes over from the keys: it starts from rest, as after a release.
            input = ih::Vec2(0.0f);
            inputIsMinValid = false;
        }
        const ih::Vec2 offset = currentPosition - startPosition;
        // An offset shorter than 0.00001 pixels leaves the input of the frame before in place.
        if (glm::dot(offset, offset) >= 1e-10f) input = offset / radius;
        // Taken before the limit below, so the raw vector can be longer than 1.
        inputRaw = input;
        inputDelta = deltaFingerPosition / radius;
        inputMagnitude = glm::length(input);
        inputNormalized = inputMagnitude > 0 ? input / inputMagnitude : ih::Vec2(0.0f);
        // With a radius of 100 and an offset of (150, 0), the input drops from 1.5 to 1 and the
        // rim is (100, 0).
        if (inputMagnitude > 1.0f) {
            input = inputNormalized;
            inputMagnitude = 1.0f;
            const ih::Vec2 rim = inputNormalized * radius;
            if (joystickType == JoystickTypes::Follow) {
                // The centre trails the finger by one radius: finger at 250, centre at 100 and
                // radius 100 give a target of 150. SmoothDamp updates the velocity, which must be
                // carried over to the next frame for a smooth motion.
                ih::Vec3 velocity{followVelocity, 0.0f};
                const ih::Vec3 centre = ih::math::SmoothDamp(
                    ih::Vec3(startPosition, 0.0f), ih::Vec3(currentPosition - rim, 0.0f), velocity,
                    followSmoothTime, ih::Time::DeltaTime());
                startPosition = {centre.x, centre.y};
                followVelocity = {velocity.x, velocity.y};
            } else {
                currentPosition = startPosition + rim;  // the stick stays on the rim
            }
        } else {
            // Back inside the rim, the next follow starts from rest.
            followVelocity = ih::Vec2(0.0f);
        }
        // Runs after the limit, so the magnitude is at most 1 and a dead zone radius of 1 or more
        // is never passed under Every or First.
        UpdateDeadZone();
        if (inputIsMinValid) OnInput.Invoke(JoystickInput{input, inputNormalized, inputMagnitude});
    }

    // Comes last so that the skin sees this frame's final positions, and runs for an inactive
    // joystick too.
    if (Skin* skin = virtualJoystickSkin.Get()) skin->OnUpdate();
}

}  // namespace PallimorTools::VirtualJoysticks

// The first live joystick's input, for tools and end-to-end checks.
IH_STATE_REPORT(60, "joystick", []() -> ih::Json {
    // Null means there is no engine or joystick, as opposed to [0, 0] for a joystick at rest.
    if (!ih::Engine::TryCurrent()) return nullptr;
    auto* j = ih::FindObjectOfType<PallimorTools::VirtualJoysticks::VirtualJoystick>(false);
    if (!j) return nullptr;
    return ih::Json::array(
        {ih::detail::FloatForJson(j->Input().x), ih::detail::FloatForJson(j->Input().y)});
})
