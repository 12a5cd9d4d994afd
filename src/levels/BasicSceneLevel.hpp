// The game's level content: a scene content without additions.
#pragma once

#include "levels/ContentData.hpp"

namespace Game {

class BasicSceneLevel : public PallimorTools::LoaderManager::SceneContent {
    IH_CLASS(BasicSceneLevel, PallimorTools::LoaderManager::SceneContent)
};

}  // namespace Game
