/*
 * Updates the HUD's labels and runs the bubble countdown. ExitHellZone drains the gauge over the
 * player's bubble time and weakens the player at the end; EnterHellZone cancels that and resets
 * the display. _mySequence is the countdown itself, with or without a gauge, so killing it is what
 * spares the player, and CountdownLeft trusts _countdownEnd only while it is active.
 */
#include "_Game/Menus/InGame.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/Time.hpp"
#include "platform/ui/UiTweens.hpp"
#include "player/Player.hpp"

#include <algorithm>

IH_TYPE(Menus::InGame) {
    t.Field("_bagText", &Menus::InGame::_bagText);
    t.Field("_hellGaugePanel", &Menus::InGame::_hellGaugePanel);
    t.Field("_hellGauge", &Menus::InGame::_hellGauge);
    t.Field("_weakFeedback", &Menus::InGame::_weakFeedback);
    t.Field("_tutoInstruction", &Menus::InGame::_tutoInstruction);
    t.Field("_tutoText", &Menus::InGame::_tutoText);
}

namespace Menus {

void InGame::UpdateBagText(int valueinBag, int bagSize) {
    if (auto* text = _bagText.Get())
        text->text = std::to_string(valueinBag) + "/" + std::to_string(bagSize);
}

void InGame::ExitHellZone(Player& player) {
    ih::SceneObject* panel = _hellGaugePanel.Get();
    ih::Image* gauge = _hellGauge.Get();
    // A panel already on screen keeps the bump it has; only a hidden one starts a new one.
    if (panel && !panel->ActiveSelf()) {
        panel->SetActive(true);
        _gaugeBump.Kill();
        _gaugeBump = ih::Tweens::Scale(panel->GetTransform(), ih::Vec3(GAUGE_BUMP_SCALE),
                                       GAUGE_BUMP_DURATION)
                         .SetEase(ih::Ease::Linear)
                         .SetLoops(GAUGE_BUMP_LOOPS, ih::LoopType::Yoyo);
    }
    _mySequence.Kill();
    // A timer below 0 counts as 0, so the bubble runs out at once.
    const float duration = std::max(player.CurrentBubbleTimer, 0.0f);
    _countdownEnd = ih::Time::GetTimeDouble() + duration;
    // The player may be gone by the time the countdown ends; the HUD part of the ending still runs
    // then.
    ih::Ref<Player> who(&player);
    auto empty = [this, who] {
        Player* p = who.Get();
        if (p) {
            p->GetWeak();
            p->SetCanHarvest(false);
        }
        if (auto* feedback = _weakFeedback.Get()) feedback->alpha = 1;
        _gaugeBump.Kill();
        if (auto* panel = _hellGaugePanel.Get())
            ih::Tweens::Scale(panel->GetTransform(), ih::Vec3(1), GAUGE_RESET_DURATION);
    };
    if (!gauge) {
        // Without a gauge on screen the bubble still runs out.
        _mySequence = ih::Tweens::DelayedCall(duration, empty).SetTarget(this);
        return;
    }
    // Linear, so the fill matches the time left: a full gauge on a 10 s timer stands at 0.6 after
    // 4 s.
    _mySequence =
        ih::Tweens::FillAmount(*gauge, 0, duration).SetEase(ih::Ease::Linear).OnComplete(empty);
}

// Resets the display only: weakness and the harvest ban, once set, are not lifted here.
void InGame::EnterHellZone() {
    _mySequence.Kill();
    _gaugeBump.Kill();
    if (auto* feedback = _weakFeedback.Get()) feedback->alpha = 0;
    ih::SceneObject* panel = _hellGaugePanel.Get();
    if (panel) ih::Tweens::Scale(panel->GetTransform(), ih::Vec3(1), GAUGE_RESET_DURATION);
    if (auto* gauge = _hellGauge.Get()) gauge->fillAmount = 1;
    if (panel && panel->ActiveSelf()) panel->SetActive(false);
}

std::optional<float> InGame::CountdownLeft() const {
    if (!_mySequence.IsActive()) return std::nullopt;
    // The clock can pass the end before the tween completes, hence the floor at 0.
    return float(std::max(0.0, _countdownEnd - ih::Time::GetTimeDouble()));
}

void InGame::ShowTuto(bool value) {
    if (auto* banner = _tutoInstruction.Get()) banner->SetActive(value);
}

void InGame::SetTutoText(const std::string& text) {
    if (auto* banner = _tutoInstruction.Get())
        ih::Tweens::PunchScale(banner->GetTransform(), ih::Vec3(0.5f), 0.1f, 10, 1);
    if (auto* label = _tutoText.Get()) label->text = text;
}

// The panel has to start hidden, since ExitHellZone starts the bump only when it finds it so.
void InGame::OnShowStart() {
    if (auto* panel = _hellGaugePanel.Get()) panel->SetActive(false);
    if (auto* feedback = _weakFeedback.Get()) feedback->alpha = 0;
}

}  // namespace Menus
