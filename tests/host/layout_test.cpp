// The records a host shares with the libraries, pinned byte for byte. The
// numbers are those of a 64-bit process: every 32-bit word is 4 bytes, every
// pointer 8 bytes on an 8-byte boundary, fields in their published order.
// A change here breaks every host built against an earlier header.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>

#include "Morvane.h"
#include "MorvaneRender.h"
#include "Ravelo.h"
#include "TavDialogSystem.h"

namespace {

// One offset check: the field's name for the message, its actual offset and the published one.
struct Field {
  const char* name;
  std::size_t offset;
  std::size_t expected;
};

// Uses EXPECT, not ASSERT, so every mismatch in a record is reported, each as record::field.
void ExpectLayout(const char* record, std::size_t size, std::size_t expectedSize,
                  std::initializer_list<Field> fields) {
  EXPECT_EQ(size, expectedSize) << "sizeof " << record;
  for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << record << "::" << f.name;
}

// Stringizes the field for the message and takes offsetof, which also accepts nested members such
// as point.outerRadius.
#define AT(type, field, expected) Field{#field, offsetof(type, field), expected}

TEST(HostRecords, RendererRecordsKeepTheirLayout) {
  // Thirteen 4-byte fields back to back: offsets 0 to 48 and size 52.
  ExpectLayout("Configuration", sizeof(Configuration), 52,
               {AT(Configuration, Main, 0), AT(Configuration, Dev, 4), AT(Configuration, SubDevice, 8),
                AT(Configuration, ResX, 12), AT(Configuration, ResY, 16), AT(Configuration, Fullscreen, 20),
                AT(Configuration, Gamma, 24), AT(Configuration, Dark, 28), AT(Configuration, Sampling, 32),
                AT(Configuration, Tracing, 36), AT(Configuration, DoubleBufferTextures, 40),
                AT(Configuration, ForceSystemUpload, 44), AT(Configuration, UseAlphaBit, 48)});
  // Each count at 0, 16 and 32 is followed by a pointer on an 8-byte boundary at 8, 24 and 40, so
  // each count takes 8 bytes; size 48.
  ExpectLayout("DeviceModeLists", sizeof(DeviceModeLists), 48,
               {AT(DeviceModeLists, deviceCount, 0), AT(DeviceModeLists, deviceNames, 8),
                AT(DeviceModeLists, subDeviceCount, 16), AT(DeviceModeLists, subDeviceNames, 24),
                AT(DeviceModeLists, modeCount, 32), AT(DeviceModeLists, modes, 40)});
  // The same 12-byte header SolidSprite writes by hand in the host test.
  ExpectLayout("RunSprite", sizeof(RunSprite), 12,
               {AT(RunSprite, totalSize, 0), AT(RunSprite, pixelOffset, 4), AT(RunSprite, width, 8),
                AT(RunSprite, height, 10)});
  ExpectLayout("RunSpriteGroup", sizeof(RunSpriteGroup), 16,
               {AT(RunSpriteGroup, zero, 0), AT(RunSpriteGroup, count, 4), AT(RunSpriteGroup, children, 8)});
  // Pointers at 0 and 16, 4-byte fields elsewhere; the last field ends at 60 and the size rounds
  // up to 64 for the pointers' 8-byte alignment.
  ExpectLayout("EntityRecord", sizeof(EntityRecord), 64,
               {AT(EntityRecord, sprite, 0), AT(EntityRecord, x, 8), AT(EntityRecord, y, 12),
                AT(EntityRecord, key, 16), AT(EntityRecord, flags, 24), AT(EntityRecord, mode, 28),
                AT(EntityRecord, modeValue, 32), AT(EntityRecord, reference, 36), AT(EntityRecord, baseOffset, 40),
                AT(EntityRecord, depth, 44), AT(EntityRecord, opacity, 48), AT(EntityRecord, colour, 52),
                AT(EntityRecord, reflectionOffset, 56)});
  // Fields end at 36, padded to 40 for the leading pointer.
  ExpectLayout("OverlayRecord", sizeof(OverlayRecord), 40,
               {AT(OverlayRecord, sprite, 0), AT(OverlayRecord, x, 8), AT(OverlayRecord, y, 12),
                AT(OverlayRecord, depth, 16), AT(OverlayRecord, mode, 20), AT(OverlayRecord, colour, 24),
                AT(OverlayRecord, extra, 28), AT(OverlayRecord, scale, 32)});
  ExpectLayout("SpriteCellCursor", sizeof(SpriteCellCursor), 32,
               {AT(SpriteCellCursor, x0, 0), AT(SpriteCellCursor, y0, 4), AT(SpriteCellCursor, x1, 8),
                AT(SpriteCellCursor, y1, 12), AT(SpriteCellCursor, uMax, 16), AT(SpriteCellCursor, vMax, 20),
                AT(SpriteCellCursor, column, 24), AT(SpriteCellCursor, row, 28)});
  // LightRecord: common fields 0 to 11, then the type's own fields.
  EXPECT_EQ(sizeof(LightRecord), 29u * 4);
  // Word 11 is the last common field; each kind's fields start at word 12.
  EXPECT_EQ(offsetof(LightRecord, area), 11u * 4);
  EXPECT_EQ(offsetof(LightRecord, point.outerRadius), 12u * 4);
  // ring.ringRadius and wave.phase share word 18, so the kinds' fields occupy the same words after
  // the common ones.
  EXPECT_EQ(offsetof(LightRecord, ring.ringRadius), 18u * 4);
  EXPECT_EQ(offsetof(LightRecord, noise.noiseTime), 26u * 4);
  EXPECT_EQ(offsetof(LightRecord, wave.phase), 18u * 4);
  EXPECT_EQ(offsetof(LightRecord, beam.widthFactor), 24u * 4);
  EXPECT_EQ(offsetof(LightRecord, segment.boundRadius), 28u * 4);
  // Words used by each of the six kinds; the largest, 29, equals the record size, and segment's
  // last field, boundRadius, sits at word 28.
  const int fields[6] = {18, 22, 27, 19, 25, 29};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(kLightRecordFields[i], fields[i]);
}

// The entity flag bits a host writes into EntityRecord::flags.
TEST(HostRecords, EntityFlagsKeepTheirBits) {
  // Each published flag constant beside the bit it must keep.
  const struct {
    const char* name;
    int32_t value;
    int32_t bit;
  } flags[] = {
      {"MainPass", kEntityMainPass, 0x2},          {"Shadow", kEntityShadow, 0x8},
      {"Mirrored", kEntityMirrored, 0x20},         {"Flipped", kEntityFlipped, 0x40},
      {"Squashed", kEntitySquashed, 0x80},         {"Blend50Pass", kEntityBlend50Pass, 0x100},
      {"Overlay", kEntityOverlay, 0x200},          {"CoverTile", kEntityCoverTile, 0x2000},
      {"Alpha", kEntityAlpha, 0x4000},             {"Glow", kEntityGlow, 0x8000},
      {"ShadowRecord", kEntityShadowRecord, 0x10000}, {"NewEntry", kEntityNewEntry, 0x20000},
      {"Relight", kEntityRelight, 0x40000},        {"ShadowPassOnly", kEntityShadowPassOnly, 0x80000},
      {"NoReflection", kEntityNoReflection, 0x100000}, {"Additive", kEntityAdditive, 0x200000},
      {"LightGrid", kEntityLightGrid, 0x400000},   {"CoverageTint", kEntityCoverageTint, 0x800000},
  };
  for (const auto& f : flags) EXPECT_EQ(f.value, f.bit) << "kEntity" << f.name;
}

TEST(HostRecords, StoryAndDialogRecordsKeepTheirLayout) {
  // type at 0 is padded to 8 before value; next follows at 16.
  ExpectLayout("CRavArgumentDesc", sizeof(CRavArgumentDesc), 24,
               {AT(CRavArgumentDesc, type, 0), AT(CRavArgumentDesc, value, 8), AT(CRavArgumentDesc, next, 16)});
  // Four function pointers of 8 bytes each, in published order.
  ExpectLayout("TRaveloInitFunction", sizeof(TRaveloInitFunction), 32,
               {AT(TRaveloInitFunction, GetTAVHandle, 0), AT(TRaveloInitFunction, TAVCall, 8),
                AT(TRaveloInitFunction, TAVQuery, 16), AT(TRaveloInitFunction, ErrorMessage, 24)});
  // Size 1 is what C++ gives a class with no non-static data members; there are no field offsets
  // to check.
  ExpectLayout("CTavDialogSystem", sizeof(CTavDialogSystem), 1, {});
}

}  // namespace
