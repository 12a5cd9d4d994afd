// Sample components of the debug-command registry: one of every kind of marked field and
// method the debug panel offers, for trying the panel out.
#pragma once

#include "debug/Zarbo.hpp"
#include "platform/core/Math.hpp"
#include "platform/log/LogType.hpp"
#include "platform/scene/Component.hpp"

#include <string>

namespace PallimorTools::Zarbo {

class Dummy : public ih::Component {
    IH_CLASS(Dummy, ih::Component)

public:
    enum class Animal { DOG = 0, CAT = 1, HORSE = 2 };

    bool dead = false;
    std::string message;
    int index = 0;                // a slider from -10 to 10
    float health = 0;             // a counter by 1
    Animal animal = Animal::CAT;  // each edit logs the time

    void LogTime();
    void LogMessage(std::string text, bool capslock);
    void Restart();
    void Log(ih::LogType type);
    void GoTo(int level);
    void TeleportCoord(ih::Vec2 coord);
    void TeleportPos(ih::Vec3 position);
    void LogAnimal(Animal anim);

    void Awake() override { Zarbo::Subscribe(this); }
};

class Dummy2 : public ih::Component {
    IH_CLASS(Dummy2, ih::Component)

public:
    std::string euh;
    ih::Vec2 coord{0.0f};
    ih::Vec3 pos{0.0f};
    ih::Color color = ih::Color::White();  // each edit logs it

    void Test();

    void Start() override { Zarbo::Subscribe(this); }
};

}  // namespace PallimorTools::Zarbo

IH_ENUM(PallimorTools::Zarbo::Dummy::Animal, DOG, CAT, HORSE)
