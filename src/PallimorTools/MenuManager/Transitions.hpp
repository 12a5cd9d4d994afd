// Menu transitions: settings assets that animate a menu's Body in or out. Each Play runs a
// routine through MenuManager::PlayTransition, so a menu has at most one running. Every
// routine but Wait's (and Animator's, which waits like it) runs in real time: menus
// animate while the game's time scale is 0.
//
// A curve maps normalised time to progress; an empty curve is linear.
#pragma once

#include "platform/assets/Assets.hpp"
#include "platform/math/Curve.hpp"
#include "platform/reflect/Enum.hpp"

#include <functional>

namespace PallimorTools::Menus {
class Menu;
}

namespace PallimorTools::Menus::Transitions {

class Transition : public ih::SettingsAsset {
    IH_ABSTRACT_CLASS(Transition, ih::SettingsAsset)

public:
    // Animates the menu's body and calls `callback` at the end (not when stopped).
    virtual void Play(Menu& menu, std::function<void()> callback) = 0;
    // Stops the menu's running transition and puts the body in the start / end pose.
    virtual void SetToFrom(Menu& menu) = 0;
    virtual void SetToTo(Menu& menu) = 0;
};

class Fade : public Transition {
    IH_CLASS(Fade, Transition)

    float _duration = 0.25f;
    float _fromAlpha = 0;
    float _toAlpha = 1;
    ih::AnimationCurve _curve;

public:
    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

// Slides the body's anchored position; `_from` and `_to` are fractions of its own size.
class Move : public Transition {
    IH_CLASS(Move, Transition)

    float _duration = 0.25f;
    ih::AnimationCurve _curve;
    ih::Vec2 _from{0, 0};
    ih::Vec2 _to{0, 0};

public:
    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

class Scale : public Transition {
    IH_CLASS(Scale, Transition)

    float _duration = 0.25f;
    ih::AnimationCurve _curve;
    ih::Vec3 _from{0, 0, 0};
    ih::Vec3 _to{0, 0, 0};

public:
    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

class Pop : public Transition {
    IH_CLASS(Pop, Transition)

public:
    struct PopProperties {
        IH_RECORD(PopProperties)
    public:
        float FromAlpha = 0, ToAlpha = 1;
        float FadeDelay = 0, FadeDuration = 0.25f;
        ih::AnimationCurve FadeCurve;
        float ScaleDelay = 0, ScaleDuration = 0.25f;
        ih::AnimationCurve ScaleCurve;
        ih::Vec3 FromScale{0, 0, 0};
        ih::Vec3 ToScale{1, 1, 1};

        float TotalDuration() const;
    };

private:
    PopProperties _popProperties;

public:
    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

class MoveAndFade : public Transition {
    IH_CLASS(MoveAndFade, Transition)

public:
    struct MoveFadeProperties {
        IH_RECORD(MoveFadeProperties)
    public:
        float FromAlpha = 0, ToAlpha = 1;
        float FadeDelay = 0, FadeDuration = 0.25f;
        ih::AnimationCurve FadeCurve;
        float MoveDelay = 0, MoveDuration = 0.25f;
        ih::AnimationCurve MoveCurve;
        ih::Vec2 FromPosition{0, 0};  // fractions of the body's width and height
        ih::Vec2 ToPosition{0, 0};

        float TotalDuration() const;
    };

private:
    MoveFadeProperties _moveFadeProperties;

public:
    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

// Waits in game time.
class Wait : public Transition {
    IH_CLASS(Wait, Transition)

public:
    float duration = 0.25f;

    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

// Sets a parameter of the first animation controller on the menu's object or under it,
// then waits like Wait.
class Animator : public Transition {
    IH_CLASS(Animator, Transition)

public:
    enum class ParameterTypes { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

    float duration = 0.25f;
    ParameterTypes parameterType = ParameterTypes::Trigger;
    std::string parameterName;
    float parameterValueFloat = 0;
    int parameterValueInt = 0;
    bool parameterValueBool = true;

    void Play(Menu& menu, std::function<void()> callback) override;
    void SetToFrom(Menu& menu) override;
    void SetToTo(Menu& menu) override;
};

// Normalised progress through a curve (an empty curve is linear).
float Progress(const ih::AnimationCurve& curve, float t);

}  // namespace PallimorTools::Menus::Transitions

IH_ENUM(PallimorTools::Menus::Transitions::Animator::ParameterTypes, Float, Int, Bool, Trigger)
