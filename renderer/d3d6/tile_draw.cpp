// The Direct3D plug-in's tile layer drawing. Every visible cell is one
// textured triangle fan over its 3 x 3 light corners, lit by the device from
// the corner colours. Flagged cells (water, reflecting ground) are drawn
// before the entities' reflections and again, half transparent, over them;
// every other cell only after them. The shroud is drawn last, over the whole
// scene, as black fans whose alpha follows the shroud map's levels.
#include <algorithm>

#include "D3D6DevicePart.h"
#include "D3D6Draw.h"
#include "D3D6State.h"
#include "DepthBuffer.h"
#include "MorvaneState.h"
#include "ObjectLightGrid.h"
#include "ShroudMap.h"
#include "TileCell.h"
#include "TileUnit.h"
#include "WorldRenderer.h"

namespace {

constexpr DWORD kFanFlags = D3DDP_DONOTCLIP;
constexpr int kFanVertices = 10;
constexpr int kNoRipple = 1000;

// The grid points 32 and 64 pixels into a cell.
const float kCellStep[3] = {0.0f, 32.0f, 64.0f};

// The fan: centre first, then round the border from the top-left corner and
// back to it. k: the wave-table offsets of the ripple of every point (flag 4)
// and of the bottom row only (flag 8).
struct FanPoint {
  int column, row;
  float u, v;
  int rippleAll, rippleBottom;
};
constexpr FanPoint kFan[kFanVertices] = {
    {1, 1, 0.5f, 0.5f, -64, kNoRipple}, {0, 0, 0.0f, 0.0f, 32, kNoRipple}, {1, 0, 0.5f, 0.0f, 32, kNoRipple},
    {2, 0, 1.0f, 0.0f, -64, kNoRipple}, {2, 1, 1.0f, 0.5f, -32, kNoRipple}, {2, 2, 1.0f, 1.0f, 0, 0},
    {1, 2, 0.5f, 1.0f, -32, -32},       {0, 2, 0.0f, 1.0f, -64, -64},       {0, 1, 0.0f, 0.5f, 32, kNoRipple},
    {0, 0, 0.0f, 0.0f, 32, kNoRipple},
};

using CornerColour = uint32_t (*)(const LightLevels&, int alpha);
uint32_t BlackColour(const LightLevels&, int alpha) { return static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24; }

// Sets stage 0's colour operation only when it changes from cell to cell.
class StageOp {
 public:
  // `op` is the one in force.
  StageOp(IDirect3DDevice3* device, DWORD op) : device_(device), op_(op) {}
  void Set(DWORD op) {
    if (op == op_) return;
    op_ = op;
    SetColourOp(device_, op_);
  }

 private:
  IDirect3DDevice3* device_;
  DWORD op_;
};

DWORD FoggedOp(const DrawContext& context) { return context.DoFog ? D3DTOP_ADDSMOOTH : D3DTOP_SELECTARG1; }

bool IsFlagged(const CTileCell& cell) { return (cell.placementFlags & kTileFlagged) != 0; }

// The cell's texture selected on stage 0, or false.
bool SelectTile(const DrawContext& context, const CTileCell& cell) {
  if (!context.cache || !cell.Grid() || !cell.Grid()->cells) return false;
  return context.cache->RequestTile(cell.unplaced ? nullptr : cell.tileSource, cell.changed) != nullptr;
}

// Cells compose no pixels here, so the depth ramp follows the tile source.
void WriteSourceDepth(const CTileUnit& layer) {
  CDepthBuffer* depth = layer.Depth();
  if (!depth || !depth->HasRectangles()) return;
  layer.ForEachVisible([&](const CTileCell& cell, int x, int y) {
    if (cell.tileSource || cell.covered) depth->WriteTileDepth(x, y, cell.planeMode, cell.planePosition);
  });
}

// The cell's fan at screen (x, y) into the scratch vertices: colours from its
// grid's corners, u shifted by the wave table where its flags ripple it.
// `rippleBase` is the cell's x + view x + view y + frame time + y + 9675.
void BuildFan(TLVertex* v, const CTileCell& cell, int x, int y, CornerColour colour, int alpha,
                     uint32_t rippleBase) {
  CObjectLightGrid& grid = *cell.Grid();
  const bool all = (cell.placementFlags & kTileRippleAll) != 0,
             bottom = !all && (cell.placementFlags & kTileRippleBottom) != 0;
  for (int i = 0; i < kFanVertices; ++i) {
    const FanPoint& p = kFan[i];
    const int k = all ? p.rippleAll : bottom ? p.rippleBottom : kNoRipple;
    const float u = k == kNoRipple ? p.u : p.u + g_WaveTable[(rippleBase + static_cast<uint32_t>(k)) & 127u];
    PutVertex(v[i], static_cast<float>(x) - 0.5f + kCellStep[p.column], static_cast<float>(y) - 0.5f + kCellStep[p.row],
              colour(grid.At(p.row, p.column), alpha), u, p.v);
  }
}

// Unsigned, so that negative origins and large frame times wrap instead of
// indexing before the wave table.
uint32_t RippleBase(int64_t viewX, int64_t viewY, int x, int y) {
  return static_cast<uint32_t>(x) + static_cast<uint32_t>(viewX) + static_cast<uint32_t>(viewY) +
         static_cast<uint32_t>(g_FrameTime) + static_cast<uint32_t>(y) + 9675u;
}

// The drawing context of a pass over the cells (scratch vertices made
// ready, stage 0 lighting the texture), or null without a device.
const DrawContext* BeginPass(const DevicePart* part) {
  if (!part || !part->context.device) return nullptr;
  ResetScratch();
  SetColourOp(part->context.device, D3DTOP_MODULATE);
  SetKeying(part->context.device, g_D3D6.alphaBitInForce, false);
  return &part->context;
}

}  // namespace

void CTileUnit::Draw(CVideoMem*) {
  if (const DrawContext* pass = BeginPass(device_.Get())) {
    const DrawContext& context = *pass;
    IDirect3DDevice3* device = context.device;
    TLVertex* v = ScratchVertices();
    StageOp stage(device, D3DTOP_MODULATE);
    SetBlending(device, false);
    ForEachVisible([&](const CTileCell& cell, int x, int y) {
      if (!IsFlagged(cell) || !SelectTile(context, cell)) return;
      const bool fog = cell.ambientOnly != 0;
      stage.Set(fog ? FoggedOp(context) : D3DTOP_MODULATE);
      BuildFan(v, cell, x, y, fog ? FogColour : LightColour, 0, RippleBase(originX_, originY_, x, y));
      DrawVertices(device, D3DPT_TRIANGLEFAN, v, kFanVertices, kFanFlags,
                   fog ? "CTileUnit::(DoFog)DrawPrimitive fails" : "CTileUnit::(RGB)DrawPrimitive fails");
    });
  }
  WriteSourceDepth(*this);
}

void CTileUnit::DrawReflections() {
  if (const DrawContext* pass = BeginPass(device_.Get())) {
    const DrawContext& context = *pass;
    IDirect3DDevice3* device = context.device;
    TLVertex* v = ScratchVertices();
    StageOp stage(device, D3DTOP_MODULATE);
    SetVertexAlpha(device, g_D3D6.alphaBitInForce);  // flagged cells are half transparent by their alpha 127
    SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    SetBlending(device, false);
    ForEachVisible([&](const CTileCell& cell, int x, int y) {
      const bool flagged = IsFlagged(cell);
      const int alpha = flagged ? 127 : 255;
      if (SelectTile(context, cell)) {
        SetBlending(device, flagged);
        const bool fog = cell.ambientOnly != 0;
        stage.Set(fog ? FoggedOp(context) : D3DTOP_MODULATE);
        const CornerColour colour = !fog ? LightColour : context.DoFog ? FogColour : BlackColour;
        BuildFan(v, cell, x, y, colour, alpha, RippleBase(originX_, originY_, x, y));
        DrawVertices(device, D3DPT_TRIANGLEFAN, v, kFanVertices, kFanFlags,
                     fog ? "CTileUnit::(DoFog, Reflections)DrawPrimitive fails"
                         : "CTileUnit::(RGB, Reflection)DrawPrimitive fails");
      } else if (cell.covered && cell.Grid() && cell.Grid()->cells) {
        SetBlending(device, false);
        stage.Set(D3DTOP_DISABLE);
        BuildFan(v, cell, x, y, BlackColour, 0, 0);
        DrawVertices(device, D3DPT_TRIANGLEFAN, v, kFanVertices, kFanFlags, "CTileUnit::(IsBlack)DrawPrimitive fails");
      }
    });
  }
  WriteSourceDepth(*this);
}

int CTileUnit::FindFlaggedCell(int left, int top, int right, int bottom) {
  if (flagged_.count == 0 || right <= 0 || bottom <= 0 || left >= width_ || top >= height_) return 0;
  int found = 0;
  ForEachVisibleIn(left, top, right, bottom, [&](const CTileCell& cell, int, int) {
    if (!found && IsFlagged(cell)) found = cell.placementFlags;
  });
  return found;
}

void CTileUnit::DrawShroud() {
  const DevicePart* part = device_.Get();
  if (!shroud_ || !shroud_->shroudEnabled || !shroud_->cells || !part || !part->context.device) return;
  IDirect3DDevice3* device = part->context.device;
  ResetScratch();
  TLVertex* v = ScratchVertices();
  SetColourOp(device, D3DTOP_DISABLE);
  SetAlphaOp(device, D3DTOP_SELECTARG2);
  SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
  SetKeying(device, g_D3D6.alphaBitInForce, false);
  const int x0 = static_cast<int>(alignedX_ - originX_), y0 = static_cast<int>(alignedY_ - originY_);
  // Shroud cells of the view's columns and rows; near the map's edges the
  // edge cell repeats, so nothing outside the map is read.
  auto level = [&](int64_t column, int64_t row) {
    column = std::clamp<int64_t>(column, 0, CShroudMap::kColumns - 1);
    row = std::clamp<int64_t>(row, 0, CShroudMap::kRows - 1);
    return shroud_->Cell(static_cast<int>(column), static_cast<int>(row)) & 15;
  };
  ForEachVisible([&](const CTileCell& cell, int x, int y) {
    const int64_t column = alignedX_ / 64 + (x - x0) / 64, row = alignedY_ / 64 + (y - y0) / 64;
    const int c00 = level(column, row), c10 = level(column + 1, row);
    const int c01 = level(column, row + 1), c11 = level(column + 1, row + 1);
    // Levels of the fan's points: the corners, the edges' middles, the centre.
    int levels[3][3] = {{c00, (c00 + c10) / 2, c10},
                        {(c00 + c01) / 2, (c00 + c10 + c01 + c11) / 4, (c10 + c11) / 2},
                        {c01, (c01 + c11) / 2, c11}};
    const char* text = "CTileUnit::(IsBlack)DrawPrimitive fails";
    if (cell.covered) {
      SetBlend(device, D3DBLEND_ZERO, D3DBLEND_ZERO);
      for (auto& r : levels) std::fill(std::begin(r), std::end(r), 0);
      text = "CTileUnit::(RenderShroud)DrawPrimitive fails";
    } else if (c00 == 0 && c10 == 0 && c01 == 0 && c11 == 0) {
      return;
    } else {
      SetBlend(device, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    }
    for (int i = 0; i < kFanVertices; ++i) {
      const FanPoint& p = kFan[i];
      PutVertex(v[i], static_cast<float>(x) - 0.5f + kCellStep[p.column], static_cast<float>(y) - 0.5f + kCellStep[p.row],
                static_cast<uint32_t>(17 * levels[p.row][p.column]) << 24, p.u, p.v);
    }
    DrawVertices(device, D3DPT_TRIANGLEFAN, v, kFanVertices, kFanFlags, text);
  });
}

int CTileUnit::CountCells(int state) {
  if (state != 0) return 0;
  int n = 0;
  ForEachCell([&](const CTileCell&) { ++n; });
  return n;
}
