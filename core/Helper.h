#ifndef KESTREL_CORE_HELPER_H
#define KESTREL_CORE_HELPER_H

#include <cstddef>
#include <stdint.h>
#include <string>
#include <wchar.h>

namespace GenICam {
namespace Client {
namespace Helper {

// printf-style formatting; the result is cut to its first 1023 characters.
std::string MsgComposer(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Wall-clock milliseconds, 64-bit on every platform.
int64_t GetSystemCounterMs();

// Monotonic milliseconds, for deadlines that a change of the wall clock must not move.
int64_t GetSteadyCounterMs();

// GetInfo-style out-parameters. A null pBuffer is a size query.
void SetReturnParam(void* pBuffer, size_t* pSize, int* pType, const std::string& value);
void SetReturnParam(void* pBuffer, size_t* pSize, int* pType, int value);
void SetReturnParam(void* pBuffer, size_t* pSize, int* pType, int type, const void* pData,
                    size_t dataSize);

std::string tolower(const std::string& text);
std::string toupper(const std::string& text);
std::string CheckStrLen(const char* text, size_t maxLen, bool cut);
std::string ReplaceEnvironmentVariables(const std::string& text, bool escapeBlanks);
size_t charTowchar(const char* src, wchar_t* dst, int dstBytes);

} // namespace Helper
} // namespace Client
} // namespace GenICam

#endif
