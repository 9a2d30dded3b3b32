// The benchmark frame scene, written as scene text: a full screen of tiles,
// entities of 64 x 96 in mixed modes, mixed lights, blockers and a shroud
// revealed in the middle.
#include <sstream>

#include "MorvaneScene.h"

namespace scene {
namespace {

void Sprites(std::ostringstream& t) {
  for (int i = 0; i < 4; ++i) t << "sprite man" << i << " 64 96 " << 11 + i << "\n";
  t << "sprite ghost 64 96 21 alpha\nsprite spark 64 96 22 glow\nsprite rug 64 64 23\n";
  // Tiles: floors, one with an overlay composed into the cell, one flagged.
  t << "tile a 1 mode 1 0\ntile b 2 mode 1 0\ntile c 3 mode 1 0 sprite rug\ntile e 5 mode 1 0 overlay rug\ntile d 4 mode 1 0 flags 1\n";
}

// Flags of entity i: opaque, mirrored, flipped, translucent, shadows, and a
// few alpha and glow sprites.
void EntityLine(std::ostringstream& t, int i, int w, int h) {
  const int x = (i * 149) % (w + 32) - 32, y = (i * 89) % (h + 48) - 48;
  const char* sprite = "man0";
  int flags = 0, opacity = 255, colour = 0;
  switch (i % 10) {
    case 1: flags = 0x20; break;
    case 2: flags = 0x40; break;
    case 3: flags = 0x60; break;
    case 4: opacity = 128; break;
    case 5: opacity = 180; flags = 0x20; break;
    case 6: flags = 0x8; break;
    case 7: flags = 0x88; break;
    case 8: sprite = i % 20 == 8 ? "ghost" : "man1", flags = i % 20 == 8 ? 0x4000 : 0; break;
    case 9: sprite = i % 20 == 9 ? "spark" : "man2", flags = i % 20 == 9 ? 0x8000 : 0, colour = 0xFFA040; break;
    default: break;
  }
  if (flags == 0 && i % 3 == 0) sprite = "man3";
  // The light block: the entity's extent on its plane (a face towards the viewer).
  const int wx = x - w / 2, wy = h / 2 - y;
  t << "entity " << sprite << " " << x << " " << y << " " << 1000 + (i * 37) % 500 << " key " << i + 1
    << " flags " << flags << " mode 2 0 opacity " << opacity << " colour " << colour << " base 16 light " << wx
    << " " << wy - 96 << " -8 " << wx + 64 << " " << wy << " 8\n";
}

// Light i of a mixed set, placed over the screen's world plane.
void LightLine(std::ostringstream& t, int i, int w, int h) {
  const int x = (i * 211) % w - w / 2, z = ((i * 131) % h - h / 2), y = 24;
  switch (i % 6) {
    case 0: case 1:
      t << "light 0 " << x << " " << y << " " << z << " 1.0 0.9 0.7 0 0 0 1.0 " << i << " 0 220 60 1 0\n";
      break;
    case 2: t << "light 3 " << x << " " << y << " " << z << " 0.6 0.7 1.0 0 0 0 1.0 " << i << " 0 0.05 0.8 0.1 200 1\n"; break;
    case 3:
      t << "light 5 " << x << " " << y << " " << z << " 0.8 0.8 0.8 0 0 0 1.0 " << i << " 0 " << x + 120 << " " << y
        << " " << z + 40 << " 160 40 1 0\n";
      break;
    case 4: t << "light 1 " << x << " " << y << " " << z << " 1.0 0.5 0.2 5 0 0 1.0 " << i << " 0 40 20 100 50 1\n"; break;
    default: t << "light 4 " << x << " " << y << " " << z << " 0.9 0.9 0.5 3 0 0 1.0 " << i << " 0 4 20 0.01 15 1.0 250 1\n"; break;
  }
}

}  // namespace

std::string FrameSceneText(int width, int height, int sprites, int lights, int regime) {
  std::ostringstream t;
  Sprites(t);
  t << "set dark 0\nset sampling 4\nset colour 2 0 0 0\n";
  // The shroud: covered, a ring partly revealed (level 9: drawn, darkened
  // at its corners), the middle fully revealed; wider for the regimes that
  // scroll.
  const int cx = width / 2, cy = height / 2, big = regime >= 2 ? 60 : 16;
  for (int i = 0; i < 6; ++i) t << "set reveal " << cx << " " << cy << " 0 0 " << big << "\n";
  for (int i = 0; i < 9; ++i) t << "set reveal " << cx << " " << cy << " 0 0 " << big - 6 << "\n";
  t << "frame 1 0 0\nplace a b a c b a d b e a b\n";
  for (int i = 0; i < sprites; ++i) EntityLine(t, i, width, height);
  for (int i = 0; i < lights; ++i) LightLine(t, i, width, height);
  for (int i = 0; i < 8; ++i) {
    const int x = (i * 97) % width - width / 2, z = (i * 53) % height - height / 2;
    t << "blocker " << x << " 0 " << z << " " << x + 40 << " 80 " << z + 10 << "\n";
  }
  switch (regime) {
    case 1: t << "motion lights 1 0\nmotion wrap 256\n"; break;
    case 2: t << "motion lights 1 0\nmotion view 3 0\nmotion wrap 256\n"; break;
    case 3: t << "motion lights 1 0\nmotion view " << width / 2 << " 0\nmotion wrap 2\nmotion keys 1000\n"; break;
    default: break;
  }
  return t.str();
}

}  // namespace scene
