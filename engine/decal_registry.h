#pragma once

namespace vok {

// A renderer without an open device hands out no usable texture (an OpenGL renderer
// without its context gives texture 0, which draws as a white box). Decals made then are
// remembered, and get a new texture with their surface uploaded when a device opens.
void MarkRendererDeviceOpen();
void MarkRendererDeviceClosed();

}  // namespace vok
