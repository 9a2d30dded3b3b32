#include <gtest/gtest.h>

#include "plat/debug_output.h"
#include "plat/message_box.h"

TEST(MessageBox, RecordsCallAndAnswersWithFirstButtonByDefault) {
  PlatClearMessageBoxCalls();
  PlatSetMessageBoxAnswer(0);
  EXPECT_EQ(MessageBoxA(nullptr, "No go", nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Try again?", "Cap", MB_YESNO), IDYES);
  const uint16_t wide[] = {'h', 0xE9, 0};
  EXPECT_EQ(MessageBoxW(nullptr, wide, nullptr, MB_OKCANCEL), IDOK);
  const auto& calls = PlatMessageBoxCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].text, "No go");
  EXPECT_FALSE(calls[0].hasCaption);
  EXPECT_EQ(calls[1].caption, "Cap");
  EXPECT_EQ(calls[2].text, "h\xC3\xA9");
  PlatSetMessageBoxAnswer(IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "q", "c", MB_YESNO), IDNO);
  PlatSetMessageBoxAnswer(0);
  PlatClearMessageBoxCalls();
}

TEST(DebugOutput, SinkCapturesText) {
  std::string got;
  PlatSetDebugOutputSink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &got);
  OutputDebugStringA("No unicode dialog file found");
  OutputDebugStringA(nullptr);
  PlatSetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(got, "No unicode dialog file found");
}
