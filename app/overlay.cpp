/*
 * Turns a frame's facts and a load's progress into display text. Both functions format into a
 * fixed stack buffer with snprintf, which bounds the write and ends it with a null, and return a
 * string of their own, so no state is kept between calls.
 */
#include "overlay.h"

#include <cstdio>

namespace morvane {

std::string OverlayText(const OverlayFacts& facts) {
    // Yaw and pitch are held in radians: 1.5708 is shown as 90.0.
    const float degrees = 180.0f / 3.14159265f;
    char text[512];
    // The casts match each argument to its conversion, which snprintf cannot check; 0.016 seconds
    // prints as 16.00 ms.
    std::snprintf(text, sizeof text,
                  "%u fps  %.2f ms\n"
                  "%zu of %zu triangles\n"
                  "at %.2f %.2f %.2f\n"
                  "heading %.1f tilt %.1f\n"
                  "%s\n"
                  "speed %g units/s\n"
                  "%s\n"
                  "back faces %s  wireframe %s  %s\n"
                  "keys: O orbit/walk, B back faces, L wireframe, Z depth test,\n"
                  "F3 overlay, F5 reload, F12 screenshot\n",
                  unsigned(facts.framesPerSecond), double(facts.frameSeconds) * 1000.0, facts.trianglesDrawn,
                  facts.trianglesTotal, double(facts.camera.position.x), double(facts.camera.position.y),
                  double(facts.camera.position.z), double(facts.camera.yaw * degrees),
                  double(facts.camera.pitch * degrees), facts.model.c_str(), double(facts.camera.speed),
                  facts.orbiting ? "orbit: left-drag turns, right-drag pans, wheel nears (O walks)"
                                 : "walk: W/S A/D arrows, right-drag looks (O orbits)",
                  facts.backFaces ? "on" : "off", facts.wireframe ? "on" : "off",
                  facts.depthTest ? "depth test" : "far to near");
    // The notice is joined outside the buffer, so its length is not bound by the 512 bytes.
    return facts.notice.empty() ? std::string(text) : text + facts.notice + "\n";
}

std::string LoadingText(float fraction, double seconds) {
    char text[64];
    if (fraction >= 0.0f) {
        // Written so that NaN reads as 0; 100% only once the work is done.
        const float share = fraction >= 1.0f ? 1.0f : fraction > 0.0f ? fraction : 0.0f;
        // The cast drops the fraction instead of rounding: 0.756 gives 75%.
        std::snprintf(text, sizeof text, "loading %d%%", int(share * 100.0f));
    } else {
        std::snprintf(text, sizeof text, "loading %.1f s", seconds);
    }
    return text;
}

}  // namespace morvane
