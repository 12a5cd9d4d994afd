// "Progress can't be saved: <reason>": a small notice at the foot of the screen when the
// save service's commit fails (a read-only or full disk). It takes no touches and
// hides itself after a few seconds; play goes on, and the next change tries again. It
// shows once until a commit succeeds again.
#pragma once

#include "_Game/Menus/GameMenu.hpp"
#include "platform/ui/Graphics.hpp"

#include <string>

namespace Menus {

class SaveNotice : public GameMenu<SaveNotice> {
    IH_CLASS(SaveNotice, GameMenu<SaveNotice>)

public:
    ih::Ref<ih::Text> _label;
    float _duration = 5.0f;  // real seconds on screen

    static constexpr const char* TEXT_PREFIX = "Progress can't be saved: ";

    // Shows the notice with `reason`, without blocking input.
    void ShowReason(const std::string& reason);
    const std::string& Reason() const { return _reason; }
    // The part of a save error the player reads: the system's reason at its end.
    static std::string ShortReason(const std::string& error);

    void Update() override;

protected:
    void OnHideStart() override;

private:
    std::string _reason;
    double _shownAt = 0;
};

}  // namespace Menus
