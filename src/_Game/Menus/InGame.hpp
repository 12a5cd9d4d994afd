// The in-game HUD, shown once play starts: the bag text, the hell gauge that counts the
// player's bubble down outside every hell zone (and the weak feedback when it is empty),
// and the tutorial banner.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "platform/tween/Tween.hpp"
#include "platform/ui/Graphics.hpp"

#include <optional>

class Player;

namespace Menus {

class InGame : public GameMenu<InGame> {
    IH_CLASS(InGame, GameMenu<InGame>)

public:
    static constexpr float GAUGE_BUMP_SCALE = 1.2f;
    static constexpr float GAUGE_BUMP_DURATION = 0.3f;
    static constexpr int GAUGE_BUMP_LOOPS = 9999;
    static constexpr float GAUGE_RESET_DURATION = 0.1f;

private:
    ih::Ref<ih::Text> _bagText;
    ih::Ref<ih::SceneObject> _hellGaugePanel;
    ih::Ref<ih::Image> _hellGauge;
    ih::Ref<ih::CanvasGroup> _weakFeedback;
    ih::Ref<ih::SceneObject> _tutoInstruction;
    ih::Ref<ih::Text> _tutoText;

public:
    // "{0}/{1}".
    void UpdateBagText(int valueinBag, int bagSize);
    // The player left the last hell zone: the gauge drains over its bubble time, then the
    // player turns weak.
    void ExitHellZone(Player& player);
    // Back in hell: the gauge stops, refills and hides.
    void EnterHellZone();
    void ShowTuto(bool value);
    void SetTutoText(const std::string& text);

    // Seconds until the gauge is empty; none when it is not counting.
    std::optional<float> CountdownLeft() const;
    bool IsCounting() const { return _mySequence.IsActive(); }

protected:
    void OnShowStart() override;

private:
    ih::TweenHandle _mySequence;
    ih::TweenHandle _gaugeBump;
    double _countdownEnd = 0;  // game time at which the running fill reaches 0
};

}  // namespace Menus
