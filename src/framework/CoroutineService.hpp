// A host of routines for code that has no component of its own.
#pragma once

#include "core/Singleton.hpp"

#include <functional>

class CoroutineService : public PallimorTools::Core::DesignPatterns::Singleton<CoroutineService> {
    IH_CLASS(CoroutineService, PallimorTools::Core::DesignPatterns::Singleton<CoroutineService>)
public:
    using Super::Start;  // the component hook

    static constexpr PallimorTools::Core::DesignPatterns::SingletonAttribute SINGLETON{
        PallimorTools::Core::DesignPatterns::DontDestroyOnLoadMode::Enable,
        PallimorTools::Core::DesignPatterns::MultipleInstanceMode::Ignore,
        PallimorTools::Core::DesignPatterns::AutoCreateMode::Enable,
        PallimorTools::Core::DesignPatterns::DestroyMode::SceneObject};

    // Starts `routine` on the service; none (and an error) when there is no instance.
    static ih::RoutineHandle Start(ih::Routine routine);
    static void Stop(ih::RoutineHandle handle);
    // Calls `action` after `delay` game seconds (on a later frame, even for 0).
    static ih::RoutineHandle Delay(float delay, std::function<void()> action);
    // Calls `action` on the next frame.
    static ih::RoutineHandle DelayOneFrame(std::function<void()> action);
    static void StopAll();

    void OnDestroy() override;
};

// An empty component kept for scene structure.
class World : public ih::Component {
    IH_CLASS(World, ih::Component)
};
