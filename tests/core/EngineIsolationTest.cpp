// Two engines in one process share nothing of the toolkit's class-wide state: the event
// bus and the single instances belong to the engine that made them.
#include "PallimorTools/MenuManager/Transitioner.hpp"
#include "core/EventBus.hpp"
#include "core/Singleton.hpp"
#include "framework/StateManager.hpp"
#include "platform/scene/Engine.hpp"
#include "platform/scene/SceneObject.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ih::test {
namespace {

using PallimorTools::Core::DesignPatterns::EventBus;
using PallimorTools::Menus::Transitions::Transitioner;

// The type itself picks the channel on the bus; its listeners take one int.
struct OnHarvest : EventBus::EventBusActionOf<int> {};

// What Fill made in one engine. The pointers are good only while that engine lives.
struct Isolated {
    Transitioner* transitioner = nullptr;
    StateManager* states = nullptr;
};

// Fills the running engine's bus and single instances.
Isolated Fill() {
    Isolated made;
    EventBus::Get<OnHarvest>().AddListener([](int) {});
    made.states = StateManager::Instance();  // created on first access
    // A new manager starts in MENU, so GAME marks this one as the one filled here.
    made.states->ChangeState(GameState::GAME);
    made.transitioner = &SceneObject::Create("Cover")->AddComponent<Transitioner>();
    return made;
}

void ExpectEmpty() {
    EXPECT_EQ(EventBus::Get<OnHarvest>().ListenerCount(), 0u);
    // Registered only looks. Instance would create a manager on the spot and the check could not
    // fail.
    EXPECT_EQ(StateManager::Registered(), nullptr);
    EXPECT_EQ(Transitioner::Instance(), nullptr);
}

TEST(EngineIsolation, AnEngineAfterAnotherStartsWithAnEmptyBusAndNoInstances) {
    auto first = std::make_unique<Engine>(EngineConfig{1});
    // The result is dropped because its pointers die with the engine on the next line.
    Fill();
    first.reset();
    Engine second(EngineConfig{1});
    ExpectEmpty();
    EXPECT_EQ(StateManager::Instance()->CurrentState, GameState::MENU) << "a new one, not the old";
}

TEST(EngineIsolation, TwoEnginesSideBySideKeepTheirOwnBusAndInstances) {
    Engine first(EngineConfig{1});
    const Isolated mine = Fill();
    {
        Engine second(EngineConfig{1});
        // The static calls now reach the second engine, although the first is still alive.
        ExpectEmpty();
        // Two listeners against one in the first engine: a shared bus would count 3 below, where 1
        // is expected.
        EventBus::Get<OnHarvest>().AddListener([](int) {});
        EventBus::Get<OnHarvest>().AddListener([](int) {});
        StateManager* theirs = StateManager::Instance();
        EXPECT_NE(theirs, mine.states);
        EXPECT_EQ(theirs->CurrentState, GameState::MENU);
    }
    // With the second engine gone, the static calls reach the first again and find its listener,
    // its state and its instances as they were.
    EXPECT_EQ(EventBus::Get<OnHarvest>().ListenerCount(), 1u);
    EXPECT_EQ(StateManager::Registered(), mine.states);
    EXPECT_EQ(StateManager::Instance()->CurrentState, GameState::GAME);
    EXPECT_EQ(Transitioner::Instance(), mine.transitioner);
}

}  // namespace
}  // namespace ih::test
