#pragma once
// DirectDraw side of the stand-in: devices, the DirectDraw object, surfaces,
// clippers and gamma control, with the published names and result codes.
//
// How the stand-in behaves, where a plug-in may rely on it:
//  - Records that carry a size field (DDSURFACEDESC2, DDPIXELFORMAT inside
//    descriptions handed in, DDCAPS, DDBLTFX) must have it set to sizeof the
//    record; any other value answers DDERR_INVALIDPARAMS.
//  - There is one interface per object: IDirectDraw4 is IDirectDraw and
//    IDirectDrawSurface4 is IDirectDrawSurface (QueryInterface for the newer
//    name answers the same object with one more reference). DDSURFACEDESC is
//    DDSURFACEDESC2 and DDSCAPS is DDSCAPS2.
//  - Every operation is synchronous: DDBLT_WAIT, DDBLT_ASYNC, DDLOCK_WAIT,
//    DDFLIP_WAIT and DDBLTFAST_WAIT are accepted and change nothing. A
//    still-drawing surface exists only when a test injects
//    DDERR_WASSTILLDRAWING (see "plat/testing.h").
//  - Creating any surface needs SetCooperativeLevel first; a flip chain and
//    SetDisplayMode need exclusive full-screen mode. One primary surface may
//    exist per device at a time.
//  - A device reports the capabilities a test gave it (the default device:
//    blit, stretch, colour fill, source colour-key blit, clipping and gamma).
//    The blits themselves work on every device (the system would emulate
//    what the card lacks); the capability words tell a plug-in which path to
//    take, and the counters of "plat/testing.h" tell a test which it took.
//  - A locked surface refuses Blt, BltFast and Flip (as source or target) with
//    DDERR_SURFACEBUSY and a second Lock with DDERR_SURFACEBUSY. A lost
//    surface refuses Lock, Blt, BltFast, Flip and GetDC with DDERR_SURFACELOST
//    until Restore. A display-mode change, or leaving exclusive mode, loses
//    the device's video-memory surfaces (the primary and its chain, surfaces
//    created with DDSCAPS_VIDEOMEMORY); system-memory surfaces are never lost
//    unless a test loses them.
//  - Blits need source and target of the same bits per pixel (else
//    DDERR_UNSUPPORTED). Without a clipper the target rectangle must lie
//    inside the target surface (else DDERR_INVALIDRECT); with a clipper it is
//    clipped to the clipper's window's client area and to the surface. A
//    source rectangle must lie inside the source surface. Stretching picks
//    the nearest source pixel: target pixel (x, y) of a w x h target reads
//    source (sx + (x - tx) * sw / w, sy + (y - ty) * sh / h).
//  - A source colour key (DDBLT_KEYSRC, DDBLTFAST_SRCCOLORKEY) skips source
//    pixels whose value lies in [low, high] of the source's key; without
//    DDCKEY_COLORSPACE, SetColorKey makes high equal to low.
//  - Pitches are wider than the rows: pitch = width x bytes per pixel rounded
//    up to 8, plus 16 bytes. Code that assumes dense rows draws wrongly.
//  - The last Release of a primary surface destroys its attached back buffers
//    with it; a back buffer's own reference (from GetAttachedSurface) need not
//    be released. Releasing the DirectDraw object leaves exclusive mode and
//    restores the desktop mode; its surfaces and clippers live on until they
//    are released themselves (a leak check sees them).
#include "plat/win_types.h"

// ---------------------------------------------------------------------------
// Result codes.

constexpr HRESULT MakeDDResult(uint32_t code) { return MakeResult(0x88760000u | code); }

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DD_FALSE = S_FALSE;

constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeDDResult(5);
constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDDResult(10);
constexpr HRESULT DDERR_CANNOTDETACHSURFACE = MakeDDResult(20);
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = MakeDDResult(40);
constexpr HRESULT DDERR_EXCEPTION = MakeDDResult(55);
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_HEIGHTALIGN = MakeDDResult(90);
constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = MakeDDResult(95);
constexpr HRESULT DDERR_INVALIDCAPS = MakeDDResult(100);
constexpr HRESULT DDERR_INVALIDCLIPLIST = MakeDDResult(110);
constexpr HRESULT DDERR_INVALIDMODE = MakeDDResult(120);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDResult(130);
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDResult(150);
constexpr HRESULT DDERR_LOCKEDSURFACES = MakeDDResult(160);
constexpr HRESULT DDERR_NO3D = MakeDDResult(170);
constexpr HRESULT DDERR_NOALPHAHW = MakeDDResult(180);
constexpr HRESULT DDERR_NOCLIPLIST = MakeDDResult(205);
constexpr HRESULT DDERR_NOCOLORCONVHW = MakeDDResult(210);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDDResult(212);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDResult(215);
constexpr HRESULT DDERR_NOCOLORKEYHW = MakeDDResult(220);
constexpr HRESULT DDERR_NODIRECTDRAWSUPPORT = MakeDDResult(222);
constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDDResult(225);
constexpr HRESULT DDERR_NOFLIPHW = MakeDDResult(230);
constexpr HRESULT DDERR_NOGDI = MakeDDResult(240);
constexpr HRESULT DDERR_NOMIRRORHW = MakeDDResult(250);
constexpr HRESULT DDERR_NOTFOUND = MakeDDResult(255);
constexpr HRESULT DDERR_NOOVERLAYHW = MakeDDResult(260);
constexpr HRESULT DDERR_NORASTEROPHW = MakeDDResult(280);
constexpr HRESULT DDERR_NOROTATIONHW = MakeDDResult(290);
constexpr HRESULT DDERR_NOSTRETCHHW = MakeDDResult(310);
constexpr HRESULT DDERR_NOT4BITCOLOR = MakeDDResult(316);
constexpr HRESULT DDERR_NOT4BITCOLORINDEX = MakeDDResult(317);
constexpr HRESULT DDERR_NOT8BITCOLOR = MakeDDResult(320);
constexpr HRESULT DDERR_NOTEXTUREHW = MakeDDResult(330);
constexpr HRESULT DDERR_NOVSYNCHW = MakeDDResult(335);
constexpr HRESULT DDERR_NOZBUFFERHW = MakeDDResult(340);
constexpr HRESULT DDERR_NOZOVERLAYHW = MakeDDResult(350);
constexpr HRESULT DDERR_OUTOFCAPS = MakeDDResult(360);
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDDResult(380);
constexpr HRESULT DDERR_OVERLAYCANTCLIP = MakeDDResult(382);
constexpr HRESULT DDERR_OVERLAYCOLORKEYONLYONEACTIVE = MakeDDResult(384);
constexpr HRESULT DDERR_PALETTEBUSY = MakeDDResult(387);
constexpr HRESULT DDERR_COLORKEYNOTSET = MakeDDResult(400);
constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDDResult(410);
constexpr HRESULT DDERR_SURFACEALREADYDEPENDENT = MakeDDResult(420);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDResult(430);
constexpr HRESULT DDERR_CANTLOCKSURFACE = MakeDDResult(435);
constexpr HRESULT DDERR_SURFACEISOBSCURED = MakeDDResult(440);
constexpr HRESULT DDERR_SURFACELOST = MakeDDResult(450);
constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDDResult(460);
constexpr HRESULT DDERR_TOOBIGHEIGHT = MakeDDResult(470);
constexpr HRESULT DDERR_TOOBIGSIZE = MakeDDResult(480);
constexpr HRESULT DDERR_TOOBIGWIDTH = MakeDDResult(490);
constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = MakeDDResult(510);
constexpr HRESULT DDERR_UNSUPPORTEDMASK = MakeDDResult(520);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeDDResult(537);
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDResult(540);
constexpr HRESULT DDERR_XALIGN = MakeDDResult(560);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDDResult(561);
constexpr HRESULT DDERR_DIRECTDRAWALREADYCREATED = MakeDDResult(562);
constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDDResult(563);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDDResult(564);
constexpr HRESULT DDERR_NOEMULATION = MakeDDResult(565);
constexpr HRESULT DDERR_REGIONTOOSMALL = MakeDDResult(566);
constexpr HRESULT DDERR_CLIPPERISUSINGHWND = MakeDDResult(567);
constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDDResult(568);
constexpr HRESULT DDERR_NOHWND = MakeDDResult(569);
constexpr HRESULT DDERR_HWNDSUBCLASSED = MakeDDResult(570);
constexpr HRESULT DDERR_HWNDALREADYSET = MakeDDResult(571);
constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDDResult(572);
constexpr HRESULT DDERR_NOPALETTEHW = MakeDDResult(573);
constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDDResult(574);
constexpr HRESULT DDERR_NOBLTHW = MakeDDResult(575);
constexpr HRESULT DDERR_NODDROPSHW = MakeDDResult(576);
constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = MakeDDResult(577);
constexpr HRESULT DDERR_NOOVERLAYDEST = MakeDDResult(578);
constexpr HRESULT DDERR_INVALIDPOSITION = MakeDDResult(579);
constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = MakeDDResult(580);
constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDDResult(581);
constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDDResult(582);
constexpr HRESULT DDERR_CANTDUPLICATE = MakeDDResult(583);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HRESULT DDERR_CANTCREATEDC = MakeDDResult(585);
constexpr HRESULT DDERR_NODC = MakeDDResult(586);
constexpr HRESULT DDERR_WRONGMODE = MakeDDResult(587);
constexpr HRESULT DDERR_IMPLICITLYCREATED = MakeDDResult(588);
constexpr HRESULT DDERR_NOTPALETTIZED = MakeDDResult(589);
constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDDResult(590);
constexpr HRESULT DDERR_NOMIPMAPHW = MakeDDResult(591);
constexpr HRESULT DDERR_INVALIDSURFACETYPE = MakeDDResult(592);
constexpr HRESULT DDERR_NOOPTIMIZEHW = MakeDDResult(600);
constexpr HRESULT DDERR_NOTLOADED = MakeDDResult(601);
constexpr HRESULT DDERR_NOFOCUSWINDOW = MakeDDResult(602);
constexpr HRESULT DDERR_DCALREADYCREATED = MakeDDResult(620);
constexpr HRESULT DDERR_NONONLOCALVIDMEM = MakeDDResult(630);
constexpr HRESULT DDERR_CANTPAGELOCK = MakeDDResult(640);
constexpr HRESULT DDERR_CANTPAGEUNLOCK = MakeDDResult(660);
constexpr HRESULT DDERR_NOTPAGELOCKED = MakeDDResult(680);
constexpr HRESULT DDERR_MOREDATA = MakeDDResult(690);
constexpr HRESULT DDERR_VIDEONOTACTIVE = MakeDDResult(695);
constexpr HRESULT DDERR_DEVICEDOESNTOWNSURFACE = MakeDDResult(699);
constexpr HRESULT DDERR_NOTINITIALIZED = CO_E_NOTINITIALIZED;

// ---------------------------------------------------------------------------
// Flags and capability words.

// Callback answers of the enumerations.
enum : HRESULT { DDENUMRET_CANCEL = 0, DDENUMRET_OK = 1 };

// DirectDrawEnumerateExA: which devices besides the display devices.
enum : DWORD {
  DDENUM_ATTACHEDSECONDARYDEVICES = 0x1,
  DDENUM_DETACHEDSECONDARYDEVICES = 0x2,
  DDENUM_NONDISPLAYDEVICES = 0x4,
};

// DDCAPS::dwCaps.
enum : DWORD {
  DDCAPS_3D = 0x00000001,
  DDCAPS_BLT = 0x00000040,
  DDCAPS_BLTQUEUE = 0x00000080,
  DDCAPS_BLTFOURCC = 0x00000100,
  DDCAPS_BLTSTRETCH = 0x00000200,
  DDCAPS_GDI = 0x00000400,
  DDCAPS_OVERLAY = 0x00000800,
  DDCAPS_COLORKEY = 0x00400000,
  DDCAPS_ALPHA = 0x00800000,
  DDCAPS_COLORKEYHWASSIST = 0x01000000,
  DDCAPS_NOHARDWARE = 0x02000000,
  DDCAPS_BLTCOLORFILL = 0x04000000,
  DDCAPS_BANKSWITCHED = 0x08000000,
  DDCAPS_BLTDEPTHFILL = 0x10000000,
  DDCAPS_CANCLIP = 0x20000000,
  DDCAPS_CANCLIPSTRETCHED = 0x40000000,
  DDCAPS_CANBLTSYSMEM = 0x80000000,
};

// DDCAPS::dwCaps2.
enum : DWORD {
  DDCAPS2_CERTIFIED = 0x00000001,
  DDCAPS2_NO2DDURING3DSCENE = 0x00000002,
  DDCAPS2_WIDESURFACES = 0x00001000,
  DDCAPS2_PRIMARYGAMMA = 0x00020000,
  DDCAPS2_CANRENDERWINDOWED = 0x00080000,
  DDCAPS2_CANCALIBRATEGAMMA = 0x00100000,
  DDCAPS2_FLIPNOVSYNC = 0x00200000,
};

// DDCAPS::dwCKeyCaps.
enum : DWORD {
  DDCKEYCAPS_DESTBLT = 0x00000001,
  DDCKEYCAPS_DESTBLTCLRSPACE = 0x00000002,
  DDCKEYCAPS_SRCBLT = 0x00000200,
  DDCKEYCAPS_SRCBLTCLRSPACE = 0x00000400,
};

// SetCooperativeLevel.
enum : DWORD {
  DDSCL_FULLSCREEN = 0x00000001,
  DDSCL_ALLOWREBOOT = 0x00000002,
  DDSCL_NOWINDOWCHANGES = 0x00000004,
  DDSCL_NORMAL = 0x00000008,
  DDSCL_EXCLUSIVE = 0x00000010,
  DDSCL_ALLOWMODEX = 0x00000040,
  DDSCL_MULTITHREADED = 0x00000400,
  DDSCL_FPUSETUP = 0x00000800,
};

// DDSURFACEDESC2::dwFlags: which members are valid.
enum : DWORD {
  DDSD_CAPS = 0x00000001,
  DDSD_HEIGHT = 0x00000002,
  DDSD_WIDTH = 0x00000004,
  DDSD_PITCH = 0x00000008,
  DDSD_BACKBUFFERCOUNT = 0x00000020,
  DDSD_ALPHABITDEPTH = 0x00000080,
  DDSD_LPSURFACE = 0x00000800,
  DDSD_PIXELFORMAT = 0x00001000,
  DDSD_CKDESTOVERLAY = 0x00002000,
  DDSD_CKDESTBLT = 0x00004000,
  DDSD_CKSRCOVERLAY = 0x00008000,
  DDSD_CKSRCBLT = 0x00010000,
  DDSD_MIPMAPCOUNT = 0x00020000,
  DDSD_REFRESHRATE = 0x00040000,
  DDSD_TEXTURESTAGE = 0x00100000,
};

// DDSCAPS2::dwCaps.
enum : DWORD {
  DDSCAPS_ALPHA = 0x00000002,
  DDSCAPS_BACKBUFFER = 0x00000004,
  DDSCAPS_COMPLEX = 0x00000008,
  DDSCAPS_FLIP = 0x00000010,
  DDSCAPS_FRONTBUFFER = 0x00000020,
  DDSCAPS_OFFSCREENPLAIN = 0x00000040,
  DDSCAPS_PRIMARYSURFACE = 0x00000200,
  DDSCAPS_SYSTEMMEMORY = 0x00000800,
  DDSCAPS_TEXTURE = 0x00001000,
  DDSCAPS_3DDEVICE = 0x00002000,
  DDSCAPS_VIDEOMEMORY = 0x00004000,
  DDSCAPS_VISIBLE = 0x00008000,
  DDSCAPS_WRITEONLY = 0x00010000,
  DDSCAPS_OWNDC = 0x00040000,
  DDSCAPS_ALLOCONLOAD = 0x04000000,
  DDSCAPS_LOCALVIDMEM = 0x10000000,
};

// DDPIXELFORMAT::dwFlags.
enum : DWORD {
  DDPF_ALPHAPIXELS = 0x00000001,
  DDPF_ALPHA = 0x00000002,
  DDPF_FOURCC = 0x00000004,
  DDPF_PALETTEINDEXED4 = 0x00000008,
  DDPF_PALETTEINDEXEDTO8 = 0x00000010,
  DDPF_PALETTEINDEXED8 = 0x00000020,
  DDPF_RGB = 0x00000040,
  DDPF_ZBUFFER = 0x00000400,
  DDPF_PALETTEINDEXED1 = 0x00000800,
  DDPF_PALETTEINDEXED2 = 0x00001000,
  DDPF_LUMINANCE = 0x00020000,
  DDPF_BUMPLUMINANCE = 0x00040000,
  DDPF_BUMPDUDV = 0x00080000,
};

// Lock.
enum : DWORD {
  DDLOCK_SURFACEMEMORYPTR = 0x00000000,
  DDLOCK_WAIT = 0x00000001,
  DDLOCK_READONLY = 0x00000010,
  DDLOCK_WRITEONLY = 0x00000020,
  DDLOCK_NOSYSLOCK = 0x00000800,
  DDLOCK_DONOTWAIT = 0x00004000,
};

// Blt. Supported: colour fill, source colour key (own or override), wait
// and async; any other operation answers DDERR_UNSUPPORTED.
enum : DWORD {
  DDBLT_ASYNC = 0x00000200,
  DDBLT_COLORFILL = 0x00000400,
  DDBLT_DDFX = 0x00000800,
  DDBLT_KEYDEST = 0x00002000,
  DDBLT_KEYDESTOVERRIDE = 0x00004000,
  DDBLT_KEYSRC = 0x00008000,
  DDBLT_KEYSRCOVERRIDE = 0x00010000,
  DDBLT_ROP = 0x00020000,
  DDBLT_WAIT = 0x01000000,
  DDBLT_DEPTHFILL = 0x02000000,
  DDBLT_DONOTWAIT = 0x08000000,
};

// BltFast.
enum : DWORD {
  DDBLTFAST_NOCOLORKEY = 0x00000000,
  DDBLTFAST_SRCCOLORKEY = 0x00000001,
  DDBLTFAST_DESTCOLORKEY = 0x00000002,
  DDBLTFAST_WAIT = 0x00000010,
  DDBLTFAST_DONOTWAIT = 0x00000020,
};

// Flip.
enum : DWORD {
  DDFLIP_WAIT = 0x00000001,
  DDFLIP_EVEN = 0x00000002,
  DDFLIP_ODD = 0x00000004,
  DDFLIP_NOVSYNC = 0x00000008,
  DDFLIP_DONOTWAIT = 0x00000020,
};

// SetColorKey / GetColorKey.
enum : DWORD {
  DDCKEY_COLORSPACE = 0x00000001,
  DDCKEY_DESTBLT = 0x00000002,
  DDCKEY_DESTOVERLAY = 0x00000004,
  DDCKEY_SRCBLT = 0x00000008,
  DDCKEY_SRCOVERLAY = 0x00000010,
};

// EnumDisplayModes.
enum : DWORD { DDEDM_REFRESHRATES = 0x1, DDEDM_STANDARDVGAMODES = 0x2 };

// SetGammaRamp.
enum : DWORD { DDSGR_CALIBRATE = 0x1 };

// ---------------------------------------------------------------------------
// Records.

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};
using DDSCAPS = DDSCAPS2;

struct DDPIXELFORMAT {
  DWORD dwSize;  // sizeof(DDPIXELFORMAT)
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;  // bits per pixel of RGB formats
    DWORD dwAlphaBitDepth;  // of DDPF_ALPHA formats
    DWORD dwZBufferBitDepth;
    DWORD dwLuminanceBitCount;
    DWORD dwBumpBitCount;
  };
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};

struct DDSURFACEDESC2 {
  DWORD dwSize;  // sizeof(DDSURFACEDESC2)
  DWORD dwFlags;  // DDSD_*
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;  // bytes from one row to the next
  DWORD dwBackBufferCount;
  DWORD dwMipMapCount;
  DWORD dwRefreshRate;
  DWORD dwAlphaBitDepth;
  void* lpSurface;  // first pixel of the locked rectangle
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};
using DDSURFACEDESC = DDSURFACEDESC2;

struct DDCAPS {
  DWORD dwSize;  // sizeof(DDCAPS)
  DWORD dwCaps;  // DDCAPS_*
  DWORD dwCaps2;  // DDCAPS2_*
  DWORD dwCKeyCaps;  // DDCKEYCAPS_*
  DWORD dwFXCaps;
  DWORD dwPalCaps;
  DWORD dwZBufferBitDepths;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DDSCAPS2 ddsCaps;  // surface capabilities the device can create
};

struct DDBLTFX {
  DWORD dwSize;  // sizeof(DDBLTFX)
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwFillColor;  // DDBLT_COLORFILL: the pixel value written
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;  // DDBLT_KEYSRCOVERRIDE
};

struct DDGAMMARAMP {
  WORD red[256];
  WORD green[256];
  WORD blue[256];
};

// ---------------------------------------------------------------------------
// Interfaces.

// Interface identifiers of the stand-in (its own values: only equality matters).
constexpr IID IID_IDirectDraw = {0x706C6174, 0x0001, 0x0000, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x01}};
constexpr IID IID_IDirectDraw4 = {0x706C6174, 0x0004, 0x0000, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x01}};
constexpr IID IID_IDirectDrawSurface = {0x706C6174, 0x0001, 0x0001, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x02}};
constexpr IID IID_IDirectDrawSurface4 = {0x706C6174, 0x0004, 0x0001, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x02}};
constexpr IID IID_IDirectDrawClipper = {0x706C6174, 0x0001, 0x0002, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x03}};
constexpr IID IID_IDirectDrawGammaControl = {0x706C6174, 0x0001, 0x0003, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x04}};

class IDirectDrawSurface;
class IDirectDrawClipper;

// Mode enumeration callback: one call per mode, DDENUMRET_OK for the next one.
using LPDDENUMMODESCALLBACK2 = HRESULT (*)(DDSURFACEDESC2* mode, void* context);
using LPDDENUMMODESCALLBACK = LPDDENUMMODESCALLBACK2;

class IDirectDraw : public IUnknown {
 public:
  // `flags` must be 0.
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer) = 0;
  // Primary: DDSCAPS_PRIMARYSURFACE, no size (the display mode's); with
  // DDSCAPS_FLIP | DDSCAPS_COMPLEX and DDSD_BACKBUFFERCOUNT >= 1 a flip
  // chain. Any other surface: DDSD_WIDTH and DDSD_HEIGHT, optional
  // DDSD_PIXELFORMAT (else the display's), optional DDSD_CKSRCBLT and
  // DDSD_CKDESTBLT; in video memory unless DDSCAPS_SYSTEMMEMORY.
  virtual HRESULT CreateSurface(const DDSURFACEDESC2* desc, IDirectDrawSurface** surface,
                                IUnknown* outer) = 0;
  // Each mode in the device's list, in the list's order, as a description with
  // width, height, pitch, pixel format and refresh rate. A filter (may be
  // null) with DDSD_WIDTH / DDSD_HEIGHT / DDSD_PIXELFORMAT (bit count)
  // passes only the modes that match.
  virtual HRESULT EnumDisplayModes(DWORD flags, const DDSURFACEDESC2* filter, void* context,
                                   LPDDENUMMODESCALLBACK2 callback) = 0;
  // Either record may be null, not both.
  virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
  // The mode in force: size, pitch, pixel format, refresh rate.
  virtual HRESULT GetDisplayMode(DDSURFACEDESC2* desc) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  // DDSCL_NORMAL (a null window is allowed), or DDSCL_FULLSCREEN |
  // DDSCL_EXCLUSIVE with a window; other DDSCL_ bits are accepted. Exclusive
  // mode held by another DirectDraw object of the same device answers
  // DDERR_EXCLUSIVEMODEALREADYSET. Leaving exclusive mode restores the
  // desktop mode.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // Needs exclusive mode; the mode must be in the device's list
  // (DDERR_INVALIDMODE otherwise). Loses the device's video-memory surfaces.
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel,
                                 DWORD refreshRate = 0, DWORD flags = 0) = 0;

 protected:
  ~IDirectDraw() = default;
};
using IDirectDraw4 = IDirectDraw;

class IDirectDrawSurface : public IUnknown {
 public:
  // Null rectangles mean the whole surface. `fx` is needed for
  // DDBLT_COLORFILL and DDBLT_KEYSRCOVERRIDE; `source` must be null for fills.
  virtual HRESULT Blt(const RECT* target, IDirectDrawSurface* source, const RECT* sourceRect,
                      DWORD flags, const DDBLTFX* fx) = 0;
  // Copies without clipping or stretching to (x, y); a target with a clipper
  // answers DDERR_BLTFASTCANTCLIP.
  virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, const RECT* sourceRect,
                          DWORD flags) = 0;
  // On the front surface of a flip chain: the next back buffer becomes
  // visible. `target` must be null or a surface of the chain.
  virtual HRESULT Flip(IDirectDrawSurface* target, DWORD flags) = 0;
  // First attached surface whose caps contain all of caps->dwCaps; one more
  // reference on it.
  virtual HRESULT GetAttachedSurface(const DDSCAPS2* caps, IDirectDrawSurface** surface) = 0;
  virtual HRESULT GetCaps(DDSCAPS2* caps) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;  // one more reference
  virtual HRESULT GetColorKey(DWORD flags, DDCOLORKEY* key) = 0;  // DDERR_NOCOLORKEY when unset
  // Device context for the graphics interface's BitBlt ("plat/gdi.h").
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC2* desc) = 0;
  virtual HRESULT IsLost() = 0;  // DD_OK or DDERR_SURFACELOST
  // Fills `desc` with size, pitch, pixel format, caps and lpSurface, the
  // first pixel of `rect` (null: the whole surface).
  virtual HRESULT Lock(const RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event) = 0;
  // The argument (the locked pointer or rectangle) is not checked.
  virtual HRESULT Unlock(void* lockedPointerOrRect) = 0;
  // Brings a lost surface back (contents undefined). A primary surface made
  // for another display mode than the one in force answers DDERR_WRONGMODE.
  virtual HRESULT Restore() = 0;
  // Holds a reference on the clipper (released when replaced, detached with
  // null or when the surface dies).
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  // DDCKEY_SRCBLT or DDCKEY_DESTBLT, optionally with DDCKEY_COLORSPACE; a null
  // key removes it.
  virtual HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key) = 0;

 protected:
  ~IDirectDrawSurface() = default;
};
using IDirectDrawSurface4 = IDirectDrawSurface;

class IDirectDrawClipper : public IUnknown {
 public:
  virtual HRESULT GetHWnd(HWND* window) = 0;
  // `flags` must be 0; the window must exist. Blits to a primary surface
  // through the clipper are cut to the window's client area in screen
  // coordinates; to any other surface, to (0, 0, client width, client
  // height). Nothing is drawn while the window is hidden, minimised or
  // destroyed.
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;

 protected:
  ~IDirectDrawClipper() = default;
};

// Obtained from a primary surface with QueryInterface when the device reports
// DDCAPS2_PRIMARYGAMMA (E_NOINTERFACE otherwise). Holds a reference on its
// surface. The ramp belongs to the device and stays after release.
class IDirectDrawGammaControl : public IUnknown {
 public:
  virtual HRESULT GetGammaRamp(DWORD flags, DDGAMMARAMP* ramp) = 0;
  virtual HRESULT SetGammaRamp(DWORD flags, const DDGAMMARAMP* ramp) = 0;

 protected:
  ~IDirectDrawGammaControl() = default;
};

// ---------------------------------------------------------------------------
// Functions.

// One call per display device (PlatDeviceKind::Display) in the configured
// order: GUID (null for a device without one: the primary display driver),
// description, driver name. TRUE asks for the next device.
using LPDDENUMCALLBACKA = BOOL (*)(GUID* guid, const char* description, const char* driverName,
                                   void* context);
using LPDDENUMCALLBACKEXA = BOOL (*)(GUID* guid, const char* description, const char* driverName,
                                     void* context, HMONITOR monitor);

PLAT_API HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, void* context);
// As DirectDrawEnumerateA, plus the other kinds of device that `flags`
// (DDENUM_*) ask for; the monitor handle is null for non-display devices.
PLAT_API HRESULT DirectDrawEnumerateExA(LPDDENUMCALLBACKEXA callback, void* context, DWORD flags);
// `guid` null: the first device without a GUID (else device 0). An unknown
// GUID answers DDERR_INVALIDDIRECTDRAWGUID; `outer` must be null.
PLAT_API HRESULT DirectDrawCreate(const GUID* guid, IDirectDraw** directDraw, IUnknown* outer);
