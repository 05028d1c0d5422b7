#pragma once

#include <array>
#include <cstdint>

#include "measure/result_store.h"
#include "view/canvas.h"

namespace trellion {

// What the window's controls say about how to draw.
struct TViewSettings {
  int Width = 513;   // W, pixels
  int Height = 201;  // H, pixels
  double XScale = 1.0;
  double YScale = 1.0;
  bool DeSpike = false;       // "De-spike" ticked
  bool GlobalScale = false;   // "Global scale" ticked
  bool Instructions = false;  // "X = instructions" ticked
  bool IpcTicked = false;     // "Show IPC lines" ticked ...
  bool IpcEnabled = false;    // ... and enabled
};

// "Show IPC lines" is enabled, and its lines drawn, only while both of these are ticked: the lines
// need the common maximum and an axis in instructions.
constexpr bool IpcLinesEnabled(bool globalScale, bool instructions) {
  return globalScale && instructions;
}

// The scale bars run from 0 to this position.
constexpr int MaxScalePosition = 100;
// Zoom factor of a scale-bar position p: 2^(p / 50), so every 50 steps double it.
double ScaleFromPosition(int position);

// Redraws the whole picture into `canvas` (resized to Height × Width) from `results` and the view
// settings. The store is never changed. It only
// draws: showing the new picture (the repaint) is the window's business.
//
// A series whose maximum is 0 (all its samples 0) is drawn at height 0, like any zero sample:
// along the bottom edge, just below the picture, instead of dividing 0 by 0. Throws
// std::invalid_argument when a scale is not a positive finite number or a size is negative.
void DrawGraph(TCanvas& canvas, const TViewSettings& view, const TResultStore& results);

}  // namespace trellion
