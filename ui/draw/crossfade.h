#pragma once
// The cross-fade between two slideshow pictures.
#include "ui/draw/draw_context.h"
#include "ui/draw/gdiplus_holders.h"

namespace tarvendo {

// One cross-fade lasts this long; the easing is smoothstep of elapsed / kCrossFadeMs.
constexpr int kCrossFadeMs = 850;
double CrossFadeEasing(int elapsedMs);
// Zoom of the outgoing (100 % to 100.8 %) and incoming (102 % to 100 %) picture.
void CrossFadeZooms(double eased, double& outgoingZoom, double& incomingZoom);
// One cross-fade frame over (0, 0, w, h), drawn with GDI+ layer by layer.
void DrawCrossFadeLayers(DrawContext& ctx, const UniqueGpImage& from, const UniqueGpImage& to, float w, float h,
                         double eased);
// The same frame composed in memory (bilinear, premultiplied) and copied in one call,
// clipped to the band; false, with nothing drawn, when the pictures are not bitmaps or
// the world transform is more than a scale and a whole-pixel offset.
bool ComposeCrossFade(DrawContext& ctx, const UniqueGpImage& from, const UniqueGpImage& to, float w, float h,
                      double eased);
// The still picture the same way: the first frame of a cross-fade from it, exactly.
bool ComposeStillPicture(DrawContext& ctx, const UniqueGpImage& picture, float w, float h);

}  // namespace tarvendo
