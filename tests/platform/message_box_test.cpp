#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "plat/debug_output.h"
#include "plat/message_box.h"

// Each case leaves the stand-in as it found it, even one an assertion ends
// early: no sink into the case's own (destroyed) storage, standard error
// no longer captured, the default answer, no box recorded.
class MessageBox : public ::testing::Test {
 protected:
  // Capture ends first, so even a test stopped by an assertion does not leave standard error
  // captured for later tests.
  void TearDown() override {
    if (capturing_) EndCapture();
    PlatSetMessageBoxSink(nullptr, nullptr);
    PlatSetMessageBoxAnswer(0);
    PlatClearMessageBoxCalls();
  }
  // Captures standard error and marks it as pending for TearDown.
  void CaptureStderr() {
    testing::internal::CaptureStderr();
    capturing_ = true;
  }
  // Clears the flag before returning what was written since CaptureStderr.
  std::string EndCapture() {
    capturing_ = false;
    return testing::internal::GetCapturedStderr();
  }

 private:
  // True between CaptureStderr and EndCapture.
  bool capturing_ = false;
};

// With answer 0 each box returns its first button: IDOK for MB_OK and MB_OKCANCEL, IDYES for
// MB_YESNO.
TEST_F(MessageBox, RecordsCallAndAnswersWithFirstButtonByDefault) {
  PlatClearMessageBoxCalls();
  PlatSetMessageBoxAnswer(0);
  EXPECT_EQ(MessageBoxA(nullptr, "No go", nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Try again?", "Cap", MB_YESNO), IDYES);
  // Null-terminated UTF-16 text; the record holds it as UTF-8.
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
}

// The sink receives the text as given; the null call adds nothing.
TEST(DebugOutput, SinkCapturesText) {
  std::string got;
  PlatSetDebugOutputSink([](const char* t, void* c) { *static_cast<std::string*>(c) += t; }, &got);
  OutputDebugStringA("No unicode dialog file found");
  OutputDebugStringA(nullptr);
  PlatSetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(got, "No unicode dialog file found");
}

namespace {

// char16_t and uint16_t share size and layout, so the wide literals can be passed to MessageBoxW.
const uint16_t* Wide(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// Sink that appends a copy of each report to a std::vector<std::string> given as context.
void Collect(const char* report, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(report);
}

// One table row: a label for the trace, the answer to configure, a call that shows a box, the
// value it must return and the report it must produce.
struct ReportCase {
  const char* what;
  int setAnswer;  // 0: the box's first button
  // A captureless lambda, so it converts to this function pointer.
  int (*show)();
  int answer;
  const char* report;
};

// Report format: a header with the caption in quotes and the answer's button name, or its number
// when no button has that value, then each text line indented by two spaces. A null caption
// becomes Error, a null text one empty line, and a trailing newline adds an empty line.
const ReportCase kReportCases[] = {
    {"caption given", 0,
     [] {
       return MessageBoxA(nullptr, "Device apparently cannot render in a window, try fullscreen ?",
                          "Morvane Init", MB_YESNO);
     },
     IDYES,
     "message box \"Morvane Init\" answered Yes:\n"
     "  Device apparently cannot render in a window, try fullscreen ?\n"},
    {"no caption: the default one", 0, [] { return MessageBoxA(nullptr, "No go", nullptr, MB_OK); }, IDOK,
     "message box \"Error\" answered OK:\n  No go\n"},
    {"empty caption stays empty", 0, [] { return MessageBoxA(nullptr, "t", "", MB_OK); }, IDOK,
     "message box \"\" answered OK:\n  t\n"},
    {"no text", 0, [] { return MessageBoxA(nullptr, nullptr, "c", MB_OK); }, IDOK,
     "message box \"c\" answered OK:\n  \n"},
    {"wide text and caption as UTF-8", 0,
     [] { return MessageBoxW(nullptr, Wide(u"caf\u00e9 \u20ac"), Wide(u"\u00c9t\u00e9"), MB_OKCANCEL); }, IDOK,
     "message box \"\xC3\x89t\xC3\xA9\" answered OK:\n  caf\xC3\xA9 \xE2\x82\xAC\n"},
    {"wide, no caption", 0, [] { return MessageBoxW(nullptr, Wide(u"w"), nullptr, MB_RETRYCANCEL); }, IDRETRY,
     "message box \"Error\" answered Retry:\n  w\n"},
    {"every line of the text, blank ones too", 0,
     [] { return MessageBoxA(nullptr, "first\nsecond\n\nfourth", "c", MB_ABORTRETRYIGNORE); }, IDABORT,
     "message box \"c\" answered Abort:\n  first\n  second\n  \n  fourth\n"},
    {"text ending in a newline", 0, [] { return MessageBoxA(nullptr, "line\n", "c", MB_OK); }, IDOK,
     "message box \"c\" answered OK:\n  line\n  \n"},
    {"set Cancel", IDCANCEL, [] { return MessageBoxA(nullptr, "q", "c", MB_OKCANCEL); }, IDCANCEL,
     "message box \"c\" answered Cancel:\n  q\n"},
    {"set Ignore", IDIGNORE, [] { return MessageBoxA(nullptr, "q", "c", MB_ABORTRETRYIGNORE); }, IDIGNORE,
     "message box \"c\" answered Ignore:\n  q\n"},
    {"set No", IDNO, [] { return MessageBoxA(nullptr, "q", "c", MB_YESNOCANCEL); }, IDNO,
     "message box \"c\" answered No:\n  q\n"},
    {"set an answer no button has", 42, [] { return MessageBoxA(nullptr, "q", "c", MB_OK); }, 42,
     "message box \"c\" answered 42:\n  q\n"},
    {"set a negative answer", -1, [] { return MessageBoxA(nullptr, "q", "c", MB_OK); }, -1,
     "message box \"c\" answered -1:\n  q\n"},
};

}  // namespace

// With a sink set, every box gives exactly one report there and nothing on standard error.
TEST_F(MessageBox, SinkTakesExactlyOneReportPerBoxAndStandardErrorNothing) {
  PlatClearMessageBoxCalls();
  std::vector<std::string> reports;
  PlatSetMessageBoxSink(Collect, &reports);
  CaptureStderr();
  // Each case clears reports first, so the size check counts that case's report only.
  for (const ReportCase& c : kReportCases) {
    SCOPED_TRACE(c.what);
    reports.clear();
    PlatSetMessageBoxAnswer(c.setAnswer);
    EXPECT_EQ(c.show(), c.answer);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.report);
  }
  // All cases still went to the call record; the record is cleared at the start so only they are
  // counted.
  EXPECT_EQ(EndCapture(), "");
  // Still recorded, whoever takes the reports.
  EXPECT_EQ(PlatMessageBoxCalls().size(), std::size(kReportCases));
}

// The first box goes to the sink; after the sink is cleared the table's reports go to standard
// error, concatenated in table order.
TEST_F(MessageBox, ClearingTheSinkSendsEachReportToStandardError) {
  std::vector<std::string> reports;
  PlatSetMessageBoxSink(Collect, &reports);
  CaptureStderr();
  MessageBoxA(nullptr, "to the sink", nullptr, MB_OK);
  PlatSetMessageBoxSink(nullptr, nullptr);
  std::string expected;
  for (const ReportCase& c : kReportCases) {
    PlatSetMessageBoxAnswer(c.setAnswer);
    c.show();
    expected += c.report;
  }
  // The sink kept only the report sent before it was cleared.
  EXPECT_EQ(EndCapture(), expected);
  EXPECT_EQ(reports, std::vector<std::string>{"message box \"Error\" answered OK:\n  to the sink\n"});
}
