#pragma once
// Direct3D 6 side of the stand-in: the Direct3D object of a DirectDraw
// object, its devices, viewports and textures, and a rasteriser that really
// draws pre-transformed, textured, colour-keyed and blended triangles into
// the stand-in's surfaces. Only what the Direct3D plug-in calls is here.
//
// Objects:
//  - IDirect3D3 is another face of the DirectDraw object (QueryInterface of
//    IDirectDraw4 for IID_IDirect3D3): it shares the DirectDraw object's
//    reference count. IDirect3DTexture2 is likewise a face of a surface
//    (QueryInterface of a DDSCAPS_TEXTURE surface); its QueryInterface for
//    IID_IDirectDrawSurface4 maps back to the surface.
//  - Devices and viewports are objects of their own, counted in the live
//    objects of "plat/testing.h". A device holds a reference on its render
//    target, on every viewport added to it and on each texture set on it; it
//    releases them when it dies. Calls on released objects answer
//    DDERR_INVALIDOBJECT and are recorded as uses after release.
//  - EnumDevices reports the devices configured for the DirectDraw device,
//    EnumTextureFormats its texture formats, each in the configured order.
//  - CreateDevice needs a configured device GUID (else DDERR_INVALIDPARAMS),
//    a live surface made with DDSCAPS_3DDEVICE (else DDERR_INVALIDCAPS) of
//    RGB565, RGB555 or XRGB8888 whose depth the device lists in its
//    description's render bit depths (else DDERR_INVALIDPIXELFORMAT).
//
// Calls the rasteriser does not model are accepted and named in the
// "unsupported" list of "plat/testing.h": a render state other than those
// below, a value of a modelled state outside the set below, any stage state
// of stages 1 to 7 other than COLOROP / ALPHAOP DISABLE, a texture on stage
// 1 or higher, DrawPrimitive flags other than WAIT and DONOTCLIP, another
// primitive or vertex format. While an unsupported value of a modelled state
// (or a texture on stage 1) is in force, DrawPrimitive draws nothing and
// answers DDERR_UNSUPPORTED, so an unmodelled draw never passes for a right
// one. SetTransform and SetLightState are accepted, kept and have no effect.
//
// DrawPrimitive, exactly:
//  - Vertices: format 0x144 only (x, y, z, rhw, diffuse ARGB, u, v; 28
//    bytes, see D3DTLVERTEX144); z and rhw are not read. Primitives:
//    D3DPT_TRIANGLESTRIP (triangle k: v(k), v(k+1), v(k+2)) and
//    D3DPT_TRIANGLEFAN (v0, v(k), v(k+1)), 3 to 64 vertices. Another
//    primitive, format or count answers DDERR_INVALIDPARAMS and draws
//    nothing. Outside BeginScene / EndScene: D3DERR_SCENE_NOT_IN_SCENE.
//    Without a current viewport: D3DERR_NOCURRENTVIEWPORT. A locked render
//    target answers DDERR_SURFACEBUSY, a lost one DDERR_SURFACELOST. Drawing
//    is done inside the call.
//  - Culling: D3DCULL_NONE draws both windings. Winding is by the signed area
//    A = (x1 - x0)(y2 - y0) - (y1 - y0)(x2 - x0) of the snapped positions
//    (y grows downwards): A > 0 is clockwise on screen. D3DCULL_CW culls
//    A > 0, D3DCULL_CCW (the default) culls A < 0. The odd triangles of a
//    strip count with their winding reversed, so a strip has one winding.
//    A drawn triangle with A < 0 is taken as (v0, v2, v1), so that A > 0.
//  - Coverage: positions snapped to 1/16 pixel, s = floor(16 p + 0.5).
//    Pixel (px, py) is covered when its centre, the integer point (px, py),
//    lies inside the triangle; edge functions are exact 64-bit integers. A
//    centre exactly on an edge belongs to the triangle only when the edge is
//    a top edge (horizontal, the triangle below it) or a left edge (the
//    triangle to its right). A = 0, a NaN or infinite x or y, or a position
//    beyond +-2^26 pixels draws nothing. Every triangle is cut to the current
//    viewport's rectangle (dwX, dwY, dwWidth, dwHeight) and the render
//    target, whatever D3DDP_DONOTCLIP says. So a quad or fan from (X - 0.5,
//    Y - 0.5) to (X + 63.5, Y + 63.5) covers exactly the 64 x 64 pixels from
//    (X, Y), and the triangles of one strip or fan never cover a pixel twice.
//  - Interpolation (affine): with E1 and E2 the edge functions of the edges
//    v2->v0 and v0->v1 at the pixel centre, w1 = E1 * (1 / A) and
//    w2 = E2 * (1 / A) in double precision, and an attribute is
//    a0 + w1 (a1 - a0) + w2 (a2 - a0). Diffuse channels and alpha are then
//    rounded to nearest (floor(x + 0.5)) and clamped to 0 to 255; u and v
//    are not rounded.
//  - Sampling (stage 0; without a texture the texture reads opaque white):
//    point: texel i = clamp(floor(u W), 0, W - 1), j = clamp(floor(v H), 0,
//    H - 1). Linear (chosen by D3DTSS_MAGFILTER): x = u W - 0.5,
//    i0 = floor(x), wx = floor((x - i0) 256 + 0.5), neighbours i0 and i0 + 1
//    clamped to the texture, likewise y; each channel is
//    (sum of texel x weight products + 32768) >> 16 with the weights
//    (256 - wx)(256 - wy), wx (256 - wy), (256 - wx) wy, wx wy. Texels decode
//    by the format's masks, each channel widened to 8 bits by bit
//    replication; a format without alpha mask gives alpha 255.
//  - Colour key (D3DRENDERSTATE_COLORKEYENABLE and a texture with a source
//    key): the pixel is discarded when the point-sampled raw texel lies in
//    [low, high] of the key; with linear filtering the key is tested on that
//    nearest texel and the raw neighbours are filtered.
//  - Stage 0: operations MODULATE, SELECTARG1, SELECTARG2, ADDSMOOTH and
//    DISABLE over D3DTA_TEXTURE, D3DTA_DIFFUSE and D3DTA_CURRENT (the
//    diffuse colour at stage 0), 8 bits per channel:
//    modulate(a, b) = (a b + 127) / 255, so 255 is an exact identity;
//    addsmooth(a, b) = min(255, a + b - modulate(a, b)). A colour operation
//    DISABLE turns the stage off: colour and alpha are the diffuse ones. An
//    alpha operation DISABLE gives the diffuse alpha.
//  - Alpha test (D3DRENDERSTATE_ALPHATESTENABLE): the stage's alpha against
//    D3DRENDERSTATE_ALPHAREF by D3DRENDERSTATE_ALPHAFUNC (the eight
//    D3DCMP_ functions); failing pixels are discarded.
//  - Blending (D3DRENDERSTATE_ALPHABLENDENABLE): per channel
//    out = min(255, d(s Fs) + d(t Fd)), d(x) = (x + 127) / 255, s the source,
//    t the target read back by bit replication; factors ZERO, ONE, SRCALPHA,
//    INVSRCALPHA and SRCCOLOR. Blending off writes the source.
//  - Writing: RGB565 and RGB555 by truncation to 5 or 6 bits (bit 15 zero in
//    RGB555), XRGB8888 as is with a zero top byte; no dithering.
#include "plat/ddraw.h"

// ---------------------------------------------------------------------------
// Result codes.

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeResult(0x887602F8u);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeResult(0x887602F9u);
constexpr HRESULT D3DERR_SCENE_END_FAILED = MakeResult(0x887602FBu);
constexpr HRESULT D3DERR_NOCURRENTVIEWPORT = MakeResult(0x88760310u);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = MakeResult(0x88760311u);
constexpr HRESULT D3DERR_VIEWPORTDATANOTSET = MakeResult(0x88760312u);

// ---------------------------------------------------------------------------
// Values.

using D3DVALUE = float;
using D3DCOLOR = DWORD;  // 0xAARRGGBB
using D3DCOLORMODEL = DWORD;

enum : D3DCOLORMODEL { D3DCOLOR_MONO = 1, D3DCOLOR_RGB = 2 };

// Render bit depths of a device description.
enum : DWORD { DDBD_8 = 0x800, DDBD_16 = 0x400, DDBD_24 = 0x200, DDBD_32 = 0x100 };

// D3DPRIMCAPS::dwShadeCaps.
enum : DWORD {
  D3DPSHADECAPS_COLORFLATRGB = 0x00000002,
  D3DPSHADECAPS_COLORGOURAUDRGB = 0x00000008,
  D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x00004000,
};

// D3DDEVICEDESC::dwTextureOpCaps.
enum : DWORD {
  D3DTEXOPCAPS_DISABLE = 0x00000001,
  D3DTEXOPCAPS_SELECTARG1 = 0x00000002,
  D3DTEXOPCAPS_SELECTARG2 = 0x00000004,
  D3DTEXOPCAPS_MODULATE = 0x00000008,
  D3DTEXOPCAPS_ADD = 0x00000040,
  D3DTEXOPCAPS_ADDSMOOTH = 0x00000400,
};

// D3DDEVICEDESC::dwFlags: which members are valid.
enum : DWORD {
  D3DDD_COLORMODEL = 0x00000001,
  D3DDD_DEVCAPS = 0x00000002,
  D3DDD_TRICAPS = 0x00000010,
  D3DDD_DEVICERENDERBITDEPTH = 0x00000080,
};

enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits.
enum : DWORD {
  D3DFVF_XYZ = 0x002,
  D3DFVF_XYZRHW = 0x004,
  D3DFVF_DIFFUSE = 0x040,
  D3DFVF_SPECULAR = 0x080,
  D3DFVF_TEX1 = 0x100,
};

// DrawPrimitive flags.
enum : DWORD { D3DDP_WAIT = 0x1, D3DDP_DONOTCLIP = 0x4, D3DDP_DONOTUPDATEEXTENTS = 0x8 };

// The one vertex layout DrawPrimitive reads (0x144).
struct D3DTLVERTEX144 {
  D3DVALUE sx, sy, sz, rhw;
  D3DCOLOR diffuse;
  D3DVALUE tu, tv;
};
static_assert(sizeof(D3DTLVERTEX144) == 28, "the vertex layout 0x144 is 28 bytes");

enum D3DRENDERSTATETYPE : DWORD {
  D3DRENDERSTATE_ZENABLE = 7,
  D3DRENDERSTATE_SHADEMODE = 9,
  D3DRENDERSTATE_ZWRITEENABLE = 14,
  D3DRENDERSTATE_ALPHATESTENABLE = 15,
  D3DRENDERSTATE_SRCBLEND = 19,
  D3DRENDERSTATE_DESTBLEND = 20,
  D3DRENDERSTATE_CULLMODE = 22,
  D3DRENDERSTATE_ZFUNC = 23,
  D3DRENDERSTATE_ALPHAREF = 24,
  D3DRENDERSTATE_ALPHAFUNC = 25,
  D3DRENDERSTATE_DITHERENABLE = 26,
  D3DRENDERSTATE_ALPHABLENDENABLE = 27,
  D3DRENDERSTATE_FOGENABLE = 28,
  D3DRENDERSTATE_SPECULARENABLE = 29,
  D3DRENDERSTATE_COLORKEYENABLE = 41,
};

enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
};

enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};

enum D3DTEXTURESTAGESTATETYPE : DWORD {
  D3DTSS_COLOROP = 1,
  D3DTSS_COLORARG1 = 2,
  D3DTSS_COLORARG2 = 3,
  D3DTSS_ALPHAOP = 4,
  D3DTSS_ALPHAARG1 = 5,
  D3DTSS_ALPHAARG2 = 6,
  D3DTSS_ADDRESS = 12,
  D3DTSS_MAGFILTER = 16,
  D3DTSS_MINFILTER = 17,
  D3DTSS_MIPFILTER = 18,
};

enum D3DTEXTUREOP : DWORD {
  D3DTOP_DISABLE = 1,
  D3DTOP_SELECTARG1 = 2,
  D3DTOP_SELECTARG2 = 3,
  D3DTOP_MODULATE = 4,
  D3DTOP_MODULATE2X = 5,
  D3DTOP_ADD = 7,
  D3DTOP_ADDSMOOTH = 11,
};

// Texture arguments and their modifiers.
enum : DWORD {
  D3DTA_DIFFUSE = 0x0,
  D3DTA_CURRENT = 0x1,
  D3DTA_TEXTURE = 0x2,
  D3DTA_TFACTOR = 0x3,
  D3DTA_COMPLEMENT = 0x10,
  D3DTA_ALPHAREPLICATE = 0x20,
};

enum D3DTEXTUREADDRESS : DWORD { D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3 };
enum D3DTEXTUREMAGFILTER : DWORD { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER : DWORD { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
enum D3DTEXTUREMIPFILTER : DWORD { D3DTFP_NONE = 1, D3DTFP_POINT = 2 };

enum D3DTRANSFORMSTATETYPE : DWORD {
  D3DTRANSFORMSTATE_WORLD = 1,
  D3DTRANSFORMSTATE_VIEW = 2,
  D3DTRANSFORMSTATE_PROJECTION = 3,
};

enum D3DLIGHTSTATETYPE : DWORD {
  D3DLIGHTSTATE_MATERIAL = 1,
  D3DLIGHTSTATE_AMBIENT = 2,
  D3DLIGHTSTATE_COLORMODEL = 3,
};

// ---------------------------------------------------------------------------
// Records.

struct D3DMATRIX {
  D3DVALUE _11, _12, _13, _14;
  D3DVALUE _21, _22, _23, _24;
  D3DVALUE _31, _32, _33, _34;
  D3DVALUE _41, _42, _43, _44;
};

struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps;
  DWORD dwRasterCaps;
  DWORD dwZCmpCaps;
  DWORD dwSrcBlendCaps;
  DWORD dwDestBlendCaps;
  DWORD dwAlphaCmpCaps;
  DWORD dwShadeCaps;  // D3DPSHADECAPS_*
  DWORD dwTextureCaps;
  DWORD dwTextureFilterCaps;
  DWORD dwTextureBlendCaps;
  DWORD dwTextureAddressCaps;
};

struct D3DDEVICEDESC {
  DWORD dwSize;  // sizeof(D3DDEVICEDESC)
  DWORD dwFlags;  // D3DDD_*
  D3DCOLORMODEL dcmColorModel;  // 0 when the device is not hardware
  DWORD dwDevCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;  // DDBD_*
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMaxBufferSize;
  DWORD dwMaxVertexCount;
  DWORD dwMinTextureWidth, dwMinTextureHeight;
  DWORD dwMaxTextureWidth, dwMaxTextureHeight;
  DWORD dwTextureOpCaps;  // D3DTEXOPCAPS_*
  WORD wMaxTextureBlendStages;
  WORD wMaxSimultaneousTextures;
};

struct D3DVIEWPORT2 {
  DWORD dwSize;  // sizeof(D3DVIEWPORT2)
  DWORD dwX, dwY;  // the rectangle drawing is cut to
  DWORD dwWidth, dwHeight;
  D3DVALUE dvClipX, dvClipY;  // kept, not used: vertices come transformed
  D3DVALUE dvClipWidth, dvClipHeight;
  D3DVALUE dvMinZ, dvMaxZ;
};

// ---------------------------------------------------------------------------
// Interfaces.

constexpr IID IID_IDirect3D3 = {0x706C6174, 0x0003, 0x0010, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x10}};
constexpr IID IID_IDirect3DDevice3 = {0x706C6174, 0x0003, 0x0011, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x11}};
constexpr IID IID_IDirect3DViewport3 = {0x706C6174, 0x0003, 0x0012, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x12}};
constexpr IID IID_IDirect3DTexture2 = {0x706C6174, 0x0002, 0x0013, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x13}};
// Device identifiers of the default machine (any GUID may be configured).
constexpr GUID IID_IDirect3DRGBDevice = {0x706C6174, 0x0001, 0x0020, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x20}};
constexpr GUID IID_IDirect3DHALDevice = {0x706C6174, 0x0002, 0x0020, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x20}};
constexpr GUID IID_IDirect3DMMXDevice = {0x706C6174, 0x0003, 0x0020, {0x73, 0x74, 0x61, 0x6E, 0x64, 0x69, 0x6E, 0x20}};
using REFCLSID = const GUID&;

// Callback answers of the enumerations.
enum : HRESULT { D3DENUMRET_CANCEL = 0, D3DENUMRET_OK = 1 };

// One call per device: GUID (null when the device was configured without
// one), description, name, hardware and emulation descriptions.
using LPD3DENUMDEVICESCALLBACK = HRESULT (*)(GUID* guid, char* description, char* name,
                                             D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                                             void* context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);

class IDirect3DDevice3;
class IDirect3DViewport3;

class IDirect3D3 : public IUnknown {
 public:
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, void* context) = 0;
  // `outer` must be null.
  virtual HRESULT CreateDevice(REFCLSID guid, IDirectDrawSurface4* target, IDirect3DDevice3** device,
                               IUnknown* outer) = 0;
  virtual HRESULT CreateViewport(IDirect3DViewport3** viewport, IUnknown* outer) = 0;

 protected:
  ~IDirect3D3() = default;
};

class IDirect3DTexture2 : public IUnknown {
 protected:
  ~IDirect3DTexture2() = default;
};

class IDirect3DViewport3 : public IUnknown {
 public:
  // dwSize must be set; the rectangle is kept as given.
  virtual HRESULT SetViewport2(const D3DVIEWPORT2* data) = 0;
  virtual HRESULT GetViewport2(D3DVIEWPORT2* data) = 0;

 protected:
  ~IDirect3DViewport3() = default;
};

class IDirect3DDevice3 : public IUnknown {
 public:
  // A viewport belongs to at most one device (DDERR_INVALIDPARAMS otherwise).
  virtual HRESULT AddViewport(IDirect3DViewport3* viewport) = 0;
  // The viewport must have been added and given its data.
  virtual HRESULT SetCurrentViewport(IDirect3DViewport3* viewport) = 0;
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE which, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetLightState(D3DLIGHTSTATETYPE which, DWORD value) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD* value) = 0;
  // Stages 0 to 7; null removes the texture. Holds a reference on it.
  virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture2* texture) = 0;
  // D3DERR_SCENE_IN_SCENE inside a scene.
  virtual HRESULT BeginScene() = 0;
  // D3DERR_SCENE_NOT_IN_SCENE outside a scene.
  virtual HRESULT EndScene() = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD vertexFormat, void* vertices, DWORD count,
                                DWORD flags) = 0;
  virtual HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context) = 0;

 protected:
  ~IDirect3DDevice3() = default;
};
