/*
 * Drives the fixture's simulated windowing layer through Win32-style calls and reads the results
 * back through its Plat* inspection hooks. It covers class registration, creation with injected
 * failures, frame metrics, placement and sizing, minimising, destruction and beep counters.
 * MakeWindow creates windows of class TestClass titled Test with TestWindowProc, as the inspection
 * test reads back. PlatFailNext affects only the next creation. PlatReset clears the windows,
 * counters and last error, so handles made before it no longer name windows.
 */
#include "fixture.h"

namespace {

using WindowTest = PlatTest;

// Class names compare without regard to case, so TAVORINE collides with Tavorine. The record keeps
// the first spelling and exactly the style, procedure, icons and cursor given, with the stock icon
// and arrow resolving to the fixture's own handles.
TEST_F(WindowTest, ClassRegistrationIsByNameAndRecordsTheClass) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = TestWindowProc;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hIconSm = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "Tavorine";
  EXPECT_NE(RegisterClassExA(&wc), 0);
  // A second registration fails, also under another case.
  wc.lpszClassName = "TAVORINE";
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  // Only the first registration is recorded; the refused duplicate added nothing.
  const auto classes = PlatWindowClasses();
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].name, "Tavorine");
  EXPECT_EQ(classes[0].style, UINT{CS_HREDRAW | CS_VREDRAW});
  EXPECT_EQ(classes[0].windowProc, &TestWindowProc);
  EXPECT_EQ(classes[0].icon, PlatApplicationIcon());
  EXPECT_EQ(classes[0].smallIcon, PlatApplicationIcon());
  EXPECT_EQ(classes[0].cursor, PlatArrowCursor());
  // wc was value-initialised, so lpszMenuName is null and no menu name is recorded.
  EXPECT_FALSE(classes[0].hasMenuName);
  EXPECT_NE(PlatApplicationIcon(), nullptr);

  // A wrong record size is refused.
  wc.cbSize = 0;
  // A fresh name, so the refusal can come only from cbSize.
  wc.lpszClassName = "Other";
  EXPECT_EQ(RegisterClassExA(&wc), 0);
}

// An unregistered class fails with ERROR_CANNOT_FIND_WND_CLASS. Once MakeWindow has made TestClass
// exist, PlatFailNext fails just the next creation, with its code as the last error, and the
// identical call after it succeeds.
TEST_F(WindowTest, CreationNeedsARegisteredClassAndCanBeMadeToFail) {
  EXPECT_EQ(CreateWindowExA(0, "Nope", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
  MakeWindow(WS_POPUP, 0, 0, 10, 10);
  PlatFailNext(PlatFail::CreateWindow, 1453);
  EXPECT_EQ(CreateWindowExA(0, "TestClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), 1453u);
  EXPECT_NE(CreateWindowExA(0, "TestClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
}

// The fixed metrics: 4-pixel frames, 20-pixel caption and menu.
TEST_F(WindowTest, FrameMetricsOfEachKindOfWindow) {
  struct Case {
    DWORD style;
    BOOL menu;
    RECT adjusted;  // of the client rectangle (0, 0, 640, 480)
  };
  // Frame 4, caption 20, menu 20: WS_OVERLAPPED gives top 0 - 4 - 20 = -24 and bottom 480 + 4; a
  // menu moves the top to -44; a bare popup is unchanged; a bordered popup gets only the frame; a
  // child gets only the menu at -20. WS_VISIBLE alone gets the same frame and caption as
  // WS_OVERLAPPED.
  const Case cases[] = {
      {WS_POPUP, FALSE, {0, 0, 640, 480}},
      {WS_OVERLAPPED, FALSE, {-4, -24, 644, 484}},
      {WS_VISIBLE, FALSE, {-4, -24, 644, 484}},
      {WS_OVERLAPPEDWINDOW, TRUE, {-4, -44, 644, 484}},
      {WS_POPUP | WS_BORDER, FALSE, {-4, -4, 644, 484}},
      {WS_POPUP | WS_CAPTION, FALSE, {-4, -24, 644, 484}},
      {WS_CHILD, TRUE, {0, -20, 640, 480}},
  };
  for (const Case& c : cases) {
    RECT r = {0, 0, 640, 480};
    // Each case starts from the same client rectangle; the style is printed in hex to name the
    // failing case.
    ASSERT_TRUE(AdjustWindowRect(&r, c.style, c.menu));
    EXPECT_EQ(r.left, c.adjusted.left) << std::hex << c.style;
    EXPECT_EQ(r.top, c.adjusted.top) << std::hex << c.style;
    EXPECT_EQ(r.right, c.adjusted.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom, c.adjusted.bottom) << std::hex << c.style;
  }
  EXPECT_EQ(GetSystemMetrics(SM_CXFRAME), kPlatFrameWidth);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), kPlatCaptionHeight);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
}

TEST_F(WindowTest, WindowSizedToAnAdjustedRectangleHasThatClientArea) {
  HWND w = MakeWindow(WS_VISIBLE, 0, 0, 640, 480);
  RECT r = {0, 0, 640, 480};
  // Only the adjusted width and height are used, 648 x 508; the offset is dropped because
  // SWP_NOMOVE keeps the window at 0, 0.
  AdjustWindowRect(&r, WS_VISIBLE, FALSE);
  ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                           SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
  RECT client{};
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // The client origin lies inside the 4-pixel frame and 20-pixel caption, so (0, 0) maps to (4,
  // 24) and (640, 480) to (644, 504), while the outer rectangle ends at 648, 508.
  POINT topLeft = {0, 0}, bottomRight = {640, 480};
  ClientToScreen(w, &topLeft);
  ClientToScreen(w, &bottomRight);
  EXPECT_EQ(topLeft.x, 4);
  EXPECT_EQ(topLeft.y, 24);
  EXPECT_EQ(bottomRight.x, 644);
  EXPECT_EQ(bottomRight.y, 504);
  RECT outer{};
  GetWindowRect(w, &outer);
  EXPECT_EQ(outer.right, 648);
  EXPECT_EQ(outer.bottom, 508);
  POINT back = bottomRight;
  ScreenToClient(w, &back);
  EXPECT_EQ(back.x, 640);
  EXPECT_EQ(back.y, 480);
}

TEST_F(WindowTest, MoveWindowPlacesAndSizesTheWholeWindow) {
  // A popup has no frame, so its client area equals the window size.
  HWND w = MakeWindow(WS_POPUP, 5, 6, 10, 10);
  ASSERT_TRUE(MoveWindow(w, 0, 0, 800, 600, FALSE));
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 800);
  EXPECT_EQ(r.bottom, 600);
  // SWP_NOSIZE keeps the size while moving.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 10, 20, 1, 1, SWP_NOSIZE));
  // The 1 x 1 size was ignored: right = 10 + 800.
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 810);
  EXPECT_EQ(r.bottom, 620);
}

// CloseWindow minimises rather than destroys; while iconic the client area is empty and the window
// sits at kPlatIconicX.
TEST_F(WindowTest, MinimisedWindowHasNoClientAreaUntilRestored) {
  HWND w = MakeWindow(WS_VISIBLE, 0, 0, 300, 200);
  ASSERT_TRUE(CloseWindow(w));
  EXPECT_TRUE(IsWindow(w));  // minimised, not destroyed
  EXPECT_TRUE(IsIconic(w));
  RECT r{};
  GetClientRect(w, &r);
  EXPECT_EQ(r.right, 0);
  EXPECT_EQ(r.bottom, 0);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, kPlatIconicX);
  // A move while minimised changes the placement it comes back to.
  MoveWindow(w, 10, 10, 400, 300, FALSE);
  EXPECT_TRUE(IsIconic(w));
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsIconic(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 410);
  GetClientRect(w, &r);
  // Restored with WS_VISIBLE's frame and caption: 400 - 8 = 392 wide, 300 - 8 - 20 = 272 tall.
  EXPECT_EQ(r.right, 400 - 2 * kPlatFrameWidth);
  EXPECT_EQ(r.bottom, 300 - 2 * kPlatFrameWidth - kPlatCaptionHeight);
}

TEST_F(WindowTest, InspectionReportsStylesAndState) {
  // An unknown class fails here and leaves no record, so PlatWindows later lists only the window
  // made below.
  HWND w = CreateWindowExA(WS_EX_TOPMOST, "Missing", "T", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(w, nullptr);
  w = MakeWindow(WS_VISIBLE, 0, 0, 100, 100);
  PlatWindowInfo info;
  ASSERT_TRUE(PlatGetWindowInfo(w, &info));
  EXPECT_EQ(info.className, "TestClass");
  EXPECT_EQ(info.title, "Test");
  EXPECT_TRUE(info.visible);
  EXPECT_EQ(info.windowProc, &TestWindowProc);
  // A destroyed handle fails IsWindow and GetClientRect, which sets ERROR_INVALID_WINDOW_HANDLE;
  // info.windowRect is only a scratch output. An arbitrary integer is not a window either.
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(GetClientRect(w, &info.windowRect));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(uintptr_t{12345})));
  // Destroyed windows stay listed, marked destroyed.
  ASSERT_EQ(PlatWindows().size(), 1u);
  EXPECT_TRUE(PlatWindows()[0].destroyed);
  // A handle from before a reset names no window after it.
  HWND old = MakeWindow(WS_POPUP, 0, 0, 1, 1);
  PlatReset();
  EXPECT_FALSE(IsWindow(old));
  // Handles are not reused across a reset.
  EXPECT_NE(MakeWindow(WS_POPUP, 0, 0, 1, 1), old);
}

TEST_F(WindowTest, BeepsAreCountedAndLastErrorIsKept) {
  // Each MessageBeep succeeds and is counted whatever its type; lastBeepType keeps only the
  // latest.
  EXPECT_TRUE(MessageBeep(0xFFFFFFFF));
  EXPECT_TRUE(MessageBeep(0x30));
  EXPECT_EQ(PlatGetCounters().beeps, 2u);
  EXPECT_EQ(PlatGetCounters().lastBeepType, 0x30u);
  SetLastError(42);
  EXPECT_EQ(GetLastError(), 42u);
  // PlatReset zeroes the beep count and the last error.
  PlatReset();
  EXPECT_EQ(PlatGetCounters().beeps, 0u);
  EXPECT_EQ(GetLastError(), 0u);
}

}  // namespace
