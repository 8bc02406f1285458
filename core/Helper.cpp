/*
 * Stateless utilities used across the core: printf-style message building, wall-clock and
 * monotonic millisecond counters, filling of GetInfo-style out-parameters, case mapping, length
 * limiting, $(NAME) environment expansion and multibyte-to-wide conversion. The three
 * SetReturnParam overloads share one protocol. pType and pSize must be non-null. After the checks,
 * *pType is set. A buffer smaller than the data throws CAppException before anything is copied,
 * and *pSize is left as the caller passed it. On success *pSize holds the byte count.
 */
#include "Helper.h"

#include "AppException.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <time.h>
#include <sys/time.h>

namespace GenICam {
namespace Client {
namespace Helper {

namespace {
// GenTL data types of GetInfo results.
const int kInfoDataTypeString = 1;
const int kInfoDataTypeInt32 = 5;
// The detail text keeps the program's original GBK right single quotation mark.
const char kBufferTooSmall[] = "User\xA1\xAE" "s Buffer is too small.";
} // namespace

std::string MsgComposer(const char* fmt, ...)
{
    char szBuffer[1024];
    // Pre-terminated so the result is an empty string if vsnprintf writes nothing.
    szBuffer[0] = '\0';
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts at sizeof - 1 characters and always terminates.
    vsnprintf(szBuffer, sizeof(szBuffer), fmt, args);
    va_end(args);
    return std::string(szBuffer);
}

int64_t GetSystemCounterMs()
{
    timeval tv;
    gettimeofday(&tv, NULL);
    // Seconds are widened before multiplying, and microseconds truncate: tv_usec 999999 adds 999
    // ms, not 1000.
    return static_cast<int64_t>(tv.tv_sec) * 1000 + static_cast<int64_t>(tv.tv_usec) / 1000;
}

int64_t GetSteadyCounterMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Nanoseconds truncate toward zero: 2 s and 1,500,000 ns give 2001.
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void SetReturnParam(void* pBuffer, size_t* pSize, int* pType, int type, const void* pData,
                    size_t dataSize)
{
    // Checked before the other pointers, so a null pData reports GC_ERR_ERROR even when pType or
    // pSize is also null.
    if (pData == NULL)
        throw CAppException("SetReturnParam", 232, GC_ERR_ERROR, "unexpected Error.");
    if (pType == NULL)
        throw CAppException("SetReturnParam", 238, GC_ERR_INVALID_PARAMETER, "Invalid Point of pType.");
    if (pSize == NULL)
        throw CAppException("SetReturnParam", 244, GC_ERR_INVALID_PARAMETER, "Invalid Point of Size.");
    *pType = type;
    if (pBuffer != NULL)
    {
        // For example, *pSize 4 against dataSize 8 throws and leaves *pSize at 4; the needed size
        // comes from a call with a null pBuffer.
        if (*pSize < dataSize)
            throw CAppException("SetReturnParam", 256, GC_ERR_INVALID_PARAMETER, kBufferTooSmall);
        std::memcpy(pBuffer, pData, dataSize);
    }
    *pSize = dataSize;
}

void SetReturnParam(void* pBuffer, size_t* pSize, int* pType, const std::string& value)
{
    if (pType == NULL)
        throw CAppException("SetReturnParam", 281, GC_ERR_INVALID_PARAMETER, "Invalid Point of pType.");
    if (pSize == NULL)
        throw CAppException("SetReturnParam", 287, GC_ERR_INVALID_PARAMETER, "Invalid Point of pSize.");
    *pType = kInfoDataTypeString;
    // The terminating NUL is counted and copied, so "abc" needs 4 bytes and a 3-byte buffer
    // throws.
    const size_t nRequired = value.length() + 1;
    if (pBuffer != NULL)
    {
        if (*pSize < nRequired)
            throw CAppException("SetReturnParam", 301, GC_ERR_INVALID_PARAMETER, kBufferTooSmall);
        std::memcpy(pBuffer, value.c_str(), nRequired);
    }
    *pSize = nRequired;
}

void SetReturnParam(void* pBuffer, size_t* pSize, int* pType, int value)
{
    if (pType == NULL)
        throw CAppException("SetReturnParam", 327, GC_ERR_INVALID_PARAMETER, "Invalid Point of pType.");
    if (pSize == NULL)
        throw CAppException("SetReturnParam", 333, GC_ERR_INVALID_PARAMETER, "Invalid Point of Size.");
    *pType = kInfoDataTypeInt32;
    const size_t nRequired = sizeof(int32_t);
    if (pBuffer != NULL)
    {
        if (*pSize < nRequired)
            throw CAppException("SetReturnParam", 345, GC_ERR_INVALID_PARAMETER, kBufferTooSmall);
        // Stored through int32_t so exactly the 4 reported bytes are written.
        const int32_t nValue = value;
        std::memcpy(pBuffer, &nValue, nRequired);
    }
    *pSize = nRequired;
}

std::string tolower(const std::string& text)
{
    std::string strResult;
    // Stops at an embedded NUL, so "ab\0cd" maps to "ab". The unsigned char cast keeps bytes above
    // 127 out of std::tolower's undefined negative range.
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i)
        strResult += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    return strResult;
}

std::string toupper(const std::string& text)
{
    std::string strResult;
    // Same NUL cutoff and unsigned char cast as tolower.
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i)
        strResult += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    return strResult;
}

std::string CheckStrLen(const char* text, size_t maxLen, bool cut)
{
    if (text == NULL)
        return std::string();
    const size_t nLen = std::strlen(text);
    // A text of exactly maxLen characters is kept whole. For example, "camera" with maxLen 3 gives
    // "cam" when cut is set, and an empty string otherwise.
    if (nLen <= maxLen)
        return std::string(text);
    if (cut)
        return std::string(text, maxLen);
    return std::string();
}

std::string ReplaceEnvironmentVariables(const std::string& text, bool escapeBlanks)
{
    // Each complete "$(NAME)" reference is replaced in turn; blanks are escaped
    // only in a text that had no reference.
    std::string strResult = text;
    bool bReplaced = false;
    size_t nPos = 0;
    for (;;)
    {
        const size_t nStart = strResult.find("$(", nPos);
        if (nStart == std::string::npos)
            break;
        // A "$(" with no later ")" ends the scan and stays in the text as written.
        const size_t nEnd = strResult.find(')', nStart + 2);
        if (nEnd == std::string::npos)
            break;
        const std::string strName = strResult.substr(nStart + 2, nEnd - nStart - 2);
        const char* pValue = std::getenv(strName.c_str());
        if (pValue == NULL)
            throw std::runtime_error(MsgComposer("Environment variable '%s' not found", strName.c_str()));
        // A value of 256 or more characters throws before this reference is replaced.
        if (std::strlen(pValue) >= 256)
            throw std::runtime_error("Environment variable's content too large (must be <256 chars)");
        strResult.replace(nStart, nEnd - nStart + 1, pValue);
        // Scanning resumes after the inserted value, so "$(" inside a value is never expanded. For
        // example, "$(A)/x" with A=/opt resumes at offset 4.
        nPos = nStart + std::strlen(pValue);
        bReplaced = true;
    }
    if (!bReplaced && escapeBlanks)
    {
        std::string strEscaped;
        // Each blank becomes "%20", so "a b" gives "a%20b".
        for (size_t i = 0; i < strResult.size(); ++i)
        {
            if (strResult[i] == ' ')
                strEscaped += "%20";
            else
                strEscaped += strResult[i];
        }
        return strEscaped;
    }
    return strResult;
}

size_t charTowchar(const char* src, wchar_t* dst, int dstBytes)
{
    // The byte count becomes a character limit by dividing by 4: 64 bytes allow 16 wide
    // characters, and zero or negative allows none. mbstowcs returns (size_t)-1 on an invalid
    // multibyte sequence.
    const size_t nMaxChars = dstBytes > 0 ? static_cast<size_t>(dstBytes) / 4 : 0;
    return std::mbstowcs(dst, src, nMaxChars);
}

} // namespace Helper
} // namespace Client
} // namespace GenICam
