#ifndef KESTREL_CORE_TLIERROR_H
#define KESTREL_CORE_TLIERROR_H

#include <boost/thread/tss.hpp>
#include <cstddef>
#include <string>

namespace GenICam {
namespace Client {

// Last error of the calling thread, filled by the device manager. One record
// per thread so that parallel refresh threads never overwrite each other.
class CTLIError
{
public:
    CTLIError();

    static CTLIError* GetInstance();

    void SetErrTxt(int code, const char* text);
    int GetErrTxt(int* pCode, char* pBuffer, size_t* pSize);

private:
    std::string m_strErrTxt;
    int m_nErrCode;
};

extern boost::thread_specific_ptr<CTLIError> g_ptrTLIError;

} // namespace Client
} // namespace GenICam

#endif
