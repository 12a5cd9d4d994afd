/*
 * Connects the advert widgets to a line of text that shows the latest outcome. Start hooks up
 * whichever widgets are assigned and skips the rest, and each handler ends in Report or passes the
 * click on to a widget whose event does. Handlers hold references and test them when run, since a
 * widget or the screen may be gone by then.
 */
#include "services/OvixManager/RewardedSampleScreen.hpp"

#include "platform/reflect/TypeBuilder.hpp"
#include "platform/scene/SceneObject.hpp"
#include "services/OvixManager/Advertisement.hpp"

using PallimorTools::OvixManager::RewardedSampleScreen;

IH_TYPE(PallimorTools::OvixManager::RewardedSampleScreen) {
    t.Field("_serviceButton", &RewardedSampleScreen::_serviceButton);
    t.Field("_videoButton", &RewardedSampleScreen::_videoButton);
    t.Field("_yesNo", &RewardedSampleScreen::_yesNo);
    t.Field("_yesButton", &RewardedSampleScreen::_yesButton);
    t.Field("_noButton", &RewardedSampleScreen::_noButton);
    t.Field("_backdrop", &RewardedSampleScreen::_backdrop);
    t.Field("_result", &RewardedSampleScreen::_result);
}

namespace PallimorTools::OvixManager {

void RewardedSampleScreen::Report(const std::string& text) {
    // Kept even when no text widget is assigned, so LastResult still answers.
    _last = text;
    if (ih::Text* t = _result.Get()) t->text = text;
}

void RewardedSampleScreen::Start() {
    ih::Ref<RewardedSampleScreen> self(this);
    if (auto* b = _serviceButton.Get()) {
        _subs.push_back(b->OnClickAfterRewarded.Subscribe([self](bool ok) {
            if (self) self->Report(ok ? "SERVICE: WATCHED" : "SERVICE: DECLINED");
        }));
    }
    if (auto* v = _videoButton.Get()) {
        ih::Ref<PallimorTools::Menus::Utils::RewardedVideoButton> video(v);
        // These two callbacks are plain members of the button, not entries in _subs, so OnDestroy
        // does not remove them; the test of self covers a late answer.
        v->OnRvSuccess = [self] {
            if (!self) return;
            if (auto* bd = self->_backdrop.Get()) bd->Deactivate();
            self->Report("VIDEO: WATCHED");
        };
        v->OnRvFail = [self] {
            if (!self) return;
            if (auto* bd = self->_backdrop.Get()) bd->Deactivate();
            self->Report("VIDEO: FAILED");
        };
        _subs.push_back(v->Clicked.Subscribe([self, video] {
            // Only a request still in flight opens the backdrop. If the answer came during the
            // click itself, Deactivate has already run and no answer would be left to close it.
            if (!self || !video || !video->IsWaitingAnswer()) return;
            if (auto* bd = self->_backdrop.Get())
                bd->Activate([video] {  // the answer never came: give the button back
                    if (video) video->RewardedWasWatched(false);
                });
        }));
    }
    if (auto* yn = _yesNo.Get()) {
        ih::Ref<ButtonYesNoRewarded> yesNo(yn);
        _subs.push_back(yn->OnNo.Subscribe([self] {
            if (self) self->Report("OFFER: NO");
        }));
        _subs.push_back(yn->OnYesAfterRewarded.Subscribe([self](bool ok) {
            if (self) self->Report(ok ? "OFFER: WATCHED" : "OFFER: DECLINED");
        }));
        if (auto* yes = _yesButton.Get())
            _subs.push_back(yes->onClick.Subscribe([yesNo] {
                if (!yesNo) return;
                // Announced before the request because the service answers inside the call, and
                // the "after" event must come second. Without a service the offer is answered with
                // false, so a yes is still followed by a result.
                yesNo->OnClickYesBeforeRewarded();
                if (auto* ads = Advertisement::Registered())
                    ads->ShowRewardedVideo(SAMPLE_PLACEMENT, [yesNo](bool ok) {
                        if (yesNo) yesNo->OnClickYesAfterRewarded(ok);
                    });
                else
                    yesNo->OnClickYesAfterRewarded(false);
            }));
        if (auto* no = _noButton.Get())
            _subs.push_back(no->onClick.Subscribe([yesNo] {
                if (yesNo) yesNo->OnClickNo();
            }));
    }
}

void RewardedSampleScreen::OnDestroy() {
    _subs.clear();
}

}  // namespace PallimorTools::OvixManager
