/*
 * Keeps the current and previous game state, announces changes through OnGameStateChanged, and
 * adds the state's name to the state report.
 */
#include "framework/StateManager.hpp"

#include "platform/app/Application.hpp"
#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Engine.hpp"

IH_TYPE(StateManager) {
    t.Field("CurrentState", &StateManager::CurrentState);
    t.Field("m_previousState", &StateManager::m_previousState);
    t.Field("FirstLaunch", &StateManager::FirstLaunch);
}

// Both states are set before the event, so listeners see the new pair. Setting the current state
// again is also announced and overwrites the previous one.
void StateManager::ChangeState(GameState gameState) {
    m_previousState = CurrentState;
    CurrentState = gameState;
    OnGameStateChanged.Invoke(gameState);
}

// After MENU to GAME, a rollback gives MENU with GAME as previous; a second one returns to GAME.
void StateManager::RollbackState() {
    std::swap(CurrentState, m_previousState);
    OnGameStateChanged.Invoke(CurrentState);
}

IH_STATE_REPORT(30, "gameState", []() -> ih::Json {
    // A state manager placed in a scene registers on first access; report it before that too.
    StateManager* s = StateManager::Registered();
    if (!s) s = ih::FindObjectOfType<StateManager>(true);
    if (!s) return nullptr;
    return std::string(ih::EnumName(s->CurrentState));
})
