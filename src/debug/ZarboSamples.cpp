/*
 * Registers two sample components with the reflection system and gives them methods that only
 * write to the log, so trying a command changes no game state. The type blocks tie members to
 * names and can add a marker with a range, a step or a text. An edited field can also find its
 * method by such a name.
 */
#include "debug/ZarboSamples.hpp"

#include "platform/log/Log.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

using ih::CommandMarker;

IH_TYPE(PallimorTools::Zarbo::Dummy) {
    t.Field("dead", &Dummy::dead, CommandMarker{});
    t.Field("message", &Dummy::message, CommandMarker{});
    t.Field("index", &Dummy::index, CommandMarker::IntRange(-10, 10));
    t.Field("health", &Dummy::health, CommandMarker::FloatStep(1));
    // The text is the name of a registered method that runs on each edit, so it must change
    // together with the name on the next line.
    t.Field("animal", &Dummy::animal, CommandMarker::Described("LogTime"));
    t.Method("LogTime", &Dummy::LogTime, CommandMarker::Described("Log the current Time.time"));
    const CommandMarker restart = CommandMarker::Described("Allow you to restart the game");
    // Names follow the order of the C++ parameters but need not match them: `message` is `text` in
    // the signature.
    t.Method("LogMessage", &Dummy::LogMessage, restart).Params({"message", "capslock"});
    t.Method("Restart", &Dummy::Restart, restart);
    t.Method("Log", &Dummy::Log, restart).Params({"type"});
    t.Method("GoTo", &Dummy::GoTo).Params({"index"});
    const CommandMarker teleport = CommandMarker::Described("Teleport player on grid");
    t.Method("TeleportCoord", &Dummy::TeleportCoord, teleport).Params({"coord"});
    t.Method("TeleportPos", &Dummy::TeleportPos, teleport).Params({"position"});
    t.Method("LogAnimal", &Dummy::LogAnimal).Params({"anim"});
}

IH_TYPE(PallimorTools::Zarbo::Dummy2) {
    t.Field("euh", &Dummy2::euh, CommandMarker{});
    t.Field("coord", &Dummy2::coord, CommandMarker{});
    t.Field("pos", &Dummy2::pos, CommandMarker{});
    t.Field("color", &Dummy2::color, CommandMarker::Described("Test"));
    // Registered without a marker: `color` above refers to it by name.
    t.Method("Test", &Dummy2::Test, std::nullopt);
}

namespace PallimorTools::Zarbo {
namespace {

std::string Number(float v) {
    // %g keeps six significant digits and drops trailing zeros: 1.5 gives "1.5", 1234567 gives
    // "1.23457e+06".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    return buffer;
}

}  // namespace

void Dummy::LogTime() {
    ih::Log::Info(Number(ih::Time::GetTime()));
}

void Dummy::LogMessage(std::string text, bool capslock) {
    // Changes the method's own copy byte by byte; toupper is undefined for negative values, hence
    // the unsigned char. "hi" with capslock logs "HI true".
    if (capslock)
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
    ih::Log::Info(text + " " + (capslock ? "true" : "false"));
}

void Dummy::Restart() {
    ih::Log::Info("Restart()");
}

void Dummy::Log(ih::LogType type) {
    switch (type) {
        case ih::LogType::Error:
            ih::Log::Error("Error something...");
            break;
        case ih::LogType::Warning:
            ih::Log::Warning("Warning something...");
            break;
        case ih::LogType::Log:
            ih::Log::Info("Logging something...");
            break;
        default:
            break;
    }
}

void Dummy::GoTo(int level) {
    ih::Log::Info("Going to level " + std::to_string(level));
}

void Dummy::TeleportCoord(ih::Vec2 coord) {
    ih::Log::Info("Teleport player at (" + Number(coord.x) + ", " + Number(coord.y) + ")");
}

void Dummy::TeleportPos(ih::Vec3 position) {
    ih::Log::Info("Teleport player at (" + Number(position.x) + ", " + Number(position.y) + ", " +
                  Number(position.z) + ")");
}

void Dummy::LogAnimal(Animal anim) {
    ih::Log::Info(std::string(ih::EnumName(anim)));
}

void Dummy2::Test() {
    // Components are logged as floats, not bytes: opaque white gives "RGBA(1, 1, 1, 1)".
    ih::Log::Info("RGBA(" + Number(color.r) + ", " + Number(color.g) + ", " + Number(color.b) +
                  ", " + Number(color.a) + ")");
}

}  // namespace PallimorTools::Zarbo
