/*
 * Binds each member of TouchManagerSettings to a name in the reflection system.
 */
#include "input/TouchManagerSettings.hpp"

#include "platform/reflect/TypeBuilder.hpp"

IH_TYPE(PallimorTools::TouchInput::TouchManagerSettings) {
    using S = PallimorTools::TouchInput::TouchManagerSettings;
    // The names repeat the members' spelling, "Treshold" included. A member added to the class
    // stays unknown to reflection until it gets a line here.
    t.Field("useRectZone", &S::useRectZone);
    t.Field("touchZoneInverse", &S::touchZoneInverse);
    t.Field("touchRectArea", &S::touchRectArea);
    t.Field("MaxSimultaneousTouch", &S::MaxSimultaneousTouch);
    t.Field("overrideDoubleTouchMode", &S::overrideDoubleTouchMode);
    t.Field("useTwoFingerTouch", &S::useTwoFingerTouch);
    t.Field("useMoveType", &S::useMoveType);
    t.Field("moveTypeSensitivity", &S::moveTypeSensitivity);
    t.Field("useDragRestriction", &S::useDragRestriction);
    t.Field("dragTreshold", &S::dragTreshold);
    t.Field("TapTreshold", &S::TapTreshold);
    t.Field("swipeMaxDuration", &S::swipeMaxDuration);
    t.Field("swipeMinLength", &S::swipeMinLength);
}
