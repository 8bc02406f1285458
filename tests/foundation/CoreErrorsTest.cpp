/*
 * Covers the shared error and helper layer that the rest of the client builds on. CAppException
 * builds its what() text from a code, a function name with its source line, and a detail, and it
 * keeps the code for GetErrorCode. CTLIError and Helper::SetReturnParam use the same output
 * protocol: a null buffer asks for the size, an exact fit is copied, and a short buffer is
 * refused. CTLIError reports through return values, while SetReturnParam throws CAppException. The
 * later tests cover MsgComposer's length cap, the text and environment helpers, and CStopWatch
 * laps.
 */
#include "AppException.h"
#include "Helper.h"
#include "StopWatch.h"
#include "TLIError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

using namespace GenICam::Client;

namespace {
// The initial text of a thread's error record is 29 characters, so size queries report 30 counting
// the terminator.
const char kInitialErrTxt[] = "[0]TLError{No error occurred}";
// The detail text of the too-small-buffer exception, compared byte for byte.
const char kBufferTooSmall[] = "User\xA1\xAE" "s Buffer is too small.";

// Runs fn and returns the CAppException it threw (fails the test otherwise).
template <typename Fn>
CAppException Caught(Fn fn)
{
    // Returns a copy of the exception fn throws. If fn returns normally, a failure is recorded and
    // a placeholder with code 0 is returned so callers can still read what().
    try
    {
        fn();
    }
    catch (CAppException& e)
    {
        return e;
    }
    ADD_FAILURE() << "no CAppException thrown";
    return CAppException("none", 0, 0, "");
}
} // namespace

TEST(MsgComposer, CutsLongResultToFirst1023Characters)
{
    std::string strLong(1500, 'x');
    // The letters cycle a to z, so a result cut at the wrong offset would not compare equal.
    for (size_t i = 0; i < strLong.size(); ++i)
        strLong[i] = static_cast<char>('a' + i % 26);
    // Anything past 1023 characters is cut off, and a result of exactly 1023 passes unchanged.
    const std::string strOut = Helper::MsgComposer("%s", strLong.c_str());
    EXPECT_EQ(1023u, strOut.size());
    EXPECT_EQ(strLong.substr(0, 1023), strOut);
    EXPECT_EQ(std::string(1023, 'y'), Helper::MsgComposer("%s", std::string(1023, 'y').c_str()));
}

TEST(MsgComposer, ArgumentTextWithPercentSignsIsCopiedVerbatim)
{
    // The argument text is inserted once and not formatted again, so its %s and %n appear
    // literally.
    EXPECT_EQ("model %s%n(02-00)", Helper::MsgComposer("%s(%s)", "model %s%n", "02-00"));
}

TEST(AppException, MessageHasCodeFunctionLineAndDetail)
{
    CAppException e("Receive", 349, -1011, "x");
    // The layout is {code}{function:line[line]}{detail}.
    EXPECT_STREQ("{-1011}{Receive:line[349]}{x}", e.what());
    EXPECT_EQ(-1011, e.GetErrorCode());
}

TEST(AppException, StdExceptionHandlerGetsComposedMessage)
{
    try
    {
        // Caught as std::exception, so the composed text must come back through the virtual
        // what().
        throw CAppException("__RecvEnumPacket", 200, -1011, "Timeout!");
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ("{-1011}{__RecvEnumPacket:line[200]}{Timeout!}", e.what());
    }
}

TEST(AppException, CopyAndAssignmentKeepCodeAndMessage)
{
    CAppException a("Open", 166, -1010, "socket error 99");
    CAppException b(a);
    CAppException c("x", 1, 2, "y");
    c = a;
    CAppException& self = c;
    // Self-assignment through a reference must keep both the code and the message.
    c = self;
    EXPECT_STREQ(a.what(), b.what());
    EXPECT_STREQ(a.what(), c.what());
    EXPECT_EQ(-1010, b.GetErrorCode());
    EXPECT_EQ(-1010, c.GetErrorCode());
}

TEST(TLIError, FreshThreadReportsInitialTextAndSize)
{
    // A new thread gets a fresh record that earlier tests on the main thread have not touched.
    // Repeat GetInstance calls within one thread return the same object.
    std::thread t([] {
        CTLIError* pErr = CTLIError::GetInstance();
        EXPECT_EQ(pErr, CTLIError::GetInstance());
        int nCode = 77;
        size_t nSize = 0;
        // A null buffer returns 0, sets size to 30 and overwrites the caller's 77 with the
        // record's code 0.
        EXPECT_EQ(0, pErr->GetErrTxt(&nCode, NULL, &nSize));  // size query
        EXPECT_EQ(30u, nSize);
        EXPECT_EQ(0, nCode);

        char szBuf[64];
        std::memset(szBuf, '#', sizeof(szBuf));
        nSize = sizeof(szBuf);
        nCode = 77;
        EXPECT_EQ(0, pErr->GetErrTxt(&nCode, szBuf, &nSize));
        EXPECT_STREQ(kInitialErrTxt, szBuf);
        EXPECT_EQ(30u, nSize);
        EXPECT_EQ(0, nCode);
    });
    t.join();
}

TEST(TLIError, GetErrTxtRejectsSmallBufferAndNullArguments)
{
    std::thread t([] {
        CTLIError* pErr = CTLIError::GetInstance();
        char szBuf[30];
        std::memset(szBuf, '#', sizeof(szBuf));
        int nCode = 77;
        size_t nSize = 10;
        // A 10-byte buffer returns -1009 and writes the needed 30 into size. The code and the
        // buffer stay untouched.
        EXPECT_EQ(-1009, pErr->GetErrTxt(&nCode, szBuf, &nSize));
        EXPECT_EQ(30u, nSize);
        EXPECT_EQ(77, nCode);
        EXPECT_EQ('#', szBuf[0]);

        // Exactly text length + 1 fits.
        nSize = 30;
        EXPECT_EQ(0, pErr->GetErrTxt(&nCode, szBuf, &nSize));
        EXPECT_STREQ(kInitialErrTxt, szBuf);

        // A null code pointer or a null size pointer returns -1009 instead of throwing.
        EXPECT_EQ(-1009, pErr->GetErrTxt(NULL, szBuf, &nSize));
        EXPECT_EQ(-1009, pErr->GetErrTxt(&nCode, szBuf, NULL));
    });
    t.join();
}

TEST(TLIError, NullTextKeepsPreviousTextAndEachThreadHasItsOwnRecord)
{
    auto worker = [](int nCode, const char* pText, std::string* pOutText, int* pOutCode) {
        CTLIError* pErr = CTLIError::GetInstance();
        pErr->SetErrTxt(nCode, pText);
        // A null text changes only the code, so each thread reads back its own earlier text with
        // code -1010.
        pErr->SetErrTxt(-1010, NULL);
        char szBuf[128];
        size_t nSize = sizeof(szBuf);
        pErr->GetErrTxt(pOutCode, szBuf, &nSize);
        *pOutText = szBuf;
    };
    std::string strA, strB;
    int nA = 0, nB = 0;
    // Two threads set different texts at once, and each reads back its own, so the record is per
    // thread.
    std::thread ta(worker, -1001, "{-1001}{first}", &strA, &nA);
    std::thread tb(worker, -1011, "{-1011}{second}", &strB, &nB);
    ta.join();
    tb.join();
    EXPECT_EQ("{-1001}{first}", strA);
    EXPECT_EQ("{-1011}{second}", strB);
    EXPECT_EQ(-1010, nA);
    EXPECT_EQ(-1010, nB);

    // This thread's own record is untouched by the others.
    int nCode = 5;
    char szBuf[64];
    size_t nSize = sizeof(szBuf);
    CTLIError::GetInstance()->GetErrTxt(&nCode, szBuf, &nSize);
    EXPECT_STREQ(kInitialErrTxt, szBuf);
    EXPECT_EQ(0, nCode);
}

TEST(SetReturnParam, TextFormSizeQueryExactFitAndTooSmall)
{
    const std::string strValue = "ABC(02-00-00-AA-BB-CC)";
    const size_t nNeed = strValue.size() + 1;

    int nType = 0;
    size_t nSize = 0;
    // A null buffer is a size query: type 1, and size is 22 characters plus one, so 23.
    Helper::SetReturnParam(NULL, &nSize, &nType, strValue);
    EXPECT_EQ(1, nType);
    EXPECT_EQ(nNeed, nSize);

    char szBuf[64];
    std::memset(szBuf, '#', sizeof(szBuf));
    nSize = nNeed;
    Helper::SetReturnParam(szBuf, &nSize, &nType, strValue);
    EXPECT_STREQ(strValue.c_str(), szBuf);
    EXPECT_EQ(nNeed, nSize);

    std::memset(szBuf, '#', sizeof(szBuf));
    // One byte short throws -1009. The type is already set to 1, the size stays as given, and the
    // buffer is untouched.
    nSize = nNeed - 1;
    nType = 0;
    CAppException e = Caught([&] { Helper::SetReturnParam(szBuf, &nSize, &nType, strValue); });
    EXPECT_EQ(-1009, e.GetErrorCode());
    EXPECT_EQ(std::string("{-1009}{SetReturnParam:line[301]}{") + kBufferTooSmall + "}", e.what());
    EXPECT_EQ(nNeed - 1, nSize);
    EXPECT_EQ(1, nType);
    EXPECT_EQ('#', szBuf[0]);
}

TEST(SetReturnParam, IntegerFormWritesTypeBeforeSizeCheck)
{
    int nType = 0;
    size_t nSize = 3;
    int32_t nOut = -7;
    // The integer form needs 4 bytes. It writes type 5 before checking the size, so a failed call
    // still changes the type.
    CAppException e = Caught([&] { Helper::SetReturnParam(&nOut, &nSize, &nType, 1000); });
    EXPECT_EQ(std::string("{-1009}{SetReturnParam:line[345]}{") + kBufferTooSmall + "}", e.what());
    EXPECT_EQ(5, nType);
    EXPECT_EQ(3u, nSize);
    EXPECT_EQ(-7, nOut);

    nSize = 4;
    Helper::SetReturnParam(&nOut, &nSize, &nType, 1000);
    EXPECT_EQ(1000, nOut);
    EXPECT_EQ(4u, nSize);
}

TEST(SetReturnParam, NullArgumentsGiveTheirOwnTexts)
{
    int nType = 0;
    size_t nSize = 8;
    char szBuf[8];
    const unsigned char data[2] = {1, 2};
    struct Case
    {
        std::function<void()> call;
        const char* expected;
    } cases[] = {
        {[&] { Helper::SetReturnParam(szBuf, &nSize, NULL, std::string("a")); },
         "{-1009}{SetReturnParam:line[281]}{Invalid Point of pType.}"},
        {[&] { Helper::SetReturnParam(szBuf, NULL, &nType, std::string("a")); },
         "{-1009}{SetReturnParam:line[287]}{Invalid Point of pSize.}"},
        {[&] { Helper::SetReturnParam(szBuf, &nSize, NULL, 1); },
         "{-1009}{SetReturnParam:line[327]}{Invalid Point of pType.}"},
        {[&] { Helper::SetReturnParam(szBuf, NULL, &nType, 1); },
         "{-1009}{SetReturnParam:line[333]}{Invalid Point of Size.}"},
        {[&] { Helper::SetReturnParam(szBuf, &nSize, &nType, 9, NULL, 2); },
         "{-1001}{SetReturnParam:line[232]}{unexpected Error.}"},
        {[&] { Helper::SetReturnParam(szBuf, &nSize, NULL, 9, data, 2); },
         "{-1009}{SetReturnParam:line[238]}{Invalid Point of pType.}"},
        {[&] { Helper::SetReturnParam(szBuf, NULL, &nType, 9, data, 2); },
         "{-1009}{SetReturnParam:line[244]}{Invalid Point of Size.}"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.expected, Caught(c.call).what());
}

TEST(SetReturnParam, RawFormCopiesCallersTypeAndBytes)
{
    const unsigned char data[3] = {0xDE, 0xAD, 0x00};
    unsigned char out[3] = {0, 0, 0};
    int nType = 0;
    size_t nSize = 3;
    // The raw form stores the caller's type, 9, and copies the bytes as given. Asking for 3 bytes
    // with size 2 throws -1009.
    Helper::SetReturnParam(out, &nSize, &nType, 9, data, sizeof(data));
    EXPECT_EQ(9, nType);
    EXPECT_EQ(0, std::memcmp(out, data, 3));
    nSize = 2;
    EXPECT_EQ(std::string("{-1009}{SetReturnParam:line[256]}{") + kBufferTooSmall + "}",
              Caught([&] { Helper::SetReturnParam(out, &nSize, &nType, 9, data, 3); }).what());
}

TEST(Helper, SystemCounterIsWallClockMilliseconds)
{
    const int64_t nBefore = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
    // Milliseconds since the epoch on the system clock, within one second of a reading taken just
    // before.
    const int64_t nNow = Helper::GetSystemCounterMs();
    EXPECT_GE(nNow, nBefore);
    EXPECT_LT(nNow - nBefore, 1000);
}

TEST(Helper, TextUtilities)
{
    EXPECT_EQ("abc-1", Helper::tolower("AbC-1"));
    // The result ends at the embedded NUL, so only "abc" is converted.
    EXPECT_EQ("ABC", Helper::toupper(std::string("abc\0def", 7)));
    // A string within the limit is returned whole. A longer one gives "" unless the last flag is
    // true, in which case it is cut to the limit.
    EXPECT_EQ("abc", Helper::CheckStrLen("abc", 3, false));
    EXPECT_EQ("", Helper::CheckStrLen("abcd", 3, false));
    EXPECT_EQ("abc", Helper::CheckStrLen("abcd", 3, true));

    setenv("KESTREL_TEST_VAR", "value", 1);
    unsetenv("KESTREL_TEST_UNSET");
    // $(NAME) is replaced by the variable's value. With true, spaces are encoded as %20. An
    // unterminated "$(" is left as it is.
    EXPECT_EQ("a value b", Helper::ReplaceEnvironmentVariables("a $(KESTREL_TEST_VAR) b", false));
    EXPECT_EQ("a%20b", Helper::ReplaceEnvironmentVariables("a b", true));
    EXPECT_EQ("a $(x", Helper::ReplaceEnvironmentVariables("a $(x", false));
    try
    {
        // An unset variable throws runtime_error naming the variable.
        Helper::ReplaceEnvironmentVariables("$(KESTREL_TEST_UNSET)", false);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ("Environment variable 'KESTREL_TEST_UNSET' not found", e.what());
    }
    // A 256-character value is rejected with runtime_error.
    setenv("KESTREL_TEST_VAR", std::string(256, 'v').c_str(), 1);
    EXPECT_THROW(Helper::ReplaceEnvironmentVariables("$(KESTREL_TEST_VAR)", false), std::runtime_error);
    unsetenv("KESTREL_TEST_VAR");
}

TEST(StopWatch, LapRestartsFromTheLastStop)
{
    CStopWatch sw;
    sw.Start();
    const int64_t nStart = Helper::GetSystemCounterMs();
    // Wait for the clock to move on (bounded), not a fixed sleep.
    while (Helper::GetSystemCounterMs() - nStart < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Stop(true) returns the milliseconds since the last start and restarts the lap, so the second
    // Stop measures only the time since the first.
    const double dFirst = sw.Stop(true);
    EXPECT_GE(dFirst, 30.0);
    EXPECT_LT(dFirst, 5000.0);
    const double dSecond = sw.Stop(true);
    EXPECT_LT(dSecond, dFirst);
    // ElapsedTime reports the most recent lap.
    EXPECT_EQ(static_cast<double>(sw.ElapsedTime()), dSecond);

    // The tick is read before steady_clock, so it is at most that reading and within one second of
    // it, which means it counts milliseconds on the monotonic clock.
    const uint64_t nTick = sw.GetTickCount();
    const uint64_t nMono = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    EXPECT_LE(nTick, nMono);
    EXPECT_LT(nMono - nTick, 1000u);
}
