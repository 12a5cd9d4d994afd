// The game's coarse state (menu, playing, success, fail), announced on change.
#pragma once

#include "core/Singleton.hpp"
#include "platform/event/Event.hpp"

enum class GameState { MENU = 0, GAME = 1, SUCCESS = 2, FAIL = 3 };
IH_ENUM(GameState, MENU, GAME, SUCCESS, FAIL)

class StateManager : public PallimorTools::Core::DesignPatterns::Singleton<StateManager> {
    IH_CLASS(StateManager, PallimorTools::Core::DesignPatterns::Singleton<StateManager>)

public:
    using OnGameStateEvent = ih::Event<GameState>;

    OnGameStateEvent OnGameStateChanged;
    GameState CurrentState = GameState::MENU;
    GameState m_previousState = GameState::MENU;
    bool FirstLaunch = false;

    StateManager() { FirstLaunch = true; }

    // Registers on first access, not at creation.
    void Awake() override {}

    void ChangeState(GameState gameState);
    void RollbackState();
};
