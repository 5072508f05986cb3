#include "kestrum/kestrum.h"

namespace vok {

// Placeholder until the built-in font lands: an empty 128 x 48 sheet.
void Kestrum::BuildFontSheet() { fontSheet.Create(128, 48); }

void Kestrum::QueueText(Float2, const std::string&, Rgba, Float2) {}

const SurfaceAndDecal& Kestrum::FontSheet() const { return fontSheet; }

}  // namespace vok
